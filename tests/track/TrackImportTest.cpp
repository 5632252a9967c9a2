// The document's imports and exports of whole files: terrain files and single sections, texture
// and zone maps, spline files and the detail texture, the eco-system as a file or as text,
// the motion converter; the camera path's name; the resources window's model tree.
#include "TrackFixture.h"

#include "../layout/SplineFixture.h"
#include "archive/KexGfxManager.h"
#include "codec/VellqTarga.h"
#include "layout/KexSplinePath.h"
#include "layout/OstSpline.h"
#include "ride/MotFile.h"
#include "scene/HovEsbFile.h"
#include "scene/ModelLib.h"
#include "terrain/HovTRNfile.h"
#include "track/TrackEdits.h"

#include "SampleTrees.h"

#include <QImage>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
// A tree that keeps the nodes it was given, with their parents.
struct TFakeModelTree : TModelTreeView
{
    // Each node the document adds is stored with the parent index it was given, so a test can
    // check the tree's shape as well as its captions.
    struct TAdded
    {
        // Stays -1 for a node added at the top level, which is what the tests expect of the root
        // and of the library's categories.
        int Parent = -1;
        TModelTreeNode Node;
    };
    // Drops every recorded node and counts the call, so a test can check that filling clears the
    // tree once before it adds anything.
    void Clear() override
    {
        Nodes.clear();
        ++Cleared;
    }
    // Returns the new node's position in Nodes, and the document passes that value back as the
    // parent of its children. The first node added gets 0 and the third gets 2, so the indices
    // must match the vector.
    int AddNode(int parent, const TModelTreeNode& node) override
    {
        Nodes.push_back({parent, node});
        return int(Nodes.size()) - 1;
    }
    // The index of the node with that caption; -1 when none.
    int Find(const std::string& caption) const
    {
        // A linear search that stops at the first match, so with two equal captions the earlier
        // node wins.
        for (size_t i = 0; i < Nodes.size(); ++i)
            if (Nodes[i].Node.Caption == caption)
                return int(i);
        return -1;
    }
    // Kept in the order AddNode was called, which is why the tests can expect the categories at
    // fixed indices.
    std::vector<TAdded> Nodes;
    // How many times Clear was called.
    int Cleared = 0;
};

// An indexed 16-colour image of the given size, each pixel the zone zoneAt(x, y).
QImage ZoneImage(int width, int height, const std::function<int(int x, int y)>& zoneAt)
{
    // Each pixel of an 8-bit indexed image is a palette index, so the index itself is the zone
    // number and zoneAt must return a value from 0 to 15.
    QImage image(width, height, QImage::Format_Indexed8);
    image.setColorCount(16);
    // Gives every index its own colour. Index 1 is (16, 239, 97) and index 5 is (80, 175, 229),
    // since 5 * 97 = 485 and 485 & 255 = 229.
    for (int i = 0; i < 16; ++i)
        image.setColor(i, qRgb(16 * i, 255 - 16 * i, (i * 97) & 255));
    // On an indexed image setPixel takes the palette index, not a colour.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, uint(zoneAt(x, y)));
    return image;
}

// Every test here starts from a freshly packed and opened 2 x 2 track and records the document's
// change notices in Told.
class TrackImport : public TrackFixture
{
protected:
    // Opens the track, checks it has heights and 2 x 2 sections, then hooks OnChange.
    void SetUp() override
    {
        // The track is packed with the spline Line beside its scene, which the spline test needs
        // as the selected spline.
        const std::string path = MakeTrackWithLine("Imports.pak");
        ASSERT_EQ(Doc->OpenTrack(path), 0);
        ASSERT_TRUE(Ground.HasHeights());
        ASSERT_EQ(Ground.SectionsX(), 2);
        ASSERT_EQ(Ground.SectionsY(), 2);
        // Records each change code the document reports, so a test can check exactly which notices
        // one action raised.
        Doc->OnChange = [this](TCustomTrackType*, int code) { Told.push_back(code); };
        // Forgets any box shown while opening, so a test counts only the boxes its own actions
        // cause.
        Box.Shown.clear();
    }

    // The heights of a section on a coarse grid inside it.
    std::vector<float> SectionHeights(int row, int column) const
    {
        // Samples every 15th unit of a 256-unit section: 0, 15, … 255 gives 18 values per axis,
        // which is 324 heights per section.
        std::vector<float> heights;
        for (int v = 0; v < 256; v += 15)
            for (int u = 0; u < 256; u += 15)
                heights.push_back(Ground.SampleHeight(256 * column + u, 256 * row + v));
        return heights;
    }
    // Gives every section's samples in row-major order, which is 4 × 324 = 1296 heights for the 2
    // x 2 track.
    std::vector<float> AllHeights() const
    {
        std::vector<float> heights;
        for (int r = 0; r < Ground.SectionsY(); ++r)
            for (int c = 0; c < Ground.SectionsX(); ++c)
            {
                const std::vector<float> section = SectionHeights(r, c);
                heights.insert(heights.end(), section.begin(), section.end());
            }
        return heights;
    }
    // Gives the section storage of its own and a slope of heights rising with step.
    void Slope(int row, int column, int step)
    {
        // The sections of a new track share one storage, so the section is first given its own and
        // only it changes.
        ASSERT_TRUE(Ground.MakeSectionUnique(row, column));
        QImage map(257, 257, QImage::Format_RGB888);
        for (int y = 0; y < 257; ++y)
            for (int x = 0; x < 257; ++x)
            {
                // Grey runs from 20 to 219. With step 3, x = 10 and y = 5 it is 35 % 200 + 20 =
                // 55. Different steps give different slopes, which keeps Slope(0, 0, 3) and
                // Slope(1, 1, 7) apart.
                const int grey = (x * step + y) % 200 + 20;
                map.setPixelColor(x, y, QColor(grey, grey, grey));
            }
        // The import goes through Execute so it lands on the history as one edit, and the undo
        // tests count on that.
        ASSERT_TRUE(Doc->Execute(TrackEdits::ImportDisplacementMap(row, column, map)));
    }
    // The zone of sample (r, c) of tile (tr, tc) of the section.
    int Zone(int row, int column, int tr, int tc, int r, int c) const
    {
        // Tile can return null for a tile that has no data, and then Zone reports -1.
        const uint8_t* tile = Ground.File()->Tile(Ground.File()->TileIndexOf(row, column, tr, tc));
        // A tile row holds 17 zone samples, so sample (3, 16) sits at Zones + 3 × 17 + 16 = Zones
        // + 67.
        return tile ? tile[TileBlock::Zones + 17 * r + c] : -1;
    }
    const TScriptedMsgBox::TShown& LastBox() const
    {
        // A default entry that outlives the call, so LastBox can return a reference even when no
        // box was shown.
        static const TScriptedMsgBox::TShown none;
        return Box.Shown.empty() ? none : Box.Shown.back();
    }
    size_t HistorySize() const { return Doc->History().size(); }

