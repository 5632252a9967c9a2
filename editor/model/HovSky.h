// The track's sky: an open box of textured quads centred on the camera. Its textures come
// from the game's sky cube file (".cub"), which stores each texture as a strip of triangles
// with a colour at every vertex; the sky rasterises them into 128 x 128 images when it loads.
// The rendering layer draws the box (TSkyObject) from the geometry and images held here.
#pragma once

#include "core/MatrixMaths.h"
#include "core/Result.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class TStream;

// A sky vertex: position and one texture coordinate pair.
struct TSkyVertex
{
    TVector3f Position{};
    float U = 0.0f;
    float V = 0.0f;
};

// One texture record of a sky file, as read (before rasterising).
struct TSkyTextureRecord
{
    std::vector<std::pair<uint8_t, uint8_t>> Points; // x, y in pixels 0..128
    std::vector<uint32_t> Colours;                   // one per point, blue in the lowest byte
};

class THovSky
{
public:
    static constexpr float Size = 1600.0f;
    static constexpr float QuadSize = Size / 2;                                  // 800
    static constexpr float BaseHeights[2] = {QuadSize / 4, QuadSize / 4 - Size}; // 200, -1400
    static constexpr int MaxTextures = 96;
    static constexpr int HeaderSize = 92;

    THovSky();

    // FaceState 0, FullBox true, every texture released, the geometry built again.
    void Rebuild();
    // Builds the geometry of the full box or of the half-height box (48 quads, sides from 200
    // up). Quad n keeps texture n; textures beyond the half box's quads are released.
    void SetFullBox(bool fullBox);
    // Reads a sky file; a record with wrong header values or a file that ends early leaves
    // the remaining quads without texture. Fails only when the file is shorter than its
    // header.
    TResult LoadFromMemory(const void* data, size_t size);
    TResult LoadFromStream(TStream& stream);

    // When loaded: the box is centred on the position's x and z (its height stays).
    void SetCentre(const TVector3f& position);
    TMatrix4f World() const;

    bool FullBox = true;
    bool Loaded = false;
    int FaceState = 0;
    std::function<void(const std::string& text, int percent)> OnProgress;

    int QuadCount() const { return FullBox ? 80 : 48; }
    // 4 vertices per quad in filling order (the four sides, then the top).
    const std::vector<TSkyVertex>& Vertices() const { return FVertices; }
    // 6 indices per quad: b + 2, b + 1, b, then b + 3, b + 1, b + 2.
    const std::vector<uint16_t>& Indices() const { return FIndices; }
    // Quad n's texture: a 128 x 128 image, or a null image.
    const QImage& Texture(int quad) const;
    // The vertex count of the record that gave quad n its texture; 0 without a texture.
    uint32_t PointCount(int quad) const;
    // Raised when the textures or the geometry change (load, rebuild, box choice), for the
    // device copies.
    uint64_t Version() const { return FVersion; }
    TVector3f Centre() const { return FCentre; }

    // Rasterises one texture record into a 128 x 128 image (the 129 x 129 picture with its
    // last row and column dropped).
    static QImage Rasterise(const TSkyTextureRecord& record);

private:
    // Appends the vertices of the face FaceState names (the four sides 0 to 3, then the top)
    // and moves FaceState on to the next face (back to 0 after the top).
    void FillFace(std::vector<TSkyVertex>& out);
    void BuildGeometry();

    std::vector<TSkyVertex> FVertices;
    std::vector<uint16_t> FIndices;
    std::vector<QImage> FTextures;
    std::vector<uint32_t> FPointCounts;
    TVector3f FCentre{};
    uint64_t FVersion = 0;
};

// Writes a sky file that THovSky reads: the 92-byte header, then one texture record per
// entry (our own sample skies and the tests).
std::vector<uint8_t> WriteSkyFile(const std::vector<TSkyTextureRecord>& records);
