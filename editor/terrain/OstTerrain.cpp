/*
 * Presents a terrain file as one height field, sampled every tile-spacing units with 256 samples
 * per section on each axis, and carries out the editor's section edits on it. LoadTerrain hands
 * the file to TakeOverFile, which derives the section grid and height range and fills FMapping,
 * the editor's copy of the file's tile geometry and textures. Each edit changes tile blocks,
 * textures or section nodes, then rebuilds derived tile data, updates part of FMapping or refills
 * it, and calls MarkEdited. Mementos keep either one section with the storage it names or a clone
 * of the whole file. Tile indices are 16-bit, and texture entries are twice the texture index with
 * 65534 for none, which limits how much storage an edit may append.
 */
#include "terrain/OstTerrain.h"

#include "platform/MessageBoxService.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace
{
constexpr const char* ImportDisplacementCaption = "Import displacement error";

// A modulus that is never negative, used so that section neighbours run round the grid: Wrap(-1,
// 4) = 3 and Wrap(5, 4) = 1.
int Wrap(int value, int count)
{
    return ((value % count) + count) % count;
}
} // namespace

namespace
{
// Returned by reference for invalid cache indices, so it must live for the whole program.
const QImage NoImage;

// The texture an entry names, or -1.
int TextureOf(const TCustomTRNFile& file, uint32_t entry)
{
    // Example: entry 14 names texture 7. An entry at or past twice the texture count names none.
    if (entry == TTrnNode::NoTexture)
        return -1;
    const int index = int(entry / 2);
    return index < file.TextureCount() ? index : -1;
}

// Calls visit(r, c, tile, vertex) for each sample (r, c) (0 to 256) of a section whose tile
// block exists; the last row and column are the edge samples of the section's last tiles.
template <typename TVisit>
void ForEachSectionSample(const THovTRNfile& file, int row, int column, TVisit visit)
{
    // Tiles share their edge samples, so each tile gives 16 x 16 and only the last tile of a row
    // or column adds its 17th: tileRow 15 with r 16 is sample row 256. Samples of a missing tile
    // block are never visited.
    for (int tileRow = 0; tileRow < 16; ++tileRow)
        for (int tileColumn = 0; tileColumn < 16; ++tileColumn)
        {
            const uint8_t* tile = file.Tile(file.TileIndexOf(row, column, tileRow, tileColumn));
            if (!tile)
                continue;
            const int rows = tileRow == 15 ? 17 : 16, columns = tileColumn == 15 ? 17 : 16;
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c)
                    visit(16 * tileRow + r, 16 * tileColumn + c, tile, 17 * r + c);
        }
}
} // namespace

TOstTerrain::TOstTerrain() = default;
TOstTerrain::~TOstTerrain() = default;

// Puts every field back to the empty state; the spacing returns to 1 rather than 0.
void TOstTerrain::Reset()
{
    FFile.reset();
    FSectionsX = 0;
    FSectionsY = 0;
    FTileSpacing = 1.0f;
    FHeightRange = 0.0f;
    FModified = false;
    FMapping.Clear();
    FMapping.SetFile(nullptr);
    FCachedHeights = {};
    FCachedTextures = {};
    FHeightsCached = FTexturesCached = false;
}

// The file keeps heights in units of the tile spacing, so the range is their product: a height
// scale of 50 at spacing 2 gives 100. Section mode 1, or a root without a child table, counts as
// one section. An unusable spacing or range clears everything, so the terrain never holds a
// half-taken file. FFile must be set before the call.
TResult TOstTerrain::TakeOverFile()
{
    FTileSpacing = FFile->TileSpacing();
    FHeightRange = FFile->HeightScale() * FTileSpacing;
    if (FFile->SectionMode() == 1 || !FFile->Root() || !FFile->Root()->HasChildren())
    {
        FSectionsX = 1;
        FSectionsY = 1;
    }
    else
    {
        FSectionsX = FFile->SectionColumns();
        FSectionsY = FFile->SectionRows();
    }
    if (!THovTRNfile::ValidTileSpacing(FTileSpacing) || !std::isfinite(FHeightRange))
    {
        Reset();
        return TResult::Failure("The terrain has no usable tile spacing.");
    }
    FModified = false;
    FillMapping();
    BuildCachedImages();
    return {};
}

// Takes ownership of the file. A file that took over but holds no heights is reported as a
// failure.
TResult TOstTerrain::LoadTerrain(std::unique_ptr<THovTRNfile> file)
{
    Reset();
    if (!file || !file->Loaded())
        return TResult::Failure("No terrain file is loaded.");
    FFile = std::move(file);
    if (TResult taken = TakeOverFile(); !taken)
        return taken;
    if (!HasHeights())
        return TResult::Failure("The terrain file holds no heights.");
    return {};
}

TResult TOstTerrain::LoadFromMemory(const void* data, size_t size)
{
    auto file = std::make_unique<THovTRNfile>();
    file->OnProgress = [this](int phase, int position, int total)
    {
        // Example: position 50 of 200 is 25 percent. The 64-bit product keeps large positions from
        // overflowing, and a zero total gives -1. Only phases 0 and 1 are reported.
        const int percent = total > 0 ? int(int64_t(position) * 100 / total) : -1;
        if (phase == 0)
            Progress("Reading tiles", percent);
        else if (phase == 1)
            Progress("Reading textures", percent);
    };
    if (TResult read = file->LoadFromMemory(data, size); !read)
    {
        Reset();
        return read;
    }
    // The callback captures this, so it is removed before the file is kept.
    file->OnProgress = nullptr;
    return LoadTerrain(std::move(file));
}

bool TOstTerrain::CreateFlatTerrain(int tiles, float baseLevel, float maxElevation,
                                    float gridStrength)
{
    auto file = std::make_unique<THovTRNfile>();
    if (!file->CreateFlat(tiles, baseLevel, maxElevation, gridStrength))
        return false;
    if (!LoadTerrain(std::move(file)))
        return false;
    // The range is taken as given, not as the product TakeOverFile derived from the file.
    FHeightRange = maxElevation;
    // A new terrain has not been saved yet.
    MarkEdited();
    return true;
}

// Turns a global sample (u, v) into a section, a tile and a vertex, for non-negative coordinates.
// Example: u = 300, v = 20 is section column 1, row 0, tile column 2, tile row 1, vertex 17 * 4 +
// 12 = 80. Since u % 16 and v % 16 stay below 16, row and column 16 of a tile are never read here.
const uint8_t* TOstTerrain::SampleTile(int u, int v, int& vertex) const
{
    if (!FFile)
        return nullptr;
    const int row = v / 256, column = u / 256;
    const int tileRow = (v % 256) / 16, tileColumn = (u % 256) / 16;
    vertex = 17 * (v % 16) + (u % 16);
    const int index = FFile->TileIndexOf(row, column, tileRow, tileColumn);
    return index < 0 ? nullptr : FFile->Tile(index);
}

float TOstTerrain::SampleHeight(int u, int v) const
{
    if (!HasHeights())
        return 0.0f;
    // Samples past the grid take the nearest edge sample.
    u = std::clamp(u, 0, 256 * FSectionsX - 1);
    v = std::clamp(v, 0, 256 * FSectionsY - 1);
    int vertex = 0;
    const uint8_t* tile = SampleTile(u, v, vertex);
    if (!tile)
        return 0.0f;
    // Example: a stored 32768 with a range of 100 gives about 50.0.
    return float(TileBlock::Height(tile, vertex)) / 65535.0f * FHeightRange;
}

