// The device layer drawing for real, into a headless EGL context (no window system needed).
#include "render/gfx/GLDevice.h"
#include "core/DXCamera.h"
#include "render/gfx/HeadlessContext.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace gfx;

namespace
{
// ARGB colours with full alpha; ExpectColor compares only their red, green and blue.
constexpr TColorARGB Blue = 0xff0000ffu;
constexpr TColorARGB Red = 0xffff0000u;
constexpr TColorARGB Green = 0xff00ff00u;

// A position plus a packed ARGB colour, for FVF_XYZ | FVF_DIFFUSE.
struct TColoredVertex
{
    float x, y, z;
    uint32_t color;
};
// A position plus one UV pair, for FVF_XYZ | FVF_TEX1.
struct TTexturedVertex
{
    float x, y, z;
    float u, v;
};
// A position plus a normal, for FVF_XYZ | FVF_NORMAL, used by the lit walls.
struct TLitVertex
{
    float x, y, z;
    float nx, ny, nz;
};

// Owns a mesh's two buffers; Triangles is the index count divided by three.
struct TMesh
{
    std::unique_ptr<TGfxVertexBuffer> Vertices;
    std::unique_ptr<TGfxIndexBuffer> Indices;
    uint32_t Triangles = 0;
};

// The buffers come from TGfxDevice's static factories, called without a device instance.
template <typename V>
TMesh MakeMesh(const std::vector<V>& vertices, const std::vector<uint16_t>& indices, uint32_t fvf)
{
    TMesh mesh;
    mesh.Vertices = TGfxDevice::CreateVertexBuffer(uint32_t(vertices.size()), fvf);
    // If the struct and the format's stride differed, the copy below would misplace every vertex,
    // so the mismatch is reported.
    EXPECT_EQ(FVFStride(fvf), sizeof(V));
    std::memcpy(mesh.Vertices->Lock(), vertices.data(), vertices.size() * sizeof(V));
    mesh.Vertices->Unlock();
    mesh.Indices = TGfxDevice::CreateIndexBuffer(uint32_t(indices.size()));
    // Two bytes for each 16-bit index.
    std::memcpy(mesh.Indices->Indices(), indices.data(), indices.size() * 2);
    mesh.Triangles = uint32_t(indices.size() / 3);
    return mesh;
}

// A quad in clip space (identity transforms), clockwise on screen.
TMesh ColoredQuad(float left, float top, float right, float bottom, TColorARGB color)
{
    // The corners run top-left, top-right, bottom-right, bottom-left, and the triangles 0-1-2 and
    // 0-2-3 keep that clockwise order; depth 0.5 sits mid-range.
    return MakeMesh<TColoredVertex>({{left, top, 0.5f, color},
                                     {right, top, 0.5f, color},
                                     {right, bottom, 0.5f, color},
                                     {left, bottom, 0.5f, color}},
                                    {0, 1, 2, 0, 2, 3}, FVF_XYZ | FVF_DIFFUSE);
}

class GLDevice : public ::testing::Test
{
protected:
    // 64 x 64 pixels, for both the context and the viewport.
    static constexpr uint32_t Size = 64;

    void SetUp() override
    {
        // Without a headless context no GL call can run, so the test stops here and reports the
        // context's error.
        ASSERT_TRUE(Context.Create(Size, Size)) << Context.Error();
        Device = std::make_unique<TGLDevice>();
        TViewport vp;
        vp.Width = Size;
        vp.Height = Size;
        Device->SetViewport(vp);
        // Lighting off lets vertex colours show as given, and no culling lets either winding draw;
        // tests turn these on where they need them.
        Device->SetRenderState(TRenderState::Lighting, 0);
        Device->SetRenderState(TRenderState::CullMode, CullNone);
    }
    void TearDown() override
    {
        // Meshes are cleared before the device is reset, so their buffers are freed while the
        // device still lives.
        Meshes.clear();
        Device.reset();
    }

