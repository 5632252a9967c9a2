// Opening a track: a package or a project, part by part, with the loading log.
#include "track/HovTrackType.h"

#include "archive/HovFolder.h"
#include "archive/KexGfxManager.h"
#include "archive/KexResManager.h"
#include "codec/DxtTexture.h"
#include "codec/VellqTarga.h"
#include "core/Paths.h"
#include "core/StrUtils.h"
#include "layout/HovAtyList.h"
#include "layout/OstSpline.h"
#include "model/HovSky.h"
#include "platform/FileDialogService.h"
#include "platform/KexLog.h"
#include "platform/MessageBoxService.h"
#include "platform/ProgressSink.h"
#include "ride/KexParticleSystem.h"
#include "ride/KexPhysicsManager.h"
#include "scene/HovEsbFile.h"
#include "scene/HovScene.h"
#include "scene/HovToyFile.h"
#include "terrain/OstTerrain.h"
#include "track/HovProject.h"

#include <QImage>

namespace
{
// Open and Close are passed to LogLine to start and end a nested group in the loading log; the
// load sequences below pair each Open line with a Close line, even for steps they skip.
constexpr uint32_t Open = TKexLog::lfOpenGroup;
constexpr uint32_t Close = TKexLog::lfCloseGroup;

// These four helpers do nothing when the document has no log or no progress sink, so loading also
// works without them.
void BeginLoadLog(const THOVTrackType& doc)
{
    if (TKexLog* log = doc.KexLog())
        log->BeginLoadLog();
}

void EndLog(const THOVTrackType& doc)
{
    if (TKexLog* log = doc.KexLog())
        log->EndLog();
}

void ShowProgress(const THOVTrackType& doc)
{
    if (TProgressSink* sink = doc.ProgressSink())
        sink->ShowProgress();
}

void HideProgress(const THOVTrackType& doc)
{
    if (TProgressSink* sink = doc.ProgressSink())
        sink->HideProgress();
}

// The length is checked first so that substr never starts before the text; for "Foo_d.dxt" and the
// tail "_d.dxt", the last six characters are compared ignoring case.
bool EndsWithNoCase(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && SameText(text.substr(text.size() - tail.size()), tail);
}
} // namespace

// Chooses the loader by the lower-cased extension: ".hovproject" goes to LoadProject and ".pak" to
// a full LoadPackage. Returns 0 or the loader's error code, and Loaded mirrors that result. On an
// exception, Loaded is cleared, the progress window is hidden and the exception is passed on.
int THOVTrackType::OpenTrack(const std::string& fileName)
{
    int result = 0;
    try
    {
        // The previous package is unmounted before any part of the new track is read.
        UnmountPackage();
        // The edits were made on the track open until now.
        ForgetAllEdits();
        const std::string ext = LowerCase(ExtractFileExt(fileName));
        if (ext == ".hovproject")
            result = LoadProject(fileName);
        else if (ext == ".pak")
            result = LoadPackage(fileName, false);
        // The scene properties are filled only after a successful load, when FScene holds the new
        // track.
        if (result == 0)
            FillSceneProperties(nullptr);
        EnableTrackButtons(true);
        if (FTestInEditorBtn)
            FTestInEditorBtn->SetLatched(false);
    }
    catch (...)
    {
        // LoadContents shows the progress window and hides it only on its own error path, so it
        // must also be hidden here and again after a normal return.
        Loaded = false;
        HideProgress(*this);
        throw;
    }
    Loaded = result == 0;
    HideProgress(*this);
    return result;
}