namespace
{
// Sample column (or row) and the fraction inside the cell; far-away and non-finite points
// are kept to a range where the clamped lookup stays exact.
void SplitCoordinate(float world, float spacing, int& sample, float& fraction)
{
    // Example: world 5.25 at spacing 0.5 is 10.5, which gives sample 10 and fraction 0.5.
    double s = double(world) / double(spacing);
    if (!std::isfinite(s))
        s = 0.0;
    // Keeps the int conversion in range. The clamp in SampleHeight then brings the sample to the
    // grid edge.
    s = std::clamp(s, -1.0e7, 1.0e7);
    const double t = std::trunc(s);
    sample = int(t);
    fraction = float(s - t);
}
} // namespace

float TOstTerrain::GetHeight(float x, float z) const
{
    if (!HasHeights())
        return 0.0f;
    int u, v;
    float fu, fv;
    SplitCoordinate(x, FTileSpacing, u, fu);
    SplitCoordinate(z, FTileSpacing, v, fv);
    float h0, h1, h2;
    // Each cell is split along the diagonal from (u + 1, v) to (u, v + 1). Past the diagonal, the
    // far triangle is used, with fractions measured from its corner (u + 1, v + 1). Example below
    // the diagonal: fu = fv = 0.25 with heights 10, 14 and 18 at (u, v), (u + 1, v) and (u, v + 1)
    // gives 10 + 4 * 0.25 + 8 * 0.25 = 13.
    if (fu + fv > 1.0f)
    {
        h0 = SampleHeight(u + 1, v + 1);
        h1 = SampleHeight(u, v + 1);
        h2 = SampleHeight(u + 1, v);
        fu = 1.0f - fu;
        fv = 1.0f - fv;
    }
    else
    {
        h0 = SampleHeight(u, v);
        h1 = SampleHeight(u + 1, v);
        h2 = SampleHeight(u, v + 1);
    }
    return h0 + (h1 - h0) * fu + (h2 - h0) * fv;
}

void TOstTerrain::GetNormal(float x, float z, TVector3f& normal) const
{
    normal = {0.0f, 1.0f, 0.0f};
    if (!HasHeights())
        return;
    int u, v;
    float fu, fv;
    SplitCoordinate(x, FTileSpacing, u, fu);
    SplitCoordinate(z, FTileSpacing, v, fv);
    const auto point = [this](int su, int sv) {
        return MakeVector(float(su) * FTileSpacing, SampleHeight(su, sv), float(sv) * FTileSpacing);
    };
    TVector3f a, b, c;
    // The triangle is chosen as in GetHeight; b is the corner where the triangle's two
    // grid-aligned edges meet.
    if (fu + fv <= 1.0f)
    {
        a = point(u + 1, v);
        b = point(u, v);
        c = point(u, v + 1);
    }
    else
    {
        a = point(u, v + 1);
        b = point(u + 1, v + 1);
        c = point(u + 1, v);
    }
    // On flat ground, a - b = (s, 0, 0) and c - b = (0, 0, s) give (0, -s * s, 0), which the flip
    // turns upward, giving (0, 1, 0) after normalising. A zero or non-finite length keeps straight
    // up.
    TVector3f n = VectorCross(a - b, c - b);
    if (n.y < 0.0f)
        n = n * -1.0f;
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (length > 0.0f && std::isfinite(length))
        normal = n * (1.0f / length);
}

// The image is 257 x 257, with sample row 0 in the bottom image row. In height-map mode blue and
// green hold the low byte and red the high one; otherwise all three hold the high byte. So height
// 0x1234 gives 0x34, 0x34, 0x12 in one mode and 0x12 throughout in the other, and
// ImportDisplacementMap reads either form back. Samples of missing tile blocks stay black.
QImage TOstTerrain::DisplacementMapImage(int row, int column) const
{
    if (!InGrid(row, column))
        return {};
    QImage image(257, 257, QImage::Format_BGR888);
    image.fill(Qt::black);
    // Straight into the pixel bytes (blue, green, red): drawn for every section at load.
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    ForEachSectionSample(*FFile, row, column,
                         [&](int r, int c, const uint8_t* tile, int vertex)
                         {
                             const int h = TileBlock::Height(tile, vertex);
                             const uchar high = uchar(h / 256), low = uchar(h % 256);
                             uchar* p = bits + (256 - r) * stride + 3 * c;
                             p[0] = FHeightMapMode ? low : high;
                             p[1] = FHeightMapMode ? low : high;
                             p[2] = high;
                         });
    return image;
}

// Entry 16 * tileRow + tileColumn; all 256 entries stay -1 outside the grid.
std::vector<int> TOstTerrain::SectionTiles(int row, int column) const
{
    std::vector<int> tiles(256, -1);
    if (InGrid(row, column))
        for (int t = 0; t < 256; ++t)
            tiles[size_t(t)] = FFile->TileIndexOf(row, column, t / 16, t % 16);
    return tiles;
}

// The number of other sections that show at least one tile block this section shows. 0 means that
// editing its blocks changes no other section.
int TOstTerrain::SectionsSharing(int row, int column) const
{
    if (!InGrid(row, column))
        return 0;
    std::vector<bool> mine(size_t(FFile->TileCount()), false);
    for (int index : SectionTiles(row, column))
        if (index >= 0)
            mine[size_t(index)] = true;
    int count = 0;
    for (int sr = 0; sr < FSectionsY; ++sr)
        for (int sc = 0; sc < FSectionsX; ++sc)
        {
            if (sr == row && sc == column)
                continue;
            const std::vector<int> theirs = SectionTiles(sr, sc);
            count += std::any_of(theirs.begin(), theirs.end(),
                                 [&](int index) { return index >= 0 && mine[size_t(index)]; })
                         ? 1
                         : 0;
        }
    return count;
}

