// The GLES backend's shader programs: mesh, particle and interface shaders, compiled and linked.

#include "engine/render/gles_internal.h"

namespace vorx::gles {

// Surfaces of the world come in five programs, each with only the shading its surfaces need: the
// software rasteriser runs every branch of a shader for every pixel, so one program with all of
// them would pay for windows and road markings on every pixel of a tank. Lighting is per vertex
// (every face is flat, so it looks the same as per pixel); fog is per vertex on meshes, which are
// small against the fog's range, and per pixel on the ground, whose pieces are long.
extern const char* const kMeshVs = R"(
layout(location=0) in vec3 aPos;
layout(location=1) in vec3 aNormal;
layout(location=2) in vec4 aColor;
layout(location=3) in vec4 iM0;
layout(location=4) in vec4 iM1;
layout(location=5) in vec4 iM2;
layout(location=6) in vec4 iM3;
layout(location=7) in vec4 iColor;
layout(location=8) in vec4 iParams;
uniform mat4 uViewProj;
uniform vec3 uLightDir;
uniform vec3 uCamPos;
uniform vec3 uFog;  // start, end, on
out vec3 vColor;
out vec3 vLight;
out float vFog;
flat out float vAlpha;
#ifdef WINDOWS
out vec3 vLocal;
out vec2 vWorldXZ;
flat out vec4 vParams;
flat out float vWall;  // 0: no windows; 1: windows across z; 2: across x
#endif
void main() {
    mat4 m = mat4(iM0, iM1, iM2, iM3);
    vec4 w = m * vec4(aPos, 1.0);
    vec3 s = vec3(length(iM0.xyz), length(iM1.xyz), length(iM2.xyz));
    vec3 n = normalize(mat3(m) * (aNormal / max(s * s, vec3(1e-6))));
    float part = aColor.a;
    vColor = part == 1.0 || part == 3.0 && aColor.r + aColor.g + aColor.b < 2.99
                 ? aColor.rgb : aColor.rgb * iColor.rgb;
    float ndl = max(dot(n, uLightDir), 0.0);
    vec3 ambient = mix(vec3(0.42, 0.40, 0.45), vec3(0.62, 0.68, 0.80), n.y * 0.5 + 0.5);
    vLight = part > 2.5 ? vec3(1.0) : ambient + ndl * vec3(0.62, 0.58, 0.50);
    vFog = uFog.z * smoothstep(uFog.x, uFog.y, distance(w.xyz, uCamPos));
    vAlpha = iColor.a;
#ifdef WINDOWS
    vLocal = aPos;
    vWorldXZ = w.xz;
    vParams = iParams;
    vWall = part > 1.5 && part < 2.5 && abs(n.y) < 0.5 ? (abs(n.x) > 0.5 ? 1.0 : 2.0) : 0.0;
#endif
    gl_Position = uViewProj * w;
}
)";

extern const char* const kMeshFs = R"(
precision highp float;
in vec3 vColor;
in vec3 vLight;
in float vFog;
flat in float vAlpha;
#ifdef WINDOWS
in vec3 vLocal;
in vec2 vWorldXZ;
flat in vec4 vParams;
flat in float vWall;
uniform float uWindowLights;
float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
#endif
uniform vec3 uFogColor;
out vec4 outColor;
void main() {
    vec3 base = vColor;
    vec3 glow = vec3(0.0);
#ifdef WINDOWS
    if (vWall > 0.5) {
        // Window bands: floors of 0.9 units, denser and taller windows on stronger buildings.
        vec3 size = vParams.xyz;
        vec3 p = vLocal * size;
        float level = mod(vParams.w, 100.0);
        float h = p.y + size.y * 0.5;
        float u = vWall < 1.5 ? p.z : p.x;
        float colW = level > 6.0 ? 0.55 : 0.8;
        float fy = fract(h / 0.9);
        float fx = fract(u / colW + 0.5);
        float top = size.y * (vParams.w >= 200.0 ? 0.86 : 0.92) - 0.25;
        float band = level > 9.0 ? 0.62 : 0.48;
        if (h > 0.55 && h < top && fy > 0.28 && fy < 0.28 + band && fx > 0.18 && fx < 0.82) {
            vec2 id = vec2(floor(h / 0.9), floor(u / colW + 0.5) + dot(vParams.xyz, vec3(3.1, 7.7, 1.3)));
            float r = hash(id + floor(vWorldXZ));
            base = mix(vec3(0.26, 0.38, 0.55), vec3(0.42, 0.58, 0.75), r);
            if (uWindowLights > 0.5 && r > 0.78) glow = vec3(1.0, 0.86, 0.55) * 0.55;
        }
    }
#endif
    outColor = vec4(mix(base * vLight + glow, uFogColor, vFog), vAlpha);
}
)";