// With partial set, only the scene settings and the terrain are read, because LoadContents skips
// the rest; LoadProject relies on this and runs the remaining steps itself. On any failure
// FPackage is reset, so the caller never keeps a half-opened package. An exception while reading
// becomes TrackError::PakFile after it is logged.
int THOVTrackType::LoadPackage(const std::string& fileName, bool partial)
{
    try
    {
        FPackage = THovFolder::CreateFromFile(fileName, true, &MsgBox());
        if (const int header = LoadSceneHeader(); header != 0)
        {
            FPackage.reset();
            return header;
        }
        const int result = LoadContents(partial);
        // The spline list is built only after a complete load, with the name of the spline that
        // LoadSelectedSpline just read selected.
        if (result == 0)
            FillSplineBox(LoadedSplineName());
        return result;
    }
    catch (const std::exception& e)
    {
        LogLine(std::string("Can't read ") + fileName + ": " + e.what(), TKexLog::lfLoading);
        FPackage.reset();
        return TrackError::PakFile;
    }
}

// CreateScene runs before the package is checked, so a fresh scene exists even when there is no
// ".scn" entry. The first ".scn" entry sets the track's names: for
// "Data\\UserTracks\\Foo\\Foo.scn", TrackFolder is its folder part, TrackBase is
// "Data\\UserTracks\\Foo\\Foo" and TrackFileName is "Foo". Only the settings are read here;
// LoadSceneObjects reads the same entry again for the objects.
int THOVTrackType::LoadSceneHeader()
{
    CreateScene();
    const int index = FPackage ? FPackage->FindEntry(".scn") : -1;
    if (index < 0)
        return TrackError::ScnFileMissing;
    const std::string name = FPackage->EntryName(index);
    TrackFolder = ExtractFilePath(name);
    TrackBase = ChangeFileExt(name, "");
    TrackFileName = ExtractFileName(TrackBase);
    auto stream = EntryStream(index);
    FScene->LoadSettings(*stream);
    // The render panel takes the scene's light when it draws the track.
    return 0;
}

// Returns -1 without a package. The terrain is always loaded; the other steps run only when
// partial is false. Each step runs only while result is still 0, so the first failing code is kept
// and the steps after it are skipped, although their log groups are still opened and closed. An
// exception unmounts the package, drops it, hides the progress window and returns
// TrackError::PakFile.
int THOVTrackType::LoadContents(bool partial)
{
    if (!FPackage)
        return -1;
    try
    {
        ShowProgress(*this);
        BeginLoadLog(*this);
        LogLine("Loading track: " + ExtractFileName(FPackage->FileName()), Open | 1);
        LogLine("Loading Terrain", Open);
        int result = LoadTerrainStep();
        if (result == 0)
        {
            LogLine("Terrain done", Close);
            if (!partial)
            {
                // The package is mounted only on a full load, and before the steps that read
                // through the resource and particle managers.
                MountPackage(FPackage->FileName(), true);
                LogLine("Loading Models", Open);
                if (result == 0)
                    result = LoadSceneObjects();
                LogLine("Models done", Close);
                LogLine("Loading Activities", Open);
                if (result == 0)
                    result = LoadActivities();
                LogLine("Activities done", Close);
                LogLine("Loading Particles", Open);
                if (result == 0)
                {
                    // The result of LoadParticles is ignored: a missing or unreadable effect does
                    // not stop the load.
                    LoadParticles();
                    LogLine("Particles done", Close);
                    LogLine("Loading TOY file", Open);
                    // A package without a ".toy" entry fails here with TrackError::ToyFile, which
                    // skips the sky, eco-system, spline and detail texture.
                    result = LoadEnvironment();
                    LogLine("TOY done", Close);
                }
                LogLine("Loading Sky cube", Open);
                // LoadSky returns 0 on every path; a sky it cannot read is only logged.
                if (result == 0)
                    result = LoadSky();
                LogLine("Sky cube done", Close);
                if (result == 0)
                {
                    LogLine("Loading Eco system", Open);
                    LoadEcoSystem();
                    LogLine("Eco system done", Close);
                    LogLine("Loading MST file", Open);
                    // Every material script entry is removed; BuildPackage writes a new one when
                    // the track is packed.
                    DropMaterialScript();
                    LogLine("MST done", Close);
                    LogLine("Loading Spline", Open);
                    LoadSelectedSpline(-1);
                    LogLine("Spline done", Close);
                }
                LogLine("Loading Detail texture", Open);
                if (result == 0)
                    LoadDetailTexture();
                LogLine("Detail texture done", Close);
            }
        }
        // This Close ends the "Loading track" group, including when the terrain failed and no
        // other step ran.
        LogLine("Track done", Close);
        EndLog(*this);
        return result;
    }
    catch (const std::exception& e)
    {
        UnmountPackage();
        FPackage.reset();
        LogLine(e.what(), TKexLog::lfLoading);
        LogLine("Track failed", Close);
        EndLog(*this);
        HideProgress(*this);
        return TrackError::PakFile;
    }
}

