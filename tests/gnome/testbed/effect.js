// A stage-wide effect: sRGB decode, a 3x3 matrix in linear light, encode.
const GObject = imports.gi.GObject;
const Shell = imports.gi.Shell;
const Cogl = imports.gi.Cogl;
const hook = (Shell.SnippetHook ?? Cogl.SnippetHook).FRAGMENT;
const m = MATRIX;
const row = r => `vec3(${m[r].map(v => v.toFixed(8)).join(", ")})`;
const decl = `
float hw_decode(float c) { return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4); }
float hw_encode(float c) { c = clamp(c, 0.0, 1.0); return c <= 0.0031308 ? c * 12.92 : 1.055 * pow(c, 1.0 / 2.4) - 0.055; }`;
const code = `
vec3 lin = vec3(hw_decode(cogl_color_out.r), hw_decode(cogl_color_out.g), hw_decode(cogl_color_out.b));
cogl_color_out.rgb = vec3(hw_encode(dot(${row(0)}, lin)), hw_encode(dot(${row(1)}, lin)), hw_encode(dot(${row(2)}, lin)));`;
if (!global.__HueweaveMatrixEffect) {
    global.__HueweaveMatrixEffect = GObject.registerClass(class HueweaveMatrixEffect extends Shell.GLSLEffect {
        vfunc_build_pipeline() { this.add_glsl_snippet(hook, decl, code, false); }
    });
}
global.stage.remove_effect_by_name("hueweave-matrix");
global.stage.add_effect_with_name("hueweave-matrix", new global.__HueweaveMatrixEffect());
"effect on"