    // Takes the mesh by value and keeps it in Meshes, so its buffers live until TearDown.
    void Draw(TMesh mesh)
    {
        Device->SetStreamSource(mesh.Vertices.get());
        Device->SetIndices(mesh.Indices.get());
        // Draws every vertex of the mesh starting from index 0; on failure, LastError tells why.
        EXPECT_EQ(Device->DrawIndexedPrimitive(PrimTriangleList, 0, mesh.Vertices->VertexCount(), 0,
                                               mesh.Triangles),
                  Ok)
            << Device->LastError();
        Meshes.push_back(std::move(mesh));
    }

    // Clears colour and depth, runs draw inside one scene, and returns the pixels read back from
    // the context, with row 0 at the top as the checks below assume.
    QImage Frame(const std::function<void()>& draw, TColorARGB clear = Blue)
    {
        EXPECT_EQ(Device->Clear(ClearTarget | ClearZBuffer, clear, 1.0f), Ok);
        EXPECT_EQ(Device->BeginScene(), Ok);
        draw();
        EXPECT_EQ(Device->EndScene(), Ok);
        return Context.ReadPixels();
    }

    static QRgb Pixel(const QImage& image, int x, int y) { return image.pixel(x, y); }

    THeadlessContext Context;
    std::unique_ptr<TGLDevice> Device;
    std::vector<TMesh> Meshes;
};

// The tolerance allows for rounding; alpha is not compared.
void ExpectColor(QRgb actual, TColorARGB expected, int tolerance = 2)
{
    EXPECT_NEAR(qRed(actual), int(ColorR(expected)), tolerance) << std::hex << actual;
    EXPECT_NEAR(qGreen(actual), int(ColorG(expected)), tolerance) << std::hex << actual;
    EXPECT_NEAR(qBlue(actual), int(ColorB(expected)), tolerance) << std::hex << actual;
}
} // namespace

TEST_F(GLDevice, ClearsAndDrawsWithTheScreenTheRightWayUp)
{
    // Upper half of clip space: the top rows of the image.
    const QImage image = Frame([&] { Draw(ColoredQuad(-1, 1, 1, 0, Red)); });
    // The quad spans x from -1 to 1 and y from 1 to 0, so row 5 is red and row 58 keeps the clear
    // colour.
    ExpectColor(Pixel(image, 32, 5), Red);
    ExpectColor(Pixel(image, 32, 58), Blue);

    // A viewport given from the top left: the quad fills only the left half.
    TViewport vp;
    // Width 32: a quad that fills clip space covers columns 0 to 31, so column 10 is green and
    // column 50 stays clear.
    vp.Width = Size / 2;
    vp.Height = Size;
    Device->SetViewport(vp);
    const QImage half = Frame([&] { Draw(ColoredQuad(-1, 1, 1, -1, Green)); });
    ExpectColor(Pixel(half, 10, 32), Green);
    ExpectColor(Pixel(half, 50, 32), Blue);
}

TEST_F(GLDevice, CullsCounterClockwiseFacesAndDepthTests)
{
    Device->SetRenderState(TRenderState::CullMode, CullCCW);
    // The corners run top-left, bottom-left, bottom-right, top-right, which is counter-clockwise
    // on screen, so CullCCW drops the quad and the clear colour remains.
    TMesh backwards = MakeMesh<TColoredVertex>(
        {{-1, 1, 0.5f, Red}, {-1, -1, 0.5f, Red}, {1, -1, 0.5f, Red}, {1, 1, 0.5f, Red}},
        {0, 1, 2, 0, 2, 3}, FVF_XYZ | FVF_DIFFUSE);
    QImage image = Frame([&] { Draw(std::move(backwards)); });
    ExpectColor(Pixel(image, 32, 32), Blue);
    // The clockwise ColoredQuad survives the same cull mode.
    image = Frame([&] { Draw(ColoredQuad(-1, 1, 1, -1, Red)); });
    ExpectColor(Pixel(image, 32, 32), Red);

    // The nearer quad wins whatever the order; depth 0..1 of the projection is honoured, so
    // a depth of 0.05 lies in front.
    auto quadAt = [](float z, TColorARGB c)
    {
        return MakeMesh<TColoredVertex>(
            {{-1, 1, z, c}, {1, 1, z, c}, {1, -1, z, c}, {-1, -1, z, c}}, {0, 1, 2, 0, 2, 3},
            FVF_XYZ | FVF_DIFFUSE);
    };
    image = Frame(
        [&]
        {
            // Green at 0.05 is drawn first; red at 0.5, drawn afterwards, fails the depth test.
            Draw(quadAt(0.05f, Green));
            Draw(quadAt(0.5f, Red));
        });
    ExpectColor(Pixel(image, 32, 32), Green);
    // Behind the near plane (negative depth) nothing is drawn.
    image = Frame([&] { Draw(quadAt(-0.2f, Red)); });
    ExpectColor(Pixel(image, 32, 32), Blue);
}

