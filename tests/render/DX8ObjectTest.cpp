/*
 * Tests TDX8Object, a mesh whose vertex and index data come from callbacks set by the caller,
 * against a TRecordingDevice that records each draw together with its textures and state. MakeTile
 * builds a 17 x 17 terrain tile. Each test creates the tile's buffers with CreateVertices and
 * CreateIndices, calls the Render variants inside BeginScene, and then inspects device.Draws and
 * the state left on the device. The Render variants change transforms, textures and stage states
 * for their draws and are checked to put them back. Failures return ErrInvalidCall or another
 * non-Ok code; with Messages set, the zero-format and draw failures are also shown through a
 * message box.
 */
#include "render/DX8Object.h"
#include "platform/MessageBoxService.h"
#include "render/gfx/RecordingDevice.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace gfx;

namespace
{
// A terrain tile: 17 x 17 vertices of position + two texture sets, 16 x 16 quads.
struct TTileVertex
{
    // A position followed by two UV pairs; the callbacks copy it byte for byte into the buffer.
    float x, y, z, u0, v0, u1, v1;
};

// perCall caps how many vertices one FillVertices call writes, so filling 289 vertices at the
// default of 50 takes at least six calls.
std::unique_ptr<TDX8Object> MakeTile(uint32_t perCall = 50)
{
    auto tile = std::make_unique<TDX8Object>(FVF_XYZ | FVF_TEX2);
    // The callback writes in small runs, as a streaming owner would.
    tile->FillVertices = [perCall](uint8_t* dest, uint32_t first, uint32_t count)
    {
        // Never writes more than the caller asked for; the returned n tells the caller where the
        // next call must start.
        const uint32_t n = std::min(count, perCall);
        for (uint32_t i = 0; i < n; ++i)
        {
            const uint32_t k = first + i;
            // Vertex k sits at column k % 17 and row k / 17, with y = k / 2 as a marker: vertex 18
            // gives (1, 9, 1).
            const TTileVertex v{float(k % 17), float(k) * 0.5f, float(k / 17), 0, 0, 0, 0};
            // dest points at this call's first vertex, so the slot is chosen by i, not by k.
            std::memcpy(dest + i * sizeof v, &v, sizeof v);
        }
        return n;
    };
    tile->FillIndices = [](uint16_t* dest, uint32_t primitives)
    {
        // p counts triangles; each quad adds two triangles and writes six indices at dest + p * 3.
        uint32_t p = 0;
        for (uint16_t z = 0; z < 16; ++z)
            for (uint16_t x = 0; x < 16 && p < primitives; ++x, p += 2)
            {
                // Quad (x, z) uses corner a = z * 17 + x, its right neighbour b, and c and d one
                // row further on; quad (0, 0) gives the triangles 0, 17, 18 and 0, 18, 1.
                const uint16_t a = uint16_t(z * 17 + x), b = uint16_t(a + 1), c = uint16_t(a + 17),
                               d = uint16_t(c + 1);
                const uint16_t six[6] = {a, c, d, a, d, b};
                std::memcpy(dest + p * 3, six, sizeof six);
            }
    };
    return tile;
}
} // namespace