    // The change codes reported through OnChange since SetUp or the last clear.
    std::vector<int> Told;
};

using TrackModelTree = TrackFixture;
} // namespace

TEST_F(TrackImport, AnExportedTerrainComesBackAsOneUndoableEdit)
{
    // Gives section (0, 0) a slope of its own so the exported terrain is not flat.
    Slope(0, 0, 3);
    const std::vector<float> exported = AllHeights();
    const std::string file = Dir.File("whole.trn");
    // Kind 7 on export writes the whole terrain to a TRN file.
    Doc->ExportFile(7, file, 0, 0);
    ASSERT_TRUE(std::filesystem::exists(file));

    // Kept so the last two undos can be checked against it.
    const std::vector<float> flat11 = SectionHeights(1, 1);
    Slope(1, 1, 7);
    const std::vector<float> changed = AllHeights();
    // Cleared so that only the import's notices are compared below.
    Told.clear();
    ASSERT_NE(changed, exported);
    const size_t before = HistorySize();
    // The terrain owner's version before the import; the import must raise it.
    const uint64_t owner = Doc->OwnerVersion(TEditOwner::Terrain);

    // Kind 5 loads the TRN as the whole terrain. It must show no box, add one edit and report one
    // TerrainTiles notice.
    Doc->ImportFile(5, file, 0, 0);
    EXPECT_TRUE(Box.Shown.empty());
    EXPECT_EQ(AllHeights(), exported);
    EXPECT_EQ(HistorySize(), before + 1);
    EXPECT_GT(Doc->OwnerVersion(TEditOwner::Terrain), owner);
    EXPECT_EQ(Told, std::vector<int>{TrackChange::TerrainTiles});

    ASSERT_TRUE(Doc->UndoLast());
    EXPECT_EQ(AllHeights(), changed);
    ASSERT_TRUE(Doc->RedoLast());
    EXPECT_EQ(AllHeights(), exported);
    // The edits made on the old terrain still undo in order.
    ASSERT_TRUE(Doc->UndoLast());
    // The history now runs Slope(0, 0), Slope(1, 1), import. After the redo, the first undo
    // reverses the import and the second reverses Slope(1, 1), so section (1, 1) is flat again.
    ASSERT_TRUE(Doc->UndoLast());
    EXPECT_EQ(SectionHeights(1, 1), flat11);
}

TEST_F(TrackImport, ATerrainFileThatCannotBeLoadedKeepsTheTerrain)
{
    const std::string whole = Dir.File("whole.trn");
    Doc->ExportFile(7, whole, 0, 0);
    const std::string text = ReadFileText(whole);
    const std::vector<float> heights = AllHeights();
    const size_t before = HistorySize();
    // Random bytes, the first half of a real export, an empty file, and a path that does not exist
    // all have to fail the same way.
    const std::string cases[] = {
        Dir.Write("garbage.trn", std::string(5000, 'x')),
        Dir.Write("cut.trn", text.substr(0, text.size() / 2)),
        Dir.Write("empty.trn", std::string()),
        Dir.File("missing.trn"),
    };
    for (const std::string& file : cases)
    {
        SCOPED_TRACE(file);
        Box.Shown.clear();
        Doc->ImportFile(5, file, 0, 0);
        // Exactly one box per failed load, naming the file.
        ASSERT_EQ(Box.Shown.size(), 1u);
        EXPECT_EQ(LastBox().Text, "The TRN file " + file + " couldn't be opened");
        EXPECT_EQ(LastBox().Caption, "Import TRN error");
        EXPECT_EQ(AllHeights(), heights);
        EXPECT_EQ(HistorySize(), before);
    }
    // No notices across all four cases, because a failed load changes nothing.
    EXPECT_TRUE(Told.empty());
}