TEST_F(GLDevice, TexturesMapTheirFirstRowToTheTopAndDecodeDXT)
{
    // 2 x 2 texture: red, green / blue, white.
    auto texture = Device->CreateTexture(2, 2, 1, TTextureFormat::ARGB8);
    ASSERT_TRUE(texture);
    // Texels are given row by row: red and green on the first row, blue and white on the second.
    const uint32_t texels[4] = {Red, Green, Blue, 0xffffffffu};
    ASSERT_EQ(texture->SetLevel(0, texels, sizeof texels), Ok);
    // A 2 x 2 ARGB8 level needs 16 bytes, so 8 is too few.
    EXPECT_EQ(texture->SetLevel(0, texels, 8), ErrInvalidCall);
    // Level 3 does not exist in a texture with one level.
    EXPECT_EQ(texture->SetLevel(3, texels, sizeof texels), ErrInvalidCall);

    auto quad = []
    {
        // UV (0, 0) sits at the top-left corner, so texel row 0 must appear at the top of the
        // image.
        return MakeMesh<TTexturedVertex>(
            {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {1, -1, 0.5f, 1, 1}, {-1, -1, 0.5f, 0, 1}},
            {0, 1, 2, 0, 2, 3}, FVF_XYZ | FVF_TEX1);
    };
    Device->SetTexture(0, texture);
    QImage image = Frame([&] { Draw(quad()); });
    // Pixels 10 and 54 fall in the middle of the texture's left and right, and top and bottom,
    // halves.
    ExpectColor(Pixel(image, 10, 10), Red);
    ExpectColor(Pixel(image, 54, 10), Green);
    ExpectColor(Pixel(image, 10, 54), Blue);
    ExpectColor(Pixel(image, 54, 54), 0xffffffffu);

    // A stage without a texture reads white: the diffuse colour (white here) shows.
    Device->SetTexture(0, nullptr);
    image = Frame([&] { Draw(quad()); });
    ExpectColor(Pixel(image, 10, 10), 0xffffffffu);

    // DXT blocks, through the driver when it offers S3TC and decoded on the CPU otherwise.
    std::vector<squish::u8> rgba(16 * 4);
    for (int i = 0; i < 16; ++i)
    {
        rgba[size_t(i) * 4 + 0] = 255; // orange
        rgba[size_t(i) * 4 + 1] = 128;
        rgba[size_t(i) * 4 + 2] = 0;
        rgba[size_t(i) * 4 + 3] = 255;
    }
    // Each format is uploaded once through the driver's S3TC path and once decoded on the CPU, and
    // both must show orange.
    for (auto [format, flags] : {std::pair{TTextureFormat::DXT1, squish::kDxt1},
                                 std::pair{TTextureFormat::DXT3, squish::kDxt3},
                                 std::pair{TTextureFormat::DXT5, squish::kDxt5}})
        for (bool useS3TC : {true, false})
        {
            Device->SetUseS3TC(useS3TC);
            // TextureLevelBytes gives the size of one 4 x 4 level in the compressed format; squish
            // fills it with one block.
            std::vector<uint8_t> block(TextureLevelBytes(format, 4, 4));
            squish::CompressImage(rgba.data(), 4, 4, block.data(), flags);
            auto dxt = Device->CreateTexture(4, 4, 1, format);
            ASSERT_TRUE(dxt);
            ASSERT_EQ(dxt->SetLevel(0, block.data(), block.size()), Ok);
            Device->SetTexture(0, dxt);
            image = Frame([&] { Draw(quad()); });
            // The wider tolerance allows for DXT storing its endpoint colours as 5-6-5, so a green
            // of 128 may come back slightly off.
            ExpectColor(Pixel(image, 32, 32), 0xffff8000u, 8);
        }
}

