// The eco-system file: its byte layout both ways, the rules for definition bytes and size
// codes, painting, erasing and the tree cap, the text export and the shared billboard.
#include "scene/HovEsbFile.h"
#include "TestUtil.h"
#include "core/StrUtils.h"
#include "core/Streams.h"
#include "model/DXMmaterial.h"
#include "model/ModelFixture.h"
#include "platform/MessageBoxService.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>

namespace
{
// World extent passed to every load and save; coordinates are quantised over 0 .. Extent in 65535
// steps, so one step is about 0.0625 units, the tolerance used when positions come back.
constexpr float Extent = 4096.0f;

// A model that is only a bounding box.
class TBoxModel : public TKexModel
{
public:
    TBoxModel(TVector3f min, TVector3f max) : FMin(min), FMax(max) {}
    // Reports only the two stored corners; the billboard test derives each quad's width from
    // these, e.g. -2 .. 3 gives 5.
    void GetBounds(TVector3f& min, TVector3f& max) const override
    {
        min = FMin;
        max = FMax;
    }

private:
    TVector3f FMin, FMax;
};

// Hands out box models by name and counts what is given back.
struct TModelSource
{
    // The map owns the boxes and the factory hands out raw pointers into it, so each test declares
    // the source before the eco-system that uses it.
    std::map<std::string, std::unique_ptr<TBoxModel>> Models;
    // Made counts only names found; Released counts every call of the release hook, so equal
    // counts mean each made model was given back.
    int Made = 0;
    int Released = 0;

    void Add(const std::string& name, TVector3f min, TVector3f max)
    {
        // Assigning replaces and frees any box already stored under the same name.
        Models[name] = std::make_unique<TBoxModel>(min, max);
    }
    void Attach(THovEsbFile& esb)
    {
        // An unknown name yields nullptr without counting; tests rely on this to make a
        // definition's model fail, as with "a" or "gone.dxg".
        esb.ModelFactory = [this](const std::string& name) -> TKexModel*
        {
            auto it = Models.find(name);
            if (it == Models.end())
                return nullptr;
            ++Made;
            return it->second.get();
        };
        // Only counts: the boxes stay owned by the map, so nothing is freed here.
        esb.ModelRelease = [this](TKexModel*) { ++Released; };
    }
};

// Ground at height 10 + x / 100, in square tiles of 64 units, 4 across and 3 down.
class TFakeTerrain : public TEsbTerrain
{
public:
    // Indexed j * 4 + i for tile (i, j); all 12 start at type 0, which tests treat as no type.
    std::vector<int> Types = std::vector<int>(12, 0); // row by row
    // Ignores z; at x = 74 the ground is 10.74. Tests expect planted trees 0.2 below this height.
    float HeightAt(float x, float) const override { return 10.0f + x / 100.0f; }
    float TileSize() const override { return 64.0f; }
    int TilesAcross() const override { return 4; }
    int TilesDown() const override { return 3; }
    int TileType(int i, int j) const override
    {
        // Any tile off the 4 by 3 grid reads as type 0, the same as an untyped tile.
        return i >= 0 && j >= 0 && i < 4 && j < 3 ? Types[size_t(j * 4 + i)] : 0;
    }
};

// Defaults: SizeA mid 10 in 5 .. 20, SizeB mid 4 in 2 .. 8, billboard rectangle 0, 0 to 0.5, 1;
// the billboard test reads U1 = 0.5 from here.
TTreeDef Def(const std::string& model, float midA = 10, float minA = 5, float maxA = 20,
             float midB = 4, float minB = 2, float maxB = 8)
{
    TTreeDef d;
    d.ModelName = model;
    d.BillboardName = "EcoBillboards.dxt";
    d.SetSizeA(midA, minA, maxA);
    d.SetSizeB(midB, minB, maxB);
    d.SetBillboard(0, 0, 0.5f, 1);
    return d;
}

// A file written byte by byte, for what our own writer never produces.
struct TRawEsb
{
    // Put appends sizeof v bytes of the value exactly as held in memory, with no conversion.
    std::vector<uint8_t> Bytes;