// The result starts as TrackError::TrnFile and only a successful read clears it. Without a terrain
// object, nothing is read and physics is not synced. Every failure resets the terrain, so a
// half-read heightfield never stays in place, and physics is then synced with that reset terrain.
int THOVTrackType::LoadTerrainStep()
{
    int result = TrackError::TrnFile;
    TOstTerrain* terrain = Terrain();
    if (terrain)
    {
        HookTerrain();
        try
        {
            const int index = FPackage ? FPackage->FindEntry(".trn") : -1;
            const uint8_t* data = index >= 0 ? FPackage->EntryData(index) : nullptr;
            const size_t size = index >= 0 ? FPackage->EntrySize(index) : 0;
            const TResult read = data ? terrain->LoadFromMemory(data, size)
                                      : TResult::Failure("The package holds no terrain file.");
            if (read)
                result = 0;
            else
            {
                // A package that has no ".trn" entry fails without a log line; only a read error
                // in an existing entry is logged.
                if (index >= 0)
                    LogLine("Terrain: " + read.Text(), TKexLog::lfLoading);
                terrain->Reset();
            }
        }
        catch (const std::exception& e)
        {
            LogLine(std::string("Terrain: ") + e.what(), TKexLog::lfLoading);
            terrain->Reset();
            result = TrackError::TrnFile;
        }
    }
    if (TKexPhysicsManager* physics = PhysicsManager(); physics && terrain)
        physics->SyncTerrain(*terrain);
    return result;
}

// Reads the objects from the first ".scn" entry through a new stream starting at its beginning.
// The settings were already read by LoadSceneHeader. On success, physics gets the scene's objects
// and listeners are told that the objects changed.
int THOVTrackType::LoadSceneObjects()
{
    if (!FScene || !FPackage)
        return TrackError::ScnFile;
    const int index = FPackage->FindEntry(".scn");
    if (index < 0)
        return TrackError::ScnFile;
    auto stream = EntryStream(index);
    if (!FScene->LoadObjects(*stream))
        return TrackError::ScnFile;
    if (TKexPhysicsManager* physics = PhysicsManager())
        physics->SyncScene(*FScene);
    NotifyChange(TrackChange::SceneObjects);
    return 0;
}

// Without an ".atylist" entry, a new empty list named after the scene is used, and the call still
// succeeds. Otherwise the same stream is read twice, first for the list and then for the
// activities.
int THOVTrackType::LoadActivities()
{
    CreateActivities();
    const int index = FPackage ? FPackage->FindEntry(".atylist") : -1;
    if (index < 0)
    {
        if (!FScene)
            return TrackError::ActivityListMissing;
        FActivities->NewList(FScene->SceneName);
        return 0;
    }
    auto stream = EntryStream(index);
    FActivities->LoadList(*stream);
    // The stream is rewound because the second read needs the entry from its start.
    stream->SetPosition(0);
    FActivities->LoadActivities(*stream);
    return 0;
}

// Returns -1 without a scene, 0 when the scene names no particle texture map, and -3 when there is
// no particle system or its effects fail to load.
int THOVTrackType::LoadParticles()
{
    if (!FScene)
        return -1;
    const std::string name = Trim(FScene->ParticleTextureMapName);
    if (name.empty())
        return 0;
    TKexParticleSystem* particles = ParticleSystem();
    if (!particles)
        return -3;
    return particles->LoadEffects(name, false) ? 0 : -3;
}

