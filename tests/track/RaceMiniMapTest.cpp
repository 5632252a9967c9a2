// The race mini-map: the picture of a spline, the texture and material files made from it and
// the one edit that stores them with the activity's race map values.
#include "TrackFixture.h"

#include "archive/HovFolder.h"
#include "codec/DxtContainer.h"
#include "layout/HovAtyList.h"
#include "layout/OstSpline.h"
#include "layout/SplineFixture.h"
#include "track/RaceMiniMap.h"
#include "track/TrackEdits.h"

#include <squish.h>

namespace
{
// Both colours carry alpha 0x80 in the QRgb layout 0xAARRGGBB, the alpha the picture test below
// expects of every drawn pixel.
constexpr QRgb Orange = 0x80FF8000u, Grey = 0x80808080u;

// Two nodes whose edges span 300 units in x (0 to 300) and 100 in z (0 to 100): the left edge
// runs along z = 100, the right along z = 0.
void MakeWideSpline(TOstSpline& spline)
{
    // The line fixture supplies two nodes; their three points are then overwritten so the bounds
    // are known exactly.
    splinefixture::MakeLine(spline, 2);
    for (int i = 0; i < 2; ++i)
    {
        TSplineNode& node = *spline.Node(i);
        const float x = 300.0f * float(i);
        node.Left = MakeVector(x, 0.0f, 100.0f);
        node.Center = MakeVector(x, 0.0f, 50.0f);
        node.Right = MakeVector(x, 0.0f, 0.0f);
    }
}

// Maps a world x to a pixel column of the square bounds -45..345 (side 390) that the wide spline
// gets; for x = 150 and size 128, (150 + 45) * 128 / 390 = 64.
int Column(float x, int size)
{
    return int(std::lround((x + 45.0f) * float(size) / 390.0f));
}
// Maps a world z to a row, flipped because image rows grow downward while the top of the square is
// z = 245; for size 128, z = 100 gives (1 - 245 / 390) * 128 = 47.6, so row 48, and z = 0 gives
// row 80.
int Row(float z, int size)
{
    return int(std::lround((1.0f - (z + 145.0f) / 390.0f) * size));
}

// Whether an orange pixel lies within two pixels of (x, y) in its column.
bool OrangeNear(const QImage& image, int x, int y)
{
    // Rows y - 2 through y + 2 are checked, so the test does not depend on the exact row the
    // rounded edge line lands in.
    for (int dy = -2; dy <= 2; ++dy)
        if (image.pixel(x, y + dy) == Orange)
            return true;
    return false;
}
} // namespace

TEST(RaceMiniMap, SquareBoundsWidenTheShorterAxisAboutItsCentre)
{
    TOstSpline spline;
    MakeWideSpline(spline);
    raceminimap::TBounds b;
    // The spline spans 300 in x and 100 in z, giving a side of 390: the longer axis gains 45 on
    // each side, and z is centred on 50, so 50 - 195 = -145 and 50 + 195 = 245.
    ASSERT_TRUE(raceminimap::SquareBounds(spline, b));
    EXPECT_FLOAT_EQ(b.MinX, -45.0f);
    EXPECT_FLOAT_EQ(b.MaxX, 345.0f);
    EXPECT_FLOAT_EQ(b.MinZ, -145.0f);
    EXPECT_FLOAT_EQ(b.MaxZ, 245.0f);
    EXPECT_FLOAT_EQ(b.Side(), 390.0f);

    // Negative coordinates are bounded as they are, not from an assumed origin.
    TOstSpline line;
    splinefixture::MakeLine(line, 4); // x -10..10, z 0..300
    // Only Left and Right are moved 1000 down in z while Center stays at z 0..300, so the expected
    // values show the bounds come from the edges alone: z -1000..-700, side 390 centred on -850.
    for (int i = 0; i < line.NodeCount(); ++i)
        for (TVector3f* p : {&line.Node(i)->Left, &line.Node(i)->Right})
            *p = *p - MakeVector(0.0f, 0.0f, 1000.0f);
    ASSERT_TRUE(raceminimap::SquareBounds(line, b));
    EXPECT_FLOAT_EQ(b.MinZ, -1045.0f);
    EXPECT_FLOAT_EQ(b.MaxZ, -655.0f);
    EXPECT_FLOAT_EQ(b.MinX, -195.0f);
    EXPECT_FLOAT_EQ(b.MaxX, 195.0f);
}

