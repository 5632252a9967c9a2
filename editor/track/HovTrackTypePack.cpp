// Packing a track into its package, and making a new track.
#include "track/HovTrackType.h"

#include "archive/HovFolder.h"
#include "archive/KexGfxManager.h"
#include "archive/KexObjectManager.h"
#include "archive/KexResManager.h"
#include "core/Paths.h"
#include "core/StrUtils.h"
#include "layout/HovAtyList.h"
#include "model/DXGmodel.h"
#include "platform/KexLog.h"
#include "platform/MessageBoxService.h"
#include "platform/NewTrackDialog.h"
#include "platform/ProgressSink.h"
#include "ride/KexPhysicsManager.h"
#include "scene/HovEsbFile.h"
#include "scene/HovScene.h"
#include "scene/HovToyFile.h"
#include "terrain/HovMstFile.h"
#include "terrain/OstTerrain.h"
#include "track/TrackPacking.h"

namespace
{
// Open and Close start and end log groups; Models and Textures mark the lines about model and
// texture files.
constexpr uint32_t Open = TKexLog::lfOpenGroup;
constexpr uint32_t Close = TKexLog::lfCloseGroup;
constexpr uint32_t Models = TKexLog::lfModels;
constexpr uint32_t Textures = TKexLog::lfTextures;

// Caption and Position do nothing when the document has no progress sink.
void Caption(const THOVTrackType& doc, const std::string& text)
{
    if (TProgressSink* sink = doc.ProgressSink())
        sink->SetProgressCaption(text);
}

void Position(const THOVTrackType& doc, int position)
{
    if (TProgressSink* sink = doc.ProgressSink())
        sink->SetProgressPosition(position);
}

// A resource folder the game ships (its flags have bit 0): never copied into a package.
bool ReadOnlyFolder(const THOVTrackType& doc, int folder)
{
    // Without a resource manager, no folder counts as one the game ships.
    const TKexResManager* res = doc.ResManager();
    return res && (res->FolderFlags(folder) & 1) != 0;
}

// Folder of the resource called name; -1 when no folder has it.
int ResourceFolder(const THOVTrackType& doc, const std::string& name)
{
    // A nonzero result from FindFile means the name was not found; the entry index is not used.
    const TKexResManager* res = doc.ResManager();
    int folder = -1, entry = -1;
    if (!res || res->FindFile(name, folder, entry) != 0)
        return -1;
    return folder;
}

// The materials of a model in the order its sub-meshes use them (a failed material by its
// name from the table alone), each with the texture files its passes loaded.
struct TPackedMaterial
{
    std::string Name; // with ".dxm"
    // Holds one file name for each pass that has a texture, in pass order.
    std::vector<std::string> Textures;
};
// A material's file name and its textures' file names.
TPackedMaterial PackedMaterial(const TDXMmaterial& m)
{
    // A pass with a loaded texture gives that texture's file name. A pass with only a TextureMap
    // gives the map's file name with ".dxt", so " Data\\Tex\\rock.tga " becomes "rock.dxt". A pass
    // with neither adds nothing.
    TPackedMaterial packed;
    packed.Name = ExtractFileName(m.Name());
    for (int p = 0; p < m.PassCount(); ++p)
    {
        const TShaderPass& pass = *m.Pass(p);
        if (pass.Texture)
            packed.Textures.push_back(ExtractFileName(pass.Texture->Name));
        else if (!Trim(pass.TextureMap).empty())
            packed.Textures.push_back(
                ChangeFileExt(ExtractFileName(Trim(pass.TextureMap)), ".dxt"));
    }
    return packed;
}

// A billboard gives its one material, if it has one. A DXG model gives one entry per sub-mesh, so
// a shared material appears once for each sub-mesh that uses it. Any other model gives an empty
// list. A sub-mesh without a material takes its name from MaterialNames by index modulo their
// count: with five sub-meshes and two names, sub-mesh 3 uses name 1. Entries that still have no
// name are dropped.
std::vector<TPackedMaterial> MaterialsOf(const TKexModel* model)
{
    std::vector<TPackedMaterial> out;
    if (const auto* billboard = dynamic_cast<const TKexBillboard*>(model))
    {
        if (billboard->Material)
            out.push_back(PackedMaterial(*billboard->Material));
        return out;
    }
    const auto* dxg = dynamic_cast<const TDXGmodel*>(model);
    if (!dxg)
        return out;
    for (size_t i = 0; i < dxg->SubMeshes.size(); ++i)
    {
        const TDXMmaterial* m = dxg->SubMeshes[i].Material.get();
        TPackedMaterial packed;
        if (m)
            packed = PackedMaterial(*m);
        else if (!dxg->MaterialNames.empty())
            packed.Name = ChangeFileExt(
                ExtractFileName(dxg->MaterialNames[i % dxg->MaterialNames.size()]), ".dxm");
        if (!packed.Name.empty())
            out.push_back(std::move(packed));
    }
    return out;
}

// Ends the packing log and hides the progress window on every way out of BuildPackage.
struct TPackScope
{
    // Only a reference is held, so the scope must end before the document does; here it lives only
    // for one BuildPackage call.
    const THOVTrackType& Doc;
    ~TPackScope()
    {
        if (TKexLog* log = Doc.KexLog())
            log->EndLog();
        if (TProgressSink* sink = Doc.ProgressSink())
            sink->HideProgress();
    }
};
} // namespace