TEST_F(GLDevice, AlphaTestAndBlendingFollowTheRenderStates)
{
    // Red with alpha 0, and red with alpha 0x80.
    constexpr TColorARGB ClearRed = 0x00ff0000u;
    constexpr TColorARGB HalfRed = 0x80ff0000u;
    Device->SetRenderState(TRenderState::AlphaTestEnable, 1);
    Device->SetRenderState(TRenderState::AlphaRef, 0);
    // Only fragments with alpha above 0 pass.
    Device->SetRenderState(TRenderState::AlphaFunc, CmpGreater);
    // The default first stage takes alpha from the texture, white when there is none; the
    // diffuse alpha comes through when the stage selects it.
    Device->SetTextureStageState(0, TStageState::AlphaArg1, ArgDiffuse);
    QImage image = Frame([&] { Draw(ColoredQuad(-1, 1, 1, -1, ClearRed)); });
    // The quad's alpha of 0 fails "greater than 0", so the clear colour stays.
    ExpectColor(Pixel(image, 32, 32), Blue);

    Device->SetRenderState(TRenderState::AlphaTestEnable, 0);
    Device->SetRenderState(TRenderState::AlphaBlendEnable, 1);
    Device->SetRenderState(TRenderState::SrcBlend, BlendSrcAlpha);
    // Source-alpha blending: alpha 0x80 is about 0.5, so over blue it gives red 0xff × 0.5 ≈ 0x80
    // and blue 0xff × 0.5 ≈ 0x7f.
    Device->SetRenderState(TRenderState::DestBlend, BlendInvSrcAlpha);
    image = Frame([&] { Draw(ColoredQuad(-1, 1, 1, -1, HalfRed)); });
    ExpectColor(Pixel(image, 32, 32), 0xff80007fu, 3);
}