TEST(RaceMiniMap, PictureShowsOrangeEdgesAndGreyRoadOverTransparentBlack)
{
    TOstSpline spline;
    MakeWideSpline(spline);
    for (const int size : {128, 256})
    {
        SCOPED_TRACE(size);
        raceminimap::TMiniMap map;
        std::string error;
        ASSERT_TRUE(raceminimap::Generate(spline, size, map, error)) << error;
        // The picture has the requested size, yet Stored is 128 by 128 either way, and Coords hold
        // MinX, MaxX, MaxZ, MinZ in that order, as the bounds test computed them.
        ASSERT_EQ(map.Picture.size(), QSize(size, size));
        EXPECT_EQ(map.Stored.size(), QSize(128, 128));
        EXPECT_EQ(map.Coords, (std::array<int32_t, 4>{-45, 345, 245, -145}));

        const QImage& p = map.Picture;
        // The middle of the road lengthwise; the left edge at z = 100 and the right at z = 0 must
        // be orange, the centre line at z = 50 grey.
        const int mid = Column(150.0f, size);
        EXPECT_TRUE(OrangeNear(p, mid, Row(100.0f, size)));
        EXPECT_TRUE(OrangeNear(p, mid, Row(0.0f, size)));
        EXPECT_EQ(p.pixel(mid, Row(50.0f, size)), Grey);
        // Outside the road: transparent black.
        for (const QPoint at : {QPoint(2, 2), QPoint(mid, Row(200.0f, size)),
                                QPoint(mid, Row(-100.0f, size)), QPoint(size - 3, size / 2)})
            EXPECT_EQ(p.pixel(at), 0u) << at.x() << "," << at.y();
        // Every pixel is either untouched or carries the alpha of a drawn one.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                ASSERT_TRUE(p.pixel(x, y) == 0 || qAlpha(p.pixel(x, y)) == 0x80) << x << "," << y;
    }
}

TEST(RaceMiniMap, RefusesSplinesWithoutNodesAndOtherSizes)
{
    TOstSpline empty;
    raceminimap::TMiniMap map;
    std::string error;
    // An empty spline is refused before anything is drawn, so the picture stays null.
    EXPECT_FALSE(raceminimap::Generate(empty, 128, map, error));
    EXPECT_NE(error.find("no nodes"), std::string::npos) << error;
    EXPECT_TRUE(map.Picture.isNull());

    TOstSpline spline;
    MakeWideSpline(spline);
    error.clear();
    // 64 is refused while 128 and 256 pass, even though this spline has nodes.
    EXPECT_FALSE(raceminimap::Generate(spline, 64, map, error));
    EXPECT_FALSE(error.empty());
}

