// The terrain of the open track: the loaded terrain file, height and normal queries for the
// rest of the editor, and the per-section edits (displacement maps in and out, rebuilding the
// derived tile data after an edit).
//
// Grid convention: rows run along world Z, columns along world X. A section is 16 x 16 tiles
// of 16 x 16 cells; sample (u, v) is column u, row v of the whole terrain.
#pragma once

#include "platform/MessageBoxService.h"

#include "core/MatrixMaths.h"
#include "terrain/HovTRNfile.h"
#include "terrain/OstTileMapping.h"

#include <QImage>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A section of the grid; -1 where none is chosen.
struct TSectionPos
{
    int Column = -1;
    int Row = -1;
};

class TCustomTerrain
{
public:
    virtual ~TCustomTerrain() = default;
    virtual float GetHeight(float x, float z) const = 0;
    virtual void GetNormal(float x, float z, TVector3f& normal) const = 0;
};

class TOstTerrain : public TCustomTerrain
{
public:
    // Where messages and questions go; set by the owner (none: stderr, answering No).
    TMessageBoxService* Messages = nullptr;

    using TProgressEvent = std::function<void(const std::string& text, int position)>;

    TOstTerrain();
    ~TOstTerrain() override;

    // Empties the terrain (no tiles, no heights) and clears the modified flag.
    void Reset();
    // Marks the file as holding no terrain.
    void ResetTerrain() { Reset(); }

    // Reads a terrain file from memory and takes it over. A failure saying why (terrain left
    // empty) when the data is not a usable terrain.
    TResult LoadFromMemory(const void* data, size_t size);
    // Takes over a loaded terrain file.
    TResult LoadTerrain(std::unique_ptr<THovTRNfile> file);
    // A flat terrain of tiles x tiles sections (see THovTRNfile::CreateFlat).
    bool CreateFlatTerrain(int tiles, float baseLevel, float maxElevation, float gridStrength);

    bool HasHeights() const { return FFile && FSectionsX > 0 && FSectionsY > 0; }
    // Height of the ground at world (x, z): linear over the triangle of the cell the point lies
    // in (every cell split from sample (u + 1, v) to (u, v + 1)); outside the terrain the
    // clamped edge height; 0 without a terrain.
    float GetHeight(float x, float z) const override;
    // Upward unit normal of the triangle GetHeight interpolates in; (0, 1, 0) without terrain.
    void GetNormal(float x, float z, TVector3f& normal) const override;
    // World height of sample (u, v), clamped into the terrain.
    float SampleHeight(int u, int v) const;

    // Section grid (columns along X, rows along Z) and the sample spacing.
    int SectionsX() const { return FSectionsX; }
    int SectionsY() const { return FSectionsY; }
    float TileSpacing() const { return FTileSpacing; }
    float SectionSize() const { return 256.0f * FTileSpacing; }
    float HeightRange() const { return FHeightRange; }
    // Raised whenever the heights change (a new file, an import or an edit): consumers such
    // as the physics manager rebuild what they made from the terrain when it moved on.
    uint32_t Version() const { return FVersion; }
    THovTRNfile* File() const { return FFile.get(); }

    bool Modified() const { return FModified; }
    void SetModified(bool value)
    {
        if (value)
            MarkEdited();
        else
            FModified = false;
    }

    // 16-bit height images (red high byte, green and blue low byte) instead of grey ones.
    // Changing it redraws the cached height images.
    bool HeightMapMode() const { return FHeightMapMode; }
    void SetHeightMapMode(bool value);

    // The drawable tiles, textures and placements of the loaded terrain.
    TOstTileMapping& Mapping() { return FMapping; }
    const TOstTileMapping& Mapping() const { return FMapping; }

    // The preview images of two sections: index 0 is section (0, 0), index 1 the central
    // section (k, k) with k 1 for 3 section rows, 2 for 5 or 6, else 0. Null without a
    // terrain. Drawn when first asked for after a load or an edit, so loading draws nothing.
    const QImage& CachedDisplacementMap(int index) const;
    const QImage& CachedTextureMap(int index) const;
    int CachedSection() const;

    // A new 257 x 257 24-bit image of the section's heights (top row = last sample row); a
    // null image without a terrain or outside the grid.
    QImage DisplacementMapImage(int row, int column) const;
    // Takes the section's heights from a 257 x 257 24-bit image as DisplacementMapImage draws
    // them (grey: red x 256; 16-bit when any pixel of image row 128 has green != red), then
    // rebuilds the section and the physics terrain. Errors go to the message box; false and
    // the terrain unchanged.
    bool ImportDisplacementMap(int row, int column, const QImage& bitmap);
    // Takes the section's 16 block textures from a 960 x 960 or 976 x 976 image (a 960 image
    // gets an 8-pixel mirrored border), and the overview texture the whole map scaled down.
    // Textures shared with other sections change for them too.
    bool ImportTextureMap(int row, int column, const QImage& bitmap);
    // Takes the zone bytes of the section's tiles from a 257 x 257 map: the pixel values of
    // an indexed image (their low 4 bits), or any other image converted to 16 colours first
    // (after a warning). Image row 0 is the section's first sample row. Nothing is rebuilt.
    bool ImportFrictionMap(int row, int column, const QImage& bitmap);
    // 960 x 960: the 240 x 240 inner part of each block texture, flipped vertically.
    QImage TextureMapImage(int row, int column) const;
    // 257 x 257: each sample's zone in the colour of its zone number mod 8.
    QImage ZoneMapImage(int row, int column) const;