TEST(DX8Object, ATileDrawsOnceAStageFromBuffersBuiltWithoutADevice)
{
    auto tile = MakeTile();
    // 289 vertices is 17 x 17, and 512 triangles is 16 x 16 quads times two.
    ASSERT_EQ(tile->CreateVertices(289), Ok);
    ASSERT_EQ(tile->CreateIndices(512), Ok);
    ASSERT_EQ(tile->Positions().size(), 289u);
    EXPECT_EQ(tile->Positions()[18], (TVector3f{1, 9, 1}));

    TRecordingDevice device;
    auto grass = device.CreateTexture(4, 4, 1, TTextureFormat::ARGB8);
    auto detail = device.CreateTexture(4, 4, 1, TTextureFormat::ARGB8);
    // Each stage becomes its own draw of the whole mesh, with that stage's texture on device stage
    // 0.
    tile->AddStage(grass, OpModulate, OpSelectArg1);
    tile->AddStage(detail, OpModulate2X, OpSelectArg2);
    // The translation sits in row 3 of the matrix, where the draws are checked below.
    tile->Transform = MatrixTranslation(100, 0, 0);
    ASSERT_EQ(device.BeginScene(), Ok);
    ASSERT_EQ(tile->Render(device), Ok);
    ASSERT_EQ(device.Draws.size(), 2u);
    for (const auto& draw : device.Draws)
    {
        EXPECT_EQ(draw.NumVertices, 289u);
        EXPECT_EQ(draw.PrimCount, 512u);
        EXPECT_EQ(draw.FVF, 514u);
        EXPECT_EQ(draw.State.Transforms[size_t(TTransform::World)].m[3][0], 100.0f);
    }
    EXPECT_EQ(device.Draws[0].Textures[0], grass.get());
    EXPECT_EQ(device.Draws[1].Textures[0], detail.get());
    // The second stage's colour operation is applied on device stage 0 of its own pass.
    EXPECT_EQ(device.Draws[1].State.Get(0, TStageState::ColorOp), uint32_t(OpModulate2X));
    // The world transform goes back to identity after the mesh.
    EXPECT_EQ(device.State().Transforms[size_t(TTransform::World)], TMatrix4f::Identity());

    // Without stages the mesh still draws once, untextured.
    auto bare = MakeTile();
    ASSERT_EQ(bare->CreateVertices(289), Ok);
    ASSERT_EQ(bare->CreateIndices(512), Ok);
    // Draws is cleared so that only the bare mesh's draws are counted.
    device.Draws.clear();
    EXPECT_EQ(bare->Render(device), Ok);
    ASSERT_EQ(device.Draws.size(), 1u);
    EXPECT_EQ(device.Draws[0].Textures[0], nullptr);
}

TEST(DX8Object, BadFormatsCountsAndCallbacksFailCleanly)
{
    // With a format of 0, buffer creation is refused even though the callback would fill every
    // vertex.
    TDX8Object noFormat(0);
    noFormat.FillVertices = [](uint8_t*, uint32_t, uint32_t count) { return count; };
    EXPECT_EQ(noFormat.CreateVertices(4), ErrInvalidCall);

    // A callback that stops producing vertices does not hang the fill.
    auto stalled = MakeTile();
    // The first call writes 10 vertices; the next, asked to start at vertex 10, returns 0.
    stalled->FillVertices = [](uint8_t*, uint32_t first, uint32_t)
    { return first < 10 ? 10u : 0u; };
    EXPECT_EQ(stalled->CreateVertices(289), ErrInvalidCall);
    // The failed fill leaves no vertices behind, not the 10 that were written.
    EXPECT_EQ(stalled->VertexCount(), 0u);
    // Nor may one claim more than it had room for.
    stalled->FillVertices = [](uint8_t*, uint32_t, uint32_t count) { return count + 1; };
    EXPECT_EQ(stalled->CreateVertices(8), ErrInvalidCall);

    // More vertices than 16-bit indices can name.
    auto big = MakeTile(100000);
    // 70000 is more than the 65536 vertices a 16-bit index can address.
    EXPECT_EQ(big->CreateVertices(70000), ErrInvalidCall);

    // Drawing before the buffers exist is refused, not attempted.
    TRecordingDevice device;
    ASSERT_EQ(device.BeginScene(), Ok);
    // big never got its buffers, so Render fails and no draw is recorded.
    EXPECT_EQ(big->Render(device), ErrInvalidCall);
    EXPECT_TRUE(device.Draws.empty());
}

TEST(DX8Object, AppendAndUpdateKeepPositionsInStep)
{
    auto tile = MakeTile();
    // 100 vertices and then 189 more make the full 289; the appended ones carry on numbering from
    // 100, so vertex 150 is (14, 75, 8).
    ASSERT_EQ(tile->CreateVertices(100), Ok);
    ASSERT_EQ(tile->AppendVertices(189), Ok);
    EXPECT_EQ(tile->VertexCount(), 289u);
    ASSERT_EQ(tile->Positions().size(), 289u);
    EXPECT_EQ(tile->Positions()[150], (TVector3f{float(150 % 17), 75, float(150 / 17)}));
    // Vertex 10 from the first fill is left as it was by the append.
    EXPECT_EQ(tile->Positions()[10], (TVector3f{10, 5, 0}));

    // Overwrites every vertex it is given with y = -1 and returns the full count.
    tile->UpdateVerticesCallback = [](uint8_t* dest, uint32_t first, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const TTileVertex v{0, -1, 0, 0, 0, 0, 0};
            std::memcpy(dest + size_t(i) * sizeof v, &v, sizeof v);
        }
        return count;
    };
    // Asking for more than exist rewrites only what exists.
    ASSERT_EQ(tile->UpdateVertices(1000), Ok);
    // The last vertex, 288, was rewritten, so a request for 1000 was cut to the 289 that exist
    // rather than refused.
    EXPECT_EQ(tile->Positions()[288].y, -1.0f);

    // AddPart takes ownership of the part; ClearParts drops every part, bringing the count back to
    // zero.
    TMultiPartObject model;
    model.AddPart(MakeTile());
    EXPECT_EQ(model.PartCount(), 1u);
    model.ClearParts();
    EXPECT_EQ(model.PartCount(), 0u);
}