// The environment object is created once and reused by later loads. A missing ".toy" entry gives
// TrackError::ToyFile, and a nonzero code from the file's own reader is returned unchanged. The
// emitters are attached only when both the resource manager and the particle system exist.
int THOVTrackType::LoadEnvironment()
{
    if (!FEnvironment)
        FEnvironment = std::make_unique<THovToyFile>();
    const int index = FPackage ? FPackage->FindEntry(".toy") : -1;
    if (index < 0)
        return TrackError::ToyFile;
    auto stream = EntryStream(index);
    if (const int result = FEnvironment->LoadFromStream(stream.get()); result != 0)
        return result;
    for (const std::string& note : FEnvironment->LoadNotes())
        LogLine(note, TKexLog::lfLoading);
    // Each emitter shows its particle group's effect.
    if (TKexResManager* res = ResManager(); res && ParticleSystem())
        FEnvironment->AttachEmitters(*res, ParticleSystem()->EffectNames());
    return 0;
}

// The package's ".cub" entry comes first. Otherwise the scene's CubeFile is looked up among the
// resources under its file name with ".dx.cub": " Data\\Sky\\sky01.cub " is trimmed, reduced to
// "sky01.cub" and becomes "sky01.dx.cub".
int THOVTrackType::LoadSky()
{
    ReportProgress("Loading Sky Cube", 0);
    if (!FSky)
        return 0;
    // The package's own sky cube, else the one the scene names among the resources. A sky
    // that cannot be read leaves the box untextured: the track opens without it.
    TResult read;
    if (const int entry = FPackage ? FPackage->FindEntry(".cub") : -1; entry >= 0)
    {
        const uint8_t* data = FPackage->EntryData(entry);
        read = data ? FSky->LoadFromMemory(data, FPackage->EntrySize(entry))
                    : TResult::Failure("The sky cube entry could not be read.");
    }
    else if (FScene && !Trim(FScene->CubeFile).empty())
    {
        std::unique_ptr<TMemoryStream> stream;
        TKexResManager* res = ResManager();
        const std::string name = ChangeFileExt(ExtractFileName(Trim(FScene->CubeFile)), ".dx.cub");
        if (res && res->OpenFile(name, stream, true) == 0 && stream)
            read = FSky->LoadFromStream(*stream);
    }
    if (!read)
        LogLine("Sky cube: " + read.Text(), TKexLog::lfLoading);
    return 0;
}

// Returns -1 when there is no package or scene or when the scene names no eco-system file.
// Otherwise the eco-system object is made, and the extent is taken before either kind of read.
// Only an entry named exactly TrackBase + ".esb" counts as the track's own file; its bytes are
// copied out and moved into the stream. The fallback loads the scene's named file with its
// extension switched to ".esb".
int THOVTrackType::LoadEcoSystem()
{
    if (!FPackage || !FScene || Trim(FScene->EcoSystemFile).empty())
        return -1;
    THovEsbFile& eco = MakeEcoSystem();
    const float extent = EcoSystemExtent();
    // The track's own file, else the eco-system the scene names among the resources.
    TResult read;
    const int entry = FPackage->IndexOfName(TrackBase + ".esb");
    std::vector<uint8_t> bytes;
    if (entry >= 0)
    {
        if (!FPackage->CopyEntryData(bytes, entry))
            return -1;
        TMemoryStream stream(std::move(bytes));
        read = eco.LoadFromStream(stream, false, extent);
    }
    else
        read = eco.LoadByName(ChangeFileExt(Trim(FScene->EcoSystemFile), ".esb"), false, extent);
    if (!read)
    {
        LogLine("Eco system: " + read.Text(), TKexLog::lfLoading);
        return -1;
    }
    if (!eco.LoadNote().empty())
        LogLine("Eco system: " + eco.LoadNote(), TKexLog::lfLoading);
    eco.Modified = false; // what was read is what the package holds
    NotifyChange(TrackChange::EcoSystem);
    return 0;
}

