// Covers the stage with vertical stripes of known colours, above everything
// the shell shows, so a screenshot holds only colours the test chose.
const St = imports.gi.St;
const colours = COLOURS;
const w = Math.ceil(global.stage.width / colours.length);
const box = new St.Widget({x: 0, y: 0, width: global.stage.width, height: global.stage.height});
colours.forEach((c, i) => box.add_child(new St.Widget({
    x: i * w, y: 0, width: w, height: global.stage.height,
    style: `background-color: rgb(${c[0]},${c[1]},${c[2]});`})));
global.stage.add_child(box);
global.stage.set_child_above_sibling(box, null);
global.__hueweaveStripes = box;
`${global.stage.width}x${global.stage.height}`