TEST(RaceMiniMap, TextureFileHasOneLevelUnderTheSingleLevelHeaderAndReadsBack)
{
    TOstSpline spline;
    MakeWideSpline(spline);
    raceminimap::TMiniMap map;
    std::string error;
    ASSERT_TRUE(raceminimap::Generate(spline, 128, map, error));
    const std::vector<uint8_t> file = raceminimap::TextureFile(map.Picture);
    // A 36-byte header of the nine words checked below, then one level of DXT3 blocks at 16 bytes
    // per 4 by 4 pixels, one byte per pixel, so 16384 for 128 by 128.
    ASSERT_EQ(file.size(), 24u + 12u + 128u * 128u);
    // Reads the i-th 32-bit word, least significant byte first.
    auto word = [&](size_t i)
    {
        return uint32_t(file[i * 4]) | uint32_t(file[i * 4 + 1]) << 8 |
               uint32_t(file[i * 4 + 2]) << 16 | uint32_t(file[i * 4 + 3]) << 24;
    };
    // After the first four words come four words of 128 and then the level's byte count, 128 *
    // 128.
    const std::vector<uint32_t> header = {2, 53, 0, 0, 128, 128, 128, 128, 128 * 128};
    for (size_t i = 0; i < header.size(); ++i)
        EXPECT_EQ(word(i), header[i]) << i;

    TDxtContainer back;
    // Reading the file back with the container reader shows the header agrees with the level that
    // follows it.
    ASSERT_EQ(ReadDxtContainer(file.data(), file.size(), back, error), 0) << error;
    ASSERT_NE(back.MainLevel(), nullptr);
    EXPECT_EQ(back.Width, 128u);
    // The blocks decode, as the format number says, to the picture: grey road, clear ground.
    ASSERT_EQ(back.Kind, TDxtKind::DXT3);
    std::vector<squish::u8> rgba(128 * 128 * 4);
    // squish decodes the blocks to RGBA bytes, four per pixel in row order, which at() indexes.
    squish::DecompressImage(rgba.data(), 128, 128, back.MainLevel()->Bytes.data(), squish::kDxt3);
    auto at = [&](int x, int y) { return &rgba[size_t(y * 128 + x) * 4]; };
    const squish::u8* road = at(Column(150.0f, 128), Row(50.0f, 128));
    // The tolerance of 8 allows for DXT3's lossy colour endpoints and its 4-bit alpha; the clear
    // corner must still come back with exactly zero alpha.
    EXPECT_NEAR(road[0], 128, 8);
    EXPECT_NEAR(road[3], 0x80, 8);
    EXPECT_EQ(at(2, 2)[3], 0);
}

TEST(RaceMiniMap, MaterialsAndEntryNames)
{
    // Each key is padded to a fixed column before "= " and every line ends in CR LF, so the
    // comparison is exact down to the spaces.
    const std::string expected =
        "[General]\r\n"
        "TotalShaderPasses                               = 1\r\n"
        "\r\n"
        "[ShaderPass_1]\r\n"
        "VertexShaderName                                = DXVIcon.xvu\r\n"
        "PixelShaderName                                 = "
        "DXPConstantColor.xpu\r\n"
        "ForceUnique                                     = TRUE\r\n"
        "totalTextureMaps                                = 1\r\n"
        "\r\n"
        "TextureMap_1                                    = \"Big_Loop_map_SS\"\r\n"
        "TextureCoordinateIndex_1                        = 0\r\n";
    EXPECT_EQ(raceminimap::MaterialText("Big_Loop_map_SS"), expected);

    // The name is the track file's stem with spaces turned into underscores and _map appended; the
    // folder is dropped.
    EXPECT_EQ(raceminimap::MapName("Data\\UserTracks\\T\\Big Loop.tdf"), "Big_Loop_map");
    // A null image still yields the four names and the first material's text, so these are checked
    // without drawing.
    const raceminimap::TMiniMapFiles files =
        raceminimap::Files("Data\\UserTracks\\T\\Big Loop.tdf", QImage());
    EXPECT_EQ(files.Names, (std::array<std::string, 4>{"Data\\ui\\tex\\Big_Loop_map.dxm",
                                                       "Data\\ui\\tex\\Big_Loop_map_ss.dxm",
                                                       "Data\\ui\\tex\\Big_Loop_map.dxt",
                                                       "Data\\ui\\tex\\Big_Loop_map_ss.dxt"}));
    const std::string first(files.Bytes[0].begin(), files.Bytes[0].end());
    EXPECT_NE(first.find("= \"Big_Loop_map\"\r\n"), std::string::npos) << first;
}

namespace
{
class RaceMiniMapDocument : public TrackFixture
{
protected:
    // Opens a track whose spline file's stem is Line, adds one activity and keeps its index, the
    // last in the list.
    void SetUp() override
    {
        ASSERT_EQ(Doc->OpenTrack(MakeTrackWithLine("Map.pak")), 0);
        ASSERT_NE(Doc->Spline(), nullptr);
        ASSERT_EQ(ChangeFileExt(ExtractFileName(Doc->Spline()->FileName), ""), "Line");
        ASSERT_NE(Doc->Activities(), nullptr);
        ASSERT_TRUE(Doc->Execute(TrackEdits::AddActivity(1)));
        Index = Doc->Activities()->Count() - 1;
    }

