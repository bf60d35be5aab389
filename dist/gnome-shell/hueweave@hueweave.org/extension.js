// Hueweave's adapter in GNOME Shell: it applies the matrices the program
// sends to the monitors' areas of the stage, forwards the hot keys and shows
// the program's menu in the top bar. Every decision stays in the program;
// without it running nothing here is shown, grabbed or converted.

import Cogl from 'gi://Cogl';
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import GObject from 'gi://GObject';
import Meta from 'gi://Meta';
import Shell from 'gi://Shell';
import St from 'gi://St';

import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import * as PanelMenu from 'resource:///org/gnome/shell/ui/panelMenu.js';
import * as PopupMenu from 'resource:///org/gnome/shell/ui/popupMenu.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

const BUS_NAME = 'org.hueweave.Hueweave1';
const OBJECT_PATH = '/org/hueweave/Hueweave1';
// What the extension offers the program, on the extension's own connection.
const SHELL_INTERFACE = 'org.hueweave.Hueweave1.Shell';
const SHELL_PATH = '/org/hueweave/Hueweave1/Shell';
const EFFECT_NAME = 'hueweave-matrix';
const HOT_KEYS = ['protan', 'deutan', 'tritan', 'original'];

// The shader's fixed number of monitor slots: its code is built once per
// class, so the monitors and matrices are uniforms, not part of the code.
const MAX_MONITORS = 8;

const IDENTITY = [1, 0, 0, 0, 1, 0, 0, 0, 1];

// One effect on the whole stage converts only the pixels inside the
// rectangles it is given, each with its own matrix: every monitor's area is
// exact to the pixel whatever the stage's views are, and no actor is cloned.
// Rectangles are in the offscreen texture's coordinates (0..1 across the
// stage), so the test is the same in every view the stage is painted into.
// Linear light is the program's: the power curve of 2.2 its colour model and
// software conversion use, as the display pipeline's curves on X11 do, so the
// screen shows what the program's Capture saves.
const DECLARATIONS = `
uniform vec4 hw_rect[${MAX_MONITORS}];
uniform vec3 hw_row[${3 * MAX_MONITORS}];
float hw_decode(float c) { return pow(c, 2.2); }
float hw_encode(float c) { return pow(clamp(c, 0.0, 1.0), 1.0 / 2.2); }`;

const CODE = `
vec2 hw_p = cogl_tex_coord_in[0].xy;
for (int i = 0; i < ${MAX_MONITORS}; i++) {
    vec4 r = hw_rect[i];
    if (hw_p.x >= r.x && hw_p.x < r.z && hw_p.y >= r.y && hw_p.y < r.w) {
        vec3 lin = vec3(hw_decode(cogl_color_out.r), hw_decode(cogl_color_out.g), hw_decode(cogl_color_out.b));
        cogl_color_out.rgb = vec3(hw_encode(dot(hw_row[3 * i], lin)),
                                  hw_encode(dot(hw_row[3 * i + 1], lin)),
                                  hw_encode(dot(hw_row[3 * i + 2], lin)));
        break;
    }
}`;

const MatrixEffect = GObject.registerClass(
class HueweaveMatrixEffect extends Shell.GLSLEffect {
    vfunc_build_pipeline() {
        const hook = (Shell.SnippetHook ?? Cogl.SnippetHook).FRAGMENT;
        this.add_glsl_snippet(hook, DECLARATIONS, CODE, false);
    }

    // areas: [{x0, y0, x1, y1, matrix}] in texture coordinates.
    setAreas(areas) {
        const rects = new Array(4 * MAX_MONITORS).fill(0);
        const rows = new Array(9 * MAX_MONITORS).fill(0);
        areas.slice(0, MAX_MONITORS).forEach((a, i) => {
            rects.splice(4 * i, 4, a.x0, a.y0, a.x1, a.y1);
            rows.splice(9 * i, 9, ...a.matrix);
        });
        this.set_uniform_float(this.get_uniform_location('hw_rect'), 4, rects);
        this.set_uniform_float(this.get_uniform_location('hw_row'), 3, rows);
        this.queue_repaint();
    }
});

function isIdentity(m) {
    return m.every((v, i) => Math.abs(v - IDENTITY[i]) < 1e-9);
}

