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
    Attach(version) {
        calls.push(`Attach ${version}`);
        return [...matrices];
    },
    Detach() { calls.push('Detach'); },
    HotKey(which) { calls.push(`HotKey ${which}`); },
    Activate(action) { calls.push(`Activate ${action}`); },
    EffectApplied(connector, serial) {
        calls.push(`EffectApplied ${connector} ${serial}`);
        if (sentAt.has(serial))
            latencies.push((GLib.get_monotonic_time() - sentAt.get(serial)) / 1000);
    },
};
const exported = Gio.DBusExportedObject.wrapJSObject(xml, program);

const controlXml = `<node><interface name="org.hueweave.Test">
  <method name="SetMatrix"><arg type="s" direction="in"/><arg type="ad" direction="in"/><arg type="u" direction="in"/></method>
  <method name="SetState"><arg type="s" direction="in"/></method>
  <method name="Calls"><arg type="as" direction="out"/></method>
  <method name="Latencies"><arg type="ad" direction="out"/></method>
</interface></node>`;
const control = Gio.DBusExportedObject.wrapJSObject(controlXml, {
    SetMatrix(connector, matrix, serial) {
        matrices.set(connector, matrix);
        sentAt.set(serial, GLib.get_monotonic_time());
        exported.emit_signal('MatrixChanged',
            new GLib.Variant('(sadu)', [connector, matrix, serial]));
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
