// Fuzzes the eco-system file reader, with a terrain and a tree model of every name, so every
// decoding path runs. The first byte picks whether only the definitions are taken (bit 0) and
// whether the too-many-trees question is answered Yes (bit 1); the rest is the file. A file
// that loads is written again and must load again with as many definitions and trees.
#include "FuzzSupport.h"
#include "core/Streams.h"
#include "scene/HovEsbFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
class TTree : public TKexModel
{
public:
    void GetBounds(TVector3f& min, TVector3f& max) const override
    {
        min = {-1, 0, -1};
        max = {1, 4, 1};
    }
};

class TGround : public TEsbTerrain
{
public:
    float HeightAt(float x, float z) const override { return x * 0.01f - z * 0.02f; }
    float TileSize() const override { return 64; }
    int TilesAcross() const override { return 4; }
    int TilesDown() const override { return 4; }
    int TileType(int i, int j) const override { return (i + j) % 3; }
};

class TFixedAnswer : public fuzzsupport::TSilentMsgBox
{
public:
    explicit TFixedAnswer(bool yes) : FYes(yes) {}
    bool ShowMessageBox(const std::string&, const std::string&, bool, bool) override
    {
        return FYes;
    }

private:
    bool FYes;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool keepTrees = (data[0] & 1) != 0;
    TFixedAnswer answer((data[0] & 2) != 0);
    TTree tree;
    TGround ground;
    int held = 0;
    auto attach = [&](THovEsbFile& esb)
    {
        esb.Terrain = &ground;
        esb.Messages = &answer;
        // Names that start with 'x' have no model, so definitions are also left out.
        esb.ModelFactory = [&](const std::string& name) -> TKexModel*
        {
            if (!name.empty() && name[0] == 'x')
                return nullptr;
            ++held;
            return &tree;
        };
        esb.ModelRelease = [&](TKexModel*) { --held; };
    };
    try
    {
        {
            TMemoryStream in(std::vector<uint8_t>(data + 1, data + size));
            THovEsbFile esb;
            attach(esb);
            if (esb.LoadFromStream(in, keepTrees, 4096.0f))
            {
                esb.PaintTree({100, 0, 70}, true);
                esb.EraseTrees({10, 0, 10});
                TMemoryStream out;
                esb.SaveToStream(out, 4096.0f);
                out.Seek(0, TSeekOrigin::Begin);
                THovEsbFile again;
                attach(again);
                if (!again.LoadFromStream(out, false, 4096.0f))
                    std::abort(); // what we wrote must read back
                if (again.DefCount() != esb.DefCount() || again.TreeCount() != esb.TreeCount())
                    std::abort();
                (void)esb.ExportTextContents();
            }
        }
        if (held != 0)
            std::abort(); // every model given out went back
    }
    catch (const EStreamError&)
    {
    }
    return 0;
}