    template <typename T> TRawEsb& Put(T v)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        Bytes.insert(Bytes.end(), p, p + sizeof v);
        return *this;
    }
    TRawEsb& Name(const std::string& name)
    {
        // The length byte counts the terminating zero, so "pine.dxg" takes 1 + 8 + 1 = 10 bytes
        // and "EcoBillboards.dxt" 19.
        Put(uint8_t(name.size() + 1));
        Bytes.insert(Bytes.end(), name.begin(), name.end());
        return Put(uint8_t(0));
    }
    // A present slot; the items are their kinds (ItemCount may claim another number).
    TRawEsb& Slot(const TTreeDef& def, const std::vector<int32_t>& kinds = {},
                  int32_t itemCount = -1000)
    {
        // Layout: presence byte 1, both names, the parameter bytes with the item count patched in,
        // then each item as its int32 kind followed by 32 bytes holding the kind's low byte (36
        // bytes an item).
        Put(uint8_t(1)).Name(def.ModelName).Name(def.BillboardName);
        TTreeDef d = def;
        // -1000 means "use the number of kinds"; any other value writes a count that can disagree
        // with the items, such as -1.
        d.SetItemCount(itemCount == -1000 ? int32_t(kinds.size()) : itemCount);
        // The patched copy is written, so the caller's definition keeps its own item count.
        Bytes.insert(Bytes.end(), d.Params.begin(), d.Params.end());
        for (int32_t k : kinds)
        {
            Put(k);
            Bytes.insert(Bytes.end(), 32, uint8_t(k));
        }
        return *this;
    }
    TRawEsb& Empty(int slots = 1)
    {
        // One zero byte per absent slot; every file built here totals 256 slots, e.g. one Slot
        // plus Empty(255).
        Bytes.insert(Bytes.end(), size_t(slots), uint8_t(0));
        return *this;
    }
    TRawEsb& Count(uint32_t count)
    {
        // Six zero bytes then the uint32 count, 10 bytes in all, the "10" in the first test's size
        // sum.
        Bytes.insert(Bytes.end(), 6, uint8_t(0));
        return Put(count);
    }
    TRawEsb& Tree(uint8_t def, uint16_t x, uint16_t y, uint16_t z, int8_t sa = 0, int8_t sb = 0)
    {
        // One definition byte, three uint16 quantised coordinates and two int8 size codes: 9 bytes
        // a tree.
        return Put(def).Put(x).Put(y).Put(z).Put(sa).Put(sb);
    }
};

TRawEsb Header()
{
    // Version 2 as a uint32; the refusal test shows version 3 and a two-byte stream both give
    // ErrVersion.
    return TRawEsb().Put(uint32_t(2));
}

// With keepTrees true only the definitions are replaced and the current trees stay.
TResult Load(THovEsbFile& esb, const std::vector<uint8_t>& bytes, bool keepTrees = false)
{
    TMemoryStream s(bytes);
    return esb.LoadFromStream(s, keepTrees, Extent);
}

std::vector<uint8_t> Save(const THovEsbFile& esb)
{
    TMemoryStream s;
    esb.SaveToStream(s, Extent);
    // Takes the written bytes out of the stream for comparison or a later Load.
    return s.TakeBytes();
}

// Two definitions (one with two items) and three trees.
void Fill(THovEsbFile& esb)
{
    // Pine keeps the default ranges; the bush gets SizeA 3 in 1 .. 4 and SizeB fixed at 2 in 2 ..
    // 2.
    TTreeDef pine = Def("pine.dxg");
    TTreeDef::TItem item{};
    item[0] = 1;
    item[5] = 0xAB;
    pine.Items = {item, item};
    pine.Params[60] = 0x5A; // a byte nobody interprets, carried along
    // ASSERT_TRUE inside a void helper only returns from Fill, so a failed add leaves the caller
    // running with fewer definitions.
    ASSERT_TRUE(esb.AddDef(pine));
    ASSERT_TRUE(esb.AddDef(Def("bush.dxg", 3, 1, 4, 2, 2, 2)));
    // Fields are definition, position, SizeB, then SizeA, as the read-back of the third tree shows
    // (0.75 is SizeB, 2.0 is SizeA).
    esb.AddTree({0, {100, 12, 200}, 1.0f, 1.5f});
    // x equal to Extent is the top coordinate and encodes to 65535.
    esb.AddTree({1, {4096, 0, 0}, 1.0f, 0.5f});
    esb.AddTree({0, {2048.5f, 30, 1000.25f}, 0.75f, 2.0f});
}
} // namespace