// An empty fileName packs into the open package's file. BuildPackage may change target, for
// example by adding ".pak", and that resolved name is the one saved and mounted. On success, the
// modified flags are cleared, the package is mounted again from target, and the track's names
// switch to the ones BuildPackage chose. If no package was written and none is mounted, the open
// package's file is mounted again.
int THOVTrackType::PackTrack(const std::string& fileName)
{
    std::string target = fileName;
    int result = -1;
    try
    {
        result = BuildPackage(target);
        // Only a complete package is written: an abandoned or refused pack leaves the file
        // on disk as it was.
        if (result == 0 && FPackage)
            FPackage->SaveAs(target);
        // FRemoved holds the bytes of entries removed during the build, which only CopyResource
        // needs; it is emptied after every build that returns.
        FRemoved.Clear();
    }
    catch (...)
    {
        // The file on disk is still the previous one: the editor goes on with it mounted.
        if (!target.empty() && FileExists(target))
            MountPackage(target, false);
        throw;
    }
    if (result == 0)
    {
        // Everything is in the package now: nothing is left to pack.
        FEnvironmentEdited = FPackageEdited = false;
        if (TOstTerrain* terrain = Terrain())
            terrain->SetModified(false);
        if (FActivities)
            FActivities->Modified = false;
        if (FEcoSystem)
            FEcoSystem->Modified = false;
        MountPackage(target, false);
        TrackFolder = FTrackDir;
        TrackFileName = FNewName;
        TrackBase = FTrackDir + FNewName;
    }
    else if (FPackage && PackageIndex < 0 && FileExists(FPackage->FileName()))
        MountPackage(FPackage->FileName(), false); // nothing written: the open file again
    return result;
}