TEST_F(TrackImport, AnExportedTileGoesIntoAnotherTile)
{
    // A new track's sections share one storage; (0, 0) gets its own before the export.
    Slope(0, 0, 5);
    // Section (0, 1) still shares the untouched storage, so it serves as the flat reference.
    const std::vector<float> tile = SectionHeights(0, 0);
    const std::vector<float> flat = SectionHeights(0, 1);
    ASSERT_NE(tile, flat);
    const std::string file = Dir.File("corner.tile");
    // Kind 8 on export writes one section as a tile file.
    Doc->ExportFile(8, file, 0, 0);
    ASSERT_TRUE(std::filesystem::exists(file));

    struct TCase
    {
        bool JustThis;
        bool Others; // the sections sharing (1, 1)'s storage change too
    } cases[] = {{true, false}, {false, true}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.JustThis ? "just this tile" : "all tiles like it");
        Box.Shown.clear();
        Told.clear();
        // The scripted answer to the question asked about shared storage.
        Box.Answers = {c.JustThis};
        const size_t before = HistorySize();
        // Kind 7 on import puts the tile file into section (1, 1).
        Doc->ImportFile(7, file, 1, 1);
        ASSERT_EQ(Box.Shown.size(), 1u);
        EXPECT_EQ(LastBox().Text,
                  "There is more than one tile using this geometry and texture,\r\ndo you want to "
                  "replace just this one tile?\r\n(Answer No to replace all tiles like this.)");
        EXPECT_TRUE(LastBox().Question);
        EXPECT_EQ(HistorySize(), before + 1);
        EXPECT_EQ(SectionHeights(1, 1), tile);
        EXPECT_EQ(SectionHeights(0, 1), c.Others ? tile : flat);
        EXPECT_EQ(SectionHeights(1, 0), c.Others ? tile : flat);
        EXPECT_EQ(SectionHeights(0, 0), tile);
        EXPECT_EQ(Told, std::vector<int>{TrackChange::TerrainTiles});
        EXPECT_TRUE(Ground.Modified());
        // Undoing inside the loop gives the second case the same shared state the first case
        // started from.
        ASSERT_TRUE(Doc->UndoLast());
        EXPECT_EQ(SectionHeights(1, 1), flat);
        EXPECT_EQ(SectionHeights(0, 1), flat);
    }
}

TEST_F(TrackImport, TileImportRefusals)
{
    const std::string whole = Dir.File("whole.trn");
    Doc->ExportFile(7, whole, 0, 0);
    const std::string tile = Dir.File("one.tile");
    // A single section exported as a tile, used both in the refusal checks and as a whole terrain
    // below.
    Doc->ExportFile(8, tile, 1, 0);
    const std::string garbage = Dir.Write("garbage.tile", std::string(4000, '\1'));
    const std::string notOne =
        "This tile is either not a 1x1 tile or there was a problem loading it.";

    const size_t before = HistorySize();
    // A whole-terrain file, random bytes and a missing file are all refused by the tile import
    // with the same message and no edit.
    for (const std::string& file : {whole, garbage, Dir.File("missing.tile")})
    {
        SCOPED_TRACE(file);
        Box.Shown.clear();
        Doc->ImportFile(7, file, 1, 1);
        ASSERT_EQ(Box.Shown.size(), 1u);
        EXPECT_EQ(LastBox().Text, notOne);
        EXPECT_EQ(LastBox().Caption, "Tile Load Error");
        EXPECT_EQ(HistorySize(), before);
    }

    // A single section imported as the terrain makes a 1 x 1 track, which takes no tiles.
    Doc->ImportFile(5, tile, 0, 0);
    ASSERT_EQ(Ground.SectionsX(), 1);
    ASSERT_EQ(Ground.SectionsY(), 1);
    Box.Shown.clear();
    // The history size after that import, so the refused tile import can be shown to add nothing.
    const size_t oneByOne = HistorySize();
    Doc->ImportFile(7, tile, 0, 0);
    ASSERT_EQ(Box.Shown.size(), 1u);
    EXPECT_EQ(LastBox().Text,
              "Sorry can't Import a tile into a 1x1 track, just import a TRN instead");
    EXPECT_EQ(LastBox().Caption, "Tile Import error");
    EXPECT_EQ(HistorySize(), oneByOne);
    // And the 2 x 2 terrain comes back with an undo.
    ASSERT_TRUE(Doc->UndoLast());
    EXPECT_EQ(Ground.SectionsX(), 2);
}

TEST_F(TrackImport, ZoneMaps)
{
    const std::string fitting = Dir.File("fitting.bmp");
    ASSERT_TRUE(ZoneImage(257, 257, [](int, int) { return 5; })
                    .save(QString::fromStdString(fitting), "BMP"));
    const std::string small = Dir.File("small.bmp");
    // 100 × 60, with zone 3 on the left half (x < 50) and zone 7 on the right.
    ASSERT_TRUE(ZoneImage(100, 60, [](int x, int) { return x < 50 ? 3 : 7; })
                    .save(QString::fromStdString(small), "BMP"));
    const int zoneBefore = Zone(0, 0, 0, 0, 0, 0);
    // Checks that the starting zone differs from the fitting map's 5.
    ASSERT_NE(zoneBefore, 5);
    const size_t before = HistorySize();

    // The wrong size with No: nothing happens.
    Box.Answers = {false};
    // Kind 3 imports a zone map. At the wrong size the document asks first, and answering No
    // leaves both the zones and the history as they were.
    Doc->ImportFile(3, small, 0, 0);
    ASSERT_EQ(Box.Shown.size(), 1u);
    EXPECT_EQ(LastBox().Text, "This zone map is the wrong size do you want ZE2 to resize it?");
    EXPECT_EQ(LastBox().Caption, "Zone map size issue");
    EXPECT_EQ(HistorySize(), before);
    EXPECT_EQ(Zone(0, 0, 0, 0, 0, 0), zoneBefore);

    // With Yes it is stretched, keeping its zones (and no warning about its colours).
    Box.Shown.clear();
    Box.Answers = {true};
    Doc->ImportFile(3, small, 0, 0);
    // Only the size question appears, and no second box about colours.
    EXPECT_EQ(Box.Shown.size(), 1u);
    EXPECT_EQ(HistorySize(), before + 1);
    // Tile (0, 0) sample (0, 0) comes from the left edge of the picture, so it is zone 3. Tile (5,
    // 15) sample (3, 16) lies on the far right, so it is zone 7.
    EXPECT_EQ(Zone(0, 0, 0, 0, 0, 0), 3);
    EXPECT_EQ(Zone(0, 0, 5, 15, 3, 16), 7);
    // The stretched import is one edit, and undoing it restores the old zone.
    ASSERT_TRUE(Doc->UndoLast());
    EXPECT_EQ(Zone(0, 0, 0, 0, 0, 0), zoneBefore);

    // The right size goes in as it is.
    Box.Shown.clear();
    // The arguments x = 1, y = 0 land in section row 0, column 1, which is the section Zone(0, 1,
    // …) reads below.
    Doc->ImportFile(3, fitting, 1, 0);
    EXPECT_TRUE(Box.Shown.empty());
    EXPECT_EQ(Zone(0, 1, 8, 8, 4, 4), 5);

    // A file that is no picture says so.
    Box.Shown.clear();
    // Starts with the two BMP signature bytes but cannot be loaded as a picture.
    const std::string bad = Dir.Write("bad.bmp", std::string("BM") + std::string(60, '\xff'));
    const size_t now = HistorySize();
    Doc->ImportFile(3, bad, 0, 0);
    ASSERT_EQ(Box.Shown.size(), 1u);
    EXPECT_EQ(LastBox().Text, "The zone map " + bad + " couldn't be opened");
    EXPECT_EQ(HistorySize(), now);
}