TEST(HovEsbFile, WriteReadWriteGivesTheSameBytes)
{
    THovEsbFile first;
    Fill(first);
    const std::vector<uint8_t> bytes = Save(first);
    // Version, two definitions, 254 empty slots, the blocks and 9 bytes a tree.
    const size_t defBytes = 1 + 10 + 19 + 97 + 2 * 36 + 1 + 10 + 19 + 97;
    // Worked total: 4 + (1 + 10 + 19 + 97 + 72) + (1 + 10 + 19 + 97) + 254 + 10 + 27 = 621 bytes.
    EXPECT_EQ(bytes.size(), 4 + defBytes + 254 + 10 + 3 * 9);

    THovEsbFile read;
    std::vector<std::pair<std::string, int>> progress;
    // Repeated texts are merged, keeping the last percent of each phase; with three trees the tree
    // phase is expected to end at 66, not 100.
    read.OnProgress = [&](const std::string& text, int percent)
    {
        if (progress.empty() || progress.back().first != text)
            progress.emplace_back(text, percent);
        else
            progress.back().second = percent;
    };
    ASSERT_TRUE(Succeeded(Load(read, bytes)));
    EXPECT_EQ(progress, (std::vector<std::pair<std::string, int>>{{"Loading Eco-System", 0},
                                                                  {"Loading Tree Definition", 100},
                                                                  {"Loading Tree", 66}}));
    // A fresh load leaves Modified clear even though the file's contents replaced empty state.
    EXPECT_FALSE(read.Modified);
    ASSERT_EQ(read.DefCount(), 2);
    ASSERT_EQ(read.TreeCount(), 3);
    const TTreeDef pine = read.GetDef(0);
    EXPECT_EQ(pine.ModelName, "pine.dxg");
    EXPECT_EQ(pine.BillboardName, "EcoBillboards.dxt");
    EXPECT_EQ(pine.ItemCount(), 2);
    ASSERT_EQ(pine.Items.size(), 2u);
    EXPECT_EQ(pine.Items[1][5], 0xAB);
    EXPECT_EQ(pine.Params[60], 0x5A);
    const TTreeInstance t = read.GetTree(2);
    EXPECT_EQ(t.Def, 0);
    // One quantisation step of tolerance, Extent / 65535.
    EXPECT_NEAR(t.Position.x, 2048.5f, Extent / 65535);
    EXPECT_NEAR(t.Position.z, 1000.25f, Extent / 65535);
    // Sizes pass through one signed byte each, so a hundredth is allowed.
    EXPECT_NEAR(t.SizeB, 0.75f, 0.01f);
    EXPECT_NEAR(t.SizeA, 2.0f, 0.01f);
    // Saving what was read reproduces every byte, so quantised coordinates and size codes are
    // stable after one round.
    EXPECT_EQ(Save(read), bytes);

    // Out of range, copies are empty; definitions wrap around their count.
    EXPECT_EQ(read.GetTree(3).Position, (TVector3f{}));
    EXPECT_EQ(read.GetDef(2).ModelName, "pine.dxg");
    // A default eco-system has no definitions, and GetDef then gives an empty copy rather than
    // wrapping.
    EXPECT_EQ(THovEsbFile().GetDef(0).ModelName, "");

    // A name longer than the file keeps is cut to 49 characters.
    THovEsbFile named;
    // The 60-character name is written through Save and cut only as far as the expected 49
    // characters.
    named.AddDef(Def(std::string(60, 'n')));
    ASSERT_TRUE(Succeeded(Load(read, Save(named))));
    EXPECT_EQ(read.GetDef(0).ModelName, std::string(49, 'n'));
}

// Each case first loads a good file of one definition and one tree; a refused file must leave
// both, return a non-empty message, and release any model it made.
TEST(HovEsbFile, RefusedFilesChangeNothingAndLeakNoModel)
{
    const TTreeDef pine = Def("pine.dxg");
    struct TCase
    {
        const char* What;
        std::vector<uint8_t> Bytes;
        int Code;
    };
    // Dropping 20 bytes ends the stream inside the second 36-byte item.
    std::vector<uint8_t> cut = Header().Slot(pine, {1, 2}).Bytes;
    cut.resize(cut.size() - 20);
    // "ends between slots" stops after 11 of 256 slots; "five items" is refused even though all
    // its bytes are present.
    const std::vector<TCase> cases = {
        {"version 3", TRawEsb().Put(uint32_t(3)).Empty(256).Count(0).Bytes,
         THovEsbFile::ErrVersion},
        {"shorter than a version", {2, 0}, THovEsbFile::ErrVersion},
        {"ends inside a definition's items", cut, THovEsbFile::ErrDamaged},
        {"ends between slots", Header().Slot(pine).Empty(10).Bytes, THovEsbFile::ErrDamaged},
        {"five items", Header().Slot(pine, {1, 1, 1, 1, 1}).Empty(255).Count(0).Bytes,
         THovEsbFile::ErrDamaged},
        {"a negative item count", Header().Slot(pine, {}, -1).Empty(255).Count(0).Bytes,
         THovEsbFile::ErrDamaged},
    };
    for (const TCase& c : cases)
    {
        TModelSource models;
        models.Add("pine.dxg", {-1, 0, -1}, {1, 5, 1});
        THovEsbFile esb;
        models.Attach(esb);
        ASSERT_TRUE(
            Succeeded(Load(esb, Header().Slot(pine).Empty(255).Count(1).Tree(0, 1, 2, 3).Bytes)));
        const TResult r = Load(esb, c.Bytes);
        EXPECT_EQ(r.Code(), c.Code) << c.What;
        EXPECT_FALSE(r.Text().empty()) << c.What;
        EXPECT_EQ(esb.DefCount(), 1) << c.What;
        EXPECT_EQ(esb.TreeCount(), 1) << c.What;
        // Clearing releases the preloaded model, so Made equals Released only if the refused load
        // released what it made.
        esb.ClearDefs();
        EXPECT_EQ(models.Made, models.Released) << c.What;
    }
}