// Returns -1 without a package and -2 when there is no ".mst" entry. The loop searches again from
// the start after each deletion, so no index is used after the entries have shifted.
int THOVTrackType::DropMaterialScript()
{
    if (!FPackage)
        return -1;
    if (FPackage->FindEntry(".mst") < 0)
        return -2;
    for (int i; (i = FPackage->FindEntry(".mst")) >= 0;)
        FPackage->DeleteEntry(i);
    return 0;
}

// Lists the bare name of every ".tdf" entry in package order. The loop does not stop at a match,
// so the last case-insensitive match of name is selected; with no match, the first spline is
// selected, and -1 remains when there are none. For example, the entries "A.tdf" and "B.tdf" with
// the name "b" give 1, and with an empty name they give 0.
void THOVTrackType::FillSplineBox(const std::string& name)
{
    SplineNames.clear();
    SplineSelected = -1;
    if (!FPackage)
        return;
    for (int i = FPackage->FindEntry(".tdf"); i >= 0; i = FPackage->FindEntryFrom(".tdf", i + 1))
        SplineNames.push_back(ChangeFileExt(ExtractFileName(FPackage->EntryName(i)), ""));
    for (size_t i = 0; i < SplineNames.size() && !name.empty(); ++i)
        if (SameText(SplineNames[i], name))
            SplineSelected = int(i);
    if (SplineSelected < 0 && !SplineNames.empty())
        SplineSelected = 0;
}

std::string THOVTrackType::LoadedSplineName() const
{
    return FSpline ? ChangeFileExt(ExtractFileName(FSpline->FileName), "") : std::string();
}

// Does nothing unless the spline is modified, a package is open and the user agrees. The spline is
// stored under TrackFolder plus its file name, and the package is left unchanged if serialising
// fails. The list is rebuilt, selecting the saved spline, only when the name was new to the
// package.
void THOVTrackType::OfferSplineSave()
{
    if (!FSpline || !FSpline->Modified() || !FPackage)
        return;
    if (!MsgBox().ShowMessageBox("The current Spline has been modified do you want to save it now?",
                                 "Save Spline", false, true))
        return;
    const std::string name = TrackFolder + ExtractFileName(FSpline->FileName);
    const bool isNew = FPackage->IndexOfName(name) < 0;
    TMemoryStream stream;
    if (!FSpline->SaveToStream(stream, 0.0f))
        return;
    stream.SetPosition(0);
    FPackage->AddOrReplace(name, &stream);
    FPackage->SortEntries();
    if (isNew)
        FillSplineBox(ChangeFileExt(ExtractFileName(name), ""));
}

// An index of -1 loads the first ".tdf" entry; any other index is a position in SplineNames, so
// FillSplineBox must have run first. Pending spline edits are forgotten. An existing spline is
// offered for saving before it is overwritten; otherwise a new spline is created and given its
// message box, progress callback, owner and projection. When no entry is found, the spline is
// destroyed and -1 is returned.
int THOVTrackType::LoadSelectedSpline(int index)
{
    if (!FPackage)
        return -1;
    ForgetEdits(TEditOwner::Spline);
    if (FSpline)
        OfferSplineSave();
    else
    {
        FSpline = std::make_unique<TOstSpline>();
        FSpline->Messages = &MsgBox();
        FSpline->OnProgress = [this](const std::string& text, int position)
        { ReportProgress(text, position); };
        FSpline->Owner = this;
        FSpline->Projection = FSplineProjection.get();
    }
    int entry = -1;
    if (index < 0)
        entry = FPackage->FindEntry(".tdf");
    else if (index < int(SplineNames.size()))
        entry = FPackage->IndexOfName(TrackFolder + SplineNames[size_t(index)] + ".tdf");
    if (entry < 0)
    {
        FSpline.reset();
        return -1;
    }
    const uint8_t* data = FPackage->EntryData(entry);
    // A read failure is only logged: the call still returns 0 and the spline takes the entry's
    // name.
    if (const TResult read = FSpline->LoadFromMemory(data, FPackage->EntrySize(entry)); !read)
        LogLine(FPackage->EntryName(entry) + ": " + read.Text(), TKexLog::lfLoading);
    // The spline says itself whether it needs saving: a file of the old format is marked
    // modified, so that packing offers to store it in the current one.
    FSpline->FileName = FPackage->EntryName(entry);
    if (FRenderPanel)
        FRenderPanel->Invalidate();
    return 0;
}