// Flat ground pieces, one kind per program: GROUND (the grass), ROADS (asphalt with kerbs and a
// centre line, and plain asphalt where roads cross) or SHADOW (soft blobs under tanks); with
// FOG, fogged by distance.
extern const char* const kFlatVs = R"(
layout(location=0) in vec3 aPos;
layout(location=3) in vec4 iM0;
layout(location=4) in vec4 iM1;
layout(location=5) in vec4 iM2;
layout(location=6) in vec4 iM3;
layout(location=8) in vec4 iParams;
uniform mat4 uViewProj;
uniform vec3 uLightDir;
out vec3 vWorld;
out vec2 vLocal;
flat out vec4 vParams;
flat out vec3 vLight;
void main() {
    vec4 w = mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vLocal = aPos.xz;
    vParams = iParams;
    vLight = vec3(0.62, 0.68, 0.80) + max(uLightDir.y, 0.0) * vec3(0.62, 0.58, 0.50);
    gl_Position = uViewProj * w;
}
)";

extern const char* const kFlatFs = R"(
precision highp float;
in vec3 vWorld;
in vec2 vLocal;
flat in vec4 vParams;
flat in vec3 vLight;
uniform vec3 uCamPos;
uniform vec3 uFogColor;
uniform vec3 uFog;  // start, end, on
out vec4 outColor;
void main() {
    float alpha = 1.0;
#if defined(GROUND)
    vec2 cell = floor(vWorld.xz / 6.0);
    vec3 color = mix(vec3(0.56, 0.74, 0.50), vec3(0.60, 0.78, 0.53), mod(cell.x + cell.y, 2.0)) * vLight;
#elif defined(ROADS)
    vec3 base = vec3(0.30, 0.32, 0.36);
    if (vParams.w > -3.5) {
        vec3 size = vParams.xyz;
        vec2 p = vLocal * size.xz;
        bool alongX = size.x >= size.z;
        float along = alongX ? p.x : p.y;
        float across = alongX ? p.y : p.x;
        float halfW = (alongX ? size.z : size.x) * 0.5;
        if (halfW - abs(across) < 0.9) base = vec3(0.78, 0.78, 0.74);
        else if (abs(across) < 0.14 && fract(along / 3.0) < 0.5) base = vec3(0.95, 0.86, 0.35);
    }
    vec3 color = base * vLight;
#else
    float r = length(vLocal * 2.0);
    alpha = (1.0 - smoothstep(0.35, 1.0, r)) * 0.42;
    vec3 color = vec3(0.05, 0.07, 0.12);
#endif
#ifdef FOG
    float f = uFog.z * smoothstep(uFog.x, uFog.y, distance(vWorld, uCamPos));
    color = mix(color, uFogColor, f);
#endif
    outColor = vec4(color, alpha);
}
)";

// uRight and uUp are the camera's axes, so the quad faces the viewer without a matrix per
// particle. Depth is taken at the particle's centre rather than at the corner, so all four corners
// agree on vInFront and the flat value doesn't depend on which vertex supplies it. With the focus
// at depth 20 and a radius of 4, a particle at 20 or nearer gets 1, one at 22 gets 0.5 and one at
// 24 or further gets 0. When uFocus.w is 0 the result is 0 and kParticleFs skips its hole.
extern const char* const kParticleVs = R"(
layout(location=0) in vec2 aCorner;
layout(location=1) in vec4 iPosSize;
layout(location=2) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
uniform vec4 uFocus;  // the focus point: x/z, y/z and z in camera space; w: 1 when there is one
uniform vec2 uFocusRadius;  // the clear zone's radius, as x/z and in world units
out vec2 vUv;
out vec4 vColor;
out float vHeight;
flat out float vInFront;
void main() {
    vec3 w = iPosSize.xyz + (uRight * aCorner.x + uUp * aCorner.y) * iPosSize.w;
    vUv = aCorner * 2.0;
    vHeight = w.y;
    vColor = iColor;
    gl_Position = uViewProj * vec4(w, 1.0);
    // How much the particle lies in front of the focus (clip w is the camera-space depth), with
    // a margin of the zone's radius for effects around it; further back the focus hides the
    // particle anyway.
    float depth = (uViewProj * vec4(iPosSize.xyz, 1.0)).w;
    vInFront = uFocus.w * (1.0 - smoothstep(uFocus.z, uFocus.z + uFocusRadius.y, depth));
}
)";