TEST_F(GLDevice, FogLightingAndWireFrame)
{
    // A camera looking along +z at a wall 50 away; linear fog from 10 to 40 hides it.
    TDXCamera camera;
    TMatrix4f view;
    camera.BuildView(view);
    Device->SetTransform(TTransform::View, view);
    Device->SetTransform(TTransform::Projection, camera.Projection());
    // A wall 200 units square, facing -z toward the camera, at the given depth.
    auto wall = [](float z)
    {
        return MakeMesh<TLitVertex>({{-100, 100, z, 0, 0, -1},
                                     {100, 100, z, 0, 0, -1},
                                     {100, -100, z, 0, 0, -1},
                                     {-100, -100, z, 0, 0, -1}},
                                    {0, 1, 2, 0, 2, 3}, FVF_XYZ | FVF_NORMAL);
    };
    Device->SetRenderState(TRenderState::FogEnable, 1);
    Device->SetRenderState(TRenderState::FogMode, FogLinear);
    Device->SetRenderState(TRenderState::FogColor, Green);
    Device->SetRenderStateF(TRenderState::FogStart, 10);
    Device->SetRenderStateF(TRenderState::FogEnd, 40);
    // At 50 the wall lies past FogEnd of 40, so the fog is total and only green shows.
    QImage image = Frame([&] { Draw(wall(50)); });
    ExpectColor(Pixel(image, 32, 32), Green);
    // Halfway through the fog: half wall (white), half fog.
    image = Frame([&] { Draw(wall(25)); });
    // With the wall 25 away, linear fog keeps (40 − 25) / (40 − 10) = 0.5 of its white, giving
    // 0x80 red and blue under full green.
    ExpectColor(Pixel(image, 32, 32), 0xff80ff80u, 4);
    Device->SetRenderState(TRenderState::FogEnable, 0);

    // One directional light shining into the wall's face lights it fully; from behind only
    // the ambient colour remains.
    Device->SetRenderState(TRenderState::Lighting, 1);
    Device->SetRenderState(TRenderState::Ambient, 0xff202020u);
    TLight light;
    // Full red, half green, no blue.
    light.Diffuse = {1.0f, 0.5f, 0.0f, 1.0f};
    light.Direction = {0, 0, 1};
    Device->SetLight(light);
    Device->LightEnable(true);
    image = Frame([&] { Draw(wall(50)); });
    // The normal faces -z and the light travels along +z, so it hits the face head on: red 255
    // plus the ambient 0x20 clamps to 0xff, green 0.5 × 255 + 0x20 ≈ 0xa0, and blue gets only the
    // ambient 0x20.
    ExpectColor(Pixel(image, 32, 32), 0xffffa020u, 3);
    light.Direction = {0, 0, -1};
    Device->SetLight(light);
    image = Frame([&] { Draw(wall(50)); });
    ExpectColor(Pixel(image, 32, 32), 0xff202020u, 3);
    Device->SetRenderState(TRenderState::Lighting, 0);

    // Wire-frame leaves the inside of a quad at the clear colour and draws its edges.
    Device->SetTransform(TTransform::View, TMatrix4f::Identity());
    Device->SetTransform(TTransform::Projection, TMatrix4f::Identity());
    Device->SetRenderState(TRenderState::FillMode, FillWireFrame);
    // The quad spans -0.5 to 0.5 in clip space, pixels 16 to 48 both ways, so (40, 24) lies inside
    // it.
    image = Frame([&] { Draw(ColoredQuad(-0.5f, 0.5f, 0.5f, -0.5f, Red)); });
    ExpectColor(Pixel(image, 40, 24), Blue);
    int redPixels = 0;
    // Counts rows where the left edge shows red at column 16 or 15, since rasterisation may place
    // the line on either; the 32-row edge must give at least 30.
    for (int y = 0; y < int(Size); ++y)
        redPixels += qRed(Pixel(image, 16, y)) > 200 || qRed(Pixel(image, 15, y)) > 200;
    EXPECT_GE(redPixels, 30);
}

TEST_F(GLDevice, RefusesDrawsOutsideASceneOrBeyondItsBuffers)
{
    TMesh mesh = ColoredQuad(-1, 1, 1, -1, Red);
    Device->SetStreamSource(mesh.Vertices.get());
    Device->SetIndices(mesh.Indices.get());
    // No scene has begun yet.
    EXPECT_EQ(Device->DrawIndexedPrimitive(PrimTriangleList, 0, 4, 0, 2), ErrInvalidCall);
    ASSERT_EQ(Device->BeginScene(), Ok);
    // Scenes do not nest.
    EXPECT_EQ(Device->BeginScene(), ErrInvalidCall);
    // More triangles than indices, an index past the vertices, no buffers.
    EXPECT_EQ(Device->DrawIndexedPrimitive(PrimTriangleList, 0, 4, 0, 3), ErrInvalidCall);
    // Starting at index 4, one triangle would read indices 4 to 6, past the last of the six.
    EXPECT_EQ(Device->DrawIndexedPrimitive(PrimTriangleList, 0, 4, 4, 1), ErrInvalidCall);
    // Index 5 now names vertex 4, one past the four vertices: the two-triangle draw reads it and
    // fails, while the one-triangle draw reads only indices 0 to 2 and passes.
    mesh.Indices->Indices()[5] = 4;
    EXPECT_EQ(Device->DrawIndexedPrimitive(PrimTriangleList, 0, 4, 0, 2), ErrInvalidCall);
    EXPECT_EQ(Device->DrawIndexedPrimitive(PrimTriangleList, 0, 4, 0, 1), Ok);
    Device->SetIndices(nullptr);
    // No index buffer is set.
    EXPECT_EQ(Device->DrawIndexedPrimitive(PrimTriangleList, 0, 4, 0, 1), ErrInvalidCall);
    EXPECT_EQ(Device->EndScene(), Ok);
    // There is no open scene to end.
    EXPECT_EQ(Device->EndScene(), ErrInvalidCall);
    // Buffers freed while the device lives give their names back on its next call.
    mesh = {};
    EXPECT_EQ(Device->Clear(ClearTarget, Blue, 1.0f), Ok);
}