// A given resourceName is first copied from the resources into the package as TrackBase +
// "_d.dxt". A "_d.tga" image, if that is what the search finds, is encoded as mipmapped DXT5,
// stored as the track's "_d.dxt" and deleted, and then the search runs again for ".dxt" only.
// Returns -2 when there is no scene, package, texture or graphics manager or when the conversion
// fails, -1 when the copy fails, and otherwise the graphics manager's result.
int THOVTrackType::LoadDetailTexture(const std::string& resourceName)
{
    if (!FScene || !FPackage)
        return -2;
    if (!resourceName.empty())
    {
        std::unique_ptr<TMemoryStream> stream;
        TKexResManager* res = ResManager();
        if (res && res->OpenFile(resourceName, stream, true) == 0 && stream)
        {
            stream->SetPosition(0);
            if (!FPackage->AddOrReplace(TrackBase + "_d.dxt", stream.get()))
                return -1;
        }
    }
    // The search walks from the last entry down, so when several entries match, the one with the
    // highest index is used.
    const auto findFromEnd = [this](bool withTga)
    {
        for (int i = FPackage->Count() - 1; i >= 0; --i)
        {
            const std::string name = FPackage->EntryName(i);
            if (EndsWithNoCase(name, "_d.dxt") || (withTga && EndsWithNoCase(name, "_d.tga")))
                return i;
        }
        return -1;
    };
    int hit = findFromEnd(true);
    if (hit >= 0 && EndsWithNoCase(FPackage->EntryName(hit), "_d.tga"))
    {
        // A detail texture given as an image becomes the game's texture file.
        const uint8_t* data = FPackage->EntryData(hit);
        QImage image;
        TVellqTarga tga;
        if (!data ||
            !tga.LoadFromMemory(data, FPackage->EntrySize(hit), TVellqTarga::tmKeep, image))
            return -2;
        const std::vector<uint8_t> dxt = dxttexture::EncodeDxt5(image, dxttexture::FormatMipmapped);
        TMemoryStream stream(dxt);
        if (dxt.empty() || !FPackage->AddOrReplace(TrackBase + "_d.dxt", &stream))
            return -2;
        FPackage->DeleteByName(TrackBase + "_d.tga");
        hit = findFromEnd(false);
    }
    if (hit < 0)
        return -2;
    TKexGfxManager* gfx = GfxManager();
    if (!gfx)
        return -2;
    auto stream = EntryStream(hit);
    const std::string name = ExtractFileName(FPackage->EntryName(hit));
    // The previous texture goes first, so that a replaced entry of the same name is read
    // afresh rather than found in the cache.
    ReleaseDetailTexture();
    TKexTexture* texture = nullptr;
    const int result = gfx->LoadTextureFromStream(2, name, texture, *stream);
    // FDetailTexture is set only when the graphics manager reports success.
    if (result == 0)
        FDetailTexture = texture;
    return result;
}

// Reloads when any "_d.dxt" entry exists and releases the texture otherwise; an entry that is only
// "_d.tga" is not converted on this path.
void THOVTrackType::RefreshDetailTexture()
{
    if (!FPackage)
        return;
    for (int i = 0; i < FPackage->Count(); ++i)
        if (EndsWithNoCase(FPackage->EntryName(i), "_d.dxt"))
        {
            LoadDetailTexture();
            return;
        }
    ReleaseDetailTexture();
}

void THOVTrackType::ReleaseDetailTexture()
{
    TKexGfxManager* gfx = GfxManager();
    // The pointer is cleared only when the graphics manager reports the release succeeded with 0;
    // otherwise it is kept.
    if (FDetailTexture && gfx && gfx->ReleaseTexture(FDetailTexture) == 0)
        FDetailTexture = nullptr;
}