bool TOstTerrain::ImportDisplacementMap(int row, int column, const QImage& bitmap)
{
    if (!HasHeights())
    {
        MsgBox().ShowMessageBox("There is no TRN loaded to import the displacement map into.",
                                ImportDisplacementCaption);
        return false;
    }
    if (bitmap.depth() != 24)
    {
        MsgBox().ShowMessageBox("The displacement map is not a 24bit TGA file.",
                                ImportDisplacementCaption);
        return false;
    }
    if (bitmap.width() != 257 || bitmap.height() != 257)
    {
        MsgBox().ShowMessageBox("The displacement map must be 257x257 pixels.",
                                ImportDisplacementCaption);
        return false;
    }
    if (row < 0 || column < 0 || row >= FSectionsY || column >= FSectionsX)
    {
        MsgBox().ShowMessageBox("There is no section at this position of the terrain.",
                                ImportDisplacementCaption);
        return false;
    }
    // Answering yes copies the section's storage to the end of the file first, so the shared
    // blocks keep their old heights. Answering no, or a copy that is refused, writes into the
    // shared blocks, and every section showing them changes.
    if (SectionsSharing(row, column) > 0 &&
        MsgBox().ShowMessageBox(
            "There is more than one tile using this geometry and texture,\r\ndo you want to "
            "replace just this one tile?\r\n(Answer No to replace all tiles like this.)",
            "Replace just this tile?", false, true))
        MakeSectionUnique(row, column);
    // Row 128 decides the depth. Any pixel whose green differs from its red makes the map 16-bit,
    // with red the high byte and green the low one. A grey map reads as red * 256, so 0x12 becomes
    // 0x1200.
    bool sixteenBit = false;
    for (int c = 0; c < 257 && !sixteenBit; ++c)
    {
        const QRgb p = bitmap.pixel(c, 128);
        sixteenBit = qGreen(p) != qRed(p);
    }
    std::vector<int> changed;
    for (int tr = 0; tr < 16; ++tr)
        for (int tc = 0; tc < 16; ++tc)
        {
            const int index = FFile->TileIndexOf(row, column, tr, tc);
            uint8_t* tile = index < 0 ? nullptr : FFile->Tile(index);
            if (!tile)
                continue;
            bool tileChanged = false;
            for (int r = 0; r <= 16; ++r)
                for (int c = 0; c <= 16; ++c)
                {
                    // Image rows run bottom to top. Each tile reads all 17 x 17 samples, so tiles
                    // that meet take the same pixels on their shared edge.
                    const QRgb p = bitmap.pixel(16 * tc + c, 256 - (16 * tr + r));
                    const int h = sixteenBit ? qRed(p) * 256 + qGreen(p) : qRed(p) * 256;
                    tileChanged |= TileBlock::Height(tile, 17 * r + c) != h;
                    TileBlock::SetHeight(tile, 17 * r + c, uint16_t(h));
                }
            if (tileChanged)
                changed.push_back(index);
        }
    // The section's derived data is rebuilt before the mapping refreshes the geometry of the
    // changed blocks.
    RebuildSection(row, column);
    RefreshTiles(changed);
    MarkEdited();
    return true;
}

void TOstTerrain::RebuildSection(int row, int column)
{
    if (!HasHeights() || row < 0 || column < 0 || row >= FSectionsY || column >= FSectionsX)
        return;
    TTrnNode* section = FFile->SectionNode(row, column);
    // Tile coordinates from -1 to 16 step into the neighbouring section, and the grid wraps round.
    // Example: tr = -1 in section row 0 reads tile row 15 of the last section row. In a
    // one-section terrain, a tile's opposite edge becomes its neighbour.
    const auto block = [this, row, column](int tr, int tc) -> uint8_t*
    {
        int sr = row, sc = column;
        if (tr < 0)
            --sr, tr += 16;
        else if (tr > 15)
            ++sr, tr -= 16;
        if (tc < 0)
            --sc, tc += 16;
        else if (tc > 15)
            ++sc, tc -= 16;
        sr = Wrap(sr, FSectionsY);
        sc = Wrap(sc, FSectionsX);
        const int index = FFile->TileIndexOf(sr, sc, tr, tc);
        return index < 0 ? nullptr : FFile->Tile(index);
    };
    for (int tr = 0; tr < 16; ++tr)
        for (int tc = 0; tc < 16; ++tc)
        {
            std::array<uint8_t*, 9> neighbours{};
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc)
                    neighbours[size_t(3 * (dr + 1) + (dc + 1))] = block(tr + dr, tc + dc);
            // Tiles with no block are skipped. Missing neighbours stay null, and RebuildTile falls
            // back to the tile's own edge.
            if (!neighbours[4])
                continue;
            TTrnNode* node = section ? section->Child(tr, tc) : nullptr;
            FFile->RebuildTile(node, neighbours, tr, tc, TCustomTRNFile::rbAll);
        }
}

// Copies what the section shows now (its own tile block, the 256 child blocks and the 17 textures)
// to the end of the file and points the section at the copies, so later edits leave other sections
// alone. It works only on grids of at least 2 x 2 and on sections with a child table.
bool TOstTerrain::MakeSectionUnique(int row, int column)
{
    if (!HasHeights() || row < 0 || column < 0 || row >= FSectionsY || column >= FSectionsX ||
        FSectionsX < 2 || FSectionsY < 2)
        return false;
    TTrnNode* section = FFile->SectionNode(row, column);
    if (!section || !section->HasChildren())
        return false;
    // Example for the limit below: with 65300 tile blocks already held, the copy would need
    // indices up to 65557, so it is refused.
    const int t0 = FFile->TileCount(), x0 = FFile->TextureCount();
    // Tile indices are 16-bit; texture entries are twice the index and 65534 means none.
    if (t0 + 257 > 65535 || 2 * (x0 + 17) >= int(TTrnNode::NoTexture))
        return false;

    // The content the section shows now, taken before any index changes.
    std::vector<uint8_t> block(TileBlock::Size);
    // Fills the one shared buffer, which the caller copies at once. A missing block becomes a
    // blank one at height 65535 with trailer word 0.
    const auto copyOrBlank = [&](int index)
    {
        const uint8_t* old = index >= 0 ? FFile->Tile(index) : nullptr;
        if (old)
            std::memcpy(block.data(), old, block.size());
        else
        {
            TileBlock::MakeBlank(block.data(), 65535);
            TileBlock::SetWord(block.data(), TileBlock::Trailer, 0);
        }
    };
    // A missing or null texture becomes a 256 x 256 light grey one.
    const auto oldTexture = [&](int entry) -> QImage
    {
        const uint32_t value = section->TextureEntry(entry);
        const QImage* old = value != TTrnNode::NoTexture ? FFile->Texture(int(value / 2)) : nullptr;
        if (old && !old->isNull())
            return *old;
        QImage grey(256, 256, QImage::Format_ARGB32);
        grey.fill(qRgb(192, 192, 192));
        return grey;
    };

    std::vector<std::vector<uint8_t>> tiles(257);
    // The section's own block is used only when its index names a real block.
    copyOrBlank(section->TileIndex() < t0 ? int(section->TileIndex()) : -1);
    tiles[0] = block;
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i)
        {
            copyOrBlank(FFile->TileIndexOf(row, column, j, i));
            // The copies are stored column-major: child (j, i) goes to 1 + 16 i + j. The section
            // nodes below use the same order, so each child still shows its old block.
            tiles[size_t(1 + 16 * i + j)] = block;
        }
    // Textures follow the same column-major order: block entry 1 + 4 j + i goes to 1 + 4 i + j.
    std::vector<QImage> textures(17);
    textures[0] = oldTexture(0);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            textures[size_t(1 + 4 * i + j)] = oldTexture(1 + 4 * j + i);

    // New blocks start blank and are then overwritten. Each ReplaceTexture index equals the
    // texture count at that moment, so each call appends.
    FFile->SetTileCount(t0 + 257);
    for (int k = 0; k < 257; ++k)
        FFile->SetTile(t0 + k, tiles[size_t(k)].data());
    for (int k = 0; k < 17; ++k)
        FFile->ReplaceTexture(x0 + k, textures[size_t(k)]);

    section->SetTileIndex(uint16_t(t0));
    section->SetTextureEntry(0, uint32_t(2 * x0));
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            section->SetTextureEntry(1 + 4 * j + i, uint32_t(2 * (x0 + 1 + 4 * i + j)));
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i)
            if (TTrnNode* tile = section->Child(j, i))
            {
                tile->SetTileIndex(uint16_t(t0 + 1 + 16 * i + j));
                for (int k = 0; k < 17; ++k)
                    tile->SetTextureEntry(k, TTrnNode::NoTexture);
            }
    // Only the appended storage is added to the mapping, and then this section is filled again.
    MapAppendedStorage(row, column, t0, 257, x0, 17);
    MarkEdited();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The mapping and the images drawn at load

