// Draws the track's sky box: the sky's quads, each with its own texture, around the camera,
// before anything else (no depth test or write, no light, no fog). A sky that has read no
// file draws nothing.
#pragma once

#include "render/DX8Object.h"

#include <functional>
#include <memory>
#include <vector>

class THovSky;

class TSkyObject : public TRenderableObject
{
public:
    // The sky to draw, asked for every frame (null: nothing to draw).
    using TSource = std::function<THovSky*()>;
    explicit TSkyObject(TSource source);
    ~TSkyObject() override;

    int Render(gfx::TGfxDevice& device) override;

    // Colour of quads without a texture.
    TColorARGB UntexturedColor = 0xff8090b0u;
    int DrawCalls() const { return FDrawCalls; }

private:
    TSource FSource;
    std::unique_ptr<gfx::TGfxVertexBuffer> FVertices;
    std::unique_ptr<gfx::TGfxIndexBuffer> FIndices;
    std::vector<std::shared_ptr<gfx::TGfxTexture>> FTextures;
    const THovSky* FSky = nullptr;
    uint64_t FVersion = ~uint64_t(0);
    size_t FVertexCount = 0;
    gfx::TGfxDevice* FTextureDevice = nullptr;
    int FDrawCalls = 0;
};
