// The stadium, physics part and drop gate files and the model library.
#include "SceneFixture.h"
#include "core/Streams.h"
#include "scene/HovDropGate.h"
#include "scene/HovPhysicsFile.h"
#include "scene/HovStadiumFile.h"
#include "scene/ModelLib.h"

#include <gtest/gtest.h>

namespace
{
// Three entries share every field except the model path (and b's position), so FindEntry has
// several names to choose between. The collision list mixes a full block with a bare name.
THovStadiumFile SampleStadium()
{
    THovStadiumFile s;
    s.HeaderValue1 = 7;
    s.HeaderValue2 = 0xDEADBEEF;
    s.HeaderText1 = "Boston";
    s.HeaderText2 = "arena";
    s.HeaderText3 = "x";
    s.Origin = {10, 20, 30};
    TStadiumEntry a;
    a.Value1 = 1;
    a.Value2 = 2;
    a.Text1 = "t1";
    a.Text2 = "t2";
    a.ModelPath = "data\\geo\\SX08Stadium01.dxg";
    a.Text4 = "t4";
    a.Position = {1, 2, 3};
    a.LookVector = {0, 0, 1};
    a.Vector3 = {4, 5, 6};
    a.Flag = 9;
    a.Text5 = "Caf\xC3\xA9"; // an 8-bit character in the file
    TStadiumEntry b = a;
    b.ModelPath = "data\\geo\\cameraflash01.dxg";
    b.Position = {-5, 0, 8};
    TStadiumEntry c = a;
    c.ModelPath = "stands01.dxg";
    s.Entries = {a, b, c};
    TStadiumCollision col;
    col.Col = "stadium_wall.col";
    col.Position = {1.5f, -2.25f, 3};
    col.UpVector = {0, 0, 1};
    // The second block holds only a name, with the same vectors ParseStadiumCollisionBlock gives a
    // lone col line.
    s.Collisions = {col, TStadiumCollision{"gate01", {}, {0, 0, 1}, {0, 1, 0}}};
    return s;
}

std::vector<uint8_t> Bytes(const THovStadiumFile& s)
{
    TMemoryStream m;
    s.SaveToStream(m);
    return m.Bytes();
}

// Exact equality works here because every test value, such as 1.5 and -2.25, is exactly
// representable in a float.
bool SameVector(const TVector3f& a, const TVector3f& b)
{
    return a == b;
}
} // namespace

TEST(StadiumFile, WrittenAndReadBackKeepsEveryField)
{
    const THovStadiumFile written = SampleStadium();
    TMemoryStream m(Bytes(written));
    THovStadiumFile read;
    // The true argument makes the loader read the collision blocks as well.
    ASSERT_TRUE(Succeeded(read.LoadFromStream(m, true)));
    EXPECT_EQ(read.HeaderValue1, 7u);
    EXPECT_EQ(read.HeaderValue2, 0xDEADBEEFu);
    EXPECT_EQ(read.HeaderText1, "Boston");
    EXPECT_EQ(read.HeaderText2, "arena");
    EXPECT_TRUE(SameVector(read.Origin, {10, 20, 30}));
    ASSERT_EQ(read.EntryCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        const TStadiumEntry& w = written.Entries[size_t(i)];
        const TStadiumEntry& r = *read.Entry(i);
        EXPECT_EQ(r.Value1, w.Value1);
        EXPECT_EQ(r.Value2, w.Value2);
        EXPECT_EQ(r.Text1, w.Text1);
        EXPECT_EQ(r.Text2, w.Text2);
        EXPECT_EQ(r.ModelPath, w.ModelPath);
        EXPECT_EQ(r.Text4, w.Text4);
        EXPECT_EQ(r.Text5, w.Text5);
        EXPECT_TRUE(SameVector(r.Position, w.Position));
        EXPECT_TRUE(SameVector(r.LookVector, w.LookVector));
        EXPECT_TRUE(SameVector(r.Vector3, w.Vector3));
        EXPECT_EQ(r.Flag, w.Flag);
    }
    ASSERT_EQ(read.CollisionCount(), 2);
    EXPECT_EQ(read.Collision(0)->Col, "stadium_wall.col");
    EXPECT_TRUE(SameVector(read.Collision(0)->Position, {1.5f, -2.25f, 3}));
    EXPECT_TRUE(SameVector(read.Collision(0)->UpVector, {0, 0, 1}));
    EXPECT_EQ(read.Collision(1)->Col, "gate01");
    // Out-of-range indices, negative or past the end, give null rather than failing.
    EXPECT_EQ(read.Entry(3), nullptr);
    EXPECT_EQ(read.Entry(-1), nullptr);
    EXPECT_EQ(read.Collision(2), nullptr);

    // Without the collision flag the blocks are not read.
    TMemoryStream again(Bytes(written));
    // The same object is reused, so a CollisionCount of 0 also shows that a load replaces what was
    // held before.
    ASSERT_TRUE(read.LoadFromStream(again, false));
    EXPECT_EQ(read.EntryCount(), 3);
    EXPECT_EQ(read.CollisionCount(), 0);
}