TEST_F(GLDevice, EveryTextureOperationAndStateCombinationCompiles)
{
    // Each combination is its own program; a GLSL mistake in a rarely used operation shows
    // up here rather than on an author's screen.
    TMesh mesh = MakeMesh<TTexturedVertex>(
        {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {1, -1, 0.5f, 1, 1}, {-1, -1, 0.5f, 0, 1}},
        {0, 1, 2, 0, 2, 3}, FVF_XYZ | FVF_TEX1);
    // One textured quad stays bound and is redrawn after each state change.
    Device->SetStreamSource(mesh.Vertices.get());
    Device->SetIndices(mesh.Indices.get());
    ASSERT_EQ(Device->BeginScene(), Ok);
    const uint32_t ops[] = {OpSelectArg1,       OpSelectArg2,        OpModulate,
                            OpModulate2X,       OpModulate4X,        OpAdd,
                            OpAddSigned,        OpAddSigned2X,       OpSubtract,
                            OpAddSmooth,        OpBlendDiffuseAlpha, OpBlendTextureAlpha,
                            OpBlendFactorAlpha, OpBlendCurrentAlpha};
    const uint32_t args[] = {ArgDiffuse,
                             ArgCurrent,
                             ArgTexture,
                             ArgTFactor,
                             ArgSpecular,
                             ArgTexture | ArgComplement,
                             ArgCurrent | ArgAlphaReplicate};
    for (uint32_t op : ops)
    {
        // Stage 1 takes each operation in turn, for colour and alpha alike, and each draw must
        // build its program.
        Device->SetTextureStageState(1, TStageState::ColorOp, op);
        Device->SetTextureStageState(1, TStageState::AlphaOp, op);
        EXPECT_EQ(Device->DrawIndexedPrimitive(PrimTriangleList, 0, 4, 0, 2), Ok)
            << "op " << op << ": " << Device->LastError();
    }
    for (uint32_t arg : args)
    {
        // Covers each argument, including its complemented and alpha-replicated forms.
        Device->SetTextureStageState(1, TStageState::ColorArg1, arg);
        Device->SetTextureStageState(1, TStageState::AlphaArg2, arg);
        EXPECT_EQ(Device->DrawIndexedPrimitive(PrimTriangleList, 0, 4, 0, 2), Ok)
            << "arg " << arg << ": " << Device->LastError();
    }
    // Projected camera-space coordinates (the shadow map's), every fog mode and alpha test.
    Device->SetTextureStageState(2, TStageState::ColorOp, OpModulate);
    Device->SetTextureStageState(2, TStageState::TexCoordIndex, TCICameraSpacePosition);
    Device->SetTextureStageState(2, TStageState::TextureTransformFlags, TTFCount3 | TTFProjected);
    Device->SetRenderState(TRenderState::FogEnable, 1);
    Device->SetRenderState(TRenderState::AlphaTestEnable, 1);
    // The low three bits of cmp switch range fog, lighting and specular, so the comparison sweep
    // also covers those combinations.
    for (uint32_t fog : {FogExp, FogExp2, FogLinear})
        for (uint32_t cmp = CmpNever; cmp <= CmpAlways; ++cmp)
        {
            Device->SetRenderState(TRenderState::FogMode, fog);
            Device->SetRenderState(TRenderState::RangeFogEnable, cmp & 1);
            Device->SetRenderState(TRenderState::AlphaFunc, cmp);
            Device->SetRenderState(TRenderState::Lighting, cmp & 2);
            Device->SetRenderState(TRenderState::SpecularEnable, cmp & 4);
            EXPECT_EQ(Device->DrawIndexedPrimitive(PrimTriangleList, 0, 4, 0, 2), Ok)
                << "fog " << fog << " cmp " << cmp << ": " << Device->LastError();
        }
    // The shadow comparison against a map the device drew, lit and unlit.
    Device->SetShadowMap(Device->CreateRenderTarget(16, 16));
    Device->SetRenderState(TRenderState::ShadowEnable, 1);
    for (uint32_t lighting : {1u, 0u})
    {
        Device->SetRenderState(TRenderState::Lighting, lighting);
        EXPECT_EQ(Device->DrawIndexedPrimitive(PrimTriangleList, 0, 4, 0, 2), Ok)
            << "shadow, lighting " << lighting << ": " << Device->LastError();
    }
    // The shadow state and map are cleared before the scene ends.
    Device->SetRenderState(TRenderState::ShadowEnable, 0);
    Device->SetShadowMap(nullptr);
    EXPECT_EQ(Device->EndScene(), Ok);
    // Programs are shared by equal state: drawing again adds none.
    const size_t programs = Device->ProgramCount();
    ASSERT_EQ(Device->BeginScene(), Ok);
    EXPECT_EQ(Device->DrawIndexedPrimitive(PrimTriangleList, 0, 4, 0, 2), Ok);
    EXPECT_EQ(Device->EndScene(), Ok);
    EXPECT_EQ(Device->ProgramCount(), programs);
}

