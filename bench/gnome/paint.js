// Forces FRAMES full redraws of the stage, one after the other, and times
// each from the start of its paint until the renderer has finished it (a
// software renderer draws only when the frame is flushed).
const GLib = imports.gi.GLib;
const p = global.__hwPaint = {n: FRAMES, times: [], done: false};
let start = 0;
const before = global.stage.connect("before-paint", () => { start = GLib.get_monotonic_time(); });
const after = global.stage.connect_after("after-paint", (stage, view) => {
  view.get_framebuffer().finish();
  p.times.push(GLib.get_monotonic_time() - start);
  if (p.times.length >= p.n) {
    global.stage.disconnect(before);
    global.stage.disconnect(after);
    p.done = true;
    return;
  }
  GLib.idle_add(GLib.PRIORITY_DEFAULT, () => { global.stage.queue_redraw(); return GLib.SOURCE_REMOVE; });
});
global.stage.queue_redraw();
"started"