// The package is looked for first under UserTracksPath and then next to the project: for
// "C:\\p\\Foo.hovproject" this is UserTracksPath + "Foo.pak", then "C:\\p\\Foo.pak". After that
// the user is asked, and cancelling gives TrackError::NoMatchingPak. A project whose Status is
// nonzero gives TrackError::DamagedProject. The package is loaded partially, checked against the
// project, and then completed step by step.
int THOVTrackType::LoadProject(const std::string& fileName)
{
    const std::string pakName = ChangeFileExt(ExtractFileName(fileName), ".pak");
    std::string candidate = UserTracksPath + pakName;
    if (!FileExists(candidate))
        candidate = ChangeFileExt(fileName, ".pak");
    if (!FileExists(candidate))
    {
        MsgBox().ShowMessageBox("Can't find the PAK file: " + ExtractFileName(candidate) +
                                    " try to locate it yourself.",
                                "PAK File missing");
        TFileDialogRequest request;
        request.Title = "Locate PAK file";
        request.Filter = "HOV Track file (*.pak)|*.pak";
        request.InitialDir = UserTracksPath;
        request.MustExist = true;
        std::string chosen;
        if (!FileDialogs().OpenFile(request, chosen))
            return TrackError::NoMatchingPak;
        candidate = chosen;
    }

    BeginLoadLog(*this);
    LogLine("Loading Project", Open);
    std::unique_ptr<THOVProject> project;
    try
    {
        project = std::make_unique<THOVProject>(fileName);
    }
    catch (...)
    {
        // An unreadable file is the file layer's error, for the caller to report.
        LogLine("Project", Close);
        EndLog(*this);
        throw;
    }
    if (project->Status != 0)
    {
        LogLine(project->StatusText, TKexLog::lfLoading);
        LogLine("Project", Close);
        EndLog(*this);
        return TrackError::DamagedProject;
    }
    int result = LoadPackage(candidate, true);
    if (result != 0)
    {
        LogLine("Couldn't load the project file", Close);
        EndLog(*this);
        return result;
    }
    const TOstTerrain* terrain = Terrain();
    // The check needs the scene and terrain that the partial load just read; any mismatch stops
    // the load before models or activities are read.
    if (!FScene || !terrain || !ProjectMatchesPackage(*project, FScene->CubeFile, *terrain))
    {
        LogLine("Project file doesn't match the PAK file", Close);
        EndLog(*this);
        return TrackError::PakDiffers;
    }
    // Each step is logged as a group every time, but its loader runs only while result is 0. Steps
    // with taken set to false run without affecting result. For example, -3 from LoadParticles
    // leaves result at 0, whereas TrackError::ToyFile from LoadEnvironment skips the sky and every
    // step after it.
    const auto step = [&](const char* begin, const char* end, auto&& load, bool taken)
    {
        LogLine(begin, Open);
        if (result == 0)
        {
            const int r = load();
            if (taken)
                result = r;
        }
        LogLine(end, Close);
    };
    step(
        "Loading models", "Models done", [this] { return LoadSceneObjects(); }, true);
    step(
        "Loading activities", "Activities done", [this] { return LoadActivities(); }, true);
    step(
        "Loading particles", "Particles done", [this] { return LoadParticles(); }, false);
    step(
        "Loading TOY file", "TOY file done", [this] { return LoadEnvironment(); }, true);
    step(
        "Loading Sky cube", "Sky cube done", [this] { return LoadSky(); }, true);
    step(
        "Loading Eco system", "Eco system done", [this] { return LoadEcoSystem(); }, false);
    step(
        "Loading MST file", "MST file done", [this] { return DropMaterialScript(); }, false);
    step(
        "Loading Spline", "Spline done", [this] { return LoadSelectedSpline(-1); }, false);
    step(
        "Loading Detail texture", "Detail texture done", [this] { return LoadDetailTexture(); },
        false);
    LogLine("Project", Close);
    EndLog(*this);
    if (result == 0)
        FillSplineBox(LoadedSplineName());
    return result;
}
