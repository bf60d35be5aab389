// Timestamps of the shell's side of each switch, for the benchmark only:
// when the extension got the signal, and when each frame's paint began and
// ended (monotonic microseconds, the clock the stand-in uses too). With
// global.__hwFinish set, a frame ends only when the renderer has drawn it: a
// software renderer draws a frame's commands only when they are flushed, and
// the extension reports after this handler.
const GLib = imports.gi.GLib;
const ext = Main.extensionManager.lookup("hueweave@hueweave.org").stateObj;
const t = global.__hwTimes = {recv: [], before: [], after: []};
const setMatrix = ext._setMatrix.bind(ext);
ext._setMatrix = (c, m, s) => { t.recv.push([s, GLib.get_monotonic_time()]); setMatrix(c, m, s); };
global.stage.connect("before-paint", () => t.before.push(GLib.get_monotonic_time()));
global.__hwFinish = false;
global.stage.connect_after("after-paint", (stage, view) => {
  if (global.__hwFinish)
    view.get_framebuffer().finish();
  t.after.push(GLib.get_monotonic_time());
});
"instrumented"