TEST_F(TrackImport, TextureMapsFromTgaFiles)
{
    // At 960 × 960 the map is accepted, while 100 × 100 is refused below.
    QImage red(960, 960, QImage::Format_RGB888);
    red.fill(Qt::red);
    const std::string file = Dir.File("red.tga");
    ASSERT_TRUE(TVellqTarga().SaveToFile(file, red, TVellqTarga::td24));
    // Given its own storage so that a change to this section alone can be seen.
    ASSERT_TRUE(Ground.MakeSectionUnique(0, 1));
    // The centre pixel of the section's texture map, compared after the import and after the undo.
    const QColor before = Ground.TextureMapImage(0, 1).pixelColor(480, 480);
    ASSERT_NE(before, QColor(Qt::red));

    const size_t history = HistorySize();
    // Kind 1 imports a TGA texture map. As with zone maps, x = 1, y = 0 means row 0, column 1.
    Doc->ImportFile(1, file, 1, 0);
    EXPECT_TRUE(Box.Shown.empty());
    EXPECT_EQ(HistorySize(), history + 1);
    EXPECT_EQ(Ground.TextureMapImage(0, 1).pixelColor(480, 480), QColor(Qt::red));
    ASSERT_TRUE(Doc->UndoLast());
    EXPECT_EQ(Ground.TextureMapImage(0, 1).pixelColor(480, 480), before);

    // Not a TGA, or the wrong size: the reason, nothing changed.
    const std::string bad = Dir.Write("bad.tga", std::string(30, '\x7f'));
    QImage small(100, 100, QImage::Format_RGB888);
    small.fill(Qt::blue);
    const std::string tiny = Dir.File("tiny.tga");
    ASSERT_TRUE(TVellqTarga().SaveToFile(tiny, small, TVellqTarga::td24));
    // Both an unreadable file and a readable one of the wrong size give the same caption and add
    // no edit.
    for (const std::string& f : {bad, tiny})
    {
        SCOPED_TRACE(f);
        Box.Shown.clear();
        Doc->ImportFile(1, f, 1, 0);
        ASSERT_EQ(Box.Shown.size(), 1u);
        EXPECT_EQ(LastBox().Caption, "Texture map format error");
        EXPECT_EQ(HistorySize(), history);
    }
}

TEST_F(TrackImport, SplineFilesOutAndIn)
{
    ASSERT_TRUE(Doc->Spline());
    TOstSpline& spline = *Doc->Spline();
    // Leaves the spline modified, so the export can be shown not to clear that flag.
    ASSERT_TRUE(Doc->Execute(TrackEdits::MoveSpline(5.0f, 0.0f)));
    ASSERT_TRUE(spline.Modified());
    const float scale = spline.Scale;
    const std::string out = Dir.File("Exported.tdf");
    // Kind 6 on export writes the selected spline to a file.
    Doc->ExportFile(6, out, 0, 0);
    ASSERT_TRUE(std::filesystem::exists(out));
    // Exporting neither rescales the track's spline nor marks it saved.
    EXPECT_TRUE(spline.Modified());
    EXPECT_EQ(spline.Scale, scale);

    // In under its own name: the spline box lists and loads it.
    Box.Shown.clear();
    Box.Answers = {false}; // do not store the modified spline first
    // Kind 4 with x = 0 stores the file in the package under its own name in the track folder and
    // makes it the selected spline.
    Doc->ImportFile(4, out, 0, 0);
    const std::string entry = Doc->TrackFolder + "Exported.tdf";
    ASSERT_GE(Doc->Package()->IndexOfName(entry), 0);
    ASSERT_GE(Doc->SplineSelected, 0);
    EXPECT_EQ(Doc->SplineNames[size_t(Doc->SplineSelected)], "Exported");
    ASSERT_TRUE(Doc->Spline());
    EXPECT_EQ(Doc->Spline()->NodeCount(), 4);
    const int stored = Doc->Package()->IndexOfName(entry);
    // The stored entry equals the exported file byte for byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Doc->Package()->EntryData(stored)),
                          Doc->Package()->EntrySize(stored)),
              ReadFileText(out));
    // One edit of the package; loading the new spline forgets the old one's edits.
    ASSERT_EQ(HistorySize(), 1u);
    EXPECT_EQ(Doc->History().back()->Owner(), TEditOwner::Package);

    // With x = 1 it replaces the selected spline's file.
    TOstSpline other;
    splinefixture::MakeLine(other, 2);
    const std::string two = Dir.Write("Two.tdf", splinefixture::Save(other, 1.0f));
    // With x = 1 the file's content goes into the selected spline's entry. No entry named Two is
    // added, the name stays Exported, and the spline now has 2 nodes.
    Doc->ImportFile(4, two, 1, 0);
    EXPECT_LT(Doc->Package()->IndexOfName(Doc->TrackFolder + "Two.tdf"), 0);
    EXPECT_EQ(Doc->Spline()->NodeCount(), 2);
    EXPECT_EQ(Doc->SplineNames[size_t(Doc->SplineSelected)], "Exported");

    // A file the spline cannot read is not stored.
    Box.Shown.clear();
    // Three bytes that the spline cannot read.
    const std::string bad = Dir.Write("Bad.tdf", std::string("\x63\x01\x02", 3));
    const size_t now = HistorySize();
    Doc->ImportFile(4, bad, 0, 0);
    // At least one box is required here, with the last one carrying the error caption.
    ASSERT_FALSE(Box.Shown.empty());
    EXPECT_EQ(LastBox().Caption, "Spline import error");
    EXPECT_LT(Doc->Package()->IndexOfName(Doc->TrackFolder + "Bad.tdf"), 0);
    EXPECT_EQ(HistorySize(), now);

    // The undo takes the added file out of the package again.
    ASSERT_TRUE(Doc->UndoLast());
    ASSERT_TRUE(Doc->UndoLast());
    EXPECT_LT(Doc->Package()->IndexOfName(entry), 0);
}