// The quad is shaped into a soft disc: solid out to r 0.55, gone at 1, with its centre brightened
// by up to 35%. The hole is measured in x/z and y/z, the units DrawParticles gives the focus in,
// so it stays round at any aspect ratio. With a radius of 0.1 particles in front vanish within
// 0.05 of the focus and are back to full strength at 0.16. The test of vInFront also matters when
// there is no focus: uFocusRadius.x is then 0, and the smoothstep inside would have equal edges.
extern const char* const kParticleFs = R"(
precision highp float;
in vec2 vUv;
in vec4 vColor;
in float vHeight;
flat in float vInFront;
uniform vec4 uFocus;
uniform vec4 uFocusArea;  // viewport size in pixels; pixels -> x/z, y/z scale
uniform vec2 uFocusRadius;
out vec4 outColor;
void main() {
    // The ground hides what lies below it (it writes no depth).
    if (vHeight < 0.0) discard;
    float r = length(vUv);
    float a = 1.0 - smoothstep(0.55, 1.0, r);
    if (vInFront > 0.0) {
        // A hole around the focus on screen: clear in the middle, back to full strength at its
        // rim. Clear means clear: any floor left to each puff adds up over a stack of them.
        vec2 t = (gl_FragCoord.xy / uFocusArea.xy * 2.0 - 1.0) * uFocusArea.zw;
        float over = 1.0 - smoothstep(0.5 * uFocusRadius.x, 1.6 * uFocusRadius.x, length(t - uFocus.xy));
        a *= 1.0 - over * vInFront;
    }
    if (a <= 0.0) discard;
    outColor = vec4(vColor.rgb * (1.0 + 0.35 * (1.0 - r)), vColor.a * a);
}
)";