// Works only on the package in memory; PackTrack writes the file. Returns -1 for an extension the
// editor does not list or when the user refuses to keep the old name, and 0 otherwise. The parts
// are written in order: material script, terrain, scene with its models, particles and collision
// files, environment, activities, eco-system, and the terrain material.
int THOVTrackType::BuildPackage(std::string& fileName)
{
    if (fileName.empty() && FPackage)
        fileName = FPackage->FileName();
    // A name without an extension gets ".pak": "Foo" becomes "Foo.pak". "Foo.PAK" keeps its
    // extension, which is compared in lower case below.
    if (!fileName.empty() && ExtractFileExt(fileName).empty())
        fileName += ".pak";
    std::string extensions;
    GetFileExtensions(extensions);
    const std::string ext = LowerCase(ExtractFileExt(fileName));
    // The extension only has to occur somewhere in the extensions string, because it is found as a
    // substring.
    if (ext.empty() || extensions.find(ext) == std::string::npos)
    {
        MsgBox().ShowMessageBox("This file extension is not recognised by the editor.",
                                "Unrecognised Track file type");
        return -1;
    }

    // The scope is created after the extension check, so an early -1 neither ends a log nor hides
    // a progress window that was never started.
    TPackScope scope{*this};
    // Packing renames and rewrites the track's parts in place: the edits made before cannot
    // be taken back over it.
    ForgetAllEdits();
    FRemoved.Clear();
    if (TKexLog* log = KexLog())
        log->BeginPackLog();
    LogLine("Saving track", Open);
    UnmountPackage();
    // Without an open package, an empty one named after the target is created.
    if (!FPackage)
        FPackage = THovFolder::CreateEmpty(fileName);
    // The spline is offered for saving before any renaming, so a spline the user saves is already
    // an entry when the track's entries are renamed.
    OfferSplineSave();
    if (TProgressSink* sink = ProgressSink())
        sink->ShowProgress();

    FNewName = trackpack::NewName(fileName);
    FTrackDir = trackpack::TrackDir(FNewName);
    std::string oldName = TrackFileName;
    // The old name comes from the terrain entry when there is one: "Old.dx.trn" loses two
    // extensions and gives "Old". Otherwise TrackFileName is used.
    if (const int trn = FPackage->FindEntry(".dx.trn"); trn >= 0)
        oldName = ChangeFileExt(ChangeFileExt(ExtractFileName(FPackage->EntryName(trn)), ""), "");
    // Entries are renamed only when the names differ other than in case. If renaming fails, the
    // user can keep the old name or stop the pack with -1.
    if (!oldName.empty() && !SameText(oldName, FNewName) && !RenameTrackEntries(oldName, FNewName))
    {
        if (!MsgBox().ShowMessageBox("Do you want to save the track with it's original name?",
                                     "Save PAK anyway", false, true))
            return -1;
        // Kept under its old name: the entries and files stay where they are.
        FNewName = oldName;
        FTrackDir = trackpack::TrackDir(FNewName);
    }
    // FWork is a single buffer: each part is written through ClearWork and StoreWork, and the
    // buffer is released at the end.
    FWork = std::make_unique<TMemoryStream>();

    // The material script, under both of its names.
    Caption(*this, "Saving MST files");
    LogLine("Saving MST file", Open);
    {
        TMstScene scene;
        TMstEnvironment environment;
        TMstActivities activities;
        // The material script is built from the weather particle name without its extension, the
        // sun flare textures, the emitter files and each activity's race map.
        if (FScene)
            scene.WeatherParticle = ChangeFileExt(Trim(FScene->ParticleTextureMapName), "");
        if (FEnvironment)
        {
            for (int i = 0; i < FEnvironment->SunFlareCount(); ++i)
                environment.SunFlareTextures.push_back(FEnvironment->SunFlare(i).TextureMap);
            for (int i = 0; i < FEnvironment->EmitterCount(); ++i)
                environment.EmitterFiles.push_back(FEnvironment->Emitter(i)->EmitterFilename);
        }
        if (FActivities)
            for (int i = 0; i < FActivities->Count(); ++i)
                activities.InterfaceTextures.push_back(FActivities->Activity(i)->RaceMap);
        THovMstFile mst;
        mst.Log = KexLog();
        mst.BuildMaterialScript(FNewName, FActivities ? &activities : nullptr, nullptr,
                                FEnvironment ? &environment : nullptr, FScene ? &scene : nullptr);
        ClearWork();
        mst.SaveToStream(*FWork);
        // The same script is stored twice, in the track's folder and under the environment script
        // folder.
        StoreWork(FTrackDir + FNewName + ".mst");
        StoreWork("Data\\MST\\Env\\" + FNewName + ".mst");
    }
    LogLine("MST file done", Close);

    Caption(*this, "Saving TRN file");
    Position(*this, 10);
    LogLine("Saving terrain", Open);
    // The terrain is written only when it has a file with heights; otherwise the package's
    // existing ".dx.trn" entry is left as it was.
    if (TOstTerrain* terrain = Terrain(); terrain && terrain->File() && terrain->HasHeights())
    {
        ClearWork();
        terrain->File()->SaveToStream(*FWork, false);
        StoreWork(FTrackDir + FNewName + ".dx.trn");
    }
    Position(*this, 50);
    LogLine("Terrain done", Close);

    if (FScene)
    {
        LogLine("Saving SCN file", Open);
        TKexObjectManager* objects = ObjectManager();
        for (int i = 0; i < FScene->ObjectCount(); ++i)
        {
            const TSceneObject* o = FScene->Object(i);
            const std::string modelName = objects && o->Model ? objects->ModelName(o->Model) : "";
            const int folder = modelName.empty() ? -1 : ResourceFolder(*this, modelName);
            // Models that the resource manager cannot find, and models from a folder the game
            // ships, are skipped along with their materials.
            if (folder < 0 || ReadOnlyFolder(*this, folder))
                continue;
            LogLine("Saving model " + o->Name, Open | Models);
            CopyResource("Data\\Geo\\", ExtractFileName(modelName), Models);
            for (const TPackedMaterial& material : MaterialsOf(o->Model))
            {
                LogLine("Saving material " + material.Name, Open | Textures);
                CopyResource("Data\\Tex\\", material.Name, Textures);
                for (const std::string& texture : material.Textures)
                {
                    LogLine("Saving Texture " + texture, Open | Textures);
                    CopyResource("Data\\Tex\\", texture, Textures);
                    LogLine("Texture " + texture, Close | Textures);
                }
                LogLine("Material " + material.Name, Close | Textures);
            }
            LogLine("Model " + o->Name + " done", Close | Models);
        }

        LogLine("Removing existing particles", Open | Textures);
        // The removed particle entries are kept in FRemoved, so CopyResource can put back any file
        // that only the package held.
        trackpack::RemoveParticleEntries(*FPackage, &FRemoved);
        LogLine("Existing particles removed", Close | Textures);
        const std::string effect = ChangeFileExt(Trim(FScene->ParticleTextureMapName), "");
        if (!effect.empty())
        {
            const int folder = ResourceFolder(*this, effect + ".prt");
            // The effect is copied unless the game ships it; an effect found in no folder is still
            // attempted, since CopyResource may restore it from FRemoved.
            if (folder < 0 || !ReadOnlyFolder(*this, folder))
            {
                LogLine("Saving particles", Open);
                // Five files are copied for each effect; for "rain" they are "rain.dxt",
                // "rain.dxm", "rain.prt", "rain_gpu.dxm" and "rain_gpu.prt".
                for (const char* tail : {".dxt", ".dxm", ".prt", "_gpu.dxm", "_gpu.prt"})
                    CopyResource("Data\\Part\\", effect + tail, Textures);
                LogLine("Particles done", Close);
            }
        }

        Caption(*this, "Saving SCN file");
        // The scene names the eco-system only when trees are planted.
        if (FEcoSystem && FEcoSystem->TreeCount() > 0)
            FScene->EcoSystemFile = FNewName + ".esb";
        else
            FScene->EcoSystemFile.clear();
        // Only the first ".scn" entry is deleted before the scene is written under the new name.
        if (const int old = FPackage->FindEntry(".scn"); old >= 0)
            FPackage->DeleteEntry(old);
        ClearWork();
        FScene->Save(*FWork, true, FEnvironment.get(), FActivities.get());
        StoreWork(FTrackDir + FNewName + ".scn");

        LogLine("Removing existing COL files", Open | Models);
        trackpack::RemoveCollisionEntries(*FPackage, &FRemoved);
        LogLine("Existing COL files removed", Close | Models);
        LogLine("Saving COL files", Open);
        for (int i = 0; i < FScene->ObjectCount(); ++i)
        {
            const TSceneObject* o = FScene->Object(i);
            if (!o->HasCol)
                continue;
            // CollisionFiles is a comma-separated list of base names; each is trimmed and given
            // ".col", and empty names are skipped.
            for (const std::string& base : SplitString(o->CollisionFiles, ','))
            {
                const std::string col = Trim(ChangeFileExt(Trim(base), ".col"));
                if (col.empty())
                    continue;
                std::vector<std::string> files{col};
                // A dynamic object also has its moving variant: "...f.col" becomes
                // "...m.col", any other name gets "m.col" in place of its extension.
                if (o->HasPhysicsFile)
                {
                    std::string moving = col;
                    // LowerCase keeps the length, so the position found in the lowered copy
                    // indexes the original; only the first "f.col" is changed, and the case of the
                    // other letters is kept.
                    if (const size_t at = LowerCase(moving).find("f.col"); at != std::string::npos)
                        moving[at] = 'm';
                    else
                        moving = ChangeFileExt(moving, "m.col");
                    files.push_back(moving);
                }
                // The game's own collision files stay out; one that only the package held
                // goes back in.
                for (const std::string& file : files)
                {
                    const int folder = ResourceFolder(*this, file);
                    if (folder >= 0 ? !ReadOnlyFolder(*this, folder)
                                    : FRemoved.Find(file) != nullptr)
                        CopyResource("Data\\Col\\", file, Models);
                }
            }
        }
        LogLine("COL files done", Close);
        LogLine("SCN file done", Close);
    }

    Position(*this, 70);
    if (FEnvironment)
    {
        LogLine("Saving TOY file", Open);
        if (FEnvironment->PhysicsCollectionCount() > 0)
        {
            LogLine("Saving PCO files", Open);
            for (int i = 0; i < FEnvironment->PhysicsCollectionCount(); ++i)
            {
                // Names are cut to 31 characters and a trailing '*' is dropped, so "crates*" looks
                // up "crates.pco". A missing PCO is skipped without a log line and without the
                // FRemoved fallback.
                std::string name = FEnvironment->PhysicsCollection(i).Name.substr(0, 31);
                if (!name.empty() && name.back() == '*')
                    name.pop_back();
                LogLine("Saving " + name, Open | Models);
                std::unique_ptr<TMemoryStream> pco;
                if (TKexResManager* res = ResManager();
                    res && res->OpenFile(name + ".pco", pco, true) == 0 && pco)
                {
                    pco->SetPosition(0);
                    FPackage->AddOrReplace(FTrackDir + name + ".pco", pco.get());
                }
                LogLine(name + " done", Close | Models);
            }
            LogLine("PCO files done", Close);
        }
        // The environment file is written with the scene's sun position and target, or zero
        // vectors when there is no scene.
        std::unique_ptr<TMemoryStream> toy = std::make_unique<TMemoryStream>();
        const TVector3f sunPosition = FScene ? FScene->SunPosition : TVector3f{};
        const TVector3f sunTarget = FScene ? FScene->SunTarget : TVector3f{};
        FEnvironment->SaveToStream(toy, sunPosition, sunTarget);
        toy->SetPosition(0);
        FPackage->AddOrReplace(FTrackDir + FNewName + ".toy", toy.get());
        LogLine("Removing existing emitters", Open);
        // Every ".emt" entry is removed before the current emitters are copied back, so emitters
        // that are no longer used drop out.
        trackpack::RemoveEntriesByExtension(*FPackage, ".emt", &FRemoved);
        LogLine("Existing emitters removed", Close);
        if (FEnvironment->EmitterCount() > 0)
        {
            LogLine("Saving emitters", Open);
            // Each emitter's own file (what the environment file names), once; an emitter
            // without one falls back to its name.
            std::vector<std::string> copied;
            for (int i = 0; i < FEnvironment->EmitterCount(); ++i)
            {
                const TToyEmitter* emitter = FEnvironment->Emitter(i);
                // An emitter whose file is "smoke.emi" copies "smoke.emt"; one without a file uses
                // its name cut to 31 characters plus ".emt". Repeated names, compared without
                // case, are copied once.
                const std::string file = emitter->EmitterFilename.empty()
                                             ? emitter->Name.substr(0, 31) + ".emt"
                                             : ChangeFileExt(emitter->EmitterFilename, ".emt");
                if (std::none_of(copied.begin(), copied.end(),
                                 [&](const std::string& c) { return SameText(c, file); }))
                {
                    copied.push_back(file);
                    CopyResource("Data\\Part\\", file, Textures);
                }
            }
            LogLine("Emitters done", Close);
        }
        LogLine("TOY file done", Close);
    }

    if (FActivities)
    {
        Caption(*this, "Removing old ATY files");
        LogLine("Removing existing activities", Open);
        // Each deletion is followed by a new search from the start, so no shifted index is used.
        for (int i; (i = FPackage->FindEntry(".aty")) >= 0;)
            FPackage->DeleteEntry(i);
        LogLine("Existing activities removed", Close);
        Caption(*this, "Saving ATY files");
        if (FActivities->Count() > 0)
        {
            LogLine("Saving ATY files", Open);
            // Activities are renumbered from 1, giving "activity1.aty" and so on. Drop and end
            // gates that name no object of the scene are cleared before each activity is saved.
            // The new AtyFile names are set before the list is written below, so the ATYLIST names
            // the renumbered files.
            for (int n = 1; n <= FActivities->Count(); ++n)
            {
                TActivity& a = *FActivities->Activity(n - 1);
                for (std::string* ref : {&a.DropGate, &a.EndGate})
                    if (!ref->empty() && (!FScene || FScene->FindObject(*ref) < 0))
                        ref->clear();
                std::unique_ptr<TMemoryStream> aty;
                FActivities->SaveAtyFile(n - 1, aty);
                a.AtyFile = "activity" + std::to_string(n) + ".aty";
                LogLine("Saving " + a.AtyFile, Open);
                if (aty)
                {
                    aty->SetPosition(0);
                    FPackage->AddOrReplace(FTrackDir + a.AtyFile, aty.get());
                }
                LogLine(a.AtyFile + " done", Close);
            }
            LogLine("ATY files done", Close);
        }
        LogLine("Saving ATYLIST file", Open);
        Caption(*this, "Saving ATYLIST file");
        ClearWork();
        // The list is named after the scene when there is one, and otherwise after the activities'
        // display name.
        FActivities->SaveList(*FWork, FScene ? FScene->SceneName : FActivities->DisplayName);
        StoreWork(FTrackDir + FNewName + ".atylist");
        LogLine("ATYLIST file done", Close);
    }

    Position(*this, 80);
    // The eco-system's file replaces any other; without trees there is none.
    for (int esb; (esb = FPackage->FindEntry(".esb")) >= 0;)
        FPackage->DeleteEntry(esb);
    if (FEcoSystem && FEcoSystem->TreeCount() > 0)
    {
        Caption(*this, "Saving ESB file");
        LogLine("Saving ESB file", Open);
        ClearWork();
        FEcoSystem->SaveToStream(*FWork, EcoSystemExtent());
        StoreWork(FTrackDir + FNewName + ".esb");
        LogLine("ESB file done", Close);
        if (FEcoSystem->DefCount() > 0)
        {
            LogLine("Saving Eco billboard texture", Open);
            // Flag 2 copies only the billboard's materials and textures; the definitions use 3,
            // which copies their model files as well.
            PackModel(FEcoSystem->BillboardModel(), "Data\\Eco\\", 2);
            LogLine("Eco billboard texture done", Close);
            LogLine("Saving Eco models", Open);
            for (int i = 0; i < FEcoSystem->DefCount(); ++i)
                PackModel(FEcoSystem->GetDef(i).Model, "Data\\Eco\\", 3);
            LogLine("Eco models done", Close);
        }
    }

    Position(*this, 90);
    // A terrain material is written only when the track folder does not already hold
    // "terrainlod.dxm".
    if (FPackage->IndexOfName(FTrackDir + "terrainlod.dxm") < 0)
        trackpack::WriteTerrainMaterial(*FPackage, FTrackDir, KexLog());
    Position(*this, 100);
    LogLine("Saving track done", Close);
    FWork.reset();
    return 0;
}