TEST(HovEsbFile, ItemsOfAnUnknownKindAreDropped)
{
    THovEsbFile esb;
    // Kind 7 sits between kinds 1 and 2 and is the one expected to be dropped.
    ASSERT_TRUE(Succeeded(Load(esb, Header().Slot(Def("a"), {1, 7, 2}).Empty(255).Count(0).Bytes)));
    const TTreeDef d = esb.GetDef(0);
    // The stored count follows the kept items, 2, not the 3 written.
    EXPECT_EQ(d.ItemCount(), 2);
    ASSERT_EQ(d.Items.size(), 2u);
    EXPECT_EQ(d.Items[0][0], 1);
    EXPECT_EQ(d.Items[1][0], 2);
}

TEST(HovEsbFile, DefinitionBytesNameASlotOrWithBit7AnIndex)
{
    // Definitions in slots 0 and 2; slot 1 is empty.
    struct TCase
    {
        uint8_t Stored;
        uint8_t Def;
    };
    const std::vector<TCase> cases = {
        {0, 0},    // slot 0
        {2, 1},    // slot 2 holds the second definition
        {1, 0},    // an empty slot: clamped to the count, which wraps to the first
        {200, 0},  // past every slot
        {0x81, 1}, // bit 7: an index
        {0x85, 0}, // an index past the count
    };
    // Slot 0 holds "a", slot 1 is empty, slot 2 holds "b", then 253 empty slots, 256 in all; the
    // count equals the number of cases.
    TRawEsb raw =
        Header().Slot(Def("a")).Empty().Slot(Def("b")).Empty(253).Count(uint32_t(cases.size()));
    for (const TCase& c : cases)
        raw.Tree(c.Stored, 0, 0, 0);
    THovEsbFile esb;
    ASSERT_TRUE(Succeeded(Load(esb, raw.Bytes)));
    ASSERT_EQ(esb.DefCount(), 2);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(esb.GetTree(int(i)).Def, cases[i].Def) << "stored " << int(cases[i].Stored);

    // A definition whose model cannot be made is left out, and its trees fall to the first.
    TModelSource models;
    // Only "b" can be made, so "a" in slot 0 yields no model.
    models.Add("b", {-1, 0, -1}, {1, 1, 1});
    THovEsbFile modelled;
    models.Attach(modelled);
    // The first tree names slot 1 ("b", which becomes definition 0); the second names slot 0,
    // whose definition was left out, and is expected to fall to 0 too.
    ASSERT_TRUE(Succeeded(Load(modelled, Header()
                                             .Slot(Def("a"))
                                             .Slot(Def("b"))
                                             .Empty(254)
                                             .Count(2)
                                             .Tree(1, 0, 0, 0)
                                             .Tree(0, 0, 0, 0)
                                             .Bytes)));
    ASSERT_EQ(modelled.DefCount(), 1);
    EXPECT_EQ(modelled.GetDef(0).ModelName, "b");
    EXPECT_EQ(modelled.GetTree(0).Def, 0);
    EXPECT_EQ(modelled.GetTree(1).Def, 0);

    // Definitions alone: the trees stay and wrap around the new count.
    THovEsbFile kept;
    // Fill gives three trees using definitions 0 and 1, and the added tree names 5, beyond every
    // definition.
    Fill(kept);
    kept.AddTree({5, {}, 1, 1});
    // The file has one definition and no instance block; with keepTrees true all four trees remain
    // and are expected to map to definition 0.
    ASSERT_TRUE(Succeeded(Load(kept, Header().Slot(Def("x")).Empty(255).Bytes, true)));
    ASSERT_EQ(kept.TreeCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(kept.GetTree(i).Def, 0);
    EXPECT_TRUE(kept.Modified);
}

TEST(HovEsbFile, SizeCodesSpanTheDefinitionsRanges)
{
    // SizeA range 10 (5 .. 20), SizeB range 4 (2 .. 8).
    struct TCase
    {
        int8_t Code;
        float A; // the size a code stands for
        float B;
    };
    // Codes split at 0: -64 is half way from mid to min, 10 - 0.5 * 5 = 7.5 and 4 - 0.5 * 2 = 3;
    // 127 reaches max, -128 min.
    const std::vector<TCase> cases = {{127, 20, 8}, {-128, 5, 2}, {0, 10, 4}, {-64, 7.5f, 3}};
    TRawEsb raw = Header().Slot(Def("a")).Empty(255).Count(uint32_t(cases.size()));
    for (const TCase& c : cases)
        raw.Tree(0, 0, 0, 0, c.Code, c.Code);
    THovEsbFile esb;
    ASSERT_TRUE(Succeeded(Load(esb, raw.Bytes)));
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const TTreeInstance t = esb.GetTree(int(i));
        // Sizes are stored as fractions of the mid, so multiplying by the mid (10 or 4) gives the
        // size the code stands for.
        EXPECT_NEAR(t.SizeA * 10, cases[i].A, 1e-4) << int(cases[i].Code);
        EXPECT_NEAR(t.SizeB * 4, cases[i].B, 1e-4) << int(cases[i].Code);
    }
    // Re-encoding the decoded sizes reproduces each code byte.
    EXPECT_EQ(Save(esb), raw.Bytes);

    // Sizes past a range are held at its ends; a range of nothing writes 0.
    EXPECT_EQ(THovEsbFile::EncodeSize(3.0f, 10, 5, 20), 127);
    EXPECT_EQ(THovEsbFile::EncodeSize(0.0f, 10, 5, 20), -128);
    EXPECT_EQ(THovEsbFile::EncodeSize(2.0f, 10, 10, 10), 0);
    EXPECT_EQ(THovEsbFile::EncodeSize(0.5f, 10, 10, 10), 0);
    EXPECT_EQ(THovEsbFile::EncodeSize(NAN, 10, 5, 20), 0);
    // Without a mid the sizes are kept whole, and still go round.
    EXPECT_EQ(THovEsbFile::EncodeSize(THovEsbFile::DecodeSize(50, 0, -4, 4), 0, -4, 4), 50);
}