    // Copies a package entry's bytes by name, or returns an empty vector when there is no such
    // entry, so a missing entry compares unequal to any generated file.
    std::vector<uint8_t> Entry(const std::string& name) const
    {
        THovFolder& pak = *Doc->Package();
        const int i = pak.IndexOfName(name);
        if (i < 0)
            return {};
        return std::vector<uint8_t>(pak.EntryData(i), pak.EntryData(i) + pak.EntrySize(i));
    }

    int Index = -1;
};
} // namespace

TEST_F(RaceMiniMapDocument, OneEditStoresTheFourEntriesAndTheActivityRowsAndOneUndoTakesThemBack)
{
    // The whole generation must be one history entry, so that one UndoLast removes the four
    // package entries and the activity values together.
    const size_t edits = Doc->History().size();
    std::string error;
    ASSERT_TRUE(Doc->GenerateMiniMap(Index, 256, error)) << error;
    EXPECT_EQ(Doc->History().size(), edits + 1);
    EXPECT_TRUE(Doc->IsModified());

    // Generating again from the same spline gives the expected bytes to compare with what the edit
    // stored.
    raceminimap::TMiniMap map;
    ASSERT_TRUE(raceminimap::Generate(*Doc->Spline(), 256, map, error));
    const raceminimap::TMiniMapFiles files =
        raceminimap::Files(Doc->Spline()->FileName, map.Picture);
    EXPECT_EQ(files.Names[0], "Data\\ui\\tex\\Line_map.dxm");
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(Entry(files.Names[i]), files.Bytes[i]) << files.Names[i];

    // For Line the side is 390 = 300 + 2 * 45; x is centred on 0 for -195..195 and z runs
    // -45..345, stored as MinX, MaxX, MaxZ, MinZ.
    const TActivity& activity = *Doc->Activities()->Activity(Index);
    EXPECT_EQ(activity.RaceMap, "Line_map");
    // Line: x -10..10, z 0..300, so a square of 390 with x centred.
    EXPECT_EQ(activity.RaceMapCoords, (std::array<int32_t, 4>{-195, 195, 345, -45}));
    // The activity keeps the 128 by 128 stored image although the picture was drawn at 256.
    EXPECT_EQ(activity.MapImage.size(), QSize(128, 128));
    EXPECT_TRUE(Doc->Activities()->Modified);

    // Undo leaves none of the four names in the package and clears both the race map name and the
    // image.
    ASSERT_TRUE(Doc->UndoLast());
    for (const std::string& name : files.Names)
        EXPECT_LT(Doc->Package()->IndexOfName(name), 0) << name;
    EXPECT_TRUE(Doc->Activities()->Activity(Index)->RaceMap.empty());
    EXPECT_TRUE(Doc->Activities()->Activity(Index)->MapImage.isNull());

    ASSERT_TRUE(Doc->RedoLast());
    EXPECT_EQ(Entry(files.Names[3]), files.Bytes[3]);
    EXPECT_EQ(Doc->Activities()->Activity(Index)->RaceMap, "Line_map");
}

TEST_F(RaceMiniMapDocument, RefusalsChangeNothing)
{
    const size_t edits = Doc->History().size();
    const int entries = Doc->Package()->Count();
    std::string error;
    // Index + 1 is one past the last activity, so it is refused with a message.
    EXPECT_FALSE(Doc->GenerateMiniMap(Index + 1, 128, error));
    EXPECT_FALSE(error.empty());

    // The new spline replaces the document's spline and has no nodes.
    Doc->ExecuteCommand(nullptr, TrackCommand::NewSpline, 0);
    ASSERT_EQ(Doc->Spline()->NodeCount(), 0);
    error.clear();
    EXPECT_FALSE(Doc->GenerateMiniMap(Index, 128, error));
    EXPECT_NE(error.find("no nodes"), std::string::npos) << error;
    // Neither refusal adds a history entry, a package entry or a race map name.
    EXPECT_EQ(Doc->History().size(), edits);
    EXPECT_EQ(Doc->Package()->Count(), entries);
    EXPECT_TRUE(Doc->Activities()->Activity(Index)->RaceMap.empty());
}