void TOstTerrain::FillMapping()
{
    // Rebuilds the mapping from nothing: every tile block, every texture in index order, then each
    // section cell. Without heights the mapping stays empty but attached to the file.
    ++FVersion;
    FMapping.Clear();
    FMapping.SetFile(FFile.get());
    if (!HasHeights())
        return;
    FMapping.SetTileSpacing(FTileSpacing);
    FMapping.SetHeightRange(FHeightRange);
    for (int i = 0; i < FFile->TileCount(); ++i)
        FMapping.AddTileGeometry(i);
    for (int i = 0; i < FFile->TextureCount(); ++i)
        FMapping.AddTexture(i);
    FMapping.SetGrid(FSectionsY, FSectionsX);
    for (int row = 0; row < FSectionsY; ++row)
        for (int column = 0; column < FSectionsX; ++column)
            FMapping.FillSection(row, column);
}

// firstTile onward and firstTexture onward must be the blocks and textures just appended for
// section (row, column).
void TOstTerrain::MapAppendedStorage(int row, int column, int firstTile, int tiles,
                                     int firstTexture, int textures)
{
    // The mapping's textures follow the file's by index; refill it whole when they do not.
    if (FMapping.Textures().size() != size_t(firstTexture))
    {
        FillMapping();
        return;
    }
    for (int i = 0; i < tiles; ++i)
        FMapping.AddTileGeometry(firstTile + i);
    for (int i = 0; i < textures; ++i)
        FMapping.AddTexture(firstTexture + i);
    FMapping.FillSection(row, column);
}

// Picks the diagonal section the second cached image shows: (1, 1) for 3 section rows, (2, 2) for
// 5 or 6, and otherwise (0, 0), the same as the first image.
int TOstTerrain::CachedSection() const
{
    if (FSectionsY == 3)
        return 1;
    if (FSectionsY == 5 || FSectionsY == 6)
        return 2;
    return 0;
}

// Clearing both caches makes the next cached-image request draw from the current file.
void TOstTerrain::BuildCachedImages()
{
    // The steps authors see while a terrain loads; the images themselves are drawn on demand.
    Progress("Reading Displacement maps", -1);
    Progress("Reading Textures", -1);
    Progress("Reading Zone maps", -1);
    FCachedHeights = {};
    FCachedTextures = {};
    FHeightsCached = FTexturesCached = false;
}

// Draws both images on the first request: section (0, 0) and the diagonal section. Any index other
// than 0 or 1 gets the null image. The cache fields change inside a const method, so they must be
// mutable.
const QImage& TOstTerrain::CachedDisplacementMap(int index) const
{
    if (index != 0 && index != 1)
        return NoImage;
    if (!FHeightsCached)
    {
        const int k = CachedSection();
        FCachedHeights = {DisplacementMapImage(0, 0), DisplacementMapImage(k, k)};
        FHeightsCached = true;
    }
    return FCachedHeights[size_t(index)];
}

const QImage& TOstTerrain::CachedTextureMap(int index) const
{
    if (index != 0 && index != 1)
        return NoImage;
    if (!FTexturesCached)
    {
        const int k = CachedSection();
        FCachedTextures = {TextureMapImage(0, 0), TextureMapImage(k, k)};
        FTexturesCached = true;
    }
    return FCachedTextures[size_t(index)];
}

// Only the displacement images depend on the mode, so only their cache is dropped.
void TOstTerrain::SetHeightMapMode(bool value)
{
    if (value == FHeightMapMode)
        return;
    FHeightMapMode = value;
    FHeightsCached = false;
}

// Indices without geometry in the mapping are skipped, and the corners are refreshed once after
// all the updates.
void TOstTerrain::RefreshTiles(const std::vector<int>& changedTiles)
{
    ++FVersion;
    for (int index : changedTiles)
        if (TTileGeometry* geometry = FMapping.GeometryOf(index))
            FMapping.UpdateTileGeometry(*geometry);
    FMapping.RefreshCorners();
}

// ---------------------------------------------------------------------------------------------
// Texture and friction maps

namespace
{
constexpr const char* FrictionCaption = "Friction map format problem.";

// A 976 x 976 map from a 960 x 960 one: the image at (8, 8), each 8-pixel border the mirror
// image of the 8 pixels next to it.
QImage MirrorBorder(const QImage& map)
{
    // map must be a 32-bit 960 x 960 image, since its rows are read as QRgb. Example: output 0 to
    // 7 read input 7 to 0, 8 to 967 read 0 to 959, 968 reads 959 and 975 reads 952.
    const auto source = [](int x)
    {
        if (x < 8)
            return 7 - x;
        if (x >= 968)
            return 1927 - x;
        return x - 8;
    };
    QImage out(976, 976, QImage::Format_RGB32);
    for (int y = 0; y < 976; ++y)
    {
        const QRgb* in = reinterpret_cast<const QRgb*>(map.constScanLine(source(y)));
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < 976; ++x)
            line[x] = in[source(x)];
    }
    return out;
}

// Copies source into target with its top-left corner at (x, y), clipped to the target.
void Paste(QImage& target, const QImage& source, int x, int y)
{
    // Columns and rows outside the target are clipped: x = -3 copies from source column 3 into
    // target column 0. Formats with fewer than 8 bits per pixel copy nothing.
    const QImage in = source.convertToFormat(target.format());
    const int bytes = in.depth() / 8;
    const int left = std::max(0, -x), right = std::min(in.width(), target.width() - x);
    if (bytes <= 0 || right <= left)
        return;
    for (int sy = std::max(0, -y); sy < in.height() && y + sy < target.height(); ++sy)
        std::memcpy(target.scanLine(y + sy) + size_t(x + left) * size_t(bytes),
                    in.constScanLine(sy) + size_t(left) * size_t(bytes),
                    size_t(right - left) * size_t(bytes));
}

// The zone colours first, so a zone map image comes back as the zones it shows.
const std::array<QRgb, 16> FrictionPalette = {
    qRgb(0, 0, 0),       qRgb(255, 255, 255), qRgb(246, 40, 0),  qRgb(18, 194, 0),
    qRgb(238, 213, 0),   qRgb(127, 237, 239), qRgb(3, 145, 218), qRgb(0, 51, 255),
    qRgb(128, 128, 128), qRgb(192, 192, 192), qRgb(128, 0, 0),   qRgb(0, 128, 0),
    qRgb(128, 128, 0),   qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128)};