TEST_F(TrackImport, TheDetailTextureComesFromTheResources)
{
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    const std::vector<uint8_t> bytes = dxttexture::EncodeDxt5(picture, dxttexture::FormatMipmapped);
    // The texture lies in a folder of its own, which is registered with the resources next.
    Dir.Write("detail/grass_d.dxt", bytes);
    ASSERT_EQ(Res.AddPath(Dir.File("detail/"), "detail", false, 0), 0);
    const std::string entry = Doc->TrackBase + "_d.dxt";
    // A new track may or may not have a detail texture already, so both outcomes are handled
    // below.
    const int had = Doc->Package()->IndexOfName(entry);
    const std::vector<uint8_t> old =
        had >= 0
            ? std::vector<uint8_t>(Doc->Package()->EntryData(had),
                                   Doc->Package()->EntryData(had) + Doc->Package()->EntrySize(had))
            : std::vector<uint8_t>();

    // Kind 6 on import takes a resource name, not a path, and looks up that name with .dxt added,
    // as the failure message below shows.
    Doc->ImportFile(6, "grass_d", 0, 0);
    const int index = Doc->Package()->IndexOfName(entry);
    ASSERT_GE(index, 0);
    const uint8_t* data = Doc->Package()->EntryData(index);
    EXPECT_EQ(std::vector<uint8_t>(data, data + Doc->Package()->EntrySize(index)), bytes);
    // The ground is drawn with the new texture, and again with what was there after an undo.
    ASSERT_NE(Doc->DetailTexture(), nullptr);
    EXPECT_EQ(Doc->DetailTexture()->Bytes, bytes);

    ASSERT_TRUE(Doc->UndoLast());
    // After the undo the drawn texture is either the old bytes or absent, matching what the
    // package held before.
    if (had >= 0)
    {
        ASSERT_NE(Doc->DetailTexture(), nullptr);
        EXPECT_EQ(Doc->DetailTexture()->Bytes, old);
    }
    else
        EXPECT_EQ(Doc->DetailTexture(), nullptr);
    // A redo followed by an undo must leave the package entry exactly as it was at the start.
    ASSERT_TRUE(Doc->RedoLast());
    ASSERT_NE(Doc->DetailTexture(), nullptr);
    EXPECT_EQ(Doc->DetailTexture()->Bytes, bytes);
    ASSERT_TRUE(Doc->UndoLast());
    const int back = Doc->Package()->IndexOfName(entry);
    EXPECT_EQ(back >= 0, had >= 0);
    if (back >= 0)
    {
        EXPECT_EQ(
            std::vector<uint8_t>(Doc->Package()->EntryData(back),
                                 Doc->Package()->EntryData(back) + Doc->Package()->EntrySize(back)),
            old);
    }

    Box.Shown.clear();
    const size_t now = HistorySize();
    // An unknown name shows one box and adds no edit.
    Doc->ImportFile(6, "nothing_d", 0, 0);
    ASSERT_EQ(Box.Shown.size(), 1u);
    EXPECT_EQ(LastBox().Text, "The detail texture nothing_d.dxt couldn't be found");
    EXPECT_EQ(HistorySize(), now);
}

TEST_F(TrackImport, FailingKindsChangeNothing)
{
    struct TCase
    {
        bool Import;
        int Kind;
        const char* File;
        const char* Message; // the start of the box shown, if any
        const char* Caption;
    } cases[] = {
        {true, 2, "trees.esb", "The eco-system ", "Import Eco System"}, // no such file
        {true, 2, "trees.txt", "", "Import Eco System"},
        {true, 8, "path.txt", "The VUE file ", "Import VUE file"},
        {true, 99, "x", nullptr, nullptr},
        {false, 99, "x", nullptr, nullptr},
    };
    // A snapshot of the entry names; every failing case must leave them unchanged.
    const std::vector<std::string> names = Names(*Doc->Package());
    const size_t history = HistorySize();
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << (c.Import ? "import " : "export ") << c.Kind << " " << c.File);
        Box.Shown.clear();
        // None of these files exist in the folder.
        const std::string file = Dir.File(c.File);
        if (c.Import)
            Doc->ImportFile(c.Kind, file, 0, 0);
        else
            Doc->ExportFile(c.Kind, file, 0, 0);
        EXPECT_EQ(HistorySize(), history);
        EXPECT_EQ(Names(*Doc->Package()), names);
        EXPECT_EQ(Doc->GetTreeCount(), 0);
        if (!c.Import)
        {
            // A failed export must not leave a file behind.
            EXPECT_FALSE(std::filesystem::exists(file));
        }
        if (c.Message)
        {
            ASSERT_EQ(Box.Shown.size(), 1u);
            // rfind with position 0 is a starts-with test.
            EXPECT_EQ(LastBox().Text.rfind(c.Message, 0), 0u) << LastBox().Text;
            EXPECT_EQ(LastBox().Caption, c.Caption);
        }
        else
            EXPECT_TRUE(Box.Shown.empty());
    }
    // Choosing a tree type changes nothing that is kept; choosing a resource that is no
    // eco-system says so and changes nothing either.
    Box.Shown.clear();
    const uint64_t scene = Doc->OwnerVersion(TEditOwner::Scene);
    // A folder of -1 picks one of the loaded tree types rather than a resource, the same call used
    // to choose the type before planting below. No box appears.
    Doc->SelectResource(6, -1, 2);
    EXPECT_TRUE(Box.Shown.empty());
    Doc->SelectResource(6, 0, 0);
    ASSERT_EQ(Box.Shown.size(), 1u);
    EXPECT_EQ(LastBox().Text.rfind("The eco-system could not be read: ", 0), 0u) << LastBox().Text;
    EXPECT_EQ(HistorySize(), history);
    EXPECT_EQ(Doc->OwnerVersion(TEditOwner::Scene), scene);
    // No tree types are loaded, because the eco-system could not be read.
    EXPECT_EQ(Doc->GetTreeTypeCount(), 0);
}

