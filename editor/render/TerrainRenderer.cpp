#include "render/TerrainRenderer.h"

#include "core/DXCamera.h"
#include "render/TextureList.h"
#include "terrain/OstTileMapping.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace gfx;

namespace
{
// Position and two texture coordinate sets: the layout of TTileVertex.
constexpr uint32_t TileFVF = FVF_XYZ | FVF_TEX2;
static_assert(sizeof(TTileVertex) == 28);

// Copies not used for this many frames are freed.
constexpr uint64_t KeepFrames = 120;
} // namespace

struct TTerrainRenderer::TGeometryCopy
{
    std::unique_ptr<TGfxVertexBuffer> Vertices;
    uint32_t Version = 0;
    float MinY = 0.0f, MaxY = 0.0f; // tile units (0..1 of the height range)
    uint64_t LastUsed = 0;
};

struct TTerrainRenderer::TTextureCopy
{
    std::shared_ptr<TGfxTexture> Texture;
    uint32_t Version = 0;
    uint64_t LastUsed = 0;
};

TTerrainRenderer::TTerrainRenderer(TSource source, const TDXCamera* camera)
    : FSource(std::move(source)), FCamera(camera)
{
}

TTerrainRenderer::~TTerrainRenderer() = default;

TTerrainRenderer::TGeometryCopy* TTerrainRenderer::CopyOf(const TTileGeometry& geometry)
{
    auto& copy = FGeometry[geometry.Serial];
    if (!copy)
        copy = std::make_unique<TGeometryCopy>();
    if (!copy->Vertices || copy->Version != geometry.Version)
    {
        if (!copy->Vertices)
            copy->Vertices = TGfxDevice::CreateVertexBuffer(TTileGeometry::VertexCount, TileFVF);
        std::memcpy(copy->Vertices->Lock(), geometry.Vertices.data(), sizeof(geometry.Vertices));
        copy->Vertices->Unlock();
        copy->Version = geometry.Version;
        const auto [low, high] = std::minmax_element(
            geometry.Vertices.begin(), geometry.Vertices.end(),
            [](const TTileVertex& a, const TTileVertex& b) { return a.Y < b.Y; });
        copy->MinY = low->Y;
        copy->MaxY = high->Y;
        ++FStats.Uploads;
    }
    copy->LastUsed = FFrame;
    return copy.get();
}

std::shared_ptr<TGfxTexture> TTerrainRenderer::TextureOf(TGfxDevice& device,
                                                         const TOstTileMapping& mapping, int index)
{
    if (index < 0 || index >= int(mapping.Textures().size()))
        return nullptr;
    const TTerrainTexture& source = mapping.Textures()[size_t(index)];
    auto& copy = FTextures[source.Serial];
    if (!copy)
        copy = std::make_unique<TTextureCopy>();
    if (!copy->Texture || copy->Version != source.Version)
    {
        copy->Texture = TextureFromBitmap(device, 1, source.Image);
        copy->Version = source.Version;
        ++FStats.Textures;
    }
    copy->LastUsed = FFrame;
    return copy->Texture;
}

void TTerrainRenderer::Prune()
{
    const auto old = [this](const auto& entry)
    { return entry.second->LastUsed + KeepFrames < FFrame; };
    std::erase_if(FGeometry, old);
    std::erase_if(FTextures, old);
}