TEST(DX8Object, PlacedScaledPlainAndLightViewDrawsRestoreWhatTheyChange)
{
    auto tile = MakeTile();
    ASSERT_EQ(tile->CreateVertices(289), Ok);
    ASSERT_EQ(tile->CreateIndices(512), Ok);
    TRecordingDevice device;
    auto grass = device.CreateTexture(4, 4, 1, TTextureFormat::ARGB8);
    auto other = device.CreateTexture(4, 4, 1, TTextureFormat::ARGB8);
    tile->AddStage(grass, OpModulate, OpSelectArg1);
    ASSERT_EQ(device.BeginScene(), Ok);
    // Reads the world transform, slot 0, captured with draw i.
    const auto world = [&](size_t i) { return device.Draws[i].State.Transforms[0]; };

    // RenderAt places the mesh at the given point, and the translation lands in row 3 of the world
    // matrix.
    ASSERT_EQ(tile->RenderAt(device, {5, 6, 7}), Ok);
    EXPECT_EQ(world(0).m[3][0], 5.0f);
    EXPECT_EQ(world(0).m[3][2], 7.0f);
    // RenderScaled puts the scale 2 on the diagonal and the position's y of 2 in the translation
    // row, and draws with the given texture.
    ASSERT_EQ(tile->RenderScaled(device, {1, 2, 3}, 2.0f, other), Ok);
    EXPECT_EQ(world(1).m[0][0], 2.0f);
    EXPECT_EQ(world(1).m[3][1], 2.0f);
    EXPECT_EQ(device.Draws[1].Textures[0], other.get()); // in place of the stage's own
    // Both calls leave the world transform at identity.
    EXPECT_EQ(device.State().Transforms[0], TMatrix4f::Identity());

    // RenderPlain draws in the fog colour: it copies the device's FogColor into TextureFactor and
    // makes stage 0 select it, with no texture bound.
    device.SetRenderState(TRenderState::FogColor, 0xff112233u);
    ASSERT_EQ(tile->RenderPlain(device), Ok);
    EXPECT_EQ(device.Draws[2].State.Get(TRenderState::TextureFactor), 0xff112233u);
    EXPECT_EQ(device.Draws[2].State.Get(0, TStageState::ColorArg1), uint32_t(ArgTFactor));
    EXPECT_EQ(device.Draws[2].Textures[0], nullptr);

    const TMatrix4f camera = MatrixTranslation(0, 0, 50);
    device.SetTransform(TTransform::View, camera);
    // RenderFromLight looks from the light position at the origin with +y up, then restores the
    // camera's view.
    ASSERT_EQ(tile->RenderFromLight(device, {0, 100, -100}), Ok);
    EXPECT_EQ(device.Draws[3].State.Transforms[size_t(TTransform::View)],
              MatrixLookAtLH({0, 100, -100}, {0, 0, 0}, {0, 1, 0}));
    EXPECT_EQ(device.State().Transforms[size_t(TTransform::View)], camera);
}