// Returns false without a package or when the package's entries cannot be renamed; in that case
// the scene and activities are left untouched. Otherwise the scene's references and each
// activity's file names follow the new name.
bool THOVTrackType::RenameTrackEntries(const std::string& oldName, const std::string& newName)
{
    if (!FPackage || !trackpack::RenameTrackEntries(*FPackage, oldName, newName, MsgBox()))
        return false;
    if (FScene)
        FScene->ReplaceTrackName(oldName, newName);
    // The activities name the track's files by their bare file names; they follow the entries
    // by the same rule, or a renamed track's activities would lose their splines and maps.
    if (FActivities)
        for (int i = 0; i < FActivities->Count(); ++i)
        {
            TActivity& activity = *FActivities->Activity(i);
            for (std::string* file : {&activity.Spline, &activity.AISpline, &activity.CameraFile,
                                      &activity.ReplayFile, &activity.RaceMap})
            {
                if (file->empty())
                    continue;
                const std::string renamed =
                    trackpack::RenamedEntry("\\" + *file, oldName, newName).substr(1);
                if (renamed != *file)
                {
                    *file = renamed;
                    FActivities->Modified = true;
                }
            }
        }
    return true;
}

// The resource manager is tried first, then the bytes kept in FRemoved under the same name. When
// neither has the file, nothing is added and nothing is logged. A success is logged with lfFiles,
// and a refused add is logged with the caller's flags.
void THOVTrackType::CopyResource(const std::string& folder, const std::string& name,
                                 uint32_t logFlags)
{
    if (!FPackage)
        return;
    TKexResManager* res = ResManager();
    std::unique_ptr<TMemoryStream> stream;
    if (!res || res->OpenFile(name, stream, true) != 0 || !stream)
    {
        const std::vector<uint8_t>* kept = FRemoved.Find(name);
        if (!kept)
            return;
        stream = std::make_unique<TMemoryStream>(*kept);
    }
    stream->SetPosition(0);
    if (FPackage->AddOrReplace(folder + name, stream.get()))
        LogLine("Adding file " + name, TKexLog::lfFiles);
    else
        LogLine("Couldn't add " + name, logFlags);
}