TEST(HovEsbFile, CoordinatesAreQuantisedOverTheExtent)
{
    EXPECT_FLOAT_EQ(THovEsbFile::DecodeCoordinate(65535, Extent), Extent);
    EXPECT_EQ(THovEsbFile::EncodeCoordinate(Extent, Extent), 65535);
    // Half the extent maps to 32767.5, which rounds to 32768.
    EXPECT_EQ(THovEsbFile::EncodeCoordinate(Extent / 2, Extent), 32768); // 32767.5 rounds up
    EXPECT_EQ(THovEsbFile::EncodeCoordinate(-5, Extent), 0);
    EXPECT_EQ(THovEsbFile::EncodeCoordinate(Extent * 2, Extent), 65535);
    // A zero extent and an infinite coordinate are both expected to encode as 0 rather than the
    // clamped top.
    EXPECT_EQ(THovEsbFile::EncodeCoordinate(100, 0), 0);
    EXPECT_EQ(THovEsbFile::EncodeCoordinate(INFINITY, Extent), 0);

    // Loaded on a terrain, a tree stands at the ground's height.
    TFakeTerrain ground;
    THovEsbFile esb;
    esb.Terrain = &ground;
    ASSERT_TRUE(Succeeded(
        Load(esb, Header().Slot(Def("a")).Empty(255).Count(1).Tree(0, 65535, 100, 0).Bytes)));
    // The stored y of 100 is ignored; x 65535 decodes to 4096 and the ground there is 10 + 40.96,
    // with no 0.2 sink on load.
    EXPECT_FLOAT_EQ(esb.GetTree(0).Position.y, 10.0f + Extent / 100);
}

TEST(HovEsbFile, AnInstanceBlockShorterThanItsCountKeepsTheWholeTrees)
{
    struct TCase
    {
        const char* What;
        std::vector<uint8_t> Bytes;
        int Trees;
    };
    const TRawEsb defs = Header().Slot(Def("a")).Empty(255);
    // Two trees of 9 bytes each behind a count of 3; cutting 4 bytes leaves the first tree whole
    // and the second short.
    std::vector<uint8_t> partial = TRawEsb(defs).Count(3).Tree(0, 1, 1, 1).Tree(0, 2, 2, 2).Bytes;
    partial.resize(partial.size() - 4);
    const std::vector<TCase> cases = {
        {"a count far past the bytes",
         TRawEsb(defs).Count(0xFFFFFFFFu).Tree(0, 1, 1, 1).Tree(0, 2, 2, 2).Bytes, 2},
        {"a tree cut short", partial, 1},
        {"no blocks after the definitions", defs.Bytes, 0},
    };
    for (const TCase& c : cases)
    {
        THovEsbFile esb;
        ASSERT_TRUE(Succeeded(Load(esb, c.Bytes))) << c.What;
        EXPECT_EQ(esb.DefCount(), 1) << c.What;
        EXPECT_EQ(esb.TreeCount(), c.Trees) << c.What;
        // Every case still succeeds, but a load note is expected to record the shortfall.
        EXPECT_FALSE(esb.LoadNote().empty()) << c.What;
    }
}

