/*
 * Turns the fixed-function pipeline state into GLSL 3.30 programs. MakeShaderKey reduces a
 * TPipelineState and a vertex format to the fields that change the generated code, and Id renders
 * that key as a string suited to keying a cache of programs. VertexShaderSource emits the
 * transforms, per-vertex lighting, fog and texture-coordinate outputs. FragmentShaderSource reads
 * those outputs, runs the active texture stages in order, then applies shadow, specular, alpha
 * test and fog. Both sources must come from the same key, since the output and input names and
 * counts (vDiffuse, vTex0..) have to match. Uniforms are only declared here, under fixed names
 * that the caller fills.
 */
#include "render/gfx/ShaderGen.h"

#include <sstream>

namespace gfx
{
std::string TShaderKey::Id() const
{
    // Every number, FVF included, is written in hex. Stage fields appear only for the active
    // stages, so entries past Stages play no part in the id.
    std::ostringstream s;
    s << std::hex << FVF << ':' << Lighting << Fog << RangeFog << AlphaFunc << Specular << ':'
      << Stages;
    if (Shadow)
        s << ":shadow";
    for (int i = 0; i < Stages; ++i)
    {
        const TShaderStage& t = Stage[i];
        s << ':' << t.ColorOp << ',' << t.ColorArg1 << ',' << t.ColorArg2 << ',' << t.AlphaOp << ','
          << t.AlphaArg1 << ',' << t.AlphaArg2 << ',' << t.TexCoordIndex << ',' << t.TransformFlags;
    }
    return s.str();
}

TShaderKey MakeShaderKey(const TPipelineState& state, uint32_t fvf)
{
    TShaderKey key;
    key.FVF = fvf;
    key.Lighting = state.Get(TRenderState::Lighting) != 0;
    // Fog counts only when enabled, and a mode above FogLinear falls back to none. RangeFog is
    // recorded only when there is fog, so keys without fog do not differ by RangeFogEnable.
    key.Fog = state.Get(TRenderState::FogEnable) ? state.Get(TRenderState::FogMode) : FogNone;
    if (key.Fog > FogLinear)
        key.Fog = FogNone;
    key.RangeFog = key.Fog != FogNone && state.Get(TRenderState::RangeFogEnable) != 0;
    // With alpha testing off, the key holds CmpAlways, which FragmentShaderSource treats as no
    // test at all.
    key.AlphaFunc =
        state.Get(TRenderState::AlphaTestEnable) ? state.Get(TRenderState::AlphaFunc) : CmpAlways;
    key.Specular = state.Get(TRenderState::SpecularEnable) != 0;
    key.Shadow = state.Get(TRenderState::ShadowEnable) != 0;
    key.Stages = state.ActiveStages();
    for (int i = 0; i < key.Stages; ++i)
    {
        TShaderStage& t = key.Stage[i];
        t.ColorOp = state.Get(i, TStageState::ColorOp);
        t.ColorArg1 = state.Get(i, TStageState::ColorArg1);
        t.ColorArg2 = state.Get(i, TStageState::ColorArg2);
        t.AlphaOp = state.Get(i, TStageState::AlphaOp);
        t.AlphaArg1 = state.Get(i, TStageState::AlphaArg1);
        t.AlphaArg2 = state.Get(i, TStageState::AlphaArg2);
        t.TexCoordIndex = state.Get(i, TStageState::TexCoordIndex);
        t.TransformFlags = state.Get(i, TStageState::TextureTransformFlags);
    }
    return key;
}

namespace
{
const char* Header = "#version 330 core\n";

// Maps a stage argument to a GLSL vec4 expression, and an unknown selector to current. Alpha
// replicate is applied before the complement: ArgTexture | ArgComplement | ArgAlphaReplicate on
// stage 1 gives "(vec4(1.0) - vec4(tex1.a))".
std::string Arg(uint32_t arg, int stage)
{
    std::string v;
    switch (arg & ArgSelectMask)
    {
    case ArgDiffuse:
        v = "diffuse";
        break;
    case ArgCurrent:
        v = "current";
        break;
    case ArgTexture:
        v = "tex" + std::to_string(stage);
        break;
    case ArgTFactor:
        v = "uTFactor";
        break;
    case ArgSpecular:
        v = "specular";
        break;
    default:
        v = "current";
        break;
    }
    if (arg & ArgAlphaReplicate)
        v = "vec4(" + v + ".a)";
    if (arg & ArgComplement)
        v = "(vec4(1.0) - " + v + ")";
    return v;
}

// The result of one texture operation on the components named by swizzle (".rgb" or ".a").
std::string Operation(uint32_t op, const std::string& a1, const std::string& a2, int stage,
                      const char* swizzle)
{
    // Example: OpModulate with "tex0" and "current" on ".rgb" gives "tex0.rgb * current.rgb".
    const std::string x = a1 + swizzle, y = a2 + swizzle;
    // mix(y, x, alpha) is x * alpha + y * (1 - alpha), so an alpha of 1 selects the first
    // argument.
    auto blend = [&](const std::string& alpha)
    { return "mix(" + y + ", " + x + ", " + alpha + ")"; };
    switch (op)
    {
    case OpSelectArg1:
        return x;
    case OpSelectArg2:
        return y;
    case OpModulate:
        return x + " * " + y;
    case OpModulate2X:
        return "2.0 * " + x + " * " + y;
    case OpModulate4X:
        return "4.0 * " + x + " * " + y;
    case OpAdd:
        return x + " + " + y;
    case OpAddSigned:
        return x + " + " + y + " - 0.5";
    case OpAddSigned2X:
        return "2.0 * (" + x + " + " + y + " - 0.5)";
    case OpSubtract:
        return x + " - " + y;
    case OpAddSmooth:
        return x + " + " + y + " - " + x + " * " + y;
    case OpBlendDiffuseAlpha:
        return blend("diffuse.a");
    case OpBlendTextureAlpha:
        return blend("tex" + std::to_string(stage) + ".a");
    case OpBlendFactorAlpha:
        return blend("uTFactor.a");
    case OpBlendCurrentAlpha:
        return blend("current.a");
    // Any other operation selects the first argument.
    default:
        return x;
    }
}

// The expression tests a local a, set by the caller's generated code, against uAlphaRef. An
// unknown function gives "true", which never discards.
std::string Compare(uint32_t func)
{
    switch (func)
    {
    case CmpNever:
        return "false";
    case CmpLess:
        return "a < uAlphaRef";
    case CmpEqual:
        return "a == uAlphaRef";
    case CmpLessEqual:
        return "a <= uAlphaRef";
    case CmpGreater:
        return "a > uAlphaRef";
    case CmpNotEqual:
        return "a != uAlphaRef";
    case CmpGreaterEqual:
        return "a >= uAlphaRef";
    default:
        return "true";
    }
}

// The low byte of the flags: TTFCount3 | TTFProjected (259) gives 3, because the projected bit
// (256) lies above it.
uint32_t TransformCount(uint32_t flags)
{
    return flags & 0xff;
}
} // namespace

std::string VertexShaderSource(const TShaderKey& key)
{
    const bool normal = key.FVF & FVF_NORMAL;
    const bool diffuse = key.FVF & FVF_DIFFUSE;
    const bool specular = key.FVF & FVF_SPECULAR;
    const uint32_t sets = FVFTexCount(key.FVF);
    std::ostringstream s;
    s << Header;
    // Locations come from the Attr constants, so the device's vertex layout must use the same
    // numbers. Inputs appear only for the parts the format has.
    s << "layout(location = " << AttrPosition << ") in vec3 aPos;\n";
    if (normal)
        s << "layout(location = " << AttrNormal << ") in vec3 aNormal;\n";
    if (diffuse)
        s << "layout(location = " << AttrDiffuse << ") in vec4 aDiffuse;\n";
    if (specular)
        s << "layout(location = " << AttrSpecular << ") in vec4 aSpecular;\n";
    for (uint32_t i = 0; i < sets; ++i)
        s << "layout(location = " << AttrTex0 + int(i) << ") in vec2 aTex" << i << ";\n";
    s << "uniform mat4 uWorld;\nuniform mat4 uView;\nuniform mat4 uProj;\n"
         "uniform mat4 uTexMat[4];\n"
         "uniform vec3 uLightDir;\nuniform vec4 uLightDiffuse;\nuniform vec4 uLightAmbient;\n"
         "uniform float uLightOn;\nuniform vec4 uMatDiffuse;\nuniform vec4 uMatAmbient;\n"
         "uniform vec4 uMatEmissive;\nuniform vec4 uAmbient;\n"
         "uniform float uFogStart;\nuniform float uFogEnd;\nuniform float uFogDensity;\n"
         "out vec4 vDiffuse;\nout vec4 vSpecular;\nout float vFog;\n";
    if (key.Shadow)
        s << "uniform mat4 uShadowMat;\nout vec4 vShadow;\nout vec3 vSun;\n";
    for (int i = 0; i < key.Stages; ++i)
        s << "out vec4 vTex" << i << ";\n";
    // world is kept for the shadow lookup, and eye for fog and camera-space texture coordinates.
    // Under the depth remap, a projected z of 0 becomes -w and w stays w.
    s << "void main()\n{\n"
         "    vec4 world = uWorld * vec4(aPos, 1.0);\n"
         "    vec4 eye = uView * world;\n"
         "    gl_Position = uProj * eye;\n"
         // Depth 0..1 of the projection onto the -1..1 clip range of GL.
         "    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n";
    // Without vertex colours the diffuse is white and the specular black.
    s << "    vec4 color = " << (diffuse ? "aDiffuse" : "vec4(1.0)") << ";\n";
    s << "    vec4 spec = " << (specular ? "aSpecular" : "vec4(0.0)") << ";\n";
    // One directional light, and uLightOn, as a multiplier, switches its terms off without another
    // program. Without normals, n is zero, so lit is 0 and only emissive and ambient remain. A
    // vertex colour replaces the material diffuse. For example, md 0.8 with light 1 and lit 0.5
    // adds 0.4. Lit draws output no specular.
    if (key.Lighting)
    {
        s << "    vec3 n = " << (normal ? "normalize(mat3(uWorld) * aNormal)" : "vec3(0.0)")
          << ";\n"
          << "    float lit = max(dot(n, -uLightDir), 0.0) * uLightOn;\n"
          << "    vec4 md = " << (diffuse ? "color" : "uMatDiffuse") << ";\n"
          << "    vec3 c = uMatEmissive.rgb + uMatAmbient.rgb * (uAmbient.rgb + "
             "uLightAmbient.rgb * uLightOn) + md.rgb * uLightDiffuse.rgb * lit;\n"
          << "    vDiffuse = vec4(clamp(c, 0.0, 1.0), md.a);\n"
          << "    vSpecular = vec4(0.0);\n";
        // What the colour loses when the light's own share is taken away: a shadow takes
        // that much of it.
        if (key.Shadow)
            s << "    vSun = vDiffuse.rgb - clamp(c - md.rgb * uLightDiffuse.rgb * lit, 0.0, "
                 "1.0);\n";
    }
    else
        s << "    vDiffuse = color;\n    vSpecular = spec;\n";
    // Unlit draws get a zero vSun, so the fragment stage darkens their colour instead.
    if (key.Shadow)
    {
        if (!key.Lighting)
            s << "    vSun = vec3(0.0);\n";
        s << "    vShadow = uShadowMat * world;\n";
    }
    // Linear example: start 10, end 110 and a distance of 60 give f = 0.5. When end is not above
    // start, the result is a step at end. A vFog of 1 means no fog.
    if (key.Fog != FogNone)
    {
        s << "    float dist = " << (key.RangeFog ? "length(eye.xyz)" : "eye.z") << ";\n";
        if (key.Fog == FogLinear)
            s << "    float f = uFogEnd > uFogStart ? (uFogEnd - dist) / (uFogEnd - uFogStart) "
                 ": (dist < uFogEnd ? 1.0 : 0.0);\n";
        else if (key.Fog == FogExp)
            s << "    float f = exp(-uFogDensity * dist);\n";
        else
            s << "    float f = exp(-(uFogDensity * dist) * (uFogDensity * dist));\n";
        s << "    vFog = clamp(f, 0.0, 1.0);\n";
    }
    else
        s << "    vFog = 1.0;\n";
    // The camera-space flag takes the eye position, and the low 16 bits pick a set. A set the
    // format lacks gives (0, 0, 1, 0). The matrix is indexed by stage, not set, and is used only
    // when the count is nonzero.
    for (int i = 0; i < key.Stages; ++i)
    {
        const TShaderStage& t = key.Stage[i];
        std::string src;
        if (t.TexCoordIndex & TCICameraSpacePosition)
            src = "vec4(eye.xyz, 1.0)";
        else if ((t.TexCoordIndex & 0xffff) < sets)
            src = "vec4(aTex" + std::to_string(t.TexCoordIndex & 0xffff) + ", 1.0, 0.0)";
        else
            src = "vec4(0.0, 0.0, 1.0, 0.0)";
        if (TransformCount(t.TransformFlags) != 0)
            s << "    vTex" << i << " = uTexMat[" << i << "] * " << src << ";\n";
        else
            s << "    vTex" << i << " = " << src << ";\n";
    }
    s << "}\n";
    return s.str();
}

std::string FragmentShaderSource(const TShaderKey& key)
{
    std::ostringstream s;
    s << Header;
    s << "in vec4 vDiffuse;\nin vec4 vSpecular;\nin float vFog;\n";
    for (int i = 0; i < key.Stages; ++i)
        s << "in vec4 vTex" << i << ";\nuniform sampler2D uTex" << i << ";\n";
    s << "uniform vec4 uTFactor;\nuniform vec4 uFogColor;\nuniform float uAlphaRef;\n"
         "out vec4 fragColor;\n";
    if (key.Shadow)
        // How much of the point lies in shadow, 0..1: four comparisons half a texel apart,
        // each filtered over its four texels. Outside the map nothing is in shadow.
        s << "in vec4 vShadow;\nin vec3 vSun;\nuniform sampler2DShadow uShadowMap;\n"
             "uniform float uShadowStrength;\n"
             "float InShadow()\n{\n"
             "    vec3 p = vShadow.xyz / vShadow.w;\n"
             "    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0)\n"
             "        return 0.0;\n"
             "    vec2 t = 0.5 / vec2(textureSize(uShadowMap, 0));\n"
             "    float lit = texture(uShadowMap, vec3(p.xy + vec2(-t.x, -t.y), p.z))\n"
             "              + texture(uShadowMap, vec3(p.xy + vec2(t.x, -t.y), p.z))\n"
             "              + texture(uShadowMap, vec3(p.xy + vec2(-t.x, t.y), p.z))\n"
             "              + texture(uShadowMap, vec3(p.xy + vec2(t.x, t.y), p.z));\n"
             "    return 1.0 - 0.25 * lit;\n}\n";
    s << "void main()\n{\n"
         "    vec4 diffuse = vDiffuse;\n    vec4 specular = vSpecular;\n";
    // Example: vSun 0.5, fully in shadow, strength 0.6: the diffuse drops by 0.3.
    if (key.Shadow)
        s << "    float shade = InShadow() * clamp(uShadowStrength, 0.0, 1.0);\n"
          << "    diffuse.rgb -= vSun * shade;\n";
    // current starts as the (shadowed) diffuse, so the first stage's ArgCurrent is the vertex
    // colour.
    s << "    vec4 current = diffuse;\n";
    for (int i = 0; i < key.Stages; ++i)
    {
        const TShaderStage& t = key.Stage[i];
        const std::string n = std::to_string(i);
        const uint32_t count = TransformCount(t.TransformFlags);
        std::string uv = "vTex" + n + ".xy";
        // Projected coordinates are divided by the component the count names: TTFCount3 |
        // TTFProjected divides xy by z. Counts outside 2..4 are ignored.
        if ((t.TransformFlags & TTFProjected) && count >= 2 && count <= 4)
        {
            const char* last = count == 2 ? "y" : count == 3 ? "z" : "w";
            uv = "(vTex" + n + ".xy / vTex" + n + "." + last + ")";
        }
        s << "    vec4 tex" << n << " = texture(uTex" << n << ", " << uv << ");\n";
        // Each stage's result is clamped to 0..1 before it becomes current for the next stage.
        s << "    {\n        vec3 rgb = clamp("
          << Operation(t.ColorOp, Arg(t.ColorArg1, i), Arg(t.ColorArg2, i), i, ".rgb")
          << ", 0.0, 1.0);\n";
        // A disabled alpha operation keeps the alpha of the previous stage.
        if (t.AlphaOp == OpDisable)
            s << "        float a = current.a;\n";
        else
            s << "        float a = clamp("
              << Operation(t.AlphaOp, Arg(t.AlphaArg1, i), Arg(t.AlphaArg2, i), i, ".a")
              << ", 0.0, 1.0);\n";
        s << "        current = vec4(rgb, a);\n    }\n";
    }
    s << "    vec4 color = current;\n";
    // Without lighting there is no light's share to take away: the colour is darkened.
    if (key.Shadow && !key.Lighting)
        s << "    color.rgb *= 1.0 - 0.5 * shade;\n";
    // Specular is added after the stages, so texture operations never scale it.
    if (key.Specular)
        s << "    color.rgb = clamp(color.rgb + specular.rgb, 0.0, 1.0);\n";
    // Alpha is rounded to 0..255 steps to match AlphaRef's range: 0.5 gives floor(128.0) = 128.
    if (key.AlphaFunc != CmpAlways)
        s << "    float a = floor(color.a * 255.0 + 0.5);\n"
          << "    if (!(" << Compare(key.AlphaFunc) << "))\n        discard;\n";
    // Fog comes after the alpha test, so it never changes which fragments are discarded, and it
    // leaves alpha untouched.
    if (key.Fog != FogNone)
        s << "    color.rgb = mix(uFogColor.rgb, color.rgb, vFog);\n";
    s << "    fragColor = color;\n}\n";
    return s.str();
}

} // namespace gfx