// Each tree line of an eco-system's text (count line first): its x, y and z.
std::vector<TVector3f> TreePlaces(const std::string& text)
{
    // The first line is skipped as the count line. Only lines with exactly six comma-separated
    // fields count, and fields 1 to 3 give x, y and z, so "a,40,0,70,b,c" yields (40, 0, 70).
    std::vector<TVector3f> places;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line))
    {
        const std::vector<std::string> f = SplitString(Trim(line), ',');
        // std::stof throws on a field that is not a number, which fails the calling test.
        if (f.size() == 6)
            places.push_back({std::stof(f[1]), std::stof(f[2]), std::stof(f[3])});
    }
    return places;
}

// The trees go out as an eco-system file (kind 3) or as text (kind 5) and come back in: the
// file with its definitions, the text as one edit that can be taken back.
TEST_F(TrackImport, TheEcoSystemGoesOutAndComesBackAsAFileOrAsText)
{
    std::string error;
    // Writes the sample tree models and an eco-system file into eco/, then registers the folder
    // with the resources.
    ASSERT_TRUE(samples::WriteSampleTrees(Dir.File("eco") + "/", error)) << error;
    ASSERT_EQ(Res.AddFolder(Dir.File("eco") + "/", 0, "Eco"), 0);
    int folder = -1, entry = -1;
    ASSERT_EQ(Res.FindFile(samples::EcoSystemFile, folder, entry), 0);
    // Selecting the eco-system resource loads its two tree definitions.
    Doc->SelectResource(6, folder, entry);
    ASSERT_EQ(Doc->GetTreeTypeCount(), 2);
    // Chooses definition 1 for the trees planted next, which is why expectPlanted checks Def 1.
    Doc->SelectResource(6, -1, 1);
    // Plants three trees at x = 40, 70 and 100, all at z = 70.
    for (int i = 0; i < 3; ++i)
        Doc->EditAt(EditKind::Tree, {40.0f + 30.0f * float(i), 0, 70}, 0, 1);
    ASSERT_EQ(Doc->GetTreeCount(), 3);
    const std::vector<TTreeInstance> planted = Doc->EcoSystem()->Trees();
    const std::string esb = Dir.File("out.esb"), txt = Dir.File("out.txt");
    Doc->ExportFile(3, esb, 0, 0);
    Doc->ExportFile(5, txt, 0, 0);
    ASSERT_TRUE(std::filesystem::exists(esb));
    ASSERT_TRUE(std::filesystem::exists(txt));
    EXPECT_TRUE(Box.Shown.empty());
    // In the text a tree stands on the ground, where the drawing sinks it a little.
    const std::vector<TVector3f> places = TreePlaces(ReadFileText(txt));
    ASSERT_EQ(places.size(), 3u);
    for (const TVector3f& p : places)
        EXPECT_NEAR(p.y, Ground.GetHeight(p.x, p.z), 1e-3f) << p.x << "," << p.z;

    // The eco-system file stores positions in 16-bit steps across the extent, so one step is the
    // allowed error. An extent of 512 gives a step of about 0.0078.
    const float step = Doc->EcoSystemExtent() / 65535.0f; // the file's quantum
    const auto expectPlanted = [&]
    {
        ASSERT_EQ(Doc->GetTreeCount(), 3);
        EXPECT_EQ(Doc->GetTreeTypeCount(), 2);
        for (int i = 0; i < 3; ++i)
        {
            const TTreeInstance t = Doc->EcoSystem()->GetTree(i);
            EXPECT_EQ(t.Def, 1);
            EXPECT_NEAR(t.Position.x, planted[size_t(i)].Position.x, step);
            EXPECT_NEAR(t.Position.z, planted[size_t(i)].Position.z, step);
            EXPECT_NEAR(t.SizeA, planted[size_t(i)].SizeA, 0.05f);
        }
    };
    // The text: the trees replace those there, in one edit.
    ASSERT_TRUE(Doc->Execute(TrackEdits::LimitTrees(0)));
    ASSERT_EQ(Doc->GetTreeCount(), 0);
    const size_t history = HistorySize();
    // Kind 2 imports the text; it must add exactly one edit, which the undo then removes.
    Doc->ImportFile(2, txt, 0, 0);
    expectPlanted();
    EXPECT_EQ(HistorySize(), history + 1);
    Doc->UndoLast();
    EXPECT_EQ(Doc->GetTreeCount(), 0);
    // The file: definitions and trees.
    Doc->ImportFile(2, esb, 0, 0);
    expectPlanted();
    EXPECT_TRUE(Doc->IsModified());
    EXPECT_TRUE(Box.Shown.empty());
}