TEST(DX8Object, ShadowMappedDrawsInOneOrTwoPasses)
{
    auto tile = MakeTile();
    ASSERT_EQ(tile->CreateVertices(289), Ok);
    ASSERT_EQ(tile->CreateIndices(512), Ok);
    TRecordingDevice device;
    auto grass = device.CreateTexture(4, 4, 1, TTextureFormat::ARGB8);
    auto tracks = device.CreateTexture(4, 4, 1, TTextureFormat::ARGB8);
    TShadowMapping shadow;
    shadow.Map = device.CreateTexture(8, 8, 1, TTextureFormat::ARGB8);
    // ClearColor is used as the texture factor of the dual-pass shadow draw.
    shadow.ClearColor = 0xff405060u;
    tile->AddStage(grass, OpModulate, OpSelectArg1);
    ASSERT_EQ(device.BeginScene(), Ok);

    // In one pass, stage 0 projects the shadow map from camera-space positions, stage 1 takes the
    // grass, stage 2 blends in the tracks by texture alpha, and stage 3 ends the chain.
    ASSERT_EQ(tile->RenderShadowMapped(device, {0, 0, 0}, 1.0f, tracks, shadow), Ok);
    ASSERT_EQ(device.Draws.size(), 1u);
    const auto& single = device.Draws[0];
    EXPECT_EQ(single.Textures[0], shadow.Map.get());
    EXPECT_EQ(single.State.Get(0, TStageState::TexCoordIndex), uint32_t(TCICameraSpacePosition));
    EXPECT_EQ(single.State.Get(0, TStageState::TextureTransformFlags),
              uint32_t(TTFCount3 | TTFProjected));
    EXPECT_EQ(single.Textures[1], grass.get());
    EXPECT_EQ(single.Textures[2], tracks.get());
    EXPECT_EQ(single.State.Get(2, TStageState::ColorOp), uint32_t(OpBlendTextureAlpha));
    EXPECT_EQ(single.State.Get(3, TStageState::ColorOp), uint32_t(OpDisable));
    EXPECT_EQ(single.State.Get(TRenderState::DestBlend), uint32_t(BlendZero));
    // A point at the camera's eye maps to the middle of the light's view of it: (0.5, 0.5).
    const TMatrix4f& toMap = single.State.Transforms[size_t(TTransform::Texture0)];
    EXPECT_FLOAT_EQ(toMap.m[3][0], 0.5f);
    EXPECT_FLOAT_EQ(toMap.m[3][1], 0.5f);

    device.Draws.clear();
    // DualPass splits the work: first the textured mesh, then the shadow map on its own.
    shadow.DualPass = true;
    ASSERT_EQ(tile->RenderShadowMapped(device, {0, 0, 0}, 1.0f, tracks, shadow), Ok);
    ASSERT_EQ(device.Draws.size(), 2u);
    EXPECT_EQ(device.Draws[0].Textures[0], grass.get());
    EXPECT_EQ(device.Draws[0].Textures[1], tracks.get());
    const auto& second = device.Draws[1];
    EXPECT_EQ(second.Textures[0], shadow.Map.get());
    EXPECT_EQ(second.State.Get(1, TStageState::ColorOp), uint32_t(OpDisable));
    // A source factor of zero and a destination factor of source colour multiply what the first
    // pass drew by the shadow pass's colour.
    EXPECT_EQ(second.State.Get(TRenderState::SrcBlend), uint32_t(BlendZero));
    EXPECT_EQ(second.State.Get(TRenderState::DestBlend), uint32_t(BlendSrcColor));
    // TextureFactor carries the shadow's ClearColor during the second pass.
    EXPECT_EQ(second.State.Get(TRenderState::TextureFactor), 0xff405060u);
    // Afterwards the stages are back to plain drawing.
    EXPECT_EQ(device.State().Get(0, TStageState::TexCoordIndex), 0u);
    EXPECT_EQ(device.State().Get(1, TStageState::ColorOp), uint32_t(OpDisable));
}

TEST(DX8Object, AFormatOfZeroAndAFailingDrawAreToldOnce)
{
    // TScriptedMsgBox collects every message shown, so the test can count them.
    TScriptedMsgBox box;
    TDX8Object noFormat(0);
    noFormat.Messages = &box;
    EXPECT_EQ(noFormat.CreateVertices(4), ErrInvalidCall);
    ASSERT_EQ(box.Shown.size(), 1u);
    EXPECT_EQ(box.Shown[0].Text, "FVF is zero");
    EXPECT_EQ(box.Shown[0].Caption, "FVF Error");

    // Drawn outside a scene the device refuses the call.
    auto tile = MakeTile();
    tile->Messages = &box;
    ASSERT_EQ(tile->CreateVertices(289), Ok);
    ASSERT_EQ(tile->CreateIndices(512), Ok);
    TRecordingDevice device;
    // No BeginScene was called on this device, so each Render fails.
    EXPECT_NE(tile->Render(device), Ok);
    EXPECT_NE(tile->Render(device), Ok);
    // The two failing renders add two messages between them on top of the format error's one.
    ASSERT_EQ(box.Shown.size(), 3u);
    EXPECT_EQ(box.Shown[1].Caption, "D3DX8 Error");
    EXPECT_EQ(box.Shown[2].Text, "Direct3D Rendering error");
    EXPECT_EQ(box.Shown[2].Caption, "Error.");
}