// A 16-colour indexed image: each pixel the nearest palette colour (sum of the absolute
// differences of red, green and blue; the first of equals).
QImage ToSixteenColours(const QImage& image)
{
    // Only a strictly smaller distance replaces the best, so the first palette colour wins a tie.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QImage out(rgb.size(), QImage::Format_Indexed8);
    out.setColorTable(QList<QRgb>(FrictionPalette.begin(), FrictionPalette.end()));
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
        {
            const QRgb p = rgb.pixel(x, y);
            int best = 0, bestDistance = 1 << 30;
            for (int i = 0; i < 16; ++i)
            {
                const QRgb q = FrictionPalette[size_t(i)];
                const int d = std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                              std::abs(qBlue(p) - qBlue(q));
                if (d < bestDistance)
                    best = i, bestDistance = d;
            }
            out.setPixel(x, y, uint(best));
        }
    return out;
}
} // namespace

bool TOstTerrain::ImportTextureMap(int row, int column, const QImage& bitmap)
{
    if (!InGrid(row, column))
        return false;
    // Only square 960 or 976 maps are taken. A 960 map gets an 8-pixel mirrored border, so every
    // slice has full 256 x 256 content.
    const int side = bitmap.width();
    if (bitmap.isNull() || bitmap.height() != side || (side != 960 && side != 976))
    {
        MsgBox().ShowMessageBox("The track texture map must be 960x960 or 976x976",
                                "Texture map format error");
        return false;
    }
    const TTrnNode* section = FFile->SectionNode(row, column);
    if (!section)
        return false;
    const QImage given = bitmap.convertToFormat(QImage::Format_RGB32);
    const QImage map = side == 960 ? MirrorBorder(given) : given;

    std::vector<int> changed;
    Progress("Slicing textures", 5);
    // Block n is row n / 4, column n % 4, cut 256 pixels wide every 240 pixels, so neighbours
    // overlap by 16. Block 0 covers 0 to 255, block 1 covers 240 to 495, and the last covers 720
    // to 975. Only textures that were actually replaced are reloaded later.
    for (int n = 0; n < 16; ++n)
    {
        const int br = n / 4, bc = n % 4;
        const int index = TextureOf(*FFile, section->TextureEntry(1 + n));
        if (index >= 0 && FFile->ReplaceTexture(index, map.copy(240 * bc, 240 * br, 256, 256)))
            changed.push_back(index);
        // Example: after block 1 this reports 5 + 95 / 16, rounded to 11.
        Progress("Slicing textures", int(std::lround(5.0 + 95.0 * (n + 1) / 16.0)));
    }
    const int overview = TextureOf(*FFile, section->TextureEntry(0));
    bool overviewIsBlock = false;
    // The overview is left alone when it is also one of the block textures, which were just
    // sliced.
    for (int n = 1; n <= 16; ++n)
        overviewIsBlock |= TextureOf(*FFile, section->TextureEntry(n)) == overview;
    if (overview >= 0 && !overviewIsBlock)
    {
        QImage texture = FFile->Texture(overview)->convertToFormat(QImage::Format_ARGB32);
        const QImage whole = side == 976 ? map.copy(8, 8, 960, 960) : given;
        // The whole 960 map is scaled down and pasted over the overview: 240 pixels at (8, 8) for
        // a 976 map, and 243 pixels at (7, 7) for a 960 map.
        const int at = side == 976 ? 8 : 7, size = side == 976 ? 240 : 243;
        Paste(texture, whole.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation), at,
              at);
        if (FFile->ReplaceTexture(overview, texture))
            changed.push_back(overview);
    }
    Progress("Rebuilding the terrain", 100);
    for (int index : changed)
        FMapping.ReloadTexture(index);
    MarkEdited();
    return true;
}

bool TOstTerrain::ImportFrictionMap(int row, int column, const QImage& bitmap)
{
    if (!InGrid(row, column))
        return false;
    if (bitmap.width() != 257 || bitmap.height() != 257)
    {
        MsgBox().ShowMessageBox("The friction map must be 257x257 pixels.", FrictionCaption);
        return false;
    }
    // Non-indexed maps are converted to the 16 friction colours, so each pixel index is a zone.
    QImage map = bitmap;
    if (map.format() != QImage::Format_Indexed8)
    {
        MsgBox().ShowMessageBox(
            "It's best to use 4bit or 8bit bitmap images for Friction maps, your map will be "
            "converted to 4bit and applied to the tile but it might have unwanted side effects",
            FrictionCaption);
        map = ToSixteenColours(bitmap);
    }
    for (int tr = 0; tr < 16; ++tr)
        for (int tc = 0; tc < 16; ++tc)
        {
            uint8_t* tile = FFile->Tile(FFile->TileIndexOf(row, column, tr, tc));
            if (!tile)
                continue;
            // Each zone byte takes the low four bits of the pixel index, so index 17 stores zone
            // 1. Each tile writes all of its 17 x 17 samples.
            for (int r = 0; r <= 16; ++r)
                for (int c = 0; c <= 16; ++c)
                    tile[TileBlock::Zones + 17 * r + c] =
                        uint8_t(map.pixelIndex(16 * tc + c, 16 * tr + r) & 15);
        }
    MarkEdited();
    return true;
}

// Each 256 x 256 texture loses its 8-pixel border, and its 240 x 240 centre goes to block row n /
// 4, column n % 4. Blocks without a texture stay black. The result is flipped top to bottom.
QImage TOstTerrain::TextureMapImage(int row, int column) const
{
    if (!InGrid(row, column))
        return {};
    QImage image(960, 960, QImage::Format_RGB32);
    image.fill(Qt::black);
    if (const TTrnNode* section = FFile->SectionNode(row, column))
        for (int n = 0; n < 16; ++n)
        {
            const int index = TextureOf(*FFile, section->TextureEntry(1 + n));
            if (index >= 0)
                Paste(image, FFile->Texture(index)->copy(8, 8, 240, 240), 240 * (n % 4),
                      240 * (n / 4));
        }
    return image.mirrored(false, true).convertToFormat(QImage::Format_BGR888);
}

QImage TOstTerrain::ZoneMapImage(int row, int column) const
{
    if (!InGrid(row, column))
        return {};
    QImage image(257, 257, QImage::Format_BGR888);
    image.fill(Qt::black);
    // Zone bytes pick one of the first eight palette colours, so zone 9 shows white. Rows are
    // drawn bottom to top.
    ForEachSectionSample(
        *FFile, row, column,
        [&](int r, int c, const uint8_t* tile, int vertex)
        { image.setPixel(c, 256 - r, FrictionPalette[tile[TileBlock::Zones + vertex] % 8]); });
    return image;
}

// ---------------------------------------------------------------------------------------------
// Section storage and the other edits

int TOstTerrain::DeleteTileGeometry(int row, int column)
{
    // Counts the entries the mapping deleted. Fewer than 256, which includes entries with no
    // block, brings up a warning.
    int count = 0;
    for (int index : SectionTiles(row, column))
        count += FMapping.DeleteTileGeometry(index) ? 1 : 0;
    if (count < 256)
        MsgBox().ShowMessageBox("Not enough sections deleted: " + std::to_string(count),
                                "Deleting Tile Geometry");
    return count;
}

void TOstTerrain::SetTileSpacing(float value)
{
    // An unusable spacing is ignored.
    if (!THovTRNfile::ValidTileSpacing(value))
        return;
    FTileSpacing = value;
    if (FFile)
        FFile->SetTileSpacing(value);
    FMapping.SetTileSpacing(value);
    MarkEdited();
}