// The editor and ze2 export a track's trees alike: each on the ground at its place.
TEST_F(TrackImport, ASampleTracksTreesGoOutOnTheGroundFromTheEditorAndFromZe2)
{
    // A sample track stored next to the ze2 binary.
    const std::string pak = ExtractFilePath(ZE2_BINARY) + "tracks/kexTestNat.pak";
    ASSERT_EQ(Doc->OpenTrack(pak), 0);
    const std::string editor = Dir.File("editor.txt"), tool = Dir.File("ze2.txt");
    Doc->ExportFile(5, editor, 0, 0);
    // The command-line tool exports the same track's trees. A failure shows its error output.
    const TRunResult run = RunZe2({"esb", "export", pak, tool});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const std::string text = ReadFileText(editor);
    // The editor's text and the tool's text must be identical.
    EXPECT_EQ(ReadFileText(tool), text);
    const std::vector<TVector3f> places = TreePlaces(text);
    // Requiring over 100 trees rules out a match between two nearly empty exports.
    ASSERT_GT(places.size(), 100u);
    for (const TVector3f& p : places)
        ASSERT_NEAR(p.y, Ground.GetHeight(p.x, p.z), 1e-3f) << p.x << "," << p.z;
}

TEST_F(TrackImport, TheCameraPathIsStoredAsAMotionUnderTheFirstFreeName)
{
    // The name offered for camera path n, under the track folder's Anim subfolder.
    const auto name = [this](int n)
    { return Doc->TrackFolder + "Anim\\SplinePath" + std::to_string(n) + ".mot"; };
    struct TCase
    {
        std::vector<int> Taken;
        int Proposed;
    } cases[] = {{{}, 1}, {{1, 2, 4}, 3}, {{}, 60}};
    for (int n = 1; n <= 60; ++n)
        cases[2].Taken.push_back(n);
    TKexSplinePath path;
    // A two-point path whose first point (100, 100) is checked against the motion's first frame.
    path.AddPoint(100, 100);
    path.AddPoint(200, 300);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Proposed);
        for (int n : c.Taken)
            ASSERT_TRUE(Doc->Execute(TrackEdits::AddOrReplaceEntry(name(n), {1, 2, 3})));
        const int count = Doc->Package()->Count();
        Box.Shown.clear();
        Box.Answers = {true};
        // Returns 1 when the path was stored.
        EXPECT_EQ(Doc->SaveCameraPath(&path), 1);
        ASSERT_EQ(Box.Shown.size(), 1u);
        EXPECT_EQ(LastBox().Text, "If you want to save this Spline enter a name and press Yes.");
        EXPECT_EQ(LastBox().Caption, "Save spline file?");
        EXPECT_TRUE(LastBox().WithEdit);
        EXPECT_TRUE(LastBox().Question);
        // Box.Edit holds the text shown in the question's edit field, which is the proposed name.
        EXPECT_EQ(Box.Edit, name(c.Proposed));
        // A new entry, or the 60th replaced when every name is taken.
        EXPECT_EQ(Doc->Package()->Count(), count + (c.Proposed == 60 ? 0 : 1));
        // The motion follows the ground from the path's first point.
        const int index = Doc->Package()->IndexOfName(name(c.Proposed));
        ASSERT_GE(index, 0);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(Doc->Package()->CopyEntryData(bytes, index));
        TMOTfile mot;
        ASSERT_TRUE(Succeeded(mot.LoadFromBuffer(bytes.data(), bytes.size())));
        // The stored motion has 500 frames.
        EXPECT_EQ(mot.FrameCount, 500);
        // The path's two coordinates become x and z, and y is the ground height there.
        EXPECT_NEAR_VECTOR(mot.Position(0, 0), 100.0f, Ground.GetHeight(100, 100), 100.0f, 1e-3f);
        // Undoes every edit so the next case starts with none of its names taken.
        while (Doc->UndoLast())
            ;
    }
    // Answered No, or a name left empty: nothing is stored.
    const int count = Doc->Package()->Count();
    Box.Answers = {false};
    EXPECT_EQ(Doc->SaveCameraPath(&path), 0);
    Box.Answers = {true};
    // A name of a single space counts as left empty.
    Box.EditAnswers = {" "};
    EXPECT_EQ(Doc->SaveCameraPath(&path), 0);
    EXPECT_EQ(Doc->Package()->Count(), count);
    // No path, or no track: no question.
    Box.Shown.clear();
    EXPECT_EQ(Doc->SaveCameraPath(nullptr), 0);
    // After the track is closed, a path given alone asks nothing and stores nothing.
    Doc->CloseTrack();
    EXPECT_EQ(Doc->SaveCameraPath(&path), 0);
    EXPECT_TRUE(Box.Shown.empty());
}

TEST_F(TrackImport, AVuePathBecomesAMotionStoredUnderItsBareName)
{
    const std::string vue = Dir.File("flight.vue");
    // Two frames of one transform named Cam.
    std::ofstream(vue) << "frame 0\ntransform Cam 1 0 0 0 1 0 0 0 1 50 60 0\n"
                          "frame 1\ntransform Cam 1 0 0 0 1 0 0 0 1 150 60 0\n";
    const int count = Doc->Package()->Count();
    Box.Shown.clear();
    Box.Answers = {false};
    // The path given is flight.txt while only flight.vue exists. The bone Cam in the stored motion
    // shows the .vue file is what gets read.
    Doc->ImportFile(8, Dir.File("flight.txt"), 0, 0);
    ASSERT_EQ(Box.Shown.size(), 1u);
    EXPECT_EQ(LastBox().Text, "Do you want to save flight.mot?");
    EXPECT_EQ(LastBox().Caption, "Import VUE file");
    // Answering No stores nothing.
    EXPECT_EQ(Doc->Package()->Count(), count);
    Box.Answers = {true};
    Doc->ImportFile(8, Dir.File("flight.txt"), 0, 0);
    // Stored under its bare name at the top of the package, not under the track folder.
    const int index = Doc->Package()->IndexOfName("flight.mot");
    ASSERT_GE(index, 0);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Doc->Package()->CopyEntryData(bytes, index));
    TMOTfile mot;
    ASSERT_TRUE(Succeeded(mot.LoadFromBuffer(bytes.data(), bytes.size())));
    EXPECT_EQ(mot.BoneNames, std::vector<std::string>{"Cam"});
    // The stored motion is one edit, and undoing it removes the entry.
    EXPECT_TRUE(Doc->UndoLast());
    EXPECT_LT(Doc->Package()->IndexOfName("flight.mot"), 0);
}

