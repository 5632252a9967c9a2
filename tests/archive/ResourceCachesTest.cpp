#include "archive/HovResPlugIns.h"
#include "archive/KexCustomManager.h"
#include "archive/KexFileStream.h"
#include "archive/KexGfxManager.h"
#include "archive/KexObjectManager.h"
#include "archive/KexResManager.h"
#include "codec/DxtContainer.h"
#include "codec/VellqTarga.h"
#include "model/DxgWriter.h"
#include "model/HovObjPlugIn.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
using TBytes = std::vector<uint8_t>;

// A model whose one node carries its name, so a test can tell which file it came from.
TBytes NamedModel(const std::string& name)
{
    dxgwriter::TModelDesc model;
    model.Nodes.push_back({name});
    return dxgwriter::WriteDxg(model);
}

// The name of a model's first node.
std::string NodeName(const TKexModel* model)
{
    const auto* dxg = dynamic_cast<const TDXGmodel*>(model);
    return dxg && !dxg->Nodes.empty() ? dxg->Nodes[0].Name : std::string();
}

// The shared managers over one folder of resources, as the main window and the document set
// them up.
class ResourceCachesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A texture file whose first header says "another header follows" (tag 1).
        TBytes dxt = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        const TBytes body = WriteDxtContainer(54, 4, 4, {{4, 4, TBytes(16, 0x55)}});
        dxt.insert(dxt.end(), body.begin(), body.end());
        Dir.Write("Res/Rock.dxt", dxt);
        Dir.Write("Res/tiny.dxt", "abc");
        QImage sign(3, 2, QImage::Format_RGB888);
        sign.fill(Qt::yellow);
        Dir.Write("Res/sign.tga", TVellqTarga::Encode(sign, TVellqTarga::td24));
        Dir.Write("Res/Barn.dxg", NamedModel("barn model"));
        Dir.Write("Res/Gate.DXG", NamedModel("gate model"));
        Dir.Write("Res/junk.dxg", "not a model");
        Dir.Write("Res/ramp.col", "ramp mesh");
        Dir.Write("Res/ramp.prt", "not a mesh");
        Res.RegisterPlugIn(&PakPlugIn);
        ASSERT_EQ(Res.AddFolder(Dir.File("Res"), 0, {}), 0);
        Gfx.Resources = &Res;
        Gfx.RegisterPlugIn(&GfxPlugIn);
        ObjPlugIn.Resources = &Res;
        Objects.Resources = &Res;
        Objects.RegisterPlugIn(&ObjPlugIn);
    }
    TTempDir Dir;
    THovFilePlugIn PakPlugIn;
    TKexResManager Res;
    THovGfxPlugIn GfxPlugIn;
    TKexGfxManager Gfx;
    THovObjPlugIn ObjPlugIn;
    TKexObjectManager Objects;
};

class TMeshModel : public TDXGmodel
{
};

// Makes items keyed by a running number and counts what it frees.
class TColPlugIn : public TKexPlugIn
{
public:
    void Extensions(std::string& text) const override { text = ".col"; }
    int ItemDataSize() const override { return 12; }
    int ReadItem(TMemoryStream& stream, TKexCustomItem& item) override
    {
        Read = std::string(stream.Bytes().begin(), stream.Bytes().end());
        item.Key = ++LastKey;
        return item.Data.size() == 12 ? 0 : -5;
    }
    void FreeItem(TKexCustomItem& item) override { Freed.push_back(item.Key); }

    std::string Read;
    intptr_t LastKey = 100;
    std::vector<intptr_t> Freed;
};
} // namespace