function validMatrix(m) {
    return Array.isArray(m) && m.length === 9 && m.every(v => Number.isFinite(v));
}

const Indicator = GObject.registerClass(
class HueweaveIndicator extends PanelMenu.Button {
    _init(extension) {
        super._init(0.0, 'Hueweave');
        this._extension = extension;
        this._icon = new St.Icon({style_class: 'system-status-icon'});
        this.add_child(this._icon);
    }

    update(state, tooltip, menu) {
        const file = state === 'active' ? 'hueweave-active.svg' : 'hueweave-standby.svg';
        this._icon.gicon = Gio.icon_new_for_string(
            this._extension.dir.get_child('icons').get_child(file).get_path());
        this.accessible_name = tooltip || 'Hueweave';
        this.menu.removeAll();
        for (const [id, label, enabled, checked] of menu) {
            if (!id && !label) {
                this.menu.addMenuItem(new PopupMenu.PopupSeparatorMenuItem());
                continue;
            }
            const item = new PopupMenu.PopupMenuItem(label);
            item.setSensitive(enabled);
            item.setOrnament(checked ? PopupMenu.Ornament.CHECK : PopupMenu.Ornament.NONE);
            item.connect('activate', () => this._extension.activate(id));
            this.menu.addMenuItem(item);
        }
    }
});

