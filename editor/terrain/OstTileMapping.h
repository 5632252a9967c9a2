// The drawable terrain: one geometry object per tile block of the terrain file, one texture
// per ground texture, and a placement record for every tile position of the terrain, drawn
// as a window of 21 x 21 tiles around the camera.
//
// Everything here is built on the CPU. Geometry and textures carry a version that grows with
// every refill, so the renderer uploads them on first draw and again after a change.
//
// Grid convention: rows run along world Z, columns along world X. Vertex (r, c) of a tile has
// index 17 r + c.
#pragma once

#include "core/MatrixMaths.h"

#include <QImage>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TCustomTRNFile;

// A number never handed out before in this run.
uint64_t NextRenderSerial();

// A vertex of a tile: position in tile units (x along the columns, y the stored height over
// 65535, z along the rows), ground texture coordinates, detail texture coordinates.
struct TTileVertex
{
    float X = 0.0f, Y = 0.0f, Z = 0.0f;
    float U0 = 0.0f, V0 = 0.0f;
    float U1 = 0.0f, V1 = 0.0f;
};

// The geometry of one tile block: 289 vertices and 512 triangles.
class TTileGeometry
{
public:
    static constexpr int VertexCount = 289;
    static constexpr int TriangleCount = 512;

    int TileIndex = -1;
    std::array<TTileVertex, VertexCount> Vertices{};
    uint32_t Version = 0; // grows with every refill
    // Unique over the program's run, so a renderer's copy never outlives the geometry it
    // was made from unnoticed (another geometry may later get the same address).
    const uint64_t Serial = NextRenderSerial();

    // The tile's position inside its 4 x 4 block of tiles along the columns and the rows; a
    // fresh geometry is not yet placed and uses the coordinates of position 0.
    int TextureColumn = 0;
    int TextureRow = 0;
    bool Placed = false;

    // Every cell split along the diagonal the height query uses: (a + 1, a, a + 17) and
    // (a + 17, a + 18, a + 1) for the cell whose first vertex is a.
    static const std::array<uint16_t, 3 * TriangleCount>& Indices();
};

// Where one tile of the terrain lies and what it shows.
struct TTilePlacement
{
    float OriginColumn = 0.0f; // sample column of the tile's vertex (0, 0)
    float OriginRow = 0.0f;    // sample row of the tile's vertex (0, 0)
    TTileGeometry* Geometry = nullptr;
    int TextureIndex = -1;
    // World heights of the vertices (0, 0), (16, 0), (0, 16), (16, 16) (row, column).
    std::array<float, 4> Corners{};
};

// A ground texture as the renderer uploads it.
struct TTerrainTexture
{
    QImage Image; // 32-bit
    uint32_t Version = 0;
    uint64_t Serial = NextRenderSerial(); // as for the geometry
};

// One tile of the drawn window: its placement record and where it goes in the world (scale
// (TileSpacing, HeightRange, TileSpacing), then the translation).
struct TDrawnTile
{
    int Placement = -1;
    TVector3f Translation{};
};

class TOstTileMapping
{
public:
    static constexpr int WindowTiles = 21;

    TOstTileMapping();
    ~TOstTileMapping();
    TOstTileMapping(const TOstTileMapping&) = delete;
    TOstTileMapping& operator=(const TOstTileMapping&) = delete;

    // The terrain file the geometry and textures are taken from (not owned).
    void SetFile(const TCustomTRNFile* file) { FFile = file; }
    const TCustomTRNFile* File() const { return FFile; }

    // Creates the geometry of a tile block and appends it; null for an index the file lacks.
    TTileGeometry* AddTileGeometry(int tileIndex);
    // Refills the vertices of a geometry from its tile block's heights.
    void UpdateTileGeometry(TTileGeometry& geometry);
    // The geometry made for a tile block; null when there is none.
    TTileGeometry* GeometryOf(int tileIndex) const;
    // Frees the geometry of a tile block (placements showing it show nothing); false when it
    // had none.
    bool DeleteTileGeometry(int tileIndex);
    int GeometryCount() const;

    // Appends terrain texture index of the file (one level); false for an invalid index.
    bool AddTexture(int index);
    // Recreates texture index from a bitmap; false for an index the mapping does not have.
    bool ReplaceTexture(int index, const QImage& bitmap);
    // Takes texture index again from the file.
    bool ReloadTexture(int index);
    const std::vector<TTerrainTexture>& Textures() const { return FTextures; }

    // Sizes the placement grid: (16 sectionsY) x (16 sectionsX) empty records.
    void SetGrid(int sectionsY, int sectionsX);
    int GridTiles() const { return FGridRows; }
    int GridColumns() const { return FGridColumns; }
    // Fills the placement records of the section's 256 tiles from the file.
    void FillSection(int row, int column);
    // The record of tile (tileRow, tileColumn) of the whole terrain, negative values and values
    // past the grid wrapping around; null without a grid.
    TTilePlacement* Placement(int tileRow, int tileColumn);
    const std::vector<TTilePlacement>& Placements() const { return FPlacements; }

    void SetTileSpacing(float spacing) { FTileSpacing = spacing; }
    float TileSpacing() const { return FTileSpacing; }
    float TileWorld() const { return 16.0f * FTileSpacing; }
    // Takes every placement's corner heights from its tile block again.
    void RefreshCorners();
    // Rescales the stored corner heights by range / old range.
    void SetHeightRange(float range);
    float HeightRange() const { return FHeightRange; }

    // Rewrites the geometry's ground texture coordinates for the tile's place (row mod 4,
    // column mod 4) in its 4 x 4 block of tiles.
    void SetTexturePosition(int row, int column, TTileGeometry& geometry);

    // The window of drawn tiles starts 10 tiles before the camera's tile in both directions.
    void SetWindow(float x, float z);
    int WindowRow() const { return FWindowRow; }
    int WindowColumn() const { return FWindowColumn; }
    // The 21 x 21 tiles of the window, rows and columns wrapping around the grid.
    std::vector<TDrawnTile> DrawnTiles() const;
    // The same window for the shadowed pass: rows and columns past the grid's end are held at
    // its last tile, and tiles whose four corners all lie behind the camera are left out.
    std::vector<TDrawnTile> ShadowedTiles(const TVector3f& camera,
                                          const TVector3f& viewDirection) const;

    // Frees geometry, textures and placements.
    void Clear();

    // Vertex (r, c) of a geometry in tile units, from a tile block.
    static void FillVertices(TTileGeometry& geometry, const uint8_t* block);

private:
    TDrawnTile Drawn(int row, int column) const;
    std::array<float, 4> Corners(const uint8_t* block) const;
    int WrapRow(int row) const;
    int WrapColumn(int column) const;

    const TCustomTRNFile* FFile = nullptr;
    std::vector<std::unique_ptr<TTileGeometry>> FGeometry; // by tile index; null where none
    std::vector<TTerrainTexture> FTextures;
    std::vector<TTilePlacement> FPlacements;
    int FGridRows = 0;
    int FGridColumns = 0;
    float FTileSpacing = 1.0f;
    float FHeightRange = 0.0f;
    int FWindowRow = 0;
    int FWindowColumn = 0;
};