// Bit 0 of flags copies the model file, but only from a folder the game does not ship. Bit 1
// copies materials and textures whatever folder the model is in, each material's textures before
// its own file. Returns false only for a null model.
bool THOVTrackType::PackModel(const TKexModel* model, const std::string& folder, int flags)
{
    if (!model)
        return false;
    TKexObjectManager* objects = ObjectManager();
    const std::string name = objects ? objects->ModelName(model) : "";
    const int resFolder = name.empty() ? -1 : ResourceFolder(*this, name);
    const bool copied = resFolder >= 0 && !ReadOnlyFolder(*this, resFolder) && (flags & 1);
    if (copied)
    {
        LogLine("Saving model " + name, Open | Models);
        CopyResource(folder, ExtractFileName(name), Models);
    }
    if (flags & 2)
    {
        std::string previous;
        for (const TPackedMaterial& material : MaterialsOf(model))
        {
            // Consecutive sub-meshes of one material store it once.
            if (SameText(material.Name, previous))
                continue;
            previous = material.Name;
            LogLine("Saving material " + material.Name, Open | Textures);
            for (const std::string& texture : material.Textures)
            {
                LogLine("Saving texture " + texture, Open | Textures);
                CopyResource("Data\\Tex\\", texture, Textures);
                LogLine("Texture " + texture + " done", Close | Textures);
            }
            CopyResource("Data\\Tex\\", material.Name, Textures);
            LogLine("Material " + material.Name + " done", Close | Textures);
        }
    }
    if (copied)
        LogLine("Model " + name + " done", Close | Models);
    return true;
}