    // Recomputes the derived data of the section's 256 tiles, taking the tiles beyond its
    // edges from the adjoining sections (wrapping around the grid).
    void RebuildSection(int row, int column);
    // Gives the section fresh tile blocks (257) and textures (17) of its own, holding copies of
    // what it showed before, so later edits stay inside it. False outside the grid, for a
    // terrain of fewer than 2 x 2 sections, or when the file has no room for more storage.
    bool MakeSectionUnique(int row, int column);
    // Number of sections (other than this one) that name one of this section's tile blocks.
    int SectionsSharing(int row, int column) const;
    // Frees the geometry of the section's 256 tiles; tells the user when fewer were freed.
    int DeleteTileGeometry(int row, int column);
    // Sample spacing of the terrain, the file and the mapping; ignored unless positive.
    void SetTileSpacing(float value);
    // The world height of the highest sample: rescales the file and the mapping and rebuilds
    // each distinct section storage once. Ignored unless positive.
    void SetDisplacement(float value);
    // Copies the heights of the four neighbouring sections' edges onto the section's outer
    // edge samples (wrapping around the grid), then refills the mapping.
    void WeldSection(int column, int row);
    // How many of the section's edge heights a weld would change (0: its edges meet the
    // sections around already).
    int WeldChanges(int column, int row) const;
    // The target section (column, row) shows the source section's storage; its old storage
    // leaves the file when nothing else uses it. False when nothing was done.
    bool CopySection(TSectionPos target, TSectionPos source);
    // A one-section terrain file put into a section as new storage (appended), or copied over
    // the storage the section names. False outside the grid, for a terrain of fewer than
    // 2 x 2 sections, or for a file that is not a one-section terrain.
    bool AddSectionFromFile(const THovTRNfile& file, int row, int column);
    bool OverwriteSectionFromFile(const THovTRNfile& file, int row, int column);
    // Makes file the terrain's file. Flags: sfFreePrevious frees the old one (otherwise it is
    // returned); sfTakeOverGrid takes spacing, grid and height range from the new file.
    enum : int
    {
        sfFreePrevious = 1,
        sfTakeOverGrid = 2
    };
    std::unique_ptr<THovTRNfile> SetFile(std::unique_ptr<THovTRNfile> file, int flags);

    // What an edit needs to put the terrain back exactly as it was. A section memento holds
    // the storage one section shows (its node, the tile blocks and textures it or its tiles
    // name) and every tile block and texture from the given counts on, so storage an edit
    // appends is held too; a whole memento holds a copy of the file and the grid.
    struct TMemento
    {
        bool Whole = false;
        bool Valid = false;
        int Row = -1;
        int Column = -1;
        int TileCount = 0;
        int TextureCount = 0;
        std::unique_ptr<TTrnNode> Section;
        std::vector<std::pair<int, std::vector<uint8_t>>> Tiles;
        std::vector<std::pair<int, QImage>> Textures;
        std::unique_ptr<THovTRNfile> File;
        float TileSpacing = 1.0f;
        float HeightRange = 0.0f;
        int SectionsX = 0;
        int SectionsY = 0;
    };
    // Invalid (Valid false) without a terrain or outside the grid.
    TMemento SaveSection(int row, int column, int fromTile = -1, int fromTexture = -1) const;
    TMemento SaveWhole() const;
    // Puts the memento's state back, refills the mapping and raises the version. False
    // (nothing changed) for an invalid memento or a section memento that no longer fits.
    bool Restore(const TMemento& memento);

    // Shows the unit normal at sample (a, b) (column, row) of the terrain, packed as the
    // section view compares them.
    void ShowVertexNormal(int a, int b) const;
    // The middle of the terrain on the ground.
    TVector3f CenterPoint() const;

    TProgressEvent OnProgress;

private:
    TMessageBoxService& MsgBox() const { return MessagesOr(Messages); }
    void Progress(const std::string& text, int position) const
    {
        if (OnProgress)
            OnProgress(text, position);
    }
    TResult TakeOverFile();
    bool InGrid(int row, int column) const
    {
        return HasHeights() && row >= 0 && column >= 0 && row < FSectionsY && column < FSectionsX;
    }
    // Empties the mapping and fills it from the file: geometry, textures and placements.
    void FillMapping();
    // Gives the mapping the tile blocks and textures appended for a section and refills the
    // section's placements.
    void MapAppendedStorage(int row, int column, int firstTile, int tiles, int firstTexture,
                            int textures);
    // Reports the image steps of a load and forgets the preview images; they are drawn again
    // when next asked for.
    void BuildCachedImages();
    void MarkEdited()
    {
        ++FVersion;
        FModified = true;
        FHeightsCached = FTexturesCached = false;
    }
    // Refills the geometry of every changed tile block and the corner heights of every tile.
    void RefreshTiles(const std::vector<int>& changedTiles);
    // The section's tile blocks, tile by tile (-1 where there is none).
    std::vector<int> SectionTiles(int row, int column) const;
    bool CanTakeSectionFile(const THovTRNfile& file, int row, int column) const;
    // Tile block of the sample, with the vertex index inside it; null where there is none.
    const uint8_t* SampleTile(int u, int v, int& vertex) const;

    std::unique_ptr<THovTRNfile> FFile;
    uint32_t FVersion = 0;
    int FSectionsX = 0;
    int FSectionsY = 0;
    float FTileSpacing = 1.0f;
    float FHeightRange = 0.0f;
    bool FModified = false;
    bool FHeightMapMode = false;
    TOstTileMapping FMapping;
    mutable std::array<QImage, 2> FCachedHeights;
    mutable std::array<QImage, 2> FCachedTextures;
    mutable bool FHeightsCached = false;
    mutable bool FTexturesCached = false;
};