void TOstTerrain::SetDisplacement(float value)
{
    if (!HasHeights() || !(value > 0.0f) || !std::isfinite(value))
        return;
    FHeightRange = value;
    // The file stores the range per unit of spacing, so 100 at spacing 2 is written as 50.
    FFile->SetHeightScale(value / FTileSpacing);
    FMapping.SetHeightRange(value);
    // Derived tile data depends on the scale, so every section is rebuilt. Sections with the same
    // first tile block are rebuilt once; sections without one are rebuilt every time.
    std::vector<bool> rebuilt(size_t(FFile->TileCount()), false);
    for (int row = 0; row < FSectionsY; ++row)
        for (int column = 0; column < FSectionsX; ++column)
        {
            // Sections that share their storage are rebuilt once.
            const int first = FFile->TileIndexOf(row, column, 0, 0);
            if (first >= 0 && rebuilt[size_t(first)])
                continue;
            if (first >= 0)
                rebuilt[size_t(first)] = true;
            RebuildSection(row, column);
        }
    MarkEdited();
}

namespace
{
// The copies a weld of the section (column, row) makes, in order: visit(tile, vertex,
// fromTile, fromVertex) with the file's tile indices (-1 for none). The left edge, then the
// first row, the right edge and the last row; the grid wraps round.
template <typename TVisit>
void ForEachWeldCopy(const TCustomTRNFile& file, int sectionsX, int sectionsY, int column, int row,
                     TVisit visit)
{
    // Section coordinates wrap round the grid, so sections on the edge weld to the opposite side.
    const auto tile = [&](int sr, int sc, int tr, int tc)
    { return file.TileIndexOf(Wrap(sr, sectionsY), Wrap(sc, sectionsX), tr, tc); };
    // Each edge is 16 tiles of 17 samples. Here column 0 of each tile takes column 16 of the
    // matching tile in the section to the left. Later edges may overwrite corner samples written
    // by earlier ones, and the last write stands.
    for (int t = 0; t < 16; ++t)
        for (int k = 0; k <= 16; ++k)
            visit(tile(row, column, t, 0), 17 * k, tile(row, column - 1, t, 15), 17 * k + 16);
    for (int t = 0; t < 16; ++t)
        for (int k = 0; k <= 16; ++k)
            visit(tile(row, column, 0, t), k, tile(row - 1, column, 15, t), 17 * 16 + k);
    for (int t = 0; t < 16; ++t)
        for (int k = 0; k <= 16; ++k)
            visit(tile(row, column, t, 15), 17 * k + 16, tile(row, column + 1, t, 0), 17 * k);
    for (int t = 0; t < 16; ++t)
        for (int k = 0; k <= 16; ++k)
            visit(tile(row, column, 15, t), 17 * 16 + k, tile(row + 1, column, 0, t), k);
}
} // namespace

// Only heights are copied; derived tile data is not rebuilt here. Pairs where either block is
// missing are skipped. The arguments come in the order (column, row).
void TOstTerrain::WeldSection(int column, int row)
{
    if (!InGrid(row, column))
        return;
    ForEachWeldCopy(*FFile, FSectionsX, FSectionsY, column, row,
                    [this](int to, int toVertex, int from, int fromVertex)
                    {
                        uint8_t* target = FFile->Tile(to);
                        const uint8_t* source = FFile->Tile(from);
                        if (target && source)
                            TileBlock::SetHeight(target, toVertex,
                                                 TileBlock::Height(source, fromVertex));
                    });
    FillMapping();
    MarkEdited();
}

// Counts the distinct (block, vertex) positions the weld would change, without writing anything. A
// source position written earlier in the same weld, through shared or wrapped storage, is read
// with its written value, just as WeldSection would read it. The map keeps only the last write to
// each position.
int TOstTerrain::WeldChanges(int column, int row) const
{
    if (!InGrid(row, column))
        return 0;
    // The weld played on the side: the heights it writes, read back as it would read them.
    std::map<std::pair<int, int>, uint16_t> written;
    const TCustomTRNFile& file = *FFile;
    ForEachWeldCopy(file, FSectionsX, FSectionsY, column, row,
                    [&](int to, int toVertex, int from, int fromVertex)
                    {
                        const uint8_t* source = file.Tile(from);
                        if (!file.Tile(to) || !source)
                            return;
                        const auto earlier = written.find({from, fromVertex});
                        written[{to, toVertex}] = earlier != written.end()
                                                      ? earlier->second
                                                      : TileBlock::Height(source, fromVertex);
                    });
    int changed = 0;
    for (const auto& [at, height] : written)
        changed += TileBlock::Height(file.Tile(at.first), at.second) != height ? 1 : 0;
    return changed;
}

namespace
{
// A pre-order walk that skips null child entries.
template <typename TVisit> void ForEachNode(TTrnNode& node, TVisit visit)
{
    visit(node);
    for (auto& child : node.Children)
        if (child)
            ForEachNode(*child, visit);
}

// Whether any node names a tile block in [tile, tile + tiles) or a texture in
// [texture, texture + textures).
bool NamesStorage(TTrnNode& root, int tile, int tiles, int texture, int textures)
{
    // A count of 0 switches one kind off; for example, tile -1 with tiles 0 is an empty range.
    bool names = false;
    ForEachNode(root,
                [&](TTrnNode& node)
                {
                    names |= node.TileIndex() >= tile && node.TileIndex() < tile + tiles;
                    for (int k = 0; k < 17; ++k)
                    {
                        const uint32_t entry = node.TextureEntry(k);
                        names |= entry != TTrnNode::NoTexture && int(entry / 2) >= texture &&
                                 int(entry / 2) < texture + textures;
                    }
                });
    return names;
}
} // namespace

