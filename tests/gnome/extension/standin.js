// A stand-in for the program on the session bus: it exports the program's
// interface from the very XML file the extension reads, answers as the
// program would, and lets the test steer it and read what it was called with
// through a second, test-only object.
//   gjs -m standin.js INTERFACE.xml INITIAL.json
// INITIAL.json: {"matrices": [[connector, [nine doubles]], ...]}
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import System from 'system';

const [xmlPath, initialPath] = ARGV;
const read = path => new TextDecoder().decode(GLib.file_get_contents(path)[1]);
const xml = read(xmlPath);
const initial = JSON.parse(read(initialPath));

const matrices = new Map(initial.matrices);
const calls = [];
// From a MatrixChanged signal to its EffectApplied, in milliseconds: what a
// type switch costs through the extension, screenshots not counted.
const sentAt = new Map();
const latencies = [];
// Switch calls waiting for their EffectApplied, by serial.
const waiting = new Map();
// The extension's connection, as the program learns it: the sender of Attach.
let extensionName = '';
let state = 'active';
// The labels as the program's string table has them, one in Japanese so the
// test sees non-ASCII text pass through unchanged.
let menu = [
    ['capture', 'Capture', true, false],
    ['', '', false, false],
    ['protan', 'Protan', true, false],
    ['deutan', '2型 (D)', true, true],
    ['monitor-selection', 'Monitor Selection...', false, false],
    ['exit', 'Exit', true, false],
];

const program = {
    get State() { return state; },
    get Tooltip() { return `Hueweave (${state})`; },
    get Menu() { return menu; },
    AttachAsync([version], invocation) {
        calls.push(`Attach ${version}`);
        extensionName = invocation.get_sender();
        invocation.return_value(new GLib.Variant('(a(sad))', [[...matrices]]));
    },
    Detach() { calls.push('Detach'); },
    HotKey(which) { calls.push(`HotKey ${which}`); },
    Activate(action) { calls.push(`Activate ${action}`); },
    EffectApplied(connector, serial) {
        calls.push(`EffectApplied ${connector} ${serial}`);
        if (sentAt.has(serial))
            latencies.push((GLib.get_monotonic_time() - sentAt.get(serial)) / 1000);
        const invocation = waiting.get(serial);
        if (invocation) {
            waiting.delete(serial);
            invocation.return_value(new GLib.Variant('(xx)', [sentAt.get(serial), GLib.get_monotonic_time()]));
        }
    },
};
const exported = Gio.DBusExportedObject.wrapJSObject(xml, program);

const controlXml = `<node><interface name="org.hueweave.Test">
  <method name="SetMatrix"><arg type="s" direction="in"/><arg type="ad" direction="in"/><arg type="u" direction="in"/></method>
  <method name="SetState"><arg type="s" direction="in"/></method>
  <method name="Calls"><arg type="as" direction="out"/></method>
  <method name="Latencies"><arg type="ad" direction="out"/></method>
  <method name="Switch"><arg type="s" direction="in"/><arg type="ad" direction="in"/><arg type="u" direction="in"/>
    <arg name="sent" type="x" direction="out"/><arg name="applied" type="x" direction="out"/></method>
  <method name="Extension"><arg type="s" direction="out"/></method>
  <method name="Capture"><arg name="connector" type="s" direction="in"/><arg name="png" type="s" direction="in"/></method>
</interface></node>`;
const SHELL_PATH = '/org/hueweave/Hueweave1/Shell';
const SHELL_INTERFACE = 'org.hueweave.Hueweave1.Shell';

function emitMatrix(connector, matrix, serial) {
    matrices.set(connector, matrix);
    sentAt.set(serial, GLib.get_monotonic_time());
    exported.emit_signal('MatrixChanged', new GLib.Variant('(sadu)', [connector, matrix, serial]));
}

// Writes everything readable from FD to the file PATH.
function saveFd(fd, path) {
    const input = new Gio.UnixInputStream({fd, closeFd: true});
    const output = Gio.File.new_for_path(path).replace(null, false, Gio.FileCreateFlags.NONE, null);
    output.splice(input, Gio.OutputStreamSpliceFlags.CLOSE_SOURCE | Gio.OutputStreamSpliceFlags.CLOSE_TARGET, null);
}
const control = Gio.DBusExportedObject.wrapJSObject(controlXml, {
    SetMatrix(connector, matrix, serial) {
        emitMatrix(connector, matrix, serial);
    },
    // Returns once the extension has reported the switch painted: when the
    // signal went out and when the report came in (monotonic microseconds).
    SwitchAsync([connector, matrix, serial], invocation) {
        waiting.set(serial, invocation);
        emitMatrix(connector, matrix, serial);
    },
    Extension() { return extensionName; },
    // The program's capture: the extension's picture of one monitor, as the
    // file descriptor it hands back, saved to PNG.
    CaptureAsync([connector, png], invocation) {
        Gio.DBus.session.call_with_unix_fd_list(extensionName, SHELL_PATH, SHELL_INTERFACE, 'Capture',
            new GLib.Variant('(s)', [connector]), new GLib.VariantType('(h)'), Gio.DBusCallFlags.NONE,
            -1, null, null, (connection, result) => {
                try {
                    const [reply, fds] = connection.call_with_unix_fd_list_finish(result);
                    const [index] = reply.deepUnpack();
                    saveFd(fds.get(index), png);
                    invocation.return_value(null);
                } catch (e) {
                    invocation.return_dbus_error('org.hueweave.Test.Error.Capture', e.message);
                }
            });
    },
    SetState(s) {
        state = s;
        menu = menu.map(([id, label, enabled, checked]) => [id, label, s === 'active' && enabled, checked]);
        exported.emit_property_changed('State', new GLib.Variant('s', state));
        exported.emit_property_changed('Menu', new GLib.Variant('a(ssbb)', menu));
    },
    Calls() { return calls; },
    Latencies() { return latencies; },
});

const loop = new GLib.MainLoop(null, false);
Gio.bus_own_name(Gio.BusType.SESSION, 'org.hueweave.Hueweave1', Gio.BusNameOwnerFlags.NONE,
    connection => {
        exported.export(connection, '/org/hueweave/Hueweave1');
        control.export(connection, '/org/hueweave/Test');
    },
    () => print('standin: owns org.hueweave.Hueweave1'),
    () => {
        printerr('standin: could not own org.hueweave.Hueweave1');
        System.exit(1);
    });
loop.run();
