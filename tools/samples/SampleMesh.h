// Helpers the demo content's generators share: a mesh builder for simple solids, a textured
// material pass, and writing a file or a texture into a folder.
#pragma once

#include "codec/DxtTexture.h"
#include "core/Paths.h"
#include "core/StrUtils.h"
#include "model/DXGmodel.h"
#include "model/DXMmaterial.h"
#include "model/DxgWriter.h"

#include <QImage>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace samples
{
constexpr float Pi = 3.14159265f;

// A deterministic hash of a pixel: the same noise on every run and machine.
inline uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// A mesh under construction: vertices and one triangle strip joining its quads and rings
// through repeated indices (the models draw without culling).
struct TMeshBuilder
{
    std::vector<TDxgVertex> Vertices;
    std::vector<uint16_t> Strip;

    void Join(uint16_t first)
    {
        if (!Strip.empty())
        {
            Strip.push_back(Strip.back());
            Strip.push_back(first);
        }
    }
    // A quad of corners a (u 0, v 1), b (1, 1), c (0, 0), d (1, 0) with one normal.
    void Quad(const TVector3f& a, const TVector3f& b, const TVector3f& c, const TVector3f& d,
              const TVector3f& normal, float uScale = 1.0f, float vScale = 1.0f)
    {
        const auto base = uint16_t(Vertices.size());
        Vertices.push_back({a, normal, 0.0f, vScale});
        Vertices.push_back({b, normal, uScale, vScale});
        Vertices.push_back({c, normal, 0.0f, 0.0f});
        Vertices.push_back({d, normal, uScale, 0.0f});
        Join(base);
        for (uint16_t k = 0; k < 4; ++k)
            Strip.push_back(uint16_t(base + k));
    }
    // An axis-aligned box from min to max, every face with the whole texture.
    void Box(const TVector3f& min, const TVector3f& max, float uScale = 1.0f)
    {
        const float x0 = min.x, y0 = min.y, z0 = min.z, x1 = max.x, y1 = max.y, z1 = max.z;
        Quad({x0, y0, z0}, {x1, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {0, 0, -1}, uScale);
        Quad({x1, y0, z1}, {x0, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {0, 0, 1}, uScale);
        Quad({x0, y0, z1}, {x0, y0, z0}, {x0, y1, z1}, {x0, y1, z0}, {-1, 0, 0});
        Quad({x1, y0, z0}, {x1, y0, z1}, {x1, y1, z0}, {x1, y1, z1}, {1, 0, 0});
        Quad({x0, y1, z0}, {x1, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {0, 1, 0}, uScale);
        Quad({x0, y0, z1}, {x1, y0, z1}, {x0, y0, z0}, {x1, y0, z0}, {0, -1, 0}, uScale);
    }
    // An open cylinder about the y axis from y0 to y1, sides segments wide.
    void Ring(float radius, float y0, float y1, int sides)
    {
        const auto base = uint16_t(Vertices.size());
        for (int i = 0; i <= sides; ++i)
        {
            const float a = 2.0f * Pi * float(i) / float(sides);
            const TVector3f n{std::cos(a), 0.0f, std::sin(a)};
            const float u = float(i) / float(sides) * 4.0f;
            Vertices.push_back({{n.x * radius, y0, n.z * radius}, n, u, 1.0f});
            Vertices.push_back({{n.x * radius, y1, n.z * radius}, n, u, 0.0f});
        }
        Join(base);
        for (int i = 0; i <= sides; ++i)
        {
            Strip.push_back(uint16_t(base + 2 * i));
            Strip.push_back(uint16_t(base + 2 * i + 1));
        }
    }
    // A flat annulus at height y facing up, between the two radii.
    void Annulus(float inner, float outer, float y, int sides)
    {
        const auto base = uint16_t(Vertices.size());
        for (int i = 0; i <= sides; ++i)
        {
            const float a = 2.0f * Pi * float(i) / float(sides);
            const float c = std::cos(a), s = std::sin(a);
            Vertices.push_back({{c * outer, y, s * outer}, {0, 1, 0}, float(i) / sides, 1.0f});
            Vertices.push_back({{c * inner, y, s * inner}, {0, 1, 0}, float(i) / sides, 0.8f});
        }
        Join(base);
        for (int i = 0; i <= sides; ++i)
        {
            Strip.push_back(uint16_t(base + 2 * i));
            Strip.push_back(uint16_t(base + 2 * i + 1));
        }
    }
    dxgwriter::TSubMeshDesc SubMesh(uint32_t material, uint32_t flags = 0) const
    {
        dxgwriter::TSubMeshDesc d;
        d.MaterialIndex = material;
        d.Flags = flags;
        d.Vertices = Vertices;
        d.Strip = Strip;
        return d;
    }
};

// One textured, fogged pass; blended passes blend by the texture's alpha.
inline TShaderPass Pass(const std::string& texture, bool blend)
{
    TShaderPass p;
    p.TextureMapCount = 1;
    p.TextureMap = texture;
    p.MagFilter = p.MinFilter = dxm::FilterLinear;
    p.MipFilter = dxm::FilterLinear;
    // Out in the track, hazed by its fog like the ground.
    p.FogEnable = true;
    if (blend)
    {
        p.AlphaBlendEnable = true;
        p.AlphaTestEnable = true;
        p.AlphaFunc = dxm::CmpGreater;
        p.AlphaRef = 8;
        p.SrcBlend = dxm::BlendSrcAlpha;
        p.DestBlend = dxm::BlendInvSrcAlpha;
        p.ZWriteEnable = false;
    }
    return p;
}

using TPixel = QRgb (*)(int x, int y);

// A square picture of size pixels, each from pixel.
inline QImage Picture(int size, TPixel pixel)
{
    QImage image(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image.setPixel(x, y, pixel(x, y));
    return image;
}

// The program folder's "models/" folder, made when missing; false with the reason in error
// when it cannot be.
inline bool ModelsFolder(const std::string& programFolder, std::string& dir, std::string& error)
{
    dir = IncludeTrailingSlash(programFolder) + "models/";
    if (ForceDirectories(dir))
        return true;
    error = "cannot create " + dir;
    return false;
}

// Writes bytes as folder + name; false with the reason in error when it cannot.
inline bool WriteFile(const std::string& folder, const std::string& name,
                      const std::vector<uint8_t>& bytes, std::string& error)
{
    std::ofstream out(folder + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        error = "cannot write " + folder + name;
    return bool(out);
}

// Writes the image as a mipmapped DXT5 texture file.
inline bool WriteTexture(const std::string& folder, const std::string& name, const QImage& image,
                         std::string& error)
{
    return WriteFile(folder, name, dxttexture::EncodeDxt5(image, dxttexture::FormatMipmapped),
                     error);
}
} // namespace samples
