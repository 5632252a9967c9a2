/*
 * Builds the track's material script as a list of text lines in Lines, then joins them with CR LF
 * for a stream. The builder writes a fixed frame of includes and texture and particle names. It
 * adds sections drawn from the scene, eco-system, environment and activity inputs; a null input
 * drops its whole section. Model texture names go through a collection that drops names already
 * present (compared with SameText) and can move a name to the front, reporting each addition or
 * move to Log. The stream overload rebuilds Lines before it writes them.
 */
#include "terrain/HovMstFile.h"

#include "core/StrUtils.h"
#include "platform/KexLog.h"

#include <algorithm>

namespace
{
// "Tex\", "Part\" and "UI\Tex\" lines name files without their folder and extension.
std::string BareName(const std::string& name)
{
    // Trims the name, then strips its folder and extension, so "  textures\Rock.dds" gives "Rock".
    return ChangeFileExt(ExtractFileName(Trim(name)), "");
}

// Texture names collected without repeats, logged as they are added or moved.
class TTextureCollection
{
public:
    explicit TTextureCollection(TKexLog* log) : FLog(log) {}

    // Empty names are ignored. A name already present is only moved, and only when atFront is set
    // and it is not already first; otherwise nothing happens and nothing is reported. Example:
    // with [a, b], Add("B", true) gives [B, a] and reports a replacement.
    void Add(const std::string& name, bool atFront)
    {
        if (name.empty())
            return;
        const auto found = std::find_if(FNames.begin(), FNames.end(),
                                        [&](const std::string& n) { return SameText(n, name); });
        if (found != FNames.end())
        {
            if (atFront && found != FNames.begin())
            {
                FNames.erase(found);
                // The moved entry takes the spelling of the new name, not the one stored before.
                FNames.insert(FNames.begin(), name);
                Report("Replacing texture " + name);
            }
            return;
        }
        // Front insertion puts each new name before all earlier ones, so a front-inserted model's
        // textures t1, t2 come out as t2, t1.
        if (atFront)
            FNames.insert(FNames.begin(), name);
        else
            FNames.push_back(name);
        Report("Adding texture " + name);
    }
    const std::vector<std::string>& Names() const { return FNames; }

private:
    void Report(const std::string& text) const
    {
        if (FLog)
            FLog->Log(text, TKexLog::lfTextures);
    }

    TKexLog* FLog;
    std::vector<std::string> FNames;
};
} // namespace

void THovMstFile::BuildMaterialScript(const std::string& trackName,
                                      const TMstActivities* activities,
                                      const TMstEcoSystem* ecoSystem,
                                      const TMstEnvironment* environment, const TMstScene* scene)
{
    // Cleared first so that a second build replaces the script rather than appending to it.
    Lines.clear();
    const auto add = [this](std::string line) { Lines.push_back(std::move(line)); };

    add("#include \"MST\\Global.mst\"");
    add("");
    add("UserTracks\\" + trackName + "\\TerrainLOD");
    add("UserTracks\\" + trackName + "\\TerrainPlain");
    add("");

    if (scene)
    {
        // Scene texture names are lowercased before the duplicate check, and each model's
        // InsertAtFront flag places all of its textures.
        TTextureCollection textures(Log);
        for (const TMstModelTextures& model : scene->Models)
            for (const std::string& texture : model.Textures)
                textures.Add(LowerCase(BareName(texture)), model.InsertAtFront);
        for (const std::string& name : textures.Names())
            add("Tex\\" + name);
        add("");
    }

    add("#include \"MST\\TerrainShadow.mst\"");
    add("");
    add("Tex\\machineracegate");
    add("#include \"MST\\Ghost.mst\"");
    add("");

    if (ecoSystem)
    {
        // A separate collection from the scene's, so a name used by both sections is listed twice.
        // Names keep their case and always go to the front, so the last tree's textures come first
        // and the base model's come last.
        TTextureCollection textures(Log);
        const auto addModel = [&textures](const TMstModelTextures& model)
        {
            for (const std::string& texture : model.Textures)
                textures.Add(BareName(texture), true);
        };
        addModel(ecoSystem->BaseModel);
        for (const TMstModelTextures& tree : ecoSystem->TreeModels)
            addModel(tree);
        for (const std::string& name : textures.Names())
            add("Tex\\" + name);
    }

    // Each of these three includes is followed by a blank line.
    for (const char* include : {"VehParticles", "Machine", "Vehicle"})
    {
        add(std::string("#include \"MST\\") + include + ".mst\"");
        add("");
    }
    add("#include \"MST\\Rider.mst\"");
    add("#include \"MST\\NN.mst\"");
    add("");

    if (environment)
    {
        // A sun flare without a texture map is no flare at all: a bare "Tex\" line would
        // name nothing.
        if (!environment->SunFlareTextures.empty())
        {
            const std::string flare = BareName(environment->SunFlareTextures.front());
            if (!flare.empty())
            {
                add("Tex\\flarezretrieve");
                add("Tex\\" + flare);
                add("");
            }
        }
        // Emitter particle names are not checked for repeats; only blank names are skipped.
        for (const std::string& emitter : environment->EmitterFiles)
        {
            const std::string name = BareName(emitter);
            if (!name.empty())
                add("Part\\" + name);
        }
    }

    add("");
    add("Part\\particles");
    add("Part\\particles_gpu");
    // A weather particle gives two lines, for example "rain" gives "Part\rain" and
    // "Part\rain_gpu".
    if (scene)
    {
        // A scene without weather names no weather particles.
        const std::string weather = BareName(scene->WeatherParticle);
        if (!weather.empty())
        {
            add("Part\\" + weather);
            add("Part\\" + weather + "_gpu");
        }
    }

    add("");
    add("Tex\\JumboTronSetup");
    add("Tex\\Screen");
    add("");
    add("#include \"MST\\VehicleAlphaSort.mst\"");
    add("#include \"MST\\DirArrow.mst\"");
    add("");
    add("#include \"MST\\Weather.mst\"");
    add("");
    add("#include \"MST\\LoadScreen.mst\"");
    add("");

    if (activities)
    {
        // Each non-blank interface texture gives two lines, its name and its name with "_ss";
        // repeated names are kept.
        for (const std::string& texture : activities->InterfaceTextures)
        {
            const std::string name = BareName(texture);
            if (name.empty())
                continue;
            add("UI\\Tex\\" + name);
            add("UI\\Tex\\" + name + "_ss");
        }
        add("");
    }

    add("#include \"MST\\UI_InGame.mst\"");
    add("#include \"MST\\Debug.mst\"");
}

// Lines are rebuilt even when a stream is given. A null stream is replaced by a new memory stream
// that the caller receives through the reference.
void THovMstFile::BuildMaterialScript(std::unique_ptr<TStream>& stream,
                                      const std::string& trackName,
                                      const TMstActivities* activities,
                                      const TMstEcoSystem* ecoSystem,
                                      const TMstEnvironment* environment, const TMstScene* scene)
{
    BuildMaterialScript(trackName, activities, ecoSystem, environment, scene);
    if (!stream)
        stream = std::make_unique<TMemoryStream>();
    SaveToStream(*stream);
}

// Every line, the last included, gets CR LF, so an empty script gives an empty string.
std::string THovMstFile::Text() const
{
    std::string text;
    for (const std::string& line : Lines)
        text += line + "\r\n";
    return text;
}

void THovMstFile::SaveToStream(TStream& stream) const
{
    const std::string text = Text();
    stream.WriteBuffer(text.data(), int64_t(text.size()));
}