TEST(HovEsbFile, PaintingPlantsTheCurrentDefinitionOnTheGround)
{
    TFakeTerrain ground;
    THovEsbFile esb;
    esb.Terrain = &ground;
    // With no definitions painting is refused and nothing is added.
    EXPECT_EQ(esb.PaintTree({10, 0, 10}, false), THovEsbFile::PaintNoDefinition);
    Fill(esb);
    esb.ClearTrees();
    esb.CurrentDef = 2;
    // CurrentDef 2 with two definitions is refused here, unlike GetDef, which wraps.
    EXPECT_EQ(esb.PaintTree({10, 0, 10}, false), THovEsbFile::PaintNoDefinition);
    esb.CurrentDef = 1;
    esb.Modified = false;
    // The click's y of 99 is ignored; the ground at x = 50 is 10.5, hence the expected 10.5 - 0.2.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(esb.PaintTree({50, 99, 60}, false), 0);
    EXPECT_TRUE(esb.Modified);
    ASSERT_EQ(esb.TreeCount(), 20);
    // The bush's ranges: SizeA 1 .. 4 around 3, SizeB 2 .. 2 around 2.
    for (int i = 0; i < 20; ++i)
    {
        const TTreeInstance t = esb.GetTree(i);
        EXPECT_EQ(t.Def, 1);
        EXPECT_FLOAT_EQ(t.Position.y, 10.5f - 0.2f);
        // Twenty paints exercise the random SizeA, expected to land in 1 .. 4 once scaled by the
        // mid 3; SizeB's range is the single value 2, so its fraction is exactly 1.
        EXPECT_GE(t.SizeA * 3, 1.0f);
        EXPECT_LT(t.SizeA * 3, 4.0f);
        EXPECT_FLOAT_EQ(t.SizeB, 1.0f);
    }
}

TEST(HovEsbFile, ErasingReachesLessThanEightUnitsInBothDirections)
{
    struct TCase
    {
        float Dx, Dz;
        bool Removed;
    };
    // The reach is a square, not a circle: 7.9, 7.9 lies about 11.2 away yet is removed, while 8.0
    // on one axis alone is not.
    const std::vector<TCase> cases = {{7.9f, 7.9f, true}, {-7.9f, 0, true},  {0, 0, true},
                                      {8.0f, 0, false},   {0, -8.0f, false}, {7.9f, 9, false}};
    const TVector3f at{100, 0, 100};
    for (const TCase& c : cases)
    {
        THovEsbFile esb;
        esb.AddTree({0, {at.x + c.Dx, 50, at.z + c.Dz}, 1, 1});
        // The tree's y of 50 against the click's 0 does not matter; 0 means something was erased,
        // -1 nothing.
        EXPECT_EQ(esb.EraseTrees(at), c.Removed ? 0 : -1) << c.Dx << ", " << c.Dz;
        EXPECT_EQ(esb.TreeCount(), c.Removed ? 0 : 1) << c.Dx << ", " << c.Dz;
    }
}

TEST(HovEsbFile, PaintingAllMatchingTilesRepeatsTheTreeInEachTileOfTheType)
{
    TFakeTerrain ground;
    // Tiles (1, 0), (3, 1) and (0, 2) are of type 2; (2, 2) of type 5.
    ground.Types[1] = ground.Types[7] = ground.Types[8] = 2;
    // The type-5 tile must not receive a copy when painting type 2.
    ground.Types[10] = 5;
    THovEsbFile esb;
    esb.Terrain = &ground;
    esb.AddDef(Def("a"));

    // Tile (0, 0) is of type 0, so painting all matching tiles plants only the one tree.
    ASSERT_EQ(esb.PaintTree({10, 0, 20}, true), 0); // tile (0, 0), of no type
    EXPECT_EQ(esb.TreeCount(), 1);
    esb.ClearTrees();

    ASSERT_EQ(esb.PaintTree({64 + 10, 0, 20}, true), 0);
    ASSERT_EQ(esb.TreeCount(), 3);
    const TTreeInstance first = esb.GetTree(0);
    // Copies keep the click's offset 10, 20 within each tile and go row by row; heights follow the
    // ground: x 74 gives 10.74, x 202 gives 12.02, x 10 gives 10.1, each less 0.2.
    const std::vector<TVector3f> expected = {{74, 10.74f - 0.2f, 20},
                                             {3 * 64 + 10, 12.02f - 0.2f, 64 + 20},
                                             {10, 10.1f - 0.2f, 128 + 20}};
    for (int i = 0; i < 3; ++i)
    {
        const TTreeInstance t = esb.GetTree(i);
        EXPECT_NEAR_VECTOR(t.Position, expected[size_t(i)].x, expected[size_t(i)].y,
                           expected[size_t(i)].z, 1e-4);
        EXPECT_EQ(t.SizeA, first.SizeA);
        EXPECT_EQ(t.SizeB, first.SizeB);
    }
}