TEST(StadiumFile, FindEntryMatchesTheBareModelNameFromTheEnd)
{
    THovStadiumFile s = SampleStadium();
    // The copy of entry 0 goes to index 3, so a match on its name shows which end the search
    // starts from.
    s.Entries.push_back(s.Entries[0]);
    EXPECT_EQ(s.FindEntry("sx08stadium01"), 3);
    // Directory, extension and case in the query are ignored; only the bare name is compared.
    EXPECT_EQ(s.FindEntry("models\\SX08STADIUM01.slt"), 3);
    EXPECT_EQ(s.FindEntry("stands01"), 2);
    // A prefix of a name does not match.
    EXPECT_EQ(s.FindEntry("stands"), -1);
}

TEST(StadiumFile, CollisionBlocks)
{
    // A lone "col" line without a line break.
    TStadiumCollision c = ParseStadiumCollisionBlock("col=gate01");
    EXPECT_EQ(c.Col, "gate01");
    EXPECT_TRUE(SameVector(c.Position, {0, 0, 0}));
    EXPECT_TRUE(SameVector(c.LookVector, {0, 0, 1}));
    EXPECT_TRUE(SameVector(c.UpVector, {0, 1, 0}));

    // Keys in any case and line ends of any kind; unknown keys, lines without "=" and
    // numbers that do not convert are passed over.
    c = ParseStadiumCollisionBlock(
        "  POSITION = 1,2,3\r\nnonsense\n\rweight=5\rLookVector=1,x,0\r\nupvector=0.5\ncol=a.col");
    EXPECT_TRUE(SameVector(c.Position, {1, 2, 3}));
    EXPECT_TRUE(SameVector(c.LookVector, {1, 0, 0}));
    // Only the first component is given; y and z keep the default up vector {0, 1, 0}.
    EXPECT_TRUE(SameVector(c.UpVector, {0.5f, 1, 0}));
    EXPECT_EQ(c.Col, "a.col");

    // A long name is cut so that the block still fits its length byte.
    const std::string text = StadiumCollisionBlockText({std::string(400, 'n'), {}, {}, {}});
    // A single length byte limits the block text to 255 characters.
    EXPECT_LE(text.size(), 255u);
}

TEST(StadiumFile, DamagedFilesFailWithoutReadingPastTheEnd)
{
    const std::vector<uint8_t> whole = Bytes(SampleStadium());
    // Every shortened copy fails and keeps nothing.
    for (size_t n = 0; n < whole.size(); ++n)
    {
        TMemoryStream m(std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(n)));
        THovStadiumFile s;
        const TResult read = s.LoadFromStream(m, true);
        EXPECT_FALSE(read) << n;
        EXPECT_EQ(s.EntryCount(), 0);
        EXPECT_EQ(s.CollisionCount(), 0);
        // A failure carries a non-empty text.
        EXPECT_FALSE(read.Text().empty());
    }

    // A part count far beyond the bytes present.
    THovStadiumFile one = SampleStadium();
    std::vector<uint8_t> bytes = Bytes(one);
    // The sum follows the sample's header: two 4-byte values, three texts each behind a length
    // byte (6, 5 and 1 characters) and the 12-byte origin, for 35 in all.
    const size_t countAt = 4 + 4 + 1 + 6 + 1 + 5 + 1 + 1 + 12;
    // Setting the top byte of the four-byte count lifts it to at least 0x7F000000, about 2.1
    // billion parts.
    bytes[countAt + 3] = 0x7F;
    TMemoryStream big(bytes);
    THovStadiumFile s;
    EXPECT_FALSE(s.LoadFromStream(big, true));

    // Another entry kind: no parts, no collision objects, no failure.
    one.EntryKind = "CHovLight";
    TMemoryStream other(Bytes(one));
    EXPECT_TRUE(s.LoadFromStream(other, true));
    EXPECT_EQ(s.EntryCount(), 0);
    EXPECT_EQ(s.CollisionCount(), 0);
}