export default class HueweaveExtension extends Extension {
    enable() {
        this._settings = this.getSettings();
        const xml = new TextDecoder().decode(
            this.dir.get_child('org.hueweave.Hueweave1.xml').load_contents(null)[1]);
        // The program's interface comes first in the file.
        this._ProgramProxy = Gio.DBusProxy.makeProxyWrapper(xml);
        this._shellObject = Gio.DBusExportedObject.wrapJSObject(
            Gio.DBusNodeInfo.new_for_xml(xml).lookup_interface(SHELL_INTERFACE),
            {CaptureAsync: (args, invocation) => this._capture(args, invocation)});
        this._matrices = new Map(); // connector -> nine doubles, identity left out
        this._pendingSerials = new Map(); // connector -> serial to report once painted
        this._generation = 0;
        this._programOwner = null;
        this._monitorsChangedId = Main.layoutManager.connect('monitors-changed',
            () => this._updateEffect());
        // A connection of our own: what we export is not the shell's, and the
        // program knows where to reach us as the sender of Attach.
        const token = this._enableToken = {};
        let address;
        try {
            address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, null);
        } catch (e) {
            console.error(`Hueweave: no session bus: ${e.message}`);
            return;
        }
        Gio.DBusConnection.new_for_address(address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            null, null, (o, result) => {
                let connection;
                try {
                    connection = Gio.DBusConnection.new_for_address_finish(result);
                } catch (e) {
                    console.error(`Hueweave: no session bus connection: ${e.message}`);
                    return;
                }
                if (token !== this._enableToken) {
                    connection.close(null, null);
                    return;
                }
                this._connection = connection;
                this._shellObject.export(connection, SHELL_PATH);
                this._watchId = Gio.bus_watch_name_on_connection(connection, BUS_NAME,
                    Gio.BusNameWatcherFlags.NONE,
                    (c, name, owner) => this._programAppeared(owner),
                    () => this._programVanished());
            });
    }

    disable() {
        this._enableToken = null;
        if (this._watchId)
            Gio.bus_unwatch_name(this._watchId);
        this._watchId = 0;
        Main.layoutManager.disconnect(this._monitorsChangedId);
        const proxy = this._proxy;
        this._programVanished();
        // The effects are gone first, so the program may rely on the screen
        // being normal when it hears of it.
        const connection = this._connection;
        this._connection = null;
        if (connection) {
            this._shellObject.unexport();
            if (proxy)
                proxy.DetachRemote(() => connection.close(null, null));
            else
                connection.close(null, null);
        }
        this._shellObject = null;
        this._settings = null;
        this._ProgramProxy = null;
    }

    get version() {
        return String(this.metadata['version-name'] ?? this.metadata.version ?? '');
    }

    _programAppeared(owner) {
        const generation = ++this._generation;
        this._programOwner = owner;
        // Asynchronous: the shell must never wait on the program.
        this._ProgramProxy(this._connection, BUS_NAME, OBJECT_PATH, (proxy, error) => {
            if (generation !== this._generation)
                return;
            if (error) {
                console.error(`Hueweave: no connection to the program: ${error.message}`);
                return;
            }
            this._connect(proxy, generation);
        }, null, Gio.DBusProxyFlags.NONE);
    }

    _connect(proxy, generation) {
        this._proxy = proxy;
        this._signalId = proxy.connectSignal('MatrixChanged', (p, sender, [connector, matrix, serial]) =>
            this._setMatrix(connector, matrix, serial));
        this._propertiesId = proxy.connect('g-properties-changed', () => this._updateIndicator());
        this._indicator = new Indicator(this);
        Main.panel.addToStatusArea('hueweave', this._indicator);
        this._updateIndicator();
        HOT_KEYS.forEach(which => Main.wm.addKeybinding(`hotkey-${which}`, this._settings,
            Meta.KeyBindingFlags.NONE, Shell.ActionMode.NORMAL | Shell.ActionMode.OVERVIEW,
            () => proxy.HotKeyRemote(which, (r, e) => e && this._callFailed('HotKey', e))));
        proxy.AttachRemote(this.version, (result, e) => {
            if (generation !== this._generation)
                return;
            if (e) {
                this._callFailed('Attach', e);
                return;
            }
            for (const [connector, matrix] of result[0])
                this._setMatrix(connector, matrix, 0);
        });
    }

    _programVanished() {
        ++this._generation;
        this._programOwner = null;
        // Nothing may stay converted without the program that asked for it.
        this._matrices?.clear();
        this._pendingSerials?.clear();
        this._updateEffect();
        if (this._paintId) {
            global.stage.disconnect(this._paintId);
            this._paintId = 0;
        }
        if (this._proxy) {
            this._proxy.disconnectSignal(this._signalId);
            this._proxy.disconnect(this._propertiesId);
            HOT_KEYS.forEach(which => Main.wm.removeKeybinding(`hotkey-${which}`));
            this._proxy = null;
        }
        this._indicator?.destroy();
        this._indicator = null;
    }

    // The program's capture: one monitor's area as the shell shows it, but
    // without our effect, so the program's saved picture is simulated once.
    // Only the program may ask; the picture comes back as a read-only file
    // descriptor of a PNG that has no name in any folder.
    _capture([connector], invocation) {
        if (!this._programOwner || invocation.get_sender() !== this._programOwner) {
            invocation.return_dbus_error('org.freedesktop.DBus.Error.AccessDenied',
                `Only the owner of ${BUS_NAME} may capture the screen`);
            return;
        }
        const index = global.backend.get_monitor_manager().get_monitor_for_connector(connector);
        const m = index >= 0 ? Main.layoutManager.monitors[index] : null;
        if (!m) {
            invocation.return_dbus_error('org.freedesktop.DBus.Error.InvalidArgs',
                `No monitor is connected at ${connector}`);
            return;
        }
        let picture, output;
        try {
            const [fd, path] = GLib.file_open_tmp('hueweave-capture-XXXXXX.png');
            output = new Gio.UnixOutputStream({fd, closeFd: true});
            const file = Gio.File.new_for_path(path);
            try {
                picture = file.read(null);
            } finally {
                file.delete(null);
            }
        } catch (e) {
            output?.close(null);
            picture?.close(null);
            invocation.return_dbus_error('org.freedesktop.DBus.Error.Failed',
                `No room for the picture: ${e.message}`);
            return;
        }
        const screenshot = new Shell.Screenshot();
        // The grab paints the stage at once, within this call: with the effect
        // off only for it, no frame on the screen ever shows the monitor
        // unconverted.
        const effect = global.stage.get_effect(EFFECT_NAME);
        if (effect)
            effect.enabled = false;
        const failed = e => invocation.return_dbus_error('org.freedesktop.DBus.Error.Failed',
            `The screenshot failed: ${e.message}`);
        try {
            screenshot.screenshot_area(m.x, m.y, m.width, m.height, output, (o, result) => {
                try {
                    screenshot.screenshot_area_finish(result);
                    output.close(null);
                    const fds = new Gio.UnixFDList();
                    fds.append(picture.get_fd());
                    invocation.return_value_with_unix_fd_list(new GLib.Variant('(h)', [0]), fds);
                } catch (e) {
                    failed(e);
                } finally {
                    output.close(null);
                    picture.close(null);
                }
            });
        } catch (e) {
            output.close(null);
            picture.close(null);
            failed(e);
        } finally {
            if (effect)
                effect.enabled = true;
        }
    }

    _callFailed(method, error) {
        console.warn(`Hueweave: ${method} failed: ${error.message}`);
    }

    activate(action) {
        this._proxy?.ActivateRemote(action, (r, e) => e && this._callFailed('Activate', e));
    }

    _updateIndicator() {
        if (!this._indicator || !this._proxy)
            return;
        const p = this._proxy;
        this._indicator.update(p.State ?? 'standby', p.Tooltip ?? '', p.Menu ?? []);
    }

    _setMatrix(connector, matrix, serial) {
        if (!validMatrix(matrix)) {
            console.warn(`Hueweave: ignored a matrix for ${connector} that is not nine numbers`);
            return;
        }
        if (isIdentity(matrix))
            this._matrices.delete(connector);
        else
            this._matrices.set(connector, matrix);
        if (serial)
            this._pendingSerials.set(connector, serial);
        this._updateEffect();
    }

    _areas() {
        const monitorManager = global.backend.get_monitor_manager();
        const stageWidth = global.stage.width, stageHeight = global.stage.height;
        const areas = [];
        for (const [connector, matrix] of this._matrices) {
            const index = monitorManager.get_monitor_for_connector(connector);
            const m = Main.layoutManager.monitors[index];
            if (index < 0 || !m)
                continue;
            areas.push({
                x0: m.x / stageWidth, y0: m.y / stageHeight,
                x1: (m.x + m.width) / stageWidth, y1: (m.y + m.height) / stageHeight,
                matrix,
            });
        }
        return areas;
    }

    _updateEffect() {
        const areas = this._matrices ? this._areas() : [];
        let effect = global.stage.get_effect(EFFECT_NAME);
        let redrawQueued = false;
        if (areas.length === 0) {
            // The original picture costs nothing: no offscreen pass at all.
            if (effect) {
                global.stage.remove_effect(effect);
                redrawQueued = true;
            }
        } else {
            if (!effect) {
                effect = new MatrixEffect();
                global.stage.add_effect_with_name(EFFECT_NAME, effect);
            }
            // Only the effect asks for the repaint: the stage's picture kept
            // from the last frame is converted again, not drawn again.
            effect.setAreas(areas);
            redrawQueued = true;
        }
        this._reportWhenPainted(redrawQueued);
    }

    // EffectApplied goes out once a frame with the new effect has been drawn
    // in the view that shows the monitor.
    _reportWhenPainted(redrawQueued) {
        if (!this._pendingSerials?.size || this._paintId)
            return;
        this._paintId = global.stage.connect_after('after-paint', (stage, view) => {
            const layout = view?.layout;
            const proxy = this._proxy;
            for (const [connector, serial] of this._pendingSerials) {
                if (!this._shownIn(connector, layout))
                    continue;
                this._pendingSerials.delete(connector);
                proxy?.EffectAppliedRemote(connector, serial, (r, e) => e && this._callFailed('EffectApplied', e));
            }
            if (this._pendingSerials.size === 0) {
                global.stage.disconnect(this._paintId);
                this._paintId = 0;
            }
        });
        // A whole redraw would throw the kept picture away; it is asked for
        // only when the screen did not change (a monitor that was already
        // unconverted), so that a frame still comes to report it.
        if (!redrawQueued)
            global.stage.queue_redraw();
    }

    // Whether a view with this layout shows the monitor (every view does for
    // a monitor that is gone, or when the shell names no view).
    _shownIn(connector, layout) {
        const index = global.backend.get_monitor_manager().get_monitor_for_connector(connector);
        const m = index >= 0 ? Main.layoutManager.monitors[index] : null;
        if (!layout || !m)
            return true;
        return m.x < layout.x + layout.width && layout.x < m.x + m.width &&
               m.y < layout.y + layout.height && layout.y < m.y + m.height;
    }
}