TEST(HovEsbFile, TheTreeCountStaysAtTheRecommendedMaximum)
{
    TFakeTerrain ground;
    ground.Types[0] = ground.Types[1] = ground.Types[2] = 3;
    THovEsbFile esb;
    esb.Terrain = &ground;
    esb.AddDef(Def("a"));
    for (int i = 0; i < THovEsbFile::MaxTrees - 2; ++i)
        esb.AddTree({0, {1, 0, 1}, 1, 1});
    // Three matching tiles, room for two trees.
    EXPECT_EQ(esb.PaintTree({10, 0, 10}, true), 0);
    // Three tiles of type 3 match, but only two trees fit, and the paint still returns 0.
    EXPECT_EQ(esb.TreeCount(), THovEsbFile::MaxTrees);
    // At the cap a single paint is refused with PaintAtMaximum.
    EXPECT_EQ(esb.PaintTree({10, 0, 10}, false), THovEsbFile::PaintAtMaximum);
    EXPECT_EQ(esb.TreeCount(), THovEsbFile::MaxTrees);

    // A file of more trees asks; Yes keeps those nearest the terrain's centre (128, 96).
    TRawEsb raw = Header().Slot(Def("a")).Empty(255).Count(THovEsbFile::MaxTrees + 3);
    // The centre of a 4 by 3 grid of 64-unit tiles is (128, 96).
    const uint16_t centreX = THovEsbFile::EncodeCoordinate(128, Extent);
    const uint16_t centreZ = THovEsbFile::EncodeCoordinate(96, Extent);
    // One far corner first, then MaxTrees at the centre, then two more off-centre: MaxTrees + 3
    // trees in all.
    raw.Tree(0, 65535, 0, 65535); // far corner
    for (int i = 0; i < THovEsbFile::MaxTrees; ++i)
        raw.Tree(0, centreX, 0, centreZ);
    raw.Tree(0, 0, 0, 0).Tree(0, 40000, 0, 0);
    // The scripted box answers the single question Yes, then No, in two separate loads.
    for (const bool yes : {true, false})
    {
        TScriptedMsgBox box;
        box.Answers = {yes};
        THovEsbFile big;
        big.Terrain = &ground;
        big.Messages = &box;
        ASSERT_TRUE(Succeeded(Load(big, raw.Bytes)));
        ASSERT_EQ(box.Shown.size(), 1u);
        EXPECT_EQ(box.Shown[0].Text, "You have more than the recommended 25000 trees. Would you "
                                     "like to remove the extra trees?");
        EXPECT_EQ(box.Shown[0].Caption, "Too many trees");
        EXPECT_TRUE(box.Shown[0].Question);
        // Yes trims to MaxTrees and keeps only the centre trees, so every x is near 128; No keeps
        // all three extra.
        ASSERT_EQ(big.TreeCount(), yes ? THovEsbFile::MaxTrees : THovEsbFile::MaxTrees + 3);
        for (int i = 0; yes && i < big.TreeCount(); ++i)
            ASSERT_NEAR(big.GetTree(i).Position.x, 128, 0.1) << i;
    }
}

TEST(HovEsbFile, GroundLevelPutsEveryTreeJustUnderTheTerrain)
{
    TFakeTerrain ground;
    THovEsbFile esb;
    esb.AddTree({0, {100, 55, 3}, 1, 1});
    esb.AddTree({0, {300, -4, 9}, 1, 1});
    // The terrain is attached only after the trees are added, so their stored heights of 55 and -4
    // stand until SetTreesToGround.
    esb.Terrain = &ground;
    esb.Modified = false;
    // x = 100 gives ground 11 and x = 300 gives 13, each less 0.2; x and z are untouched.
    esb.SetTreesToGround();
    EXPECT_FLOAT_EQ(esb.GetTree(0).Position.y, 11.0f - 0.2f);
    EXPECT_FLOAT_EQ(esb.GetTree(1).Position.y, 13.0f - 0.2f);
    EXPECT_EQ(esb.GetTree(1).Position.x, 300);
    EXPECT_TRUE(esb.Modified);
}

TEST(HovEsbFile, TheTextExportHasTheCountThenOneLinePerTree)
{
    THovEsbFile esb;
    esb.AddDef(Def("a"));
    esb.AddDef(Def("b", 3, 1, 4, 2, 2, 2));
    esb.AddTree({1, {1234.5678f, -0.25f, 7}, 1.5f, 0.5f});
    esb.AddTree({0, {0.1f, 100000, 2}, 1, 1});
    // Lines end in CR LF; the last two fields are SizeB times its mid then SizeA times its mid,
    // e.g. 1.5 * 2 = 3 and 0.5 * 3 = 1.5 for definition "b". The first x is expected as 1234.57,
    // not 1234.5678.
    const std::string expected = "2\r\n"
                                 "1,1234.5700000,-0.2500000,7.0000000,3.0000000,1.5000000\r\n"
                                 "0,0.1000000,100000.0000000,2.0000000,4.0000000,10.0000000\r\n";
    EXPECT_EQ(esb.ExportTextContents(), expected);
    TTempDir dir;
    // Given a .esb path, the text lands beside it as trees.txt.
    esb.ExportText(dir.File("trees.esb"));
    EXPECT_EQ(ReadFileText(dir.File("trees.txt")), expected);
}

