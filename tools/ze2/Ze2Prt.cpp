// ze2 prt info: a particle definition's effects and its atlas.
#include "Ze2.h"

#include "archive/KexIniFile.h"
#include "codec/DxtContainer.h"
#include "core/Paths.h"
#include "core/StrUtils.h"
#include "core/Streams.h"
#include "ride/KexParticleSystem.h"

namespace ze2
{
namespace
{
// Reads one particle definition, either loose or out of a package through ReadFileOrFirstEntry,
// parses it as an INI file, and prints the texture name, the atlas size or "missing", the frame
// count and one "effect" line per group.
int PrtInfo(const TArgs& args)
{
    if (args.Positional.size() != 1)
        return ExitUsage;
    const std::string& file = args.Positional[0];
    std::vector<uint8_t> bytes;
    std::string name;
    if (!ReadFileOrFirstEntry(file, ".prt", "particle definition", bytes, name))
        return ExitFailed;
    TKexIniFile ini;
    TMemoryStream stream(bytes);
    TParticleDefinition definition;
    // The INI text must load and must also read as a particle definition; either failure gives the
    // same error and ExitFailed.
    if (!ini.LoadFromStream(stream) || !ReadParticleDefinition(ini, definition))
    {
        Error(name + " is not a particle definition: it needs a texture, groups and frames");
        return ExitFailed;
    }
    // The atlas: beside the definition, or in the same package.
    const std::string atlas = ChangeFileExt(ExtractFileName(definition.TextureMap), ".dxt");
    std::vector<uint8_t> texture;
    std::string textureName;
    if (SameText(ExtractFileExt(file), ".pak"))
        ReadFirstEntry(file, atlas, "particle atlas", texture, textureName);
    else if (FileExists(ExtractFilePath(file) + atlas))
        texture = ReadWholeFile(ExtractFilePath(file) + atlas);
    TDxtContainer dxt;
    std::string error;
    Line({"texture", definition.TextureMap});
    // ReadDxtContainer answers 0 when the container reads; an empty buffer or an unreadable
    // container prints "missing".
    if (!texture.empty() && ReadDxtContainer(texture.data(), texture.size(), dxt, error) == 0)
        Line({"atlas", std::to_string(dxt.Width) + "x" + std::to_string(dxt.Height)});
    else
        Line({"atlas", "missing"});
    Line({"frames", std::to_string(definition.Frames.size())});
    for (const TParticleDefinition::TGroup& g : definition.Groups)
    {
        const std::string emitter = TKexParticleSystem::EmitterFileOf(g.Name);
        // The count covers FirstFrame to LastFrame inclusive and is taken in 64 bits so the
        // difference cannot overflow: frames 4 to 7 print as 4 frames, and an empty emitter name
        // prints as "-".
        Line({"effect", g.Name, std::to_string(g.FirstFrame),
              std::to_string(int64_t(g.LastFrame) - g.FirstFrame + 1),
              emitter.empty() ? "-" : emitter});
    }
    return ExitOk;
}
} // namespace

void AddParticleCommands(TCommandTable& table)
{
    table.push_back({"prt info", "FILE.prt|FILE.pak", PrtInfo, {}});
}
} // namespace ze2