int TTerrainRenderer::Render(TGfxDevice& device)
{
    FStats = {};
    ++FFrame;
    // Textures belong to the device that made them.
    if (FTextureDevice != &device)
    {
        FTextures.clear();
        FTextureDevice = &device;
    }
    TOstTileMapping* mapping = FSource ? FSource() : nullptr;
    if (!mapping || mapping->Placements().empty())
        return Ok;
    if (!FIndices)
    {
        const auto& indices = TTileGeometry::Indices();
        FIndices = TGfxDevice::CreateIndexBuffer(uint32_t(indices.size()));
        std::memcpy(FIndices->Indices(), indices.data(), indices.size() * 2);
        FIndices->Unlock();
    }
    if (FCamera)
    {
        const TVector3f eye = FCamera->GetPosition();
        mapping->SetWindow(eye.x, eye.z);
    }

    const float spacing = mapping->TileSpacing();
    const float range = mapping->HeightRange();
    const float side = mapping->TileWorld();
    const uint32_t lighting = device.State().Get(TRenderState::Lighting);
    device.SetRenderState(TRenderState::Lighting, 0);
    device.SetIndices(FIndices.get());
    device.SetTextureStageState(0, TStageState::ColorArg1, ArgTexture);
    device.SetTextureStageState(0, TStageState::ColorArg2, ArgDiffuse);
    device.SetTextureStageState(0, TStageState::AlphaOp, OpSelectArg1);
    device.SetTextureStageState(0, TStageState::AlphaArg1, ArgDiffuse);
    device.SetTextureStageState(1, TStageState::ColorOp, OpDisable);
    device.SetRenderState(TRenderState::TextureFactor, UntexturedColor);

    int result = Ok;
    const std::vector<TDrawnTile> window =
        Shadowed && FCamera ? mapping->ShadowedTiles(FCamera->GetPosition(), FCamera->GetLook())
                            : mapping->DrawnTiles();
    if (ShadowTexture)
    {
        SetShadowTextureStage(device, 1, ShadowTexture);
        device.SetTextureStageState(2, TStageState::ColorOp, OpDisable);
    }
    for (const TDrawnTile& tile : window)
    {
        const TTilePlacement& placement = mapping->Placements()[size_t(tile.Placement)];
        if (!placement.Geometry)
            continue;
        ++FStats.Window;
        TGeometryCopy* copy = CopyOf(*placement.Geometry);
        if (FCamera)
        {
            const float low = copy->MinY * range, high = copy->MaxY * range;
            const TVector3f centre =
                tile.Translation + MakeVector(side / 2, (low + high) / 2, side / 2);
            const float halfHeight = (high - low) / 2;
            const float radius = std::sqrt(side * side / 2 + halfHeight * halfHeight);
            if (!FCamera->IsSphereVisible(centre, radius))
            {
                ++FStats.Culled;
                continue;
            }
        }
        auto texture = TextureOf(device, *mapping, placement.TextureIndex);
        device.SetTexture(0, texture);
        device.SetTextureStageState(0, TStageState::ColorOp, texture ? OpModulate : OpSelectArg1);
        device.SetTextureStageState(0, TStageState::ColorArg1, texture ? ArgTexture : ArgTFactor);
        device.SetTransform(TTransform::World,
                            MatrixMultiply(MatrixScaling(spacing, range, spacing),
                                           MatrixTranslation(tile.Translation.x, tile.Translation.y,
                                                             tile.Translation.z)));
        device.SetStreamSource(copy->Vertices.get());
        if (const int r = device.DrawIndexedPrimitive(
                PrimTriangleList, 0, TTileGeometry::VertexCount, 0, TTileGeometry::TriangleCount);
            r != Ok)
            result = r;
        else
            ++FStats.Drawn;
    }
    device.SetTexture(0, nullptr);
    device.SetTexture(1, nullptr);
    device.SetTextureStageState(1, TStageState::ColorOp, OpDisable);
    device.SetTextureStageState(1, TStageState::TexCoordIndex, 1);
    device.SetTextureStageState(0, TStageState::ColorOp, OpModulate);
    device.SetTextureStageState(0, TStageState::ColorArg1, ArgTexture);
    device.SetTextureStageState(0, TStageState::ColorArg2, ArgCurrent);
    device.SetStreamSource(nullptr);
    device.SetTransform(TTransform::World, TMatrix4f::Identity());
    device.SetRenderState(TRenderState::Lighting, lighting);
    Prune();
    return result;
}