TEST_F(ResourceCachesTest, TexturesAreSharedByNameUntilTheLastRelease)
{
    TKexTexture* a = nullptr;
    TKexTexture* b = nullptr;
    ASSERT_EQ(Gfx.LoadTexture(2, "rock.dxt", a), 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Format, 54);
    EXPECT_EQ(a->Bytes.size(), 64u);
    EXPECT_EQ(a->Width, 4);
    ASSERT_EQ(Gfx.LoadTexture(2, " ROCK.DXT ", b), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(Gfx.RefCount("rock.dxt"), 2);

    EXPECT_EQ(Gfx.ReleaseTexture("Rock.dxt"), 0);
    EXPECT_EQ(Gfx.Find("rock.dxt"), a); // one user left
    EXPECT_EQ(Gfx.ReleaseTexture(a), 0);
    EXPECT_EQ(Gfx.Count(), 0);
    EXPECT_EQ(Gfx.ReleaseTexture(a), -1);

    // Force frees at once; a file too short for a header is refused and not cached.
    ASSERT_EQ(Gfx.LoadTexture(2, "rock.dxt", a), 0);
    ASSERT_EQ(Gfx.LoadTexture(2, "rock.dxt", a), 0);
    EXPECT_EQ(Gfx.ReleaseTexture("rock.dxt", true), 0);
    EXPECT_EQ(Gfx.Count(), 0);
    EXPECT_EQ(Gfx.LoadTexture(2, "tiny.dxt", a), -2);
    EXPECT_EQ(Gfx.Count(), 0);
    // A TGA image loads as a texture of format 0 with its size.
    ASSERT_EQ(Gfx.LoadTexture(2, "sign.tga", a), 0);
    EXPECT_EQ(a->Format, 0);
    EXPECT_EQ(a->Width, 3);
    EXPECT_EQ(a->Height, 2);
    EXPECT_EQ(Gfx.ReleaseTexture(a), 0);

    // Missing files, and families no plug-in serves, load nothing.
    EXPECT_LT(Gfx.LoadTexture(2, "absent.dxt", a), 0);
    EXPECT_LT(Gfx.LoadTexture(5, "rock.dxt", a), 0);
    EXPECT_EQ(Gfx.Count(), 0);
}

TEST_F(ResourceCachesTest, ModelsAreSharedByNameUntilTheLastRelease)
{
    TKexModel* a = nullptr;
    TKexModel* b = nullptr;
    // Whatever extension the caller names, the ".dxg" file is loaded.
    ASSERT_EQ(Objects.LoadModel("barn.slt", a), 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(NodeName(a), "barn model");
    EXPECT_EQ(a->Name, "Barn.dxg");
    ASSERT_EQ(Objects.LoadModel("BARN.dxg", b), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(Objects.RefCount(a), 2);
    // A caller holding another model gets no shared one.
    TKexModel other;
    TKexModel* mine = &other;
    EXPECT_EQ(Objects.LoadModel("barn.dxg", mine), -1);
    EXPECT_EQ(Objects.RefCount(a), 2);

    // By folder and entry: the same record.
    int folder = -1, entry = -1;
    ASSERT_EQ(Res.FindFile("barn.dxg", folder, entry), 0);
    TKexModel* c = nullptr;
    ASSERT_EQ(Objects.LoadModelFromEntry(folder, entry, {}, nullptr, c), 0);
    EXPECT_EQ(c, a);
    EXPECT_EQ(Objects.RefCount(a), 3);

    EXPECT_EQ(Objects.ReleaseModel(a), 0);
    EXPECT_EQ(Objects.ReleaseModel(a), 0);
    EXPECT_EQ(Objects.Count(), 1);
    EXPECT_EQ(Objects.ReleaseModel(a), 0);
    EXPECT_EQ(Objects.Count(), 0);
    EXPECT_EQ(Objects.ReleaseModel(a), -1);
    EXPECT_EQ(Objects.LoadModel("absent", a), -1);
}

TEST_F(ResourceCachesTest, ACallbackMakesTheModelObject)
{
    int calls = 0;
    TKexModelCallback make = [&](void* data, TKexObjPlugIn&, TKexModelRecord& record)
    {
        ++calls;
        EXPECT_EQ(data, &calls);
        record.Model = std::make_unique<TMeshModel>();
    };
    TKexModel* m = nullptr;
    ASSERT_EQ(Objects.LoadModel("gate", m, make, &calls), 0);
    EXPECT_NE(dynamic_cast<TMeshModel*>(m), nullptr);
    EXPECT_EQ(NodeName(m), "gate model");
    ASSERT_EQ(Objects.LoadModel("gate", m, make, &calls), 0);
    EXPECT_EQ(calls, 1);

    TKexModelCallback none = [](void*, TKexObjPlugIn&, TKexModelRecord&) {};
    TKexModel* n = nullptr;
    EXPECT_EQ(Objects.LoadModel("barn", n, none), -3);
    // A model of another kind cannot read the file either.
    TKexModelCallback plain = [](void*, TKexObjPlugIn&, TKexModelRecord& record)
    { record.Model = std::make_unique<TKexModel>(); };
    EXPECT_EQ(Objects.LoadModel("barn", n, plain), -3);
    EXPECT_EQ(Objects.Count(), 1);
    // A file that is not a model does not load.
    EXPECT_EQ(Objects.LoadModel("junk", n), -2);
    EXPECT_EQ(Objects.Count(), 1);
}

TEST_F(ResourceCachesTest, ModelsAreNotTakenForAnotherEntryAfterFoldersMove)
{
    Dir.Write("Front/arch.dxg", NamedModel("front arch"));
    ASSERT_EQ(Res.AddFolder(Dir.File("Front"), 0, {}), 0);
    ASSERT_EQ(Res.EntryName(0, 0), "Barn.dxg");
    TKexModel* barn = nullptr;
    ASSERT_EQ(Objects.LoadModelFromEntry(0, 0, {}, nullptr, barn), 0);
    // Folder 0 goes: folder 0 entry 0 is now another file.
    Res.RemoveFolder(0);
    TKexModel* arch = nullptr;
    ASSERT_EQ(Objects.LoadModelFromEntry(0, 0, {}, nullptr, arch), 0);
    EXPECT_NE(barn, arch);
    EXPECT_EQ(NodeName(arch), "front arch");
}

TEST_F(ResourceCachesTest, CustomItemsAreCountedAndFreedByTheirPlugIn)
{
    TColPlugIn col;
    TKexCustomManager items;
    items.Resources = &Res;
    items.RegisterPlugIn(&col);
    intptr_t a = 0, b = 0;
    ASSERT_EQ(items.Load("Ramp.col", a, 7), 0);
    EXPECT_EQ(a, 101);
    EXPECT_EQ(col.Read, "ramp mesh");
    EXPECT_EQ(items.Item(a)->UserValue, 7);
    EXPECT_EQ(items.Item(a)->Data.size(), 12u);
    ASSERT_EQ(items.Load("ramp.COL", b), 0);
    EXPECT_EQ(b, a);
    EXPECT_EQ(items.Item(a)->RefCount, 2);
    EXPECT_EQ(items.Release(a), 0);
    EXPECT_TRUE(col.Freed.empty());
    EXPECT_EQ(items.Release(a), 0);
    EXPECT_EQ(col.Freed, std::vector<intptr_t>{101});
    EXPECT_EQ(items.Count(), 0);
    EXPECT_EQ(items.Release(a), -1);

    // No plug-in for the extension, or no such file.
    EXPECT_LT(items.Load("ramp.prt", a), 0);
    EXPECT_LT(items.Load("absent.col", a), 0);
    items.UnregisterPlugIn(&col);
}

namespace
{
// One 4 x 4 DXT1 block: colour 0 and colour 1 (RGB565), then 2-bit indices, row by row.
TBytes Dxt1Block(uint16_t c0, uint16_t c1, const std::array<uint8_t, 4>& rows)
{
    return {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8),
            rows[0],     rows[1],          rows[2],     rows[3]};
}

int ToBitmap(THovGfxPlugIn& plugIn, const TBytes& bytes, QImage& bitmap)
{
    TMemoryStream stream(bytes);
    return plugIn.TextureToBitmap(stream, bitmap);
}

constexpr uint16_t Red565 = 0xF800;
constexpr uint16_t Blue565 = 0x001F;
} // namespace

TEST(TextureToBitmap, DecodesEachTextureKindIntoItsPictureFormat)
{
    THovGfxPlugIn plugIn;
    QImage bitmap;

    // DXT1 with colour 0 below colour 1: three colours and transparent black (index 3). The
    // first row is transparent, the rest colour 0.
    const TBytes dxt1 = Dxt1Block(Blue565, Red565, {0xFF, 0, 0, 0});
    ASSERT_EQ(ToBitmap(plugIn, WriteDxtContainer(38, 4, 4, {{4, 4, dxt1}}), bitmap), 0);
    EXPECT_EQ(bitmap.format(), QImage::Format_ARGB8555_Premultiplied);
    EXPECT_EQ(bitmap.size(), QSize(4, 4));
    EXPECT_EQ(qAlpha(bitmap.pixel(2, 0)), 0);
    EXPECT_EQ(bitmap.pixel(2, 1), qRgba(0, 0, 255, 255));

    // DXT3: explicit 4-bit alpha (the first pixel 8, the others 15) over a red block.
    TBytes dxt3 = {0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const TBytes red = Dxt1Block(Red565, Blue565, {0, 0, 0, 0});
    dxt3.insert(dxt3.end(), red.begin(), red.end());
    ASSERT_EQ(ToBitmap(plugIn, WriteDxtContainer(50, 4, 4, {{4, 4, dxt3}}), bitmap), 0);
    EXPECT_EQ(bitmap.format(), QImage::Format_ARGB4444_Premultiplied);
    EXPECT_EQ(qAlpha(bitmap.pixel(0, 0)), 0x88);
    EXPECT_EQ(bitmap.pixel(3, 3), qRgba(255, 0, 0, 255));

    // DXT5: alpha 0 = 255, alpha 1 = 0; the first pixel takes alpha 1.
    TBytes dxt5 = {255, 0, 1, 0, 0, 0, 0, 0};
    dxt5.insert(dxt5.end(), red.begin(), red.end());
    ASSERT_EQ(ToBitmap(plugIn, WriteDxtContainer(54, 4, 4, {{4, 4, dxt5}}), bitmap), 0);
    EXPECT_EQ(bitmap.format(), QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(bitmap.pixel(0, 0)), 0);
    EXPECT_EQ(bitmap.pixel(1, 0), qRgba(255, 0, 0, 255));

    // A palette texture: 32-bit, through its palette.
    std::array<uint32_t, 256> palette{};
    palette[7] = 0x80102030;
    ASSERT_EQ(ToBitmap(plugIn, WriteDxtContainer(55, 2, 1, {{2, 1, {7, 0}}}, &palette), bitmap), 0);
    EXPECT_EQ(bitmap.format(), QImage::Format_ARGB32);
    EXPECT_EQ(bitmap.pixel(0, 0), 0x80102030u);

    // Only the level of the texture's own size is decoded.
    const TBytes small = Dxt1Block(Red565, Blue565, {0, 0, 0, 0});
    const TBytes big(16, 0); // two blocks
    ASSERT_EQ(ToBitmap(plugIn, WriteDxtContainer(38, 8, 4, {{4, 4, small}, {8, 4, big}}), bitmap),
              0);
    EXPECT_EQ(bitmap.size(), QSize(8, 4));
    EXPECT_EQ(bitmap.pixel(0, 0), qRgba(0, 0, 0, 255));
}

TEST(TextureToBitmap, ReadsTgaImagesAndRefusesOtherFiles)
{
    THovGfxPlugIn plugIn;
    QImage bitmap;
    QImage sign(3, 2, QImage::Format_RGB888);
    sign.fill(Qt::yellow);
    ASSERT_EQ(ToBitmap(plugIn, TVellqTarga::Encode(sign, TVellqTarga::td24), bitmap), 0);
    EXPECT_EQ(bitmap.size(), QSize(3, 2));
    EXPECT_EQ(bitmap.pixel(2, 1), qRgb(255, 255, 0));

    EXPECT_EQ(ToBitmap(plugIn, {}, bitmap), -1);
    EXPECT_EQ(ToBitmap(plugIn, {'a', 'b', 'c'}, bitmap), -2);
    // A container whose level is cut short is refused.
    TBytes cut = WriteDxtContainer(38, 4, 4, {{4, 4, Dxt1Block(Red565, Blue565, {0, 0, 0, 0})}});
    cut.resize(cut.size() - 3);
    EXPECT_LT(ToBitmap(plugIn, cut, bitmap), 0);
}
