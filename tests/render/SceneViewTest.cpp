// The scene view's shadow passes on a real device in a headless context.
#include "render/SceneView.h"

#include "TestUtil.h"
#include "core/Paths.h"
#include "core/Streams.h"
#include "render/gfx/GLDevice.h"
#include "render/gfx/HeadlessContext.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace gfx;

namespace
{
// Matches FVF_XYZ | FVF_DIFFUSE: three floats, then a packed ARGB colour, 16 bytes a vertex.
struct TColoredVertex
{
    float x, y, z;
    uint32_t color;
};

// A quad in clip space over the left half of the target.
std::unique_ptr<TDX8Object> LeftHalf()
{
    auto quad = std::make_unique<TDX8Object>(FVF_XYZ | FVF_DIFFUSE);
    // Writes the four corners from x = −1 to 0, all at depth 0.5 in opaque dark grey, and reports
    // the requested count as written.
    quad->FillVertices = [](uint8_t* dest, uint32_t, uint32_t count)
    {
        const TColoredVertex v[4] = {{-1, 1, 0.5f, 0xff202020u},
                                     {0, 1, 0.5f, 0xff202020u},
                                     {0, -1, 0.5f, 0xff202020u},
                                     {-1, -1, 0.5f, 0xff202020u}};
        std::memcpy(dest, v, sizeof v);
        return count;
    };
    // Two triangles over the four corners.
    quad->FillIndices = [](uint16_t* dest, uint32_t)
    {
        const uint16_t six[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(dest, six, sizeof six);
    };
    EXPECT_EQ(quad->CreateVertices(4), Ok);
    EXPECT_EQ(quad->CreateIndices(2), Ok);
    return quad;
}

// Identity view and projection pass the positions through as clip coordinates. Lighting off keeps
// the vertex colour, and turning culling off makes the winding irrelevant.
void ClipSpace(TGfxDevice& device)
{
    device.SetTransform(TTransform::View, TMatrix4f::Identity());
    device.SetTransform(TTransform::Projection, TMatrix4f::Identity());
    device.SetRenderState(TRenderState::Lighting, 0);
    device.SetRenderState(TRenderState::CullMode, CullNone);
}
} // namespace

TEST(SceneView, ShadowImageIsBlackWhereCastersWereDrawn)
{
    THeadlessContext context;
    ASSERT_TRUE(context.Create(64, 64)) << context.Error();
    {
        // The device and view live in an inner block, so they are destroyed before the context
        // declared outside it.
        TGLDevice device;
        TSceneView view;
        view.BackBufferWidth = 40;
        view.BackBufferHeight = 20;
        view.AttachDevice(&device);
        auto quad = LeftHalf();
        view.OnRenderShadow = [&](TGfxDevice& d)
        {
            ClipSpace(d);
            quad->Render(d);
        };
        QImage image;
        ASSERT_TRUE(view.RenderShadowImage(image)) << device.LastError();
        ASSERT_EQ(image.size(), QSize(40, 20));
        // x = 5 lies under the left-half quad and turns black, while x = 35 stays white.
        EXPECT_EQ(image.pixel(5, 10), 0xff000000u);
        EXPECT_EQ(image.pixel(35, 10), 0xffffffffu);
        EXPECT_FALSE(view.Rendering());

        // The shadow map pass runs before every frame while shadows are on, into the map,
        // through the shadow pixel shader.
        TTempDir dir;
        view.ShadowShaderFile = dir.File("absent.glsl");
        // A missing or uncompilable shader file fails and leaves no map behind.
        EXPECT_FALSE(view.CreateShadowMap(32, 100.0f));
        view.ShadowShaderFile = dir.Write("broken.glsl", "void main() { nonsense }");
        EXPECT_FALSE(view.CreateShadowMap(32, 100.0f));
        EXPECT_EQ(view.Shadow().Map, nullptr);
        view.ShadowShaderFile = dir.Write(
            "shadow.glsl", "in vec4 vDiffuse;\nout vec4 fragColor;\n"
                           "void main() { fragColor = vec4(0.25, 0.5, 0.75, vDiffuse.a); }\n");
        // This shader writes a fixed colour: 0.25, 0.5 and 0.75 of 255 read back as about 0x40,
        // 0x80 and 0xbf, hence the tolerance of 1 below.
        ASSERT_TRUE(view.CreateShadowMap(32, 100.0f)) << device.LastError();
        view.ShadowsOn = true;
        int passes = 0;
        view.OnRenderShadowMap = [&](TGfxDevice& d)
        {
            ++passes;
            ClipSpace(d);
            quad->Render(d);
        };
        view.Color = 0xff0000ffu;
        ASSERT_TRUE(view.Frame(64, 64));
        ASSERT_TRUE(view.Frame(64, 64));
        EXPECT_EQ(passes, 2);
        std::vector<uint32_t> map;
        ASSERT_EQ(device.ReadRenderTarget(*view.Shadow().Map, map), Ok);
        // The map is 32 texels wide. Row 16, column 4 lies in the left half under the quad, and
        // column 28 lies to its right.
        const uint32_t shade = map[16 * 32 + 4] & 0xffffffu;
        EXPECT_NEAR(int(shade >> 16), 0x40, 1);
        EXPECT_NEAR(int((shade >> 8) & 0xff), 0x80, 1);
        EXPECT_NEAR(int(shade & 0xff), 0xbf, 1);
        EXPECT_EQ(map[16 * 32 + 28], 0xffffffffu);
        // The frame itself went to the context's target again.
        const QImage frame = context.ReadPixels();
        // The mask drops alpha, and the pixel shows view.Color, which is blue.
        EXPECT_EQ(frame.pixel(32, 32) & 0xffffffu, 0x0000ffu);
        view.FreeShadowMap();

        // The program's own shadow shader, in the program folder, compiles on this device.
        std::string error;
        const auto bytes = ReadWholeFile(ProgramFolder() + "shadowmap.glsl");
        // A non-zero handle means the shader compiled; when it is zero, the error text gives the
        // reason.
        EXPECT_GT(device.CreatePixelShader(std::string(bytes.begin(), bytes.end()), error), 0u)
            << error;
    }
}
