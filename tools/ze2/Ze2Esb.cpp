// ze2 esb info|export: a track's eco-system, its tree definitions and its trees.
#include "Ze2.h"

#include "archive/HovFolder.h"
#include "core/StrUtils.h"
#include "core/Streams.h"
#include "scene/HovEsbFile.h"
#include "scene/HovScene.h"
#include "terrain/OstTerrain.h"

#include <cstdio>
#include <memory>

namespace ze2
{
namespace
{
// Coordinates of an eco-system given alone are quantised over this world size.
constexpr float DefaultExtent = 4096.0f;

// An eco-system and the ground its trees stand on, when its package has one.
struct TLoadedEsb
{
    TOstTerrain Ground;
    std::unique_ptr<TOstEsbTerrain> OnGround;
    THovEsbFile Esb;
};

// The world the trees of a package's track are spread over: its terrain's width plus the
// scene's border on both sides. The default when the package holds no terrain.
bool PackageExtent(const std::string& pakName, THovFolder& folder, float& extent,
                   TOstTerrain& ground)
{
    extent = DefaultExtent;
    if (folder.FindEntry(".trn") < 0)
        return true;
    if (!LoadTerrainModel(pakName, ground))
        return false;
    float border = 0;
    if (const int scn = folder.FindEntry(".scn"); scn >= 0)
    {
        const uint8_t* data = folder.EntryData(scn);
        TMemoryStream stream(std::vector<uint8_t>(data, data + (data ? folder.EntrySize(scn) : 0)));
        THOVScene scene;
        if (scene.LoadSettings(stream))
            border = scene.TerrainBorderWidth;
    }
    const float width = float(ground.SectionsX()) * ground.SectionSize();
    if (width > 0)
        extent = width + 2 * border;
    return true;
}

// Loads FILE (an ".esb", or the first ".esb" entry of a ".pak") without models, its trees on
// the package's ground: ExitOk, or the exit code after printing why.
int LoadEsb(const TArgs& args, TLoadedEsb& loaded)
{
    THovEsbFile& esb = loaded.Esb;
    const std::string& fileName = args.Positional[0];
    float extent = DefaultExtent;
    const bool extentGiven = args.Find("--extent").has_value();
    if (!ParseNumber(args, "--extent", NumberRule(1, 1000000), extent))
        return ExitUsage;
    std::vector<uint8_t> bytes;
    std::string name = fileName;
    try
    {
        if (SameText(ExtractFileExt(fileName), ".pak"))
        {
            const auto folder = THovFolder::CreateFromFile(fileName, true);
            int index = -1;
            for (int i = 0; i < folder->Count() && index < 0; ++i)
                if (SameText(ExtractFileExt(folder->EntryName(i)), ".esb"))
                    index = i;
            if (index < 0)
            {
                Error("no eco-system file in " + fileName);
                return ExitFailed;
            }
            const uint8_t* data = folder->EntryData(index);
            bytes.assign(data, data + (data ? folder->EntrySize(index) : 0));
            name = folder->EntryName(index);
            float trackExtent = extent;
            if (!PackageExtent(fileName, *folder, trackExtent, loaded.Ground))
                return ExitFailed;
            if (!extentGiven)
                extent = trackExtent;
        }
        else
            bytes = ReadWholeFile(fileName);
    }
    catch (const std::exception& e)
    {
        Error("cannot read " + fileName + ": " + e.what());
        return ExitFailed;
    }
    esb.Messages = args.Messages;
    if (loaded.Ground.HasHeights())
    {
        loaded.OnGround = std::make_unique<TOstEsbTerrain>(loaded.Ground);
        esb.Terrain = loaded.OnGround.get();
    }
    TMemoryStream stream(std::move(bytes));
    if (const TResult loaded = esb.LoadFromStream(stream, false, extent); !loaded)
    {
        Error(name + ": " + loaded.Text());
        return ExitFailed;
    }
    if (!esb.LoadNote().empty())
        Error(name + ": " + esb.LoadNote());
    return ExitOk;
}

int EsbInfo(const TArgs& args)
{
    if (args.Positional.size() != 1)
        return ExitUsage;
    TLoadedEsb loaded;
    if (const int result = LoadEsb(args, loaded); result != ExitOk)
        return result;
    const THovEsbFile& esb = loaded.Esb;
    for (int i = 0; i < esb.DefCount(); ++i)
    {
        const TTreeDef d = esb.GetDef(i);
        std::printf("def %d: model %s billboard %s sizeA %s..%s sizeB %s..%s\n", i,
                    d.ModelName.c_str(), d.BillboardName.c_str(), Fixed(d.SizeAMin()).c_str(),
                    Fixed(d.SizeAMax()).c_str(), Fixed(d.SizeBMin()).c_str(),
                    Fixed(d.SizeBMax()).c_str());
    }
    std::printf("trees: %d\n", esb.TreeCount());
    return ExitOk;
}

int EsbExport(const TArgs& args)
{
    if (args.Positional.size() != 2)
        return ExitUsage;
    TLoadedEsb loaded;
    if (const int result = LoadEsb(args, loaded); result != ExitOk)
        return result;
    try
    {
        loaded.Esb.ExportText(args.Positional[1]);
    }
    catch (const std::exception& e)
    {
        Error("cannot write " + ChangeFileExt(args.Positional[1], ".txt") + ": " + e.what());
        return ExitFailed;
    }
    return ExitOk;
}
} // namespace

void AddEsbCommands(TCommandTable& table)
{
    table.push_back({"esb info", "FILE.esb|FILE.pak [--extent E]", EsbInfo, {"--extent"}});
    table.push_back(
        {"esb export", "FILE.esb|FILE.pak OUT.txt [--extent E]", EsbExport, {"--extent"}});
}
} // namespace ze2