// The target node becomes a copy of the source node, children included, so it shows the source's
// storage.
bool TOstTerrain::CopySection(TSectionPos target, TSectionPos source)
{
    if (!InGrid(source.Row, source.Column) || !InGrid(target.Row, target.Column) ||
        (source.Row == target.Row && source.Column == target.Column))
        return false;
    TTrnNode* to = FFile->SectionNode(target.Row, target.Column);
    const TTrnNode* from = FFile->SectionNode(source.Row, source.Column);
    if (!to || !from || to == from || !FFile->Root())
        return false;
    // Refused when the target already shows exactly the same blocks as the source.
    if (to->TileIndex() == from->TileIndex() &&
        SectionTiles(target.Row, target.Column) == SectionTiles(source.Row, source.Column))
        return false;

    // The old storage: the blocks and textures a section made unique (or added) owns.
    int oldTile = to->TileIndex();
    // The start of the old run is the smallest tile index the target names, and likewise the
    // smallest texture it names.
    for (int index : SectionTiles(target.Row, target.Column))
        if (index >= 0)
            oldTile = std::min(oldTile, index);
    int oldTexture = -1;
    for (int k = 0; k < 17; ++k)
    {
        const int index = TextureOf(*FFile, to->TextureEntry(k));
        if (index >= 0 && (oldTexture < 0 || index < oldTexture))
            oldTexture = index;
    }

    *to = *from;

    // The old storage leaves the file only when it is whole and nothing names any of it, so
    // storage that other sections still show is never lost.
    TTrnNode& root = *FFile->Root();
    // These checks run after the copy, so the target no longer counts as naming its old storage.
    const bool dropTiles =
        oldTile + 257 <= FFile->TileCount() && !NamesStorage(root, oldTile, 257, -1, 0);
    const bool dropTextures = oldTexture >= 0 && oldTexture + 17 <= FFile->TextureCount() &&
                              !NamesStorage(root, -1, 0, oldTexture, 17);
    if (dropTiles)
        for (int k = 0; k < 257; ++k)
            FFile->DeleteTile(oldTile);
    // Later textures move down after each deletion, so deleting at oldTexture 17 times removes the
    // whole run.
    if (dropTextures)
        for (int k = 0; k < 17; ++k)
            FFile->DeleteTexture(oldTexture);
    // Nodes past the dropped runs are renumbered: a tile index falls by 257 and a texture entry by
    // 34, which is twice 17. Example: with oldTexture 10, entry 80 (texture 40) becomes 46
    // (texture 23).
    if (dropTiles || dropTextures)
        ForEachNode(root,
                    [&](TTrnNode& node)
                    {
                        if (dropTiles && node.TileIndex() >= oldTile + 257)
                            node.SetTileIndex(uint16_t(node.TileIndex() - 257));
                        for (int k = 0; k < 17 && dropTextures; ++k)
                        {
                            const uint32_t entry = node.TextureEntry(k);
                            if (entry != TTrnNode::NoTexture && int(entry / 2) >= oldTexture + 17)
                                node.SetTextureEntry(k, entry - 34);
                        }
                    });
    FillMapping();
    MarkEdited();
    return true;
}

bool TOstTerrain::CanTakeSectionFile(const THovTRNfile& file, int row, int column) const
{
    // The target needs a grid of at least 2 x 2 and a section with a child table. The file needs a
    // root with a child table, and every tile index that its root and children name must lie
    // within the file's own blocks.
    if (!InGrid(row, column) || FSectionsX < 2 || FSectionsY < 2 || !file.Loaded())
        return false;
    const TTrnNode* root = file.Root();
    const TTrnNode* section = FFile->SectionNode(row, column);
    if (!root || !root->HasChildren() || !section || !section->HasChildren())
        return false;
    // Every tile block the file names must be its own.
    if (root->TileIndex() >= file.TileCount())
        return false;
    for (int e = 0; e < 256; ++e)
        if (const TTrnNode* tile = root->Child(e))
            if (tile->TileIndex() >= file.TileCount())
                return false;
    return true;
}

namespace
{
// Bytes 0..15 and 88..91 of a node: the fields a section file brings along.
void TakeNodeFields(TTrnNode& to, const TTrnNode& from)
{
    // The rest of the record stays the target's own; callers set tile indices and texture entries
    // themselves where needed.
    std::copy(from.Data.begin(), from.Data.begin() + 16, to.Data.begin());
    std::copy(from.Data.begin() + 88, from.Data.begin() + 92, to.Data.begin() + 88);
}
} // namespace

bool TOstTerrain::AddSectionFromFile(const THovTRNfile& file, int row, int column)
{
    if (!CanTakeSectionFile(file, row, column))
        return false;
    // All of the file's blocks and textures are appended, within the same 16-bit limits as in
    // MakeSectionUnique.
    const int t0 = FFile->TileCount(), x0 = FFile->TextureCount();
    const int tiles = file.TileCount(), textures = file.TextureCount();
    if (t0 + tiles > 65535 || 2 * (x0 + textures) >= int(TTrnNode::NoTexture))
        return false;
    FFile->SetTileCount(t0 + tiles);
    for (int i = 0; i < tiles; ++i)
        FFile->SetTile(t0 + i, file.Tile(i));
    for (int i = 0; i < textures; ++i)
        FFile->ReplaceTexture(x0 + i, *file.Texture(i));

    // Tile indices move up by t0. An entry naming one of the file's textures moves up by twice x0,
    // and other entries are kept. Example: entry 6 (texture 3) with x0 = 40 becomes 86 (texture
    // 43).
    const auto take = [&](TTrnNode& to, const TTrnNode& from)
    {
        TakeNodeFields(to, from);
        to.SetTileIndex(uint16_t(from.TileIndex() + t0));
        for (int k = 0; k < 17; ++k)
        {
            const uint32_t entry = from.TextureEntry(k);
            to.SetTextureEntry(k,
                               entry < uint32_t(2 * textures) ? entry + uint32_t(2 * x0) : entry);
        }
    };
    TTrnNode* section = FFile->SectionNode(row, column);
    const TTrnNode* root = file.Root();
    take(*section, *root);
    // Children are matched by table entry, and entries missing on either side are skipped.
    for (int e = 0; e < 256; ++e)
        if (TTrnNode* to = section->Child(e))
            if (const TTrnNode* from = root->Child(e))
                take(*to, *from);

    MapAppendedStorage(row, column, t0, tiles, x0, textures);
    MarkEdited();
    return true;
}

bool TOstTerrain::OverwriteSectionFromFile(const THovTRNfile& file, int row, int column)
{
    if (!CanTakeSectionFile(file, row, column))
        return false;
    TTrnNode* section = FFile->SectionNode(row, column);
    const TTrnNode* root = file.Root();
    // Writes into the storage the section already names, so every section sharing that storage
    // changes too. A block is copied only when both blocks exist, and no storage is appended.
    const auto take = [&](TTrnNode& to, const TTrnNode& from)
    {
        TakeNodeFields(to, from);
        const uint8_t* block = file.Tile(from.TileIndex());
        if (block && FFile->Tile(to.TileIndex()))
            FFile->SetTile(to.TileIndex(), block);
    };
    take(*section, *root);
    for (int e = 0; e < 256; ++e)
        if (TTrnNode* to = section->Child(e))
            if (const TTrnNode* from = root->Child(e))
                take(*to, *from);
    // Textures are matched by entry number and replaced only where both sides name one.
    for (int k = 0; k < 17; ++k)
    {
        const int mine = TextureOf(*FFile, section->TextureEntry(k));
        const int theirs = TextureOf(file, root->TextureEntry(k));
        if (mine >= 0 && theirs >= 0)
            FFile->ReplaceTexture(mine, *file.Texture(theirs));
    }
    FillMapping();
    MarkEdited();
    return true;
}

// Swaps in a file and returns the old one, or null when sfFreePrevious is set. Without
// sfTakeOverGrid, the grid, spacing and range stay as they were and only the mapping is filled
// again. A null file leaves a 0 x 0 grid.
std::unique_ptr<THovTRNfile> TOstTerrain::SetFile(std::unique_ptr<THovTRNfile> file, int flags)
{
    std::unique_ptr<THovTRNfile> previous = std::move(FFile);
    FFile = std::move(file);
    if (!FFile)
    {
        FSectionsX = FSectionsY = 0;
        FillMapping();
    }
    else if (flags & sfTakeOverGrid)
        TakeOverFile();
    else
        FillMapping();
    if (flags & sfFreePrevious)
        previous.reset();
    return previous;
}