TEST_F(TrackModelTree, TheModelTreeFollowsTheLibraryAndTheListedFolders)
{
    TFakeModelTree tree;
    // Without a model library (before Initialise): nothing.
    EXPECT_FALSE(Doc->FillModelTree(&tree, false));
    EXPECT_TRUE(tree.Nodes.empty());

    // The crate comes with its material and texture, so the folder also holds .dxm and .dxt files
    // that must not be listed.
    WriteCrate(Dir);
    const dxgwriter::TModelDesc model = TriangleModel("shed");
    Dir.Write("models/shed01.dxg", dxgwriter::WriteDxg(model));
    // The same model under a name the library does not mention.
    Dir.Write("models/stray.dxg", dxgwriter::WriteDxg(model));
    Dir.Write("hidden/secret.dxg", dxgwriter::WriteDxg(model));
    // Initialise creates the model library, which is present from here on.
    Doc->Initialise(nullptr, nullptr);
    ASSERT_EQ(Res.AddPath(Dir.File("models/"), "models", false, 1), 0);
    ASSERT_EQ(Res.AddPath(Dir.File("hidden/"), "hidden", false, 2), 0);
    int folder = -1;
    // The folder's index depends on the order of the resource folders, so it is looked up by
    // caption.
    for (int f = 0; f < Res.Count(); ++f)
        if (Res.FolderCaption(f) == "models")
            folder = f;
    ASSERT_GE(folder, 0);

    ASSERT_TRUE(Doc->ModelLibrary());
    // A tab nests a line under the one before it. Each model line's last field becomes the node's
    // caption, and its second field names the .dxg file.
    Doc->ModelLibrary()->LoadFromText("Buildings\r\n"
                                      "\tSheds\r\n"
                                      "\t\t|Shed01|shed01|x|_undef_|Small shed\r\n"
                                      "Props\r\n"
                                      "\t|crate|crate|x|_undef_|Wooden crate\r\n");
    // Called with true, the fill fails and adds nothing.
    EXPECT_FALSE(Doc->FillModelTree(&tree, true));
    EXPECT_TRUE(tree.Nodes.empty());
    ASSERT_TRUE(Doc->FillModelTree(&tree, false));
    // One successful fill clears the tree exactly once.
    EXPECT_EQ(tree.Cleared, 1);

    ASSERT_GE(tree.Nodes.size(), 4u);
    const auto& root = tree.Nodes[0];
    EXPECT_EQ(root.Parent, -1);
    EXPECT_EQ(root.Node.Caption, "Not in Model.lib");
    EXPECT_EQ(root.Node.Folder, -2);
    EXPECT_EQ(root.Node.Entry, -1);
    // The root node gets folder -2, entry -1 and item 0x8000, which the document sets for it.
    EXPECT_EQ(root.Node.Item, 0x8000);
    const int buildings = tree.Find("Buildings"), sheds = tree.Find("Sheds"),
              props = tree.Find("Props");
    // Categories follow the root in the order of the library text.
    ASSERT_EQ(buildings, 1);
    ASSERT_EQ(sheds, 2);
    ASSERT_EQ(props, 3);
    EXPECT_EQ(tree.Nodes[size_t(buildings)].Parent, -1);
    EXPECT_EQ(tree.Nodes[size_t(sheds)].Parent, buildings);
    EXPECT_EQ(tree.Nodes[size_t(props)].Parent, -1);
    // Sheds is the second category (counting from 0x8000), and its item is 0x8001.
    EXPECT_EQ(tree.Nodes[size_t(sheds)].Node.Item, 0x8001);

    // The models of the listed folder: known ones under their category, with their caption.
    struct TWant
    {
        const char* Caption;
        const char* File;
        int Parent;
        int Item;
    } wants[] = {{"Small shed", "shed01.dxg", sheds, 0},
                 {"Wooden crate", "crate.dxg", props, 1},
                 {"stray.dxg", "stray.dxg", 0, -1}};
    for (const TWant& want : wants)
    {
        SCOPED_TRACE(want.Caption);
        const int at = tree.Find(want.Caption);
        ASSERT_GE(at, 0);
        const TModelTreeNode& node = tree.Nodes[size_t(at)].Node;
        EXPECT_EQ(tree.Nodes[size_t(at)].Parent, want.Parent);
        EXPECT_EQ(node.Folder, folder);
        EXPECT_EQ(Res.EntryName(node.Folder, node.Entry), want.File);
        EXPECT_EQ(node.Item, want.Item);
        // Every model node is marked read-only.
        EXPECT_TRUE(node.ReadOnly);
    }
    // Nothing of the hidden folder, and no materials or textures.
    EXPECT_LT(tree.Find("secret.dxg"), 0);
    // Every node with a real folder must name a .dxg file, so crate.dxm and crate.dxt are never
    // listed.
    for (const auto& added : tree.Nodes)
        if (added.Node.Folder >= 0)
        {
            EXPECT_TRUE(SameText(ExtractFileExt(Res.EntryName(added.Node.Folder, added.Node.Entry)),
                                 ".dxg"));
        }
    // Filling again starts over.
    const size_t count = tree.Nodes.size();
    ASSERT_TRUE(Doc->FillModelTree(&tree, false));
    // The second fill clears the tree before adding, so the node count stays the same.
    EXPECT_EQ(tree.Nodes.size(), count);
    // Pairs with the Initialise call above.
    Doc->Finalise();
}