TEST(HovEsbFile, TheBillboardHasAQuadPerModelledDefinition)
{
    TModelSource models;
    models.Add("pine.dxg", {-2, 0, -1}, {3, 12, 1});
    models.Add("bush.dxg", {-1, -1, -1}, {1, 2, 1});
    THovEsbFile esb;
    models.Attach(esb);
    TTreeDef bush = Def("bush.dxg");
    bush.SetBillboard(0.5f, 0.25f, 1, 0.75f);
    // "gone.dxg" has no box, so that definition is left out and two definitions and two quads
    // remain.
    ASSERT_TRUE(Succeeded(Load(esb, Header()
                                        .Slot(Def("pine.dxg"))
                                        .Slot(Def("gone.dxg"))
                                        .Slot(bush)
                                        .Empty(253)
                                        .Count(0)
                                        .Bytes)));
    ASSERT_EQ(esb.DefCount(), 2);
    ASSERT_EQ(esb.BillboardQuadCount(), 2);
    const TBillboardQuad& pine = esb.BillboardQuads()[0];
    EXPECT_EQ(pine.Width, 5);
    // Height is expected to equal max.y in both quads: 12 for the pine and 2, not 3, for the bush
    // whose min.y is -1.
    EXPECT_EQ(pine.Height, 12);
    EXPECT_EQ(pine.U1, 0.5f);
    const TBillboardQuad& b = esb.BillboardQuads()[1];
    EXPECT_EQ(b.Width, 2);
    EXPECT_EQ(b.Height, 2);
    EXPECT_EQ(b.U0, 0.5f);
    EXPECT_EQ(b.V0, 0.25f);
    EXPECT_EQ(b.V1, 0.75f);
    // Quads exist, but without materials there is no model to draw them.
    EXPECT_EQ(esb.BillboardModel(), nullptr); // no material to draw it with
    // Clearing releases both models made and empties the quads.
    esb.ClearDefs();
    EXPECT_EQ(models.Made, 2);
    EXPECT_EQ(models.Released, 2);
    EXPECT_EQ(esb.BillboardQuadCount(), 0);
}

TEST(HovEsbFile, TreeModelsAndTheBillboardComeThroughTheManagers)
{
    using namespace modelfixture;
    dxgwriter::TModelDesc tree;
    tree.Nodes.push_back({"tree"});
    tree.Materials = {"bark"};
    dxgwriter::TSubMeshDesc s;
    Quad(s, -2, 0, 2, 6);
    tree.SubMeshes = {s};
    TModelResources r;
    r.Mount({{"tree.dxg", dxgwriter::WriteDxg(tree)},
             {"bark.dxm", Material("bark.tga")},
             {"bark.dxt", Texture()},
             {"EcoBillboards.dxm", Material("EcoBillboards.tga", true)},
             {"EcoBillboards.dxt", Texture()}});
    {
        // Scoped so the check after the block sees the eco-system's references dropped.
        THovEsbFile esb;
        esb.UseObjectManager(r.Objects);
        esb.UseMaterials(r.Res, &r.Gfx, &r.Log);
        // Both definitions name the same model, so the object manager is expected to hand out one
        // model with a reference count of 2.
        ASSERT_TRUE(Succeeded(Load(
            esb, Header().Slot(Def("tree.dxg")).Slot(Def("tree.dxg")).Empty(254).Count(0).Bytes)));
        ASSERT_EQ(esb.DefCount(), 2);
        const auto* model = dynamic_cast<const TDXGmodel*>(esb.GetDef(0).Model);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(r.Objects.RefCount(model), 2);
        // The tree is drawn as a cut-out.
        const TShaderPass* pass = model->SubMeshes[0].Material->Pass(0);
        // The material from bark.dxm is expected to be set up for alpha test, alpha blending and
        // linear minification.
        EXPECT_TRUE(pass->AlphaTestEnable);
        EXPECT_TRUE(pass->AlphaBlendEnable);
        EXPECT_EQ(pass->AlphaFunc, dxm::CmpGreater);
        EXPECT_EQ(pass->DestBlend, dxm::BlendInvSrcAlpha);
        EXPECT_EQ(pass->MinFilter, dxm::FilterLinear);
        ASSERT_NE(esb.BillboardModel(), nullptr);
        EXPECT_EQ(esb.BillboardModel()->QuadCount(), 2);
        EXPECT_EQ(esb.BillboardModel()->Material->Name(), "EcoBillboards.dxm");
        TVector3f min, max;
        esb.BillboardModel()->GetBounds(min, max);
        // For a quad given -2, 0, 2, 6 the billboard's bounds are expected to top out at (2, 6,
        // 0).
        EXPECT_EQ(max, (TVector3f{2, 6, 0}));
    }
    // Gone with the eco-system.
    EXPECT_EQ(r.Objects.Count(), 0);
}