TEST(PhysicsFile, PartsWeightsAndThresholds)
{
    const std::string text = "[PhysicsParts]\r\nNumberOfPhysicsParts=2\r\n"
                             "[PhysicsPart1]\r\nweight = 7.5\r\nangularratethreshold = 0.25\r\n"
                             "[PhysicsPart2]\r\nweight=9\r\n";
    TMemoryStream m(std::vector<uint8_t>(text.begin(), text.end()));
    const THovPhysicsFile file(m);
    EXPECT_EQ(file.PartCount(), 2);
    EXPECT_TRUE(file.HasParts());
    // Parts are numbered from 1, as in the section names.
    EXPECT_FLOAT_EQ(file.Weight(1), 7.5f);
    EXPECT_FLOAT_EQ(file.AngularRateThreshold(1), 0.25f);
    // The keys end with a blank: "weight=9" is not a match.
    EXPECT_FLOAT_EQ(file.Weight(2), 5.0f);
    // Absent keys give the defaults: a weight of 5 and a threshold of 1.
    EXPECT_FLOAT_EQ(file.AngularRateThreshold(2), 1.0f);
    // Part 0 is read (and absent); parts beyond the count give the default unread.
    EXPECT_FLOAT_EQ(file.Weight(0), 5.0f);
    EXPECT_FLOAT_EQ(file.Weight(3), 5.0f);
    EXPECT_FLOAT_EQ(file.Weight(-1), 5.0f);
}

TEST(PhysicsFile, FoundThroughTheResourceManagerByModelName)
{
    scenefixture::TSceneResources res;
    res.Mount(
        {{"Barrel.pco", "[PhysicsParts]\nNumberOfPhysicsParts=1\n[PhysicsPart1]\nweight =2\n"}});
    // "barrel.dxg" finds Barrel.pco, so the extension is replaced and case is ignored when the
    // file is looked up.
    const THovPhysicsFile found("barrel.dxg", &res.Res);
    EXPECT_EQ(found.PartCount(), 1);
    EXPECT_FLOAT_EQ(found.Weight(1), 2.0f);
    const THovPhysicsFile missing("crate", &res.Res);
    EXPECT_EQ(missing.PartCount(), 0);
    EXPECT_FALSE(missing.HasParts());

    const std::string damaged = "[PhysicsParts]\nNumberOfPhysicsParts=-4\n";
    TMemoryStream m(std::vector<uint8_t>(damaged.begin(), damaged.end()));
    // A negative count gives no parts at all.
    EXPECT_EQ(THovPhysicsFile(m).PartCount(), 0);
}

TEST(DropGate, TablesByModelNameAndPlacedParts)
{
    const TVector3f up{0, 1, 0}, look{1, 0, 0};
    EXPECT_EQ(THovDropGate({}, "NATDROPGATE", up, look).PartCount(), 15);
    EXPECT_EQ(THovDropGate({}, "QorvaSXDropGateSplit", up, look).PartCount(), 22);
    // Names are matched without regard to case, and a name not in the tables gets the 16-part
    // table.
    EXPECT_EQ(THovDropGate({}, "anything", up, look).PartCount(), 16);

    // Facing +x from (10, 0, 0): the gate's x axis (Up x Look) points to -z.
    const THovDropGate gate({10, 0, 0}, "qorvasxdropgate", up, look);
    EXPECT_EQ(gate.PartName(2), "Qorvasxgate_c");
    const TVector3f p = gate.PartPosition(2);
    EXPECT_NEAR(p.x, 10.0f, 1e-4f);
    EXPECT_NEAR(p.y, 10.1f, 1e-4f);
    EXPECT_NEAR(p.z, -6.416503f, 1e-4f);
    // Indices outside the table give an empty name.
    EXPECT_EQ(gate.PartName(16), "");
    EXPECT_EQ(gate.PartName(-1), "");
}