// Returns -2 when there is no dialog, the user cancels, there is no terrain or the flat terrain
// cannot be made. Otherwise a scene, environment, activity list and empty eco-system are set up,
// and the package is built in memory; BuildPackage's result is ignored and nothing is saved to
// disk here.
int THOVTrackType::NewTrack()
{
    int result = -1;
    CloseTrack();
    UnmountPackage();
    FPackage = THovFolder::CreateEmpty(GamePath + "Data\\UserTracks\\" + "NewTrack.pak");
    TNewTrackSettings settings;
    TNewTrackDialog* dialog = NewTrackDialog();
    TOstTerrain* terrain = Terrain();
    // The terrain is hooked before the dialog opens, and stays hooked when the dialog is
    // cancelled.
    HookTerrain();
    if (!dialog || !dialog->Execute(settings) || !terrain ||
        !terrain->CreateFlatTerrain(settings.Tiles, settings.UsedBaseLevel(), settings.MaxElevation,
                                    settings.GridStrength))
        result = -2;
    else
    {
        TProgressScope progress(ProgressSink());
        CreateScene();
        TrackFolder = "Data\\UserTracks\\NewTrack\\";
        TrackFileName = "NewTrack";
        TrackBase = "Data\\UserTracks\\NewTrack\\NewTrack";
        FScene->NewScene("New Track", "NewTrack", settings.GridStrength, settings.Tiles,
                         "sky01.cub");
        if (!FEnvironment)
            FEnvironment = std::make_unique<THovToyFile>();
        CreateActivities();
        FActivities->NewList(FScene->SceneName);
        MakeEcoSystem().Modified = false; // no trees until the author picks an eco-system
        LoadParticles();
        LoadSky();
        int folder = -1, entry = -1;
        // The detail texture "Cus01_d.dxt" is copied in only when the resources hold it.
        if (TKexResManager* res = ResManager();
            res && res->FindFile("Cus01_d.dxt", folder, entry) == 0)
            LoadDetailTexture("Cus01_d.dxt");
        SyncPhysics();
        std::string target = UserTracksPath + "NewTrack.pak";
        BuildPackage(target);
        // PackageIndex is set to -1, the state that PackTrack tests before mounting the open
        // package's file again.
        PackageIndex = -1;
        result = 0;
    }
    EnableTrackButtons(result == 0);
    if (FTestInEditorBtn)
        FTestInEditorBtn->SetLatched(false);
    // The spline list is filled from whatever ".tdf" entries the built package holds.
    if (result == 0)
        FillSplineBox();
    Loaded = result == 0;
    return result;
}
