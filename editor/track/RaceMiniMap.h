// The race mini-map of a spline: a square picture of the racing line seen from above, the
// game's texture and material files made from it, and the activity values that place it.
//
// The square covers every node's left and right points with 45 units to spare on each side;
// the shorter axis is widened about its centre to the longer. Each section's left and right
// road between consecutive nodes is filled grey over black, then the left and right edges
// are drawn over it in orange, so both edges always show.
// Drawn pixels carry an alpha of 0x80, the background stays transparent.
#pragma once

#include <QImage>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TOstSpline;

namespace raceminimap
{
constexpr float Margin = 45.0f;
// The size the activity keeps its map image at.
constexpr int StoredSize = 128;
constexpr unsigned EdgeColour = 0xFF8000u; // RGB
constexpr unsigned RoadColour = 0x808080u;

// The square the picture covers, in world x and z.
struct TBounds
{
    float MinX = 0, MaxX = 0, MinZ = 0, MaxZ = 0;
    float Side() const { return MaxX - MinX; }
};

struct TMiniMap
{
    TBounds Bounds;
    QImage Picture; // size x size, ARGB32
    QImage Stored;  // StoredSize x StoredSize: what the activity keeps
    // The activity's "Race Map Co-ordinates": minX, maxX, maxZ, minZ rounded.
    std::array<int32_t, 4> Coords = {};
};

// The square around the spline's edge points; false for a spline without nodes.
bool SquareBounds(const TOstSpline& spline, TBounds& bounds);

// Draws the map at size x size (128 or 256). False with error for a spline without nodes or
// another size.
bool Generate(const TOstSpline& spline, int size, TMiniMap& map, std::string& error);

// The name the map's files and the activity's "Race Map" take from the spline's file name:
// without folder and extension, blanks as underscores, then "_map" ("Big Loop.tdf" gives
// "Big_Loop_map").
std::string MapName(const std::string& splineFileName);

// The texture file: the picture as DXT blocks of one level under the header (2, 53, 0, 0,
// width, height), then the level's width, height and byte size and its bytes.
std::vector<uint8_t> TextureFile(const QImage& picture);

// The material text naming textureName (no folder, no extension), keys padded to 48.
std::string MaterialText(const std::string& textureName);

// The four package entries of a map, in the order material, second material, texture,
// second texture.
struct TMiniMapFiles
{
    std::array<std::string, 4> Names;
    std::array<std::vector<uint8_t>, 4> Bytes;
};
TMiniMapFiles Files(const std::string& splineFileName, const QImage& picture);
} // namespace raceminimap