TEST(ModelLib, CategoriesEntriesAndCaptions)
{
    TModelLib lib;
    // The library text mixes comment lines starting with ";", blank and whitespace-only lines,
    // categories, and entries of the form TAB|name|collision|reserved|physics|caption. Line ends
    // may be CRLF or LF.
    lib.LoadFromText("; comment\r\n"
                     "Buildings\r\n"
                     "\t\t\tSheds\r\n"
                     "\t|Shed01|shed01|x|_undef_|Small shed\r\n"
                     "   \r\n"
                     "Nature\n"
                     "\t|Rock01|rock01a,rock01b|x|_UNDEF_|Big rock\n"
                     "\t|Barrel|barrel|r|Barrels|Oil barrel\n"
                     "\t|rock01|rock01c|x|_undef_|Newer rock\n");
    ASSERT_EQ(lib.CategoryCount(), 3);
    EXPECT_EQ(lib.CategoryName(0), "Buildings");
    EXPECT_EQ(lib.CategoryName(1), "Sheds");
    // Depth is one below the category before, however many TABs the line carries.
    EXPECT_EQ(lib.CategoryDepth(1), 1); // three TABs under a line with none
    EXPECT_EQ(lib.CategoryName(2), "Nature");
    EXPECT_EQ(lib.CategoryName(3), "");
    EXPECT_EQ(lib.CategoryDepth(-1), 0);
    EXPECT_EQ(lib.ModelCount(), 4);

    // Surrounding blanks and case are ignored when looking up a model.
    const TLibraryData shed = lib.FindModel(" SHED01 ");
    EXPECT_TRUE(shed.Found);
    EXPECT_EQ(shed.Category, 1);
    EXPECT_EQ(shed.Index, 0);
    // "_undef_", in any case, gives an empty physics name.
    EXPECT_EQ(shed.Physics, "");

    // The last entry of a name wins.
    EXPECT_EQ(lib.FindModel("rock01").Caption, "Newer rock");
    // The earlier Rock01 is still kept as its own model; ModelCount counts all four.
    const TLibraryData rock = lib.ModelAt(1);
    EXPECT_EQ(rock.Name, "Rock01");
    EXPECT_EQ(rock.CollisionFiles, "rock01a,rock01b");
    EXPECT_EQ(rock.Reserved, "x");
    EXPECT_EQ(rock.Physics, "");
    EXPECT_EQ(rock.Caption, "Big rock");
    EXPECT_EQ(rock.Category, 2);
    EXPECT_EQ(lib.FindModel("barrel").Physics, "Barrels");
    EXPECT_FALSE(lib.FindModel("rock").Found);
    EXPECT_FALSE(lib.ModelAt(4).Found);

    // Captions are matched without regard to case; an unknown caption comes back unchanged.
    EXPECT_EQ(lib.NameFromCaption("OIL BARREL"), "Barrel");
    EXPECT_EQ(lib.NameFromCaption("No such thing"), "No such thing");
}

TEST(ModelLib, ReadsTheLibraryFileOrStaysEmpty)
{
    TTempDir dir;
    dir.Write("Game/Media/Model.lib", "Fences\r\n\t|fence01|fence01|x|_undef_|Fence\r\n");
    // The library is read from Media/Model.lib under the given base, which ends with a slash.
    const TModelLib lib(dir.File("Game") + "/");
    EXPECT_EQ(lib.CategoryCount(), 1);
    EXPECT_TRUE(lib.FindModel("fence01").Found);
    // Without the file, the library stays empty instead of failing.
    const TModelLib none(dir.File("Elsewhere") + "/");
    EXPECT_EQ(none.CategoryCount(), 0);
    EXPECT_EQ(none.ModelCount(), 0);
}