// Positions arrive in pixels counted from the bottom left and are mapped to -1 to 1. In aShape x
// is the shape, y the fill method, z the fill and w the radius, as kUiFs reads them. The fill's
// end is worked out here once per vertex: a quarter gives a pseudo-angle of 1, a half gives 2. A
// full turn would wrap round to the start and could hide the whole quad, so 1 or more becomes 5,
// above any value a pixel can have. pseudoAngle is repeated in kUiFs, and the two copies must stay
// the same for the comparison to hold.
extern const char* const kUiVs = R"(
layout(location=0) in vec4 aPosUv;
layout(location=1) in vec4 aColor;
layout(location=2) in vec4 aShape;
layout(location=3) in vec2 aSize;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
flat out vec4 vShape;
out vec2 vSize;
flat out float vFillLimit;  // a radial fill's end as a pseudo-angle (see kUiFs)
float pseudoAngle(vec2 v) {
    float t = v.y / max(abs(v.x) + abs(v.y), 1e-6);
    return v.x >= 0.0 ? (v.y >= 0.0 ? t : 4.0 + t) : 2.0 - t;
}
void main() {
    vUv = aPosUv.zw;
    vColor = aColor;
    vShape = aShape;
    vSize = aSize;
    float end = aShape.z * 6.2831853;
    vFillLimit = aShape.z >= 1.0 ? 5.0 : pseudoAngle(vec2(cos(end), sin(end)));
    gl_Position = vec4(aPosUv.xy / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// One program shapes every interface quad; its cost is that of all its shapes on every pixel,
// so the costly ones (arrow, star, crown) come from distance fields in the glyph atlas. Video
// pictures have a program of their own, this source with VIDEO defined.
extern const char* const kUiFs = R"(
precision highp float;
in vec2 vUv;
in vec4 vColor;
flat in vec4 vShape;
in vec2 vSize;
flat in float vFillLimit;
#ifdef VIDEO
uniform sampler2D uVideo;
#else
uniform sampler2D uFont;
#endif
out vec4 outColor;
float pseudoAngle(vec2 v) {
    float t = v.y / max(abs(v.x) + abs(v.y), 1e-6);
    return v.x >= 0.0 ? (v.y >= 0.0 ? t : 4.0 + t) : 2.0 - t;
}
#ifdef VIDEO
void main() {
    float method = vShape.y;
    float fill = vShape.z;
    vec2 p = (vUv - 0.5) * vSize;
    if (method > 0.5 && method < 1.5 && vUv.x > fill) discard;
    if (method > 1.5 && pseudoAngle(vec2(p.y, p.x)) > vFillLimit) discard;
    // Rows uploaded top row first.
    vec4 v = texture(uVideo, vec2(vUv.x, 1.0 - vUv.y));
    outColor = vec4(v.rgb * vColor.rgb, v.a * vColor.a);
}
#else
float sdRoundBox(vec2 p, vec2 b, float r) {
    vec2 q = abs(p) - b + r;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
void main() {
    int shape = int(vShape.x + 0.5);
    float method = vShape.y;
    float fill = vShape.z;
    float rad = vShape.w;
    vec2 p = (vUv - 0.5) * vSize;
    if (shape != 6) {
        if (method > 0.5 && method < 1.5 && vUv.x > fill) discard;
        // Radial fill, clockwise from the top: a pseudo-angle (rising with the angle, 0 to 4
        // for a turn) compares like the angle and costs far less than atan.
        if (method > 1.5 && pseudoAngle(vec2(p.y, p.x)) > vFillLimit) discard;
    }
    float r = min(vSize.x, vSize.y) * 0.5;
    // 1: a rounded box; 9: an outline `fill` pixels wide whose outer corners have radius `rad`.
    bool outline = shape == 9;
    vec2 b = outline ? vSize * 0.5 - fill * 0.5 : vSize * 0.5;
    float box = sdRoundBox(p, b, outline ? clamp(rad - fill * 0.5, 0.0, min(b.x, b.y)) : min(rad, r));
    float circle = length(p);
    float d = shape == 1 ? box
            : outline ? abs(box) - fill * 0.5
            : shape == 2 ? circle - r
            : abs(circle - (r - rad * 0.5)) - rad * 0.5;
    // Glyphs sample their own place in the atlas; 4, 5 and 7 their cell below the glyphs.
    float cell = shape == 4 ? 0.0 : shape == 5 ? 1.0 : 2.0;
    vec2 uv = shape == 6 ? vUv : vec2((cell + vUv.x) * 0.25, (1024.0 + vUv.y * 256.0) / 1280.0);
    float t = texture(uFont, uv).r;
    float dn = (0.5 - t) * 0.25;
    float wd = max(fwidth(d), 0.75);
    float wn = max(fwidth(dn), 1e-6);
    float a = shape == 0 ? 1.0
            : shape == 6 ? t
            : shape == 4 || shape == 5 || shape == 7 ? clamp(0.5 - dn / wn, 0.0, 1.0)
            : clamp(0.5 - d / wd, 0.0, 1.0);
    if (a <= 0.0) discard;
    outColor = vec4(vColor.rgb, vColor.a * a);
}
#endif
)";

// The corners come from gl_VertexID alone, so a draw of three vertices needs no vertex buffer. The
// parts beyond the screen are clipped, and vUv runs from 0 to 1 over what is left: the corner at
// (3,-1) has vUv (2,0). One triangle also avoids the diagonal seam of two.
extern const char* const kUpscaleVs = R"(
out vec2 vUv;
void main() {
    // One triangle that covers the screen: (-1,-1), (3,-1), (-1,3).
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vUv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Stretching is left to the filter set on uScene's texture. Alpha is forced to 1, so whatever
// blending left in the scene's alpha doesn't reach the target.
extern const char* const kUpscaleFs = R"(
precision mediump float;
in vec2 vUv;
uniform sampler2D uScene;
out vec4 outColor;
void main() { outColor = vec4(texture(uScene, vUv).rgb, 1.0); }
)";

namespace {

// Returns a shader the caller owns, or 0 after deleting the failed one, with the log in error if
// the caller passed a string.
GLuint Compile(GLenum type, const char* defines, const char* src, int& builds, std::string* error) {
    GLuint s = glCreateShader(type);
    // The version line must come first; the program's defines follow it.
    const char* parts[3] = {"#version 300 es\n", defines, src};
    // Null lengths mean that each part is read up to its terminating zero, so defines may be empty
    // but not null. The sources open with a line break, so the last define ends before the code
    // even without one of its own.
    glShaderSource(s, 3, parts, nullptr);
    glCompileShader(s);
    // Counted before the status is known, so failed builds are included.
    ++builds;
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // Longer logs are cut to fit the buffer, and the zero fill leaves an empty string if the
        // driver writes nothing.
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        if (error) *error = std::string("shader: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

// Both stages get the same defines, which keeps the inputs and outputs inside their #ifdef blocks
// matched; with WINDOWS in only one of them the mesh program would not link. A successful call
// adds 3 to builds: two compiles and a link. The caller owns the program returned; 0 means
// failure.
GLuint Link(const char* vs, const char* fs, const char* defines, int& builds, std::string* error) {
    GLuint v = Compile(GL_VERTEX_SHADER, defines, vs, builds, error);
    // The fragment shader is not tried after a failed vertex shader, so error keeps the first
    // message.
    GLuint f = v ? Compile(GL_FRAGMENT_SHADER, defines, fs, builds, error) : 0;
    if (!v || !f) {
        // Only the vertex shader can be left over here, since Compile has already deleted
        // whichever one failed.
        if (v) glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    // Attribute locations are fixed by the layout qualifiers in the sources, so none have to be
    // bound before linking.
    glLinkProgram(p);
    ++builds;
    // Attached shaders are only marked for deletion and go when the program does, so releasing
    // them now is right whether or not the link worked.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    // Mismatches between the stages, such as a fragment input that the vertex shader doesn't
    // write, show up here and not in Compile.
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        if (error) *error = std::string("link: ") + log;
        // This frees the two marked shaders as well.
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

}  // namespace vorx::gles