TEST_F(GLDevice, GroundFillsTheViewBelowTheHorizonAndClearColourAbove)
{
    // A 9 x 9 grid of ground, 2000 units wide, seen by the editor's camera from 30 up.
    std::vector<TColoredVertex> vertices;
    std::vector<uint16_t> indices;
    constexpr int N = 9;
    for (int z = 0; z < N; ++z)
        for (int x = 0; x < N; ++x)
            vertices.push_back(
                {-1000.0f + 250.0f * float(x), 0.0f, -1000.0f + 250.0f * float(z), 0xff30a030u});
    // 8 x 8 quads of two triangles each: 384 indices.
    for (int z = 0; z + 1 < N; ++z)
        for (int x = 0; x + 1 < N; ++x)
        {
            // a is the quad's near-left corner, b lies to its right, and c and d lie one row
            // further along z.
            const auto a = uint16_t(z * N + x), b = uint16_t(a + 1), c = uint16_t(a + N),
                       d = uint16_t(c + 1);
            // Clockwise seen from above: kept by counter-clockwise culling.
            indices.insert(indices.end(), {a, c, d, a, d, b});
        }
    // The camera is 30 above and 200 behind the grid centre, looking at (0, 0, 300); an aspect of
    // 1 matches the square image.
    TDXCamera camera;
    camera.SetAspect(1.0f);
    camera.SetAxes({0, 0, 1}, {0, 1, 0}, {0, 30, -200});
    camera.LookAt({0, 0, 300}, false);
    TMatrix4f view;
    camera.BuildView(view);
    Device->SetTransform(TTransform::View, view);
    Device->SetTransform(TTransform::Projection, camera.Projection());
    // Counter-clockwise culling checks that the clockwise ground survives.
    Device->SetRenderState(TRenderState::CullMode, CullCCW);

    const QImage image =
        Frame([&] { Draw(MakeMesh(vertices, indices, FVF_XYZ | FVF_DIFFUSE)); }, 0xff405080u);
    // Where the camera looks the ground shows; the top rows are sky.
    ExpectColor(Pixel(image, 32, 40), 0xff30a030u);
    // The bottom row, 63, is ground.
    ExpectColor(Pixel(image, 32, 63), 0xff30a030u);
    ExpectColor(Pixel(image, 32, 2), 0xff405080u);
    // The horizon agrees with the camera's projection of a far point.
    TViewMapping mapping;
    mapping.Viewport.Width = Size;
    mapping.Viewport.Height = Size;
    int sx = 0, sy = 0;
    // (0, 0, 990) lies near the far edge of the ground, so its projection marks the horizon.
    ProjectPoint(camera, mapping, {0, 0, 990}, sx, sy);
    // Two rows below the projected point must be ground and three above it sky, leaving room for a
    // row or two of rasterisation.
    ExpectColor(Pixel(image, sx, sy + 2), 0xff30a030u);
    ExpectColor(Pixel(image, sx, sy - 3), 0xff405080u);
}