// A valid memento needs a section node. It keeps the counts, a deep copy of the node, and copies
// of every block and texture the section or its direct children name. It also keeps all blocks and
// textures from fromTile and fromTexture onward (-1 for none), so storage an edit changes there
// can be put back.
TOstTerrain::TMemento TOstTerrain::SaveSection(int row, int column, int fromTile,
                                               int fromTexture) const
{
    TMemento m;
    const TTrnNode* section = InGrid(row, column) ? FFile->SectionNode(row, column) : nullptr;
    if (!section)
        return m;
    m.Valid = true;
    m.Row = row;
    m.Column = column;
    m.TileCount = FFile->TileCount();
    m.TextureCount = FFile->TextureCount();
    m.Section = std::make_unique<TTrnNode>(*section);
    std::vector<bool> tiles(size_t(m.TileCount), false), textures(size_t(m.TextureCount), false);
    const auto name = [&](const TTrnNode& node)
    {
        if (node.TileIndex() < m.TileCount)
            tiles[node.TileIndex()] = true;
        for (int k = 0; k < 17; ++k)
        {
            const uint32_t entry = node.TextureEntry(k);
            if (entry != TTrnNode::NoTexture && int(entry / 2) < m.TextureCount)
                textures[entry / 2] = true;
        }
    };
    name(*section);
    for (const auto& child : section->Children)
        if (child)
            name(*child);
    for (int i = 0; i < m.TileCount; ++i)
        if (tiles[size_t(i)] || (fromTile >= 0 && i >= fromTile))
        {
            const uint8_t* block = FFile->Tile(i);
            m.Tiles.emplace_back(i, std::vector<uint8_t>(block, block + TileBlock::Size));
        }
    for (int i = 0; i < m.TextureCount; ++i)
        if (textures[size_t(i)] || (fromTexture >= 0 && i >= fromTexture))
        {
            const QImage* image = FFile->Texture(i);
            m.Textures.emplace_back(i, image ? *image : QImage());
        }
    return m;
}

// The clone holds the whole file, and the spacing, range and grid are recorded beside it.
TOstTerrain::TMemento TOstTerrain::SaveWhole() const
{
    TMemento m;
    m.Valid = true;
    m.Whole = true;
    m.File = FFile ? FFile->Clone() : nullptr;
    m.TileSpacing = FTileSpacing;
    m.HeightRange = FHeightRange;
    m.SectionsX = FSectionsX;
    m.SectionsY = FSectionsY;
    return m;
}

bool TOstTerrain::Restore(const TMemento& m)
{
    if (!m.Valid)
        return false;
    if (m.Whole)
    {
        // Cloned again, so the same memento can be restored more than once.
        FFile = m.File ? m.File->Clone() : nullptr;
        FTileSpacing = m.TileSpacing;
        FHeightRange = m.HeightRange;
        FSectionsX = m.SectionsX;
        FSectionsY = m.SectionsY;
    }
    else
    {
        TTrnNode* section = InGrid(m.Row, m.Column) ? FFile->SectionNode(m.Row, m.Column) : nullptr;
        if (!section || !m.Section)
            return false;
        // The counts go back first, which drops storage appended since. Then the recorded blocks
        // and images are put back exactly, and the node is replaced.
        FFile->SetTileCount(m.TileCount);
        FFile->SetTextureCount(m.TextureCount);
        for (const auto& [index, block] : m.Tiles)
            FFile->SetTile(index, block.data());
        for (const auto& [index, image] : m.Textures)
            FFile->PutTexture(index, image);
        *section = *m.Section;
    }
    FillMapping();
    MarkEdited();
    return true;
}

// Shows in a message box the normal at sample (a, b), averaged from the triangles around it and
// packed as hex. Heights are scaled by height scale / 65535 with x and z in sample units, since
// the scale is per unit of spacing.
void TOstTerrain::ShowVertexNormal(int a, int b) const
{
    if (!HasHeights())
        return;
    // The cells around the sample, split along the alternating diagonal of the stored normals.
    const double scale = double(FFile->HeightScale()) / 65535.0;
    const auto point = [&](int u, int v, double p[3])
    {
        int vertex = 0;
        const int cu = std::clamp(u, 0, 256 * FSectionsX - 1);
        const int cv = std::clamp(v, 0, 256 * FSectionsY - 1);
        const uint8_t* tile = SampleTile(cu, cv, vertex);
        p[0] = u;
        // Heights are clamped to the grid, but x and z keep the unclamped coordinates.
        p[1] = tile ? scale * TileBlock::Height(tile, vertex) : 0.0;
        p[2] = v;
    };
    double sum[3] = {};
    for (int v = b - 1; v <= b; ++v)
        for (int u = a - 1; u <= a; ++u)
        {
            int tris[2][3][2]; // (column, row) corners
            // The split diagonal alternates with the parity of u + v: even cells use (u, v) to (u
            // + 1, v + 1), odd cells use (u + 1, v) to (u, v + 1). Only triangles with (a, b) as a
            // corner add their normal.
            if (((u + v) & 1) == 0)
            {
                const int t[2][3][2] = {{{u, v}, {u + 1, v}, {u + 1, v + 1}},
                                        {{u, v}, {u + 1, v + 1}, {u, v + 1}}};
                std::memcpy(tris, t, sizeof tris);
            }
            else
            {
                const int t[2][3][2] = {{{u, v}, {u + 1, v}, {u, v + 1}},
                                        {{u + 1, v}, {u + 1, v + 1}, {u, v + 1}}};
                std::memcpy(tris, t, sizeof tris);
            }
            for (const auto& tri : tris)
            {
                bool touches = false;
                for (const auto& corner : tri)
                    touches |= corner[0] == a && corner[1] == b;
                if (!touches)
                    continue;
                double p[3][3], n[3];
                for (int k = 0; k < 3; ++k)
                    point(tri[k][0], tri[k][1], p[k]);
                TileBlock::TriangleNormal(p[0], p[1], p[2], n);
                for (int k = 0; k < 3; ++k)
                    sum[k] += n[k];
            }
        }
    const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    // A zero sum gives straight up.
    const double n[3] = {length > 0 ? sum[0] / length : 0.0, length > 0 ? sum[1] / length : 1.0,
                         length > 0 ? sum[2] / length : 0.0};
    // Maps each component from -1..1 to 0..65534 and packs two of them as eight hex digits; for
    // example, high 1 and low 0 give FFFE7FFF.
    const auto pack = [](double high, double low)
    {
        const uint32_t h = uint32_t(std::lround(32767.0 * high) + 32767) & 0xffff;
        const uint32_t l = uint32_t(std::lround(32767.0 * low) + 32767) & 0xffff;
        char text[16];
        std::snprintf(text, sizeof text, "%08X", (h << 16) | l);
        return std::string(text);
    };
    MsgBox().ShowMessageBox("D2(x) $" + pack(n[1], n[0]) + ",\r\n" + "D2(z) $" + pack(n[1], n[2]) +
                                ",\r\n" + "D1    $" + "00000000",
                            "D1, D2 Vert normal comparison");
}

TVector3f TOstTerrain::CenterPoint() const
{
    // Uses half the extent of FSectionsY sections for both x and z, lifted to the surface height
    // there.
    const float half = float(FSectionsY) * SectionSize() / 2.0f;
    return MakeVector(half, GetHeight(half, half), half);
}
