// Prints each monitor as GNOME's display configuration reports it, one line
// "connector x y width height", as the program will learn them.
import Gio from 'gi://Gio';

const [, monitors, logical] = Gio.DBus.session.call_sync('org.gnome.Mutter.DisplayConfig',
    '/org/gnome/Mutter/DisplayConfig', 'org.gnome.Mutter.DisplayConfig', 'GetCurrentState',
    null, null, Gio.DBusCallFlags.NONE, -1, null).deepUnpack();
for (const [x, y, , , , specs] of logical) {
    for (const [connector] of specs) {
        const [, modes] = monitors.find(([spec]) => spec[0] === connector);
        const [, w, h] = modes.find(mode => mode[6]['is-current']?.unpack());
        print(`${connector} ${x} ${y} ${w} ${h}`);
    }
}
