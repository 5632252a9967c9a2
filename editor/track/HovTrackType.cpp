/*
 * Serves as the editor's track document for the game: it connects the editor's services (resource,
 * object, graphics and physics managers, message box, log, progress) to the terrain, scene,
 * eco-system, activity list, sky and player that make up a loaded track. Game folders are mounted
 * into the resource manager, and the track package is mounted and unmounted with each track.
 * Physics settings files are read and written as blocks, with a byte baseline kept so that edits
 * can be detected. Mouse and tool input becomes selection, placement and spline edits run through
 * Execute, and a spline drag counts as one undoable edit. Initialise loads physics settings only
 * when MountResources has already created the player, and CloseTrack clears the track without
 * destroying the terrain object.
 */
#include "track/HovTrackType.h"
#include "platform/FileDialogService.h"
#include "platform/KexLog.h"
#include "track/Services.h"

#include "KexPhysics.h"
#include "archive/HovFolder.h"
#include "archive/HovResPlugIns.h"
#include "archive/KexFileStream.h"
#include "archive/KexGfxManager.h"
#include "archive/KexObjectManager.h"
#include "archive/KexResManager.h"
#include "core/Paths.h"
#include "core/StrUtils.h"
#include "layout/HovAtyList.h"
#include "layout/OstSpline.h"
#include "layout/TerrainSplineProjection.h"
#include "model/HovObjPlugIn.h"
#include "model/HovSky.h"
#include "platform/MessageBoxService.h"
#include "platform/RegistryStore.h"
#include "platform/WukOptions.h"
#include "ride/KexParticleSystem.h"
#include "ride/KexPhysicsManager.h"
#include "ride/KexPhysicsRanges.h"
#include "ride/KexPlayer.h"
#include "ride/KexSoundManager.h"
#include "scene/HovEsbFile.h"
#include "scene/HovScene.h"
#include "scene/HovToyFile.h"
#include "scene/ModelLib.h"
#include "terrain/OstTerrain.h"
#include "track/AlphaTexRenderList.h"
#include "track/TrackEdits.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace
{
// Pairs a track error code with its message; GetErrorText looks codes up in kErrorTexts.
struct TErrorText
{
    int Code;
    const char* Text;
};

// A code missing from this table yields empty text. The last three texts end in ": " and carry no
// position themselves.
constexpr TErrorText kErrorTexts[] = {
    {TrackError::PakFile, "Error in the PAK file."},
    {TrackError::TrnFile, "Error loading the TRN file."},
    {TrackError::ScnFile, "Error loading the SCN file."},
    {TrackError::ActivityList, "Error loading the Activity list."},
    {TrackError::ToyFile, "Error loading the TOY file."},
    {TrackError::ActivityListMissing, "Activity List not found."},
    {TrackError::ScnFileMissing, "SCN file not found."},
    {TrackError::DamagedProject, "Damaged project file."},
    {TrackError::NoMatchingPak, "Can't find a matching PAK file."},
    {TrackError::PakDiffers, "The PAK file is different from the project file."},
    {TrackError::BadStringLength, "Bad string length at: "},
    {TrackError::InvalidStringLength, "Invalid string length at offset: "},
    {TrackError::UnknownBlock, "Unknown block at offset: "},
};

// The resource folders of an installed game, in search order: path below the game folder,
// caption, recurse, flags.
struct TGameFolder
{
    const char* Path;
    const char* Caption;
    bool Recurse;
    unsigned Flags;
};

// Four package files and five folders. Only the custom models folder is searched recursively, and
// it is the only one with an empty caption.
constexpr TGameFolder kGameFolders[] = {
    {"data\\common.pak", "Common", false, 1},
    {"data\\tex.pak", "Textures", false, 3},
    {"data\\env.pak", "Activity", false, 3},
    {"data\\aud.pak", "Audio", false, 1},
    {"Media\\ecosystems\\", "Eco Systems", false, 0},
    {"Media\\hiTexture\\", "Bump maps", false, 1},
    {"Media\\pco\\", "Physics", false, 3},
    {"Media\\stadium\\", "Stadiums", false, 3},
    {"Media\\CustomModels\\", "", true, 0},
};
} // namespace

// The spline projection is built over the terrain object, so FTerrain must already hold it when
// this initialiser runs; members are initialised in their declaration order.
THOVTrackType::THOVTrackType(TServices& services, int flags)
    : TCustomTrackType(flags), FServices(services), FTerrain(std::make_unique<TOstTerrain>()),
      FSplineProjection(std::make_unique<TTerrainSplineProjection>(*FTerrain))
{
    // Terrain messages go to the same message box that the services give the rest of the document.
    FTerrain->Messages = &MsgBox();
}

THOVTrackType::~THOVTrackType()
{
    // The managers outlive the document: they must not keep its plug-ins (nor the player's
    // models). The physics lets go of the scene's objects before the scene goes.
    if (FPlayer)
        FPlayer->ReleaseModels();
    FEcoSystem.reset(); // its tree models go back to the object manager first
    // The plug-ins leave the managers before their unique_ptrs free them, so no manager keeps a
    // pointer to a freed plug-in.
    UnregisterPlugIns();
    if (TKexPhysicsManager* physics = PhysicsManager())
        physics->ReleaseSceneObjects();
}

// The eco-system is created once and wired only to the managers that exist at that moment. Each
// call re-points it at the terrain adaptor, which is made once per document over the terrain
// object that lives as long as the document does.
THovEsbFile& THOVTrackType::MakeEcoSystem()
{
    if (!FEcoSystem)
    {
        FEcoSystem = std::make_unique<THovEsbFile>();
        if (TKexObjectManager* objects = ObjectManager())
            FEcoSystem->UseObjectManager(*objects);
        if (TKexResManager* res = ResManager())
        {
            FEcoSystem->UseMaterials(*res, GfxManager(), KexLog());
            FEcoSystem->Resources = res;
        }
        FEcoSystem->Messages = &MsgBox();
        // Eco-system loading reports its progress through the document's own progress path.
        FEcoSystem->OnProgress = [this](const std::string& text, int position)
        { ReportProgress(text, position); };
    }
    if (TOstTerrain* terrain = Terrain())
    {
        if (!FEsbTerrain)
            FEsbTerrain = std::make_unique<TOstEsbTerrain>(*terrain);
        FEcoSystem->Terrain = FEsbTerrain.get();
    }
    return *FEcoSystem;
}

// The width of the ground plus a border on each side. For example, 4 sections of size 512 with a
// scene border of 100 give 4 * 512 + 2 * 100 = 2248. Without a terrain the width is 0, and without
// a scene the border is 0.
float THOVTrackType::EcoSystemExtent() const
{
    const TOstTerrain* terrain = Terrain();
    const float width = terrain ? float(terrain->SectionsX()) * terrain->SectionSize() : 0.0f;
    return width + 2.0f * (FScene ? FScene->TerrainBorderWidth : 0.0f);
}

TMessageBoxService& THOVTrackType::MsgBox() const
{
    return FServices.Messages();
}

// These accessors pass on whatever the services hold. Callers treat each manager pointer as
// possibly null and skip the step that needs it.
TKexResManager* THOVTrackType::ResManager() const
{
    return FServices.Resources();
}

TKexObjectManager* THOVTrackType::ObjectManager() const
{
    return FServices.Objects();
}

TKexGfxManager* THOVTrackType::GfxManager() const
{
    return FServices.Graphics();
}

TKexPhysicsManager* THOVTrackType::PhysicsManager() const
{
    return FServices.Physics();
}

TKexLog* THOVTrackType::KexLog() const
{
    return FServices.Log();
}

TProgressSink* THOVTrackType::ProgressSink() const
{
    return FServices.Progress();
}

TNewTrackDialog* THOVTrackType::NewTrackDialog() const
{
    return FServices.NewTrackDialog();
}

TFileDialogService& THOVTrackType::FileDialogs() const
{
    // Falls back to NoFileDialogs when the services have none, so callers always get a usable
    // reference.
    return FServices.Dialogs() ? *FServices.Dialogs() : NoFileDialogs();
}

void THOVTrackType::LogLine(const std::string& text, uint32_t flags) const
{
    // Without a log the line is dropped.
    if (TKexLog* log = FServices.Log())
        log->Log(text, flags);
}

// Scans the whole table. If a code were listed twice, the last entry would win; an unknown code
// leaves the text empty.
void THOVTrackType::GetErrorText(int code, std::string& text)
{
    text.clear();
    for (const TErrorText& e : kErrorTexts)
        if (e.Code == code)
            text = e.Text;
}

void THOVTrackType::GetFileFilter(std::string& text)
{
    text = FileFilter;
}
void THOVTrackType::GetTypeName(std::string& text)
{
    text = "Hovrax Track File";
}
void THOVTrackType::GetFileExtensions(std::string& text)
{
    text = ".pak.hovproject";
}
int THOVTrackType::Reserved5()
{
    return 1;
}

// With no game installed, only the program's models and defaults are mounted. Otherwise the game
// folders are mounted in table order, then the turn-spring file, and the defaults folder goes last
// in both cases. A player is always created, even without a resource manager; its models are
// loaded only when both the object and resource managers exist.
void THOVTrackType::MountResources()
{
    TKexResManager* res = ResManager();
    const std::string program = ProgramFolder();
    if (res)
    {
        if (GameMissing())
            res->AddPath(program + "models\\", "Kexora models", false, 1);
        else
        {
            for (const TGameFolder& f : kGameFolders)
                res->AddPath(GamePath + f.Path, f.Caption, f.Recurse, f.Flags);
            res->AddPath(program + "defaults\\atv_turn_spring.kex", "Kexora", false, 3);
        }
        res->AddPath(program + "defaults\\", "Kexora defaults", false, 1);
    }
    FPlayer = std::make_unique<THovPlayer>(PhysicsManager());
    // Spinning wheels throw up dust.
    FPlayer->Vehicle().EmitDust = [this](const KexVec3& at)
    {
        if (TKexParticleSystem* particles = ParticleSystem())
            particles->EmitParticle("Dust 1", {at.x, at.y, at.z});
    };
    // Engine sounds load only when a sound manager exists and reports itself available.
    if (TKexSoundManager* sounds = Services().Sound(); sounds && sounds->Available())
        LoadEngineSounds(*sounds, FPlayer->Vehicle().Engine);
    // The vehicle and the rider as they are drawn; without them a ride does not start.
    if (ObjectManager() && res && !FPlayer->LoadModels(*ObjectManager(), *res))
        LogLine("The player's models could not be loaded.", TKexLog::lfModels);
    // Listeners learn of the player only after its models and sounds have been tried.
    NotifyChange(TrackChange::PlayerCreated);
}

// Unregisters first, so a second call leaves none of the earlier plug-ins registered. The plug-ins
// are owned here, while the managers keep only raw pointers to them, which is why the destructor
// and UnregisterPlugIns take them out again. Each plug-in is registered only with a manager that
// exists.
void THOVTrackType::RegisterPlugIns()
{
    UnregisterPlugIns();
    FFilePlugIn = std::make_unique<THovFilePlugIn>();
    FKexPlugIn = std::make_unique<TKexFileStreamPlugIn>();
    FGfxPlugIn = std::make_unique<THovGfxPlugIn>();
    FObjPlugIn = std::make_unique<THovObjPlugIn>();
    FFilePlugIn->Resources = ResManager();
    FGfxPlugIn->Log = KexLog();
    FObjPlugIn->Resources = ResManager();
    FObjPlugIn->Graphics = GfxManager();
    FObjPlugIn->Log = KexLog();
    // The particle effects load through the same managers.
    if (TKexParticleSystem* particles = ParticleSystem())
    {
        particles->Resources = ResManager();
        particles->Graphics = GfxManager();
        particles->Log = KexLog();
    }
    if (TKexResManager* res = ResManager())
    {
        res->RegisterPlugIn(FFilePlugIn.get());
        res->RegisterPlugIn(FKexPlugIn.get());
    }
    if (TKexGfxManager* gfx = GfxManager())
        gfx->RegisterPlugIn(FGfxPlugIn.get());
    if (TKexObjectManager* objects = ObjectManager())
        objects->RegisterPlugIn(FObjPlugIn.get());
}

void THOVTrackType::GetPackageName(std::string& text)
{
    // Empty when no package is open.
    text = FPackage ? ExtractFileName(FPackage->FileName()) : std::string();
}

void THOVTrackType::GetTrackName(std::string& text)
{
    // Without a scene the package's file name names the track; without a package, nothing.
    if (FScene)
        text = FScene->SceneName;
    else
        GetPackageName(text);
}

int THOVTrackType::GetObjectCount()
{
    return FScene ? FScene->ObjectCount() : 0;
}
void THOVTrackType::GetObjectName(int index, std::string& text)
{
    const TSceneObject* o = FScene ? FScene->Object(index) : nullptr;
    text = o ? ChangeFileExt(o->Name, "") : std::string();
}
int THOVTrackType::GetSplineCount()
{
    // Counts the .tdf entries by searching again from one past each hit. Without a package the
    // loop starts at -1 and the count is 0.
    int count = 0;
    for (int i = FPackage ? FPackage->FindEntry(".tdf") : -1; i >= 0;
         i = FPackage->FindEntryFrom(".tdf", i + 1))
        ++count;
    return count;
}
void THOVTrackType::GetSplinePath(int, std::string& text)
{
    // The index argument is ignored; the selected spline decides. For example, TrackFolder
    // "tracks/a/" with the name "main" gives "tracks/a/main.tdf". An out-of-range selection gives
    // empty text.
    text.clear();
    if (SplineSelected >= 0 && SplineSelected < int(SplineNames.size()))
        text = TrackFolder + SplineNames[size_t(SplineSelected)] + ".tdf";
}
int THOVTrackType::GetTreeCount()
{
    return FEcoSystem ? FEcoSystem->TreeCount() : 0;
}
int THOVTrackType::GetTreeTypeCount()
{
    return FEcoSystem ? FEcoSystem->DefCount() : 0;
}
void THOVTrackType::GetTreeTypeName(int index, std::string& text)
{
    text.clear();
    if (FEcoSystem && index >= 0 && index < FEcoSystem->DefCount())
        text = ChangeFileExt(FEcoSystem->GetDef(index).ModelName.substr(0, 50), "");
}

// Falls back to the base class when there are no heights. Otherwise the point is half the
// terrain's width on both axes, taken from the across count alone. For example, tile spacing 2 and
// 4 sections give 2 * 4 * 256 / 2 = 1024, so the point is (1024, height there, 1024).
void THOVTrackType::GetHomePosition(TVector3f& point)
{
    const TOstTerrain* terrain = Terrain();
    if (!terrain || !terrain->HasHeights())
    {
        TCustomTrackType::GetHomePosition(point);
        return;
    }
    // The centre of the terrain's square, measured along its tiles-across side.
    const float half = terrain->TileSpacing() * float(terrain->SectionsX()) * 256.0f / 2.0f;
    point = {half, terrain->GetHeight(half, half), half};
}

bool THOVTrackType::GetObjectOrient()
{
    return FScene && FScene->ObjectOrient;
}

void THOVTrackType::ScreenToGround(int x, int y, float& gx, float& gz)
{
    // The base class's estimate stays as the answer when no ray can be cast.
    TCustomTrackType::ScreenToGround(x, y, gx, gz);
    const TOstTerrain* terrain = Terrain();
    TVector3f origin, dir;
    // A horizontal ray (dir.y 0) would divide by zero in the passes below, so it keeps the base
    // estimate.
    if (!terrain || !FRenderPanel || !FRenderPanel->ScreenRay(x, y, origin, dir) || dir.y == 0.0f)
        return;
    // Twice: the plane at the terrain height under the last estimate.
    for (int pass = 0; pass < 2; ++pass)
    {
        const float h = terrain->GetHeight(gx, gz);
        const float t = (h - origin.y) / dir.y;
        gx = origin.x + dir.x * t;
        gz = origin.z + dir.z * t;
    }
}

void THOVTrackType::ToolButtonClick(TToolButton* sender)
{
    // Tag 1 is the test-in-game button made in CreateToolButtons; the game launches only when a
    // track is loaded.
    if (!sender || sender->Tag() != 1 || !Loaded)
        return;
    LaunchGame();
}

void THOVTrackType::ToolButtonLatchChanged(TToolButton* sender, bool& latched)
{
    if (!sender || sender->Tag() != 2)
        return;
    // Riding is set before RunTestRide so the ride sees it. If the ride fails, both flags go back,
    // and latched false tells the button to pop up again.
    Riding = latched;
    if (latched && !RunTestRide())
    {
        Riding = false;
        latched = false;
    }
}

// Pushes the current terrain and scene into the physics; without a physics manager nothing
// happens.
void THOVTrackType::SyncPhysics()
{
    TKexPhysicsManager* physics = PhysicsManager();
    if (!physics)
        return;
    if (const TOstTerrain* terrain = Terrain())
        physics->SyncTerrain(*terrain);
    if (FScene)
        physics->SyncScene(*FScene);
}

void THOVTrackType::SetObjectOrient(bool flag)
{
    if (FScene)
        FScene->ObjectOrient = flag;
}

void THOVTrackType::ModeChanged()
{
    if (FMode == TrackMode::Objects && FRenderPanel)
        FRenderPanel->SetKeyboardFocus();
}

// The player's models are released before the player is destroyed. Folders are removed at index 0
// each time because the remaining ones shift down, until none are left.
void THOVTrackType::ReleaseResources()
{
    if (FPlayer)
        FPlayer->ReleaseModels();
    FPlayer.reset();
    if (TKexResManager* res = ResManager())
        while (res->Count() > 0)
            res->RemoveFolder(0);
}

void THOVTrackType::UnregisterPlugIns()
{
    if (TKexResManager* res = ResManager())
    {
        res->UnregisterPlugIn(FFilePlugIn.get());
        res->UnregisterPlugIn(FKexPlugIn.get());
    }
    if (TKexGfxManager* gfx = GfxManager())
        gfx->UnregisterPlugIn(FGfxPlugIn.get());
    if (TKexObjectManager* objects = ObjectManager())
        objects->UnregisterPlugIn(FObjPlugIn.get());
    // The plug-ins are freed only after every manager has let go of them.
    FFilePlugIn.reset();
    FKexPlugIn.reset();
    FGfxPlugIn.reset();
    FObjPlugIn.reset();
}

// Unlatching the editor-test button is how a ride ends here; this method does not clear Riding
// itself.
void THOVTrackType::StopRide()
{
    if (Riding && FTestInEditorBtn)
        FTestInEditorBtn->SetLatched(false);
}

namespace
{
// The physics settings file's blocks: the scene's record and the player's settings.
constexpr int PhysicsBlockKind = 1;
constexpr int PhysicsSceneSubKind = 1;
constexpr int PhysicsPlayerSubKind = 2;
// 32 bytes of values, 4 for the debug sink's slot and 4 for the reserved word, as the file holds
// them.
constexpr size_t PhysicsSceneBlockSize = 40;

// The scene block: the eight values (32 bytes), the debug sink's slot and the reserved word,
// 40 bytes. The sink is this run's function: the file keeps 0 in its slot, never an address.
std::array<uint8_t, PhysicsSceneBlockSize> SceneBlock(const KexSceneProperties& p)
{
    // Zero-filled, so the sink's slot at bytes 32 to 35 stays 0.
    std::array<uint8_t, PhysicsSceneBlockSize> bytes{};
    std::memcpy(bytes.data(), &p, offsetof(KexSceneProperties, DebugSink));
    // Reserved is copied on its own to its fixed file offset of 36, so the file layout does not
    // depend on where the struct places it after the sink pointer in memory.
    std::memcpy(bytes.data() + 36, &p.Reserved, 4);
    return bytes;
}

// Starts from the held properties, so this run's debug sink survives while the file's values and
// reserved word replace the rest. The bytes must span the full 40; LoadPhysics checks the block
// size before calling this.
KexSceneProperties FromSceneBlock(const uint8_t* bytes, const KexSceneProperties& held)
{
    KexSceneProperties p = held;
    std::memcpy(&p, bytes, offsetof(KexSceneProperties, DebugSink));
    std::memcpy(&p.Reserved, bytes + 36, 4);
    return p;
}

std::string WithPhysicsExtension(const std::string& fileName)
{
    // A name without an extension gets ".kex": "track" becomes "track.kex", and "a.cfg" stays as
    // it is.
    return ExtractFileExt(fileName).empty() ? fileName + ".kex" : fileName;
}
} // namespace

// The base class goes first. PackageIndex -1 means no package is mounted. The sky is created once
// per document, while the alpha list and model library are replaced on every call. The model
// library gets an empty game path when the game is missing.
int THOVTrackType::Initialise(TRenderView* renderPanel, TWukOptions* options)
{
    TCustomTrackType::Initialise(renderPanel, options);
    FOptions = options;
    PackageIndex = -1;
    SplineWidth = 40.0f;
    FAlphaList = std::make_unique<TAlphaTexRenderList>();
    if (!FSky)
    {
        FSky = std::make_unique<THovSky>();
        FSky->OnProgress = [this](const std::string& text, int position)
        { ReportProgress(text, position); };
    }
    FModelLib = std::make_unique<TModelLib>(GameMissing() ? std::string() : GamePath);
    if (FScene)
        FScene->ModelLib = FModelLib.get();
    if (FPlayer)
    {
        const std::string def = FPlayer->DefaultPhysicsFile();
        // The stored file is used only when it is non-empty and exists after the extension rule.
        // For example, a stored path that is no longer on disk falls back to the player's default.
        std::string file = options ? options->ReadStringDef("physicsfile", "Physics", def) : def;
        if (file.empty() || !FileExists(WithPhysicsExtension(file)))
            file = def;
        // Without any settings file the defaults stay in force.
        if (FileExists(WithPhysicsExtension(file)))
            LoadPhysics(file);
        else
            FPhysicsSaved = PhysicsSettingsBytes();
    }
    return 0;
}

int THOVTrackType::Finalise()
{
    // The track is closed while the sky, model library and alpha list it may use still exist; the
    // base class is finalised last.
    CloseTrack();
    FAlphaList.reset();
    FSky.reset();
    FModelLib.reset();
    // The windows belong to the main window's frame: the document only lets go of them.
    FToolWindows.clear();
    TCustomTrackType::Finalise();
    return 0;
}

int THOVTrackType::CloseTrack()
{
    // The package leaves the resource manager with the track, so that the next track does
    // not find this one's files first.
    UnmountPackage();
    // The edit history goes before the parts it was recorded against are reset.
    ForgetAllEdits();
    FEnvironmentEdited = FPackageEdited = false;
    // Object ids start again with the next scene: the physics lets go of this one's first.
    if (TKexPhysicsManager* physics = PhysicsManager())
        physics->ReleaseSceneObjects();
    // The parts are dropped after the physics has let go of the scene's objects.
    FPackage.reset();
    FEnvironment.reset();
    FEcoSystem.reset();
    FActivities.reset();
    FScene.reset();
    FSpline.reset();
    ReleaseDetailTexture();
    SplineNames.clear();
    SplineSelected = -1;
    FReserved = 0;
    FReservedFlag = 0;
    // The terrain object is only reset, never freed: the spline projection and the eco-system's
    // adaptor hold it. The progress hook is installed again after the reset.
    if (TOstTerrain* terrain = Terrain())
    {
        terrain->Reset();
        HookTerrain();
    }
    if (TKexParticleSystem* particles = ParticleSystem())
        particles->ClearEffects();
    TrackFolder.clear();
    TrackBase.clear();
    TrackFileName.clear();
    // Always returns 0.
    Loaded = false;
    return 0;
}

bool THOVTrackType::IsModified()
{
    const TOstTerrain* terrain = Terrain();
    // Covers every track part; the physics settings are tracked apart by PhysicsModified.
    return (terrain && terrain->Modified()) || (FScene && FScene->Modified()) ||
           (FActivities && FActivities->Modified) || (FSpline && FSpline->Modified()) ||
           FEnvironmentEdited || FPackageEdited || (FEcoSystem && FEcoSystem->Modified);
}

void THOVTrackType::HookTerrain()
{
    if (TOstTerrain* terrain = Terrain())
        terrain->OnProgress = [this](const std::string& text, int position)
        { ReportProgress(text, position); };
}

void THOVTrackType::UnmountPackage()
{
    // Removes the folder at the index recorded by MountPackage. The index is cleared even when
    // there is no resource manager.
    if (TKexResManager* res = ResManager(); res && PackageIndex >= 0)
        res->RemoveFolder(PackageIndex);
    PackageIndex = -1;
}

// Unmounting first means at most one package is mounted. The new folder's index is found by
// comparing counts: 10 before and 11 after gives index 10. If AddPath adds nothing, PackageIndex
// stays -1.
void THOVTrackType::MountPackage(const std::string& fileName, bool recurse)
{
    UnmountPackage();
    TKexResManager* res = ResManager();
    if (!res)
        return;
    const int before = res->Count();
    res->AddPath(fileName, "", recurse, 2);
    if (res->Count() > before)
        PackageIndex = res->Count() - 1;
}

void THOVTrackType::EnableTrackButtons(bool enabled)
{
    if (FTestInGameBtn)
        FTestInGameBtn->SetEnabled(enabled);
    if (FTestInEditorBtn)
        FTestInEditorBtn->SetEnabled(enabled);
}

// Built once per track and wired to the terrain, the model library and the managers. Scene
// notifications run as commands with no sender.
void THOVTrackType::CreateScene()
{
    if (FScene)
        return;
    FScene = std::make_unique<THOVScene>();
    FScene->TerrainModel = FTerrain.get();
    FScene->ModelLib = FModelLib.get();
    FScene->Resources = ResManager();
    FScene->ModelManager = ObjectManager();
    FScene->Messages = &MsgBox();
    FScene->Log = KexLog();
    FScene->OnProgress = [this](const std::string& text, int position)
    { ReportProgress(text, position); };
    FScene->OnNotify = [this](int code, intptr_t value) { ExecuteCommand(nullptr, code, value); };
}

void THOVTrackType::CreateActivities()
{
    if (FActivities)
        return;
    // The activity list gets the resource manager at construction, even when it is null.
    FActivities = std::make_unique<THOVAtyList>(ResManager());
    FActivities->Messages = &MsgBox();
    FActivities->OnProgress = [this](const std::string& text, int position)
    { ReportProgress(text, position); };
    FActivities->OnNotify = [this](int code, TAtyNotification& arg)
    { OnActivityNotify(code, arg); };
}

// Never returns null: a missing package or entry gives an empty stream. The stream is rewound so
// readers start at byte 0.
std::unique_ptr<TMemoryStream> THOVTrackType::EntryStream(int index)
{
    std::unique_ptr<TMemoryStream> stream =
        FPackage ? FPackage->ExtractEntry(index) : std::unique_ptr<TMemoryStream>();
    if (!stream)
        stream = std::make_unique<TMemoryStream>();
    stream->SetPosition(0);
    return stream;
}

void THOVTrackType::ClearWork()
{
    // The work stream is created on first use and emptied on every call.
    if (!FWork)
        FWork = std::make_unique<TMemoryStream>();
    FWork->Clear();
}

// ClearWork must have run first, since FWork is used without a check. The stream is rewound so the
// package takes it from its start; without a package the result is false.
bool THOVTrackType::StoreWork(const std::string& name)
{
    FWork->SetPosition(0);
    return FPackage && FPackage->AddOrReplace(name, FWork.get());
}

// Writes a header, then the scene block (only when a physics manager exists), then the player
// block. The first error stops the later blocks, and Close still runs. An exception becomes
// keInvalidStream, and its text is shown in place of the code's text. The options entry is written
// whether or not the save succeeded.
void THOVTrackType::SavePhysics(const std::string& fileName)
{
    if (!FPlayer)
    {
        MsgBox().ShowMessageBox(
            "There is a problem with the physics engine so you can't save the physics data.",
            "Can't save physics data", false, false);
        return;
    }
    const std::string file = WithPhysicsExtension(fileName);
    int error = 0;
    std::string reason; // a file that cannot be opened or written says why
    try
    {
        TKexFileStream out;
        out.CreateForWrite(file);
        error = out.WriteFileHeader(0, 1, 1);
        if (error == 0)
            if (TKexPhysicsManager* physics = PhysicsManager())
            {
                TMemoryStream block;
                const std::array<uint8_t, PhysicsSceneBlockSize> bytes =
                    SceneBlock(physics->SceneProperties());
                block.Write(bytes.data(), int64_t(bytes.size()));
                error = out.WriteBlock(block, PhysicsBlockKind, 0, PhysicsSceneSubKind);
            }
        if (error == 0)
        {
            TMemoryStream block;
            // When the player gives no error of its own, the generic block-write error is used.
            if (!FPlayer->WriteSettings(block))
                error = FPlayer->LastError ? FPlayer->LastError : TKexFileStream::keBlockDataWrite;
            else
                error = out.WriteBlock(block, PhysicsBlockKind, 0, PhysicsPlayerSubKind);
        }
        // Close runs even after an error; its result counts only when nothing failed earlier.
        const int closed = out.Close();
        if (error == 0)
            error = closed;
    }
    catch (const std::exception& e)
    {
        error = TKexFileStream::keInvalidStream;
        reason = e.what();
    }
    PhysicsFileError = error;
    if (error != 0)
        MsgBox().ShowMessageBox(reason.empty() ? TKexFileStream::ErrorText(error) : reason,
                                "Error writing physics file", false, false);
    else
    {
        // Only a successful save moves the baseline and the remembered file.
        FPhysicsSaved = PhysicsSettingsBytes();
        FPhysicsFile = ResolvePathForWrite(file);
    }
    // Stored as a path of this system ("/" between folders), whatever the caller wrote.
    if (FOptions)
        FOptions->WriteString("physicsfile", "Physics", ResolvePathForWrite(file));
}

// Reads blocks until they run out, an error occurs or a kind-0 block appears, and skips any kind
// other than the physics kind. The scene block is applied only with a physics manager and an exact
// 40-byte size; other sizes are ignored without a message. Notes on values brought into range come
// from both blocks and are shown together after any error message.
void THOVTrackType::LoadPhysics(const std::string& fileName)
{
    if (!FPlayer)
    {
        MsgBox().ShowMessageBox(
            "The player object has not been initialised so you can't load any physics data.",
            "Can't load physics data", false, false);
        return;
    }
    const std::string file = WithPhysicsExtension(fileName);
    int error = 0;
    std::string reason;               // a file that cannot be opened or written says why
    std::vector<std::string> clamped; // values brought into the Options page's ranges
    try
    {
        TKexFileStream in;
        error = in.OpenForRead(file);
        while (error == 0 && !in.NoMoreBlocks())
        {
            if ((error = in.NextBlock()) != 0)
                break;
            // A block of kind 0 ends the blocks: nothing after it belongs to the settings.
            if (!in.HasBlock())
                break;
            if (in.BlockKind() != PhysicsBlockKind)
                continue;
            TKexPhysicsManager* physics = PhysicsManager();
            if (in.BlockSubKind() == PhysicsSceneSubKind && physics &&
                in.BlockSize() == PhysicsSceneBlockSize)
            {
                std::unique_ptr<TMemoryStream> data;
                if ((error = in.ReadBlockData(data)) != 0)
                    break;
                KexSceneProperties scene =
                    FromSceneBlock(data->Memory(), physics->SceneProperties());
                // Appends a note for each value it brings into range before the properties are
                // applied.
                physicsrows::KeepSceneInRange(scene, physics->SceneProperties(), clamped);
                physics->SetSceneProperties(scene);
            }
            else if (in.BlockSubKind() == PhysicsPlayerSubKind)
            {
                std::unique_ptr<TMemoryStream> data;
                if ((error = in.ReadBlockData(data)) != 0)
                    break;
                // A failed read is an error only when the player sets LastError.
                if (!FPlayer->ReadSettings(*data) && FPlayer->LastError != 0)
                    error = FPlayer->LastError;
                // The vehicle's notes are gathered even when its read failed.
                const std::vector<std::string>& notes = FPlayer->Vehicle().ReadNotes;
                clamped.insert(clamped.end(), notes.begin(), notes.end());
            }
        }
    }
    catch (const std::exception& e)
    {
        error = TKexFileStream::keInvalidStream;
        reason = e.what();
    }
    PhysicsFileError = error;
    if (error != 0)
        MsgBox().ShowMessageBox(reason.empty() ? TKexFileStream::ErrorText(error) : reason,
                                "Error reading the file", false, false);
    if (!clamped.empty())
    {
        // For example: "base.kex holds values ...:", followed by each note on its own line.
        std::string text = ExtractFileName(file) +
                           " holds values outside the ranges the physics settings allow; "
                           "they were brought into range:";
        for (const std::string& note : clamped)
            text += "\r\n" + note;
        MsgBox().ShowMessageBox(text, "Physics settings out of range", false, false);
    }
    // What is in force now counts as loaded, also what a damaged file left.
    FPhysicsSaved = PhysicsSettingsBytes();
    // Remembered as a resolved path even when the read failed.
    FPhysicsFile = ResolvePath(file);
    NotifyChange(TrackChange::PhysicsLoaded);
    // Stored as a path of this system ("/" between folders), also when an older entry
    // named the file with backslashes.
    if (FOptions)
        FOptions->WriteString("physicsfile", "Physics", FPhysicsFile);
}

// The 40 scene bytes, with the sink slot zeroed so the pointer never shows as a change, followed
// by the player's written settings. If the player fails to write, its part is left out. Comparing
// these bytes with FPhysicsSaved is what PhysicsModified does.
std::vector<uint8_t> THOVTrackType::PhysicsSettingsBytes() const
{
    std::vector<uint8_t> bytes;
    if (const TKexPhysicsManager* physics = PhysicsManager())
    {
        const std::array<uint8_t, PhysicsSceneBlockSize> scene =
            SceneBlock(physics->SceneProperties());
        bytes.assign(scene.begin(), scene.end());
    }
    if (FPlayer)
    {
        TMemoryStream player;
        if (FPlayer->WriteSettings(player))
        {
            const std::vector<uint8_t> more = player.Bytes();
            bytes.insert(bytes.end(), more.begin(), more.end());
        }
    }
    return bytes;
}

bool THOVTrackType::PhysicsModified() const
{
    // Without a player the settings never count as modified.
    return FPlayer && PhysicsSettingsBytes() != FPhysicsSaved;
}

bool THOVTrackType::PickObject(int& id, const TVector3f& origin, const TVector3f& direction)
{
    id = 0;
    if (!FScene)
        return false;
    for (int i = 0; i < FScene->ObjectCount(); ++i)
    {
        const TSceneObject* o = FScene->Object(i);
        const TVector3f to = o->Position - origin;
        // Objects without a model, or more than 1000 units away, are skipped; comparing squared
        // lengths avoids a square root.
        if (!o->Model || VectorDot(to, to) > 1000.0f * 1000.0f)
            continue;
        // The ray in the object's own frame against its model's box.
        TMatrix4f inverse;
        // A world matrix with no inverse cannot carry the ray into the object's frame, so that
        // object is skipped.
        if (!MatrixInverse(inverse, o->World))
            continue;
        const TVector3f p = Vec3TransformCoord(origin, inverse);
        const TVector3f d = Vec3TransformNormal(direction, inverse);
        TVector3f min, max;
        o->Model->GetBounds(min, max);
        float enter = 0.0f, leave = std::numeric_limits<float>::max();
        bool hit = true;
        for (int axis = 0; axis < 3 && hit; ++axis)
        {
            const float pa = axis == 0 ? p.x : axis == 1 ? p.y : p.z;
            const float da = axis == 0 ? d.x : axis == 1 ? d.y : d.z;
            const float lo = axis == 0 ? min.x : axis == 1 ? min.y : min.z;
            const float hi = axis == 0 ? max.x : axis == 1 ? max.y : max.z;
            // When the ray runs parallel to this axis, it hits only if its start lies within the
            // box's range on that axis.
            if (std::fabs(da) < 1e-12f)
            {
                hit = pa >= lo && pa <= hi;
                continue;
            }
            float t0 = (lo - pa) / da, t1 = (hi - pa) / da;
            if (t0 > t1)
                std::swap(t0, t1);
            enter = std::max(enter, t0);
            leave = std::min(leave, t1);
            hit = enter <= leave;
        }
        if (hit)
            id = TrackIds::SceneObjectBase + i; // the last one hit in index order
    }
    return id != 0;
}

bool THOVTrackType::SelectObject(int id, bool flag, bool locate, int extra)
{
    if (!FScene)
        return false;
    // Selecting is not an edit: no command, only a redraw.
    bool selected = false;
    // Id -1 with flag false clears the selection. Ids from SceneObjectBase to SceneObjectBase +
    // 0xFFFF map to object indices (SceneObjectBase + 3 is object 3). Any other id only redraws.
    if (id == -1 && !flag)
        selected = FScene->Select(-1, false, false);
    else if (id >= TrackIds::SceneObjectBase && id <= TrackIds::SceneObjectBase + 0xFFFF)
    {
        selected = FScene->Select(id - TrackIds::SceneObjectBase, flag, extra != 0);
        if (selected && locate)
            LocateObject(id);
    }
    if (FRenderPanel)
        FRenderPanel->Invalidate();
    return selected;
}

// Returns -1 without a scene, 0 when nothing is selected, and otherwise the first selected
// object's id. Callers test against SceneObjectBase, so both -1 and 0 mean none.
int THOVTrackType::GetSelectedObject()
{
    if (!FScene)
        return -1;
    for (int i = 0; i < FScene->ObjectCount(); ++i)
        if (FScene->Object(i)->Selected)
            return TrackIds::SceneObjectBase + i;
    return 0;
}
void THOVTrackType::FillObjectProperties(int id, TPropertyTreeView* tree, int& height)
{
    // An id outside the object range leaves both the tree and the height untouched.
    if (id < TrackIds::SceneObjectBase || id > TrackIds::SceneObjectBase + 0xFFFF)
        return;
    // An id of no object (or no scene) empties the tree rather than leave another object's
    // rows on show.
    TPropertyRows rows;
    if (FScene)
        FScene->ShowObject(rows, TrackIds::OwnerSceneObject, id - TrackIds::SceneObjectBase);
    if (tree)
        tree->SetRows(rows);
    // The tree height is fixed at 96 whatever the rows.
    height = 96;
}

int THOVTrackType::ObjectCapabilities(int id) const
{
    const bool inRange =
        id >= TrackIds::SceneObjectBase && id <= TrackIds::SceneObjectBase + 0xFFFF;
    // An out-of-range id, a missing scene or a missing object all give no capabilities.
    if (!FScene || !inRange || !FScene->Object(id - TrackIds::SceneObjectBase))
        return 0;
    // Every object can be located, deleted and put on the ground. Scene objects carry no
    // sound, animation or vehicle path of their own, so those buttons stay off.
    return ObjectCaps::Locate | ObjectCaps::DeleteAndSnap;
}
void THOVTrackType::FillObjectList(TStringItems& list)
{
    list.clear();
    for (int i = 0; FScene && i < FScene->ObjectCount(); ++i)
    {
        TStringItem item;
        GetObjectName(i, item.Text);
        // Each item carries the object's id, not its index, so it can be passed straight to
        // SelectObject.
        item.Object = TrackIds::SceneObjectBase + i;
        list.push_back(std::move(item));
    }
}
// The argument is ignored; the first selected object is the target. The camera sits 20 units
// toward -z and 10 above the ground at its own spot. For example, an object at (100, 5, 300) with
// ground 12 at (100, 280) puts the camera at (100, 22, 280), looking at the object. The ground
// counts as 0 without heights.
void THOVTrackType::LocateObject(int)
{
    const int selected = GetSelectedObject();
    if (selected < TrackIds::SceneObjectBase || !FRenderPanel)
        return;
    const TVector3f at = FScene->Object(selected - TrackIds::SceneObjectBase)->Position;
    const TOstTerrain* terrain = Terrain();
    const float ground =
        terrain && terrain->HasHeights() ? terrain->GetHeight(at.x, at.z - 20.0f) : 0.0f;
    FRenderPanel->PlaceViewCamera({at.x, ground + 10.0f, at.z - 20.0f}, at);
    FRenderPanel->Invalidate();
}
int THOVTrackType::SetSelectionTransform(const TVector3f& values, int mode)
{
    // Returns 0 whether or not the edit ran.
    Execute(TrackEdits::SetSelectionTransform(values, mode));
    return 0;
}
int THOVTrackType::NudgeSelection(const TVector3f& step, int mode, int extra)
{
    // The integer extra travels to the edit as a float.
    Execute(TrackEdits::NudgeSelection(step, mode, float(extra)));
    return 0;
}

void THOVTrackType::CreateToolButtons(TToolBarHost* toolBar)
{
    // The in-game button exists only when the game was found. Tags 1 and 2 match the click and
    // latch handlers, and only the editor button latches. Both start disabled until
    // EnableTrackButtons turns them on.
    if (!GameMissing())
        FTestInGameBtn =
            AddToolButton(toolBar, "", 1, "HELMETBTN", "Test the current track in the game", false);
    FTestInEditorBtn =
        AddToolButton(toolBar, "", 2, "PLAYBTN", "Test the current track in the editor", true);
    if (FTestInGameBtn)
        FTestInGameBtn->SetEnabled(false);
    if (FTestInEditorBtn)
        FTestInEditorBtn->SetEnabled(false);
}

// The order matters: ToolWindow and SaveToolWindowLayout find windows in FToolWindows by their
// position in this list.
const std::vector<TToolWindowSpec>& THOVTrackType::ToolWindowSpecs()
{
    // The resources window docks right only when told so; the others right or left as stored.
    static const std::vector<TToolWindowSpec> specs{
        {"ModelSelectForm", "Resources ", "SelectDocking", DockCode::Left, {DockCode::Right}},
        {"SceneForm", "Scene ", "SceneDocking", DockCode::Right, {DockCode::Right, DockCode::Left}},
        {"HovSplineForm",
         "Activities",
         "SplineDock",
         DockCode::Right,
         {DockCode::Right, DockCode::Left}},
        {"HovFileForm", "Files ", "Docking", DockCode::Left, {DockCode::Right, DockCode::Left}},
    };
    return specs;
}

TToolWindow* THOVTrackType::ToolWindow(const std::string& name) const
{
    const auto& specs = ToolWindowSpecs();
    // Returns null before CreateToolWindows has run or when that window could not be created.
    for (size_t i = 0; i < specs.size() && i < FToolWindows.size(); ++i)
        if (specs[i].Name == name)
            return FToolWindows[i];
    return nullptr;
}

int THOVTrackType::CreateToolWindows(TDockHost* rightDock, TDockHost* leftDock)
{
    const auto& specs = ToolWindowSpecs();
    FToolWindows.assign(specs.size(), nullptr);
    for (size_t i = 0; i < specs.size(); ++i)
    {
        const TToolWindowSpec& spec = specs[i];
        // A window goes to its default dock, or to the other dock when that one is missing. With
        // neither dock it stays null.
        TDockHost* host = spec.DefaultDock == DockCode::Left ? leftDock : rightDock;
        if (!host)
            host = leftDock ? leftDock : rightDock;
        TToolWindow* window = host ? host->CreateToolWindow(spec) : nullptr;
        FToolWindows[i] = window;
        // The stored docking code defaults to 0 when there are no options.
        if (window)
            window->DockAt(DockPlacement(
                spec, FOptions ? FOptions->ReadIntegerDef(spec.DockingKey, "options", 0) : 0));
    }
    return 0;
}

void THOVTrackType::SaveToolWindowLayout(TDockHost*, TDockHost*)
{
    // 3 docked left, 2 docked right, -1 anywhere else (floating or hidden).
    const auto& specs = ToolWindowSpecs();
    // The dock hosts passed in are not used; each window reports its own dock.
    for (size_t i = 0; i < specs.size() && i < FToolWindows.size(); ++i)
    {
        if (!FToolWindows[i] || !FOptions)
            continue;
        const int code = FToolWindows[i]->CurrentDockCode();
        FOptions->WriteInteger(specs[i].DockingKey, "options",
                               code == DockCode::Left || code == DockCode::Right ? code : -1);
    }
}

void THOVTrackType::ShowToolWindows()
{
    for (TToolWindow* window : FToolWindows)
        if (window)
            window->ShowWindow();
}
void THOVTrackType::EditAt(int kind, const TVector3f& point, int extra, int flag)
{
    // Tree edits need an eco-system. Flag 1 plants and any other flag erases, and listeners are
    // told only when the edit changed something.
    if (kind == EditKind::Tree)
    {
        // flag 1 plants a tree of the current type (extra: in every tile of the same type as
        // well), otherwise the trees at the point go.
        if (!FEcoSystem)
            return;
        const bool changed = Execute(flag == 1 ? TrackEdits::PaintTree(point, extra != 0)
                                               : TrackEdits::EraseTrees(point));
        if (changed)
        {
            NotifyChange(TrackChange::EcoSystem);
            if (FRenderPanel)
                FRenderPanel->Invalidate();
        }
        return;
    }
    std::unique_ptr<TEditCommand> command;
    switch (kind)
    {
    case EditKind::InsertNode:
        command = TrackEdits::InsertNodeBefore();
        break;
    case EditKind::DeleteNode:
        command = TrackEdits::DeleteSelectedNode();
        break;
    case EditKind::StartGate:
        command = TrackEdits::PlaceStartGate();
        break;
    case EditKind::FinishGate:
        command = TrackEdits::PlaceFinishGate();
        break;
    case EditKind::Holeshot:
        command = TrackEdits::PlaceHoleshot();
        break;
    default:
        return;
    }
    // The command is already built but is dropped when there is no spline or a drag is under way.
    // An edit run mid-drag would make ApplySplineDrag end the drag, since its edit would no longer
    // be last in the history.
    if (!FSpline || FSplineDrag.Active)
        return;
    if (Execute(std::move(command)) && FRenderPanel)
        FRenderPanel->Invalidate();
}

void THOVTrackType::PlaceAt(int kind, int folder, float rotation, const TVector3f& point, int extra,
                            int entry)
{
    // rotation carries the fence scale: the spacing of objects placed in a row.
    bool placed = false;
    // Kind 1 adds an object and kind 9 replaces the selected model. Kind 8, and every other kind,
    // only shows a message.
    if (kind == 1)
        placed = Execute(TrackEdits::AddObject(folder, entry, point, extra, rotation));
    else if (kind == 9)
        placed = Execute(TrackEdits::ReplaceSelectedModel(folder, entry));
    else if (kind == 8)
        MsgBox().ShowMessageBox("Sorry placing animated models is not yet supported.",
                                "Place animation", false, false);
    else if (kind != 1 && kind != 9)
        MsgBox().ShowMessageBox("Sorry placing this type of object is not supported yet.",
                                "Object placement error", false, false);
    // Listeners hear of the scene change only when an edit actually ran.
    if (placed)
    {
        NotifyChange(TrackChange::SceneObjects);
        if (FRenderPanel)
            FRenderPanel->Invalidate();
    }
}

void THOVTrackType::ClickAt(int kind, const TVector3f& point)
{
    // Kind 0 removes the trees at the point; kind 1 deletes the selected objects.
    if (kind == 0)
    {
        EditAt(EditKind::Tree, point, 0, 0);
        return;
    }
    // Deletion needs a scene and at least one selected object.
    if (kind != 1 || !FScene || GetSelectedObject() < TrackIds::SceneObjectBase)
        return;
    if (Execute(TrackEdits::DeleteSelected()))
    {
        NotifyChange(TrackChange::SceneObjects);
        if (FRenderPanel)
            FRenderPanel->Invalidate();
    }
}
void THOVTrackType::SnapSelectionToGround()
{
    if (Execute(TrackEdits::DropSelectedToTerrain()) && FRenderPanel)
        FRenderPanel->Invalidate();
}
// Names are sorted without regard to case first, because std::unique removes only adjacent
// duplicates. For example, "Rock.x", "rock.X" and "Tree.x" leave one of the two rock spellings and
// "Tree.x". Objects with empty names are left out.
std::vector<std::string> THOVTrackType::PartsList() const
{
    std::vector<std::string> names;
    for (int i = 0; FScene && i < FScene->ObjectCount(); ++i)
        if (const std::string& name = FScene->Object(i)->Name; !name.empty())
            names.push_back(name);
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b)
              { return LowerCase(a) < LowerCase(b); });
    names.erase(std::unique(names.begin(), names.end(),
                            [](const std::string& a, const std::string& b)
                            { return SameText(a, b); }),
                names.end());
    return names;
}

void THOVTrackType::MakePartsList()
{
    const std::vector<std::string> names = PartsList();
    // A listener, when set, takes the list instead of the log.
    if (OnPartsList)
    {
        OnPartsList(names);
        return;
    }
    LogLine("Parts list: " + std::to_string(names.size()) + " models", TKexLog::lfOpenGroup);
    for (const std::string& name : names)
        LogLine(name);
    LogLine("End of parts list", TKexLog::lfCloseGroup);
}
void THOVTrackType::PaintOverlay(TCanvasView*) {}
void THOVTrackType::RenderShadowMap(TGfxDevice*) {}
// n counts from 0 among the .tdf entries: n 2 walks to the third. The entry's file name without
// its extension is passed to FillSplineBox, and whatever SplineSelected then holds is loaded.
// Success means a spline exists afterwards.
bool THOVTrackType::LoadSpline(int n)
{
    if (!FPackage || n < 0)
        return false;
    int entry = FPackage->FindEntry(".tdf");
    for (int k = 0; k < n && entry >= 0; ++k)
        entry = FPackage->FindEntryFrom(".tdf", entry + 1);
    if (entry < 0)
        return false;
    const std::string name = ChangeFileExt(ExtractFileName(FPackage->EntryName(entry)), "");
    FillSplineBox(name);
    LoadSelectedSpline(SplineSelected);
    return FSpline != nullptr;
}
void THOVTrackType::ChangeEcoSystem(int folder, int entry)
{
    // With folder -1 only the tree type to plant changes.
    if (folder == -1)
    {
        if (FEcoSystem)
            FEcoSystem->CurrentDef = entry;
        return;
    }
    // Confirmation is asked for only when trees are planted; declining leaves everything as it
    // was.
    if (FEcoSystem && FEcoSystem->TreeCount() > 0 &&
        !MsgBox().ShowMessageBox("You are about to change the Eco-System which could affect any "
                                 "tree type selections you have made. Do you want to continue?",
                                 "Eco-Ssytem changing..", true, false))
        return;
    TKexResManager* res = ResManager();
    std::unique_ptr<TMemoryStream> stream;
    // A missing manager or an entry that cannot be opened ends the change without a message.
    if (!res || res->OpenEntry(folder, entry, stream) != 0 || !stream)
        return;
    THovEsbFile& eco = MakeEcoSystem();
    // The new definitions; the trees planted stay (their types wrap into the new ones).
    if (const TResult read = eco.LoadFromStream(*stream, true, EcoSystemExtent()); !read)
    {
        MsgBox().ShowMessageBox("The eco-system could not be read: " + read.Text(), "Eco System",
                                false, false);
        return;
    }
    // The trees' edits were made against the old definitions.
    ForgetEdits(TEditOwner::EcoSystem);
    NotifyChange(TrackChange::EcoSystem);
    if (TRenderView* panel = RenderPanel())
        panel->Invalidate();
}

void THOVTrackType::SelectResource(int kind, int folder, int entry)
{
    // Kind 6 changes the eco-system and kind 4 the sky; other kinds, or no sky object, do nothing.
    if (kind == 6)
    {
        ChangeEcoSystem(folder, entry);
        return;
    }
    if (kind != 4 || !FSky)
        return;
    TKexResManager* res = ResManager();
    std::unique_ptr<TMemoryStream> stream;
    if (!res || res->OpenEntry(folder, entry, stream) != 0 || !stream)
        return;
    if (const TResult read = FSky->LoadFromStream(*stream); !read)
    {
        MsgBox().ShowMessageBox("The sky cube could not be read: " + read.Text(), "Sky", false,
                                false);
        return;
    }
    const std::string name = ExtractFileName(res->EntryName(folder, entry));
    // The sky's name is recorded through an edit, so it can be undone. Without a scene the new sky
    // still shows but its name is not kept.
    if (FScene)
        Execute(TrackEdits::EditScene("Choose sky",
                                      [name](THOVScene& scene)
                                      {
                                          scene.SetCubeFile(name);
                                          return true;
                                      }));
    if (TRenderView* panel = RenderPanel())
        panel->Invalidate();
}

void THOVTrackType::GetModelCaption(int id, std::string& text)
{
    text = "Unknown";
    if (!FModelLib)
        return;
    // With bit 0x8000 set, the low 15 bits give a category index: 0x8002 is category 2. Otherwise
    // the id is looked up as a model. Anything not found stays "Unknown".
    if (id & 0x8000)
    {
        if (const int category = id & 0x7FFF; category < FModelLib->CategoryCount())
            text = FModelLib->CategoryName(category);
        return;
    }
    if (const TLibraryData entry = FModelLib->ModelAt(id); entry.Found)
        text = entry.Caption;
}

bool THOVTrackType::GroundPoint(int x, int y, TVector3f& point)
{
    TVector3f origin, dir;
    // Only a ray heading down can meet the ground.
    if (!FRenderPanel || !FRenderPanel->ScreenRay(x, y, origin, dir) || !(dir.y < 0.0f))
        return false;
    // The plane y = 0 first, then twice the plane at the terrain height under the last
    // estimate: exact in the top-down view, close enough on the slopes of a perspective one.
    const TOstTerrain* terrain = Terrain();
    const bool heights = terrain && terrain->HasHeights();
    float h = 0.0f;
    // Three passes with heights and one without. For example, an origin at y 100 with dir.y -0.5
    // gives t 200 on the first pass.
    for (int pass = 0; pass < (heights ? 3 : 1); ++pass)
    {
        const float t = (h - origin.y) / dir.y;
        // The negated test also rejects a t that is NaN.
        if (pass == 0 && !(t >= 0.0f)) // the ground lies behind the view
            return false;
        point = {origin.x + dir.x * t, h, origin.z + dir.z * t};
        if (!std::isfinite(point.x) || !std::isfinite(point.z))
            return false;
        if (heights)
            h = terrain->GetHeight(point.x, point.z);
    }
    // Without heights the point stays on y = 0.
    point.y = h;
    return true;
}

namespace
{
// The left, centre or right point of a node.
TVector3f NodePoint(const TSplineNode& node, int kind)
{
    // Kind 0 is the left point, kind 2 the right, and anything else the centre.
    return kind == 0 ? node.Left : kind == 2 ? node.Right : node.Center;
}
} // namespace

void THOVTrackType::MouseDown(int, unsigned shift, int x, int y)
{
    // Works only in spline mode, with a spline, outside a ride and with no drag already under way.
    if (FMode != TrackMode::Splines || !FSpline || Riding || FSplineDrag.Active)
        return;
    TVector3f at;
    if (!GroundPoint(x, y, at))
        return;
    TOstSpline& spline = *FSpline;
    // When both buttons are reported, the right button takes precedence.
    if (shift & MouseShift::RightButton)
    {
        // On the selected node (or one stacked with it) a drag starts; elsewhere the press
        // selects what it hit, which is no edit of the track.
        const int hit = spline.PickPoint(at.x, at.z);
        if (hit >= 0 && (hit == spline.SelectedNode || spline.Coincide(hit, spline.SelectedNode)))
        {
            FSplineDrag = {};
            FSplineDrag.Active = true;
            FSplineDrag.FromX = at.x;
            FSplineDrag.FromZ = at.z;
            // The anchor is the picked point, left, centre or right, around which MouseMove keeps
            // its dead zone.
            FSplineDrag.Anchor = NodePoint(*spline.Node(hit), spline.PickedKind());
        }
        else
            spline.BeginDrag(at.x, at.z);
    }
    else if (shift & MouseShift::LeftButton)
        Execute(TrackEdits::AppendNode(at.x, at.z, SplineWidth));
    else
        return;
    if (FRenderPanel)
        FRenderPanel->Invalidate();
}

void THOVTrackType::MouseMove(unsigned shift, int x, int y)
{
    if (FMode != TrackMode::Splines || !FSpline || Riding)
        return;
    TVector3f at;
    const bool ground = GroundPoint(x, y, at);
    // Without the right button this only sets the cursor: shape 5 over a spline point and 0
    // elsewhere.
    if (!(shift & MouseShift::RightButton))
    {
        if (FRenderPanel)
            FRenderPanel->SetCursorShape(ground && FSpline->IsOverPoint(at.x, at.z) ? 5 : 0);
        return;
    }
    if (!FSplineDrag.Active || !ground)
        return;
    TSplineDrag& drag = FSplineDrag;
    const TSplineDragStep step{(shift & MouseShift::Ctrl) != 0, at.x, at.z};
    if (drag.Steps.empty())
    {
        // Inside the dead zone round the picked point the spline does not move.
        if (std::fabs(at.x - drag.Anchor.x) < TOstSpline::PickRadius &&
            std::fabs(at.z - drag.Anchor.z) < TOstSpline::PickRadius)
            return;
        drag.Steps.push_back(step);
    }
    else if (drag.Steps.size() > 1 && drag.Steps.back().MoveAll == step.MoveAll)
        drag.Steps.back() = step;
    else
        drag.Steps.push_back(step);
    // Every move replays the whole drag as one edit.
    ApplySplineDrag(false);
}

void THOVTrackType::MouseUp(int, unsigned, int, int)
{
    if (!FSplineDrag.Active)
        return;
    // A release with no steps means the pointer never left the dead zone.
    if (FSplineDrag.Steps.empty())
    {
        // A click on the selected node without moving: the selection moves on to the next
        // node stacked at the same place (a junction), which is no edit of the track.
        if (FSpline)
        {
            FSpline->BeginDrag(FSplineDrag.FromX, FSplineDrag.FromZ);
            FSpline->EndDrag();
        }
        FSplineDrag = {};
    }
    else
        ApplySplineDrag(true);
    if (FRenderPanel)
        FRenderPanel->Invalidate();
}

void THOVTrackType::ApplySplineDrag(bool final)
{
    TSplineDrag& drag = FSplineDrag;
    if (!drag.Active)
        return;
    // The drag is one edit: its last step's edit is taken back and the whole drag so far
    // applied again from where it started. An edit run in between ends the drag.
    if (drag.Edit)
    {
        if (FHistory.empty() || FHistory.back().get() != drag.Edit)
        {
            FSplineDrag = {};
            return;
        }
        std::unique_ptr<TEditCommand> last = std::move(FHistory.back());
        FHistory.pop_back();
        TTrackParts parts = EditParts();
        // Reverted outside the undo path: the edit is popped rather than moved to a redo list, and
        // its owner is still marked modified and told of the change.
        last->Revert(parts);
        TTrackChange change = last->Change();
        change.Reverted = true;
        MarkOwnerModified(change.Owner);
        RaiseChange(change);
        drag.Edit = nullptr;
    }
    const float fromX = drag.FromX, fromZ = drag.FromZ;
    const std::vector<TSplineDragStep> steps = drag.Steps;
    auto command = TrackEdits::EditSpline(
        "Drag node",
        [fromX, fromZ, steps](TOstSpline& s)
        {
            // Picked as when the drag began (nothing but the drag's own edit ran since).
            const int hit = s.PickPoint(fromX, fromZ);
            if (hit < 0 || !(hit == s.SelectedNode || s.Coincide(hit, s.SelectedNode)))
                return false;
            s.BeginDrag(fromX, fromZ);
            for (const TSplineDragStep& step : steps)
                s.DragTo(step.MoveAll, step.X, step.Z);
            // The first step left the dead zone, so the release keeps the selection.
            s.EndDrag();
            return true;
        });
    const TEditCommand* edit = command.get();
    if (Execute(std::move(command)))
        drag.Edit = edit;
    if (final)
        FSplineDrag = {};
}

void THOVTrackType::DropSplineDrag()
{
    // Forgets the drag; any edit it has already made stays in the history.
    FSplineDrag = {};
}

// GamePath and UserTracksPath change only when the install key exists. The game counts as found
// only when Common.pak is present under the path.
bool THOVTrackType::FindGame()
{
    bool found = false;
    TRegistryStore& reg = Registry();
    if (reg.KeyExists(GameInstallKey))
    {
        const auto path = reg.ReadValue(GameInstallKey, "Path");
        GamePath = path && path->Type == TRegValueType::String ? path->Text : std::string();
        // The installer writes the folder with its separator; one typed by hand may lack it.
        if (!GamePath.empty() && GamePath.back() != '\\' && GamePath.back() != '/')
            GamePath += '/';
        UserTracksPath = GamePath + "Data\\UserTracks\\";
        found = FileExists(GamePath + "Data\\Common.pak");
    }
    SetGameMissing(!found);
    return found;
}

// The bitmap is rebuilt only when its size or format differs, and it is always filled black. A
// negative pixelsPerTile counts as 0, which gives an empty image.
void THOVTrackType::GetTileMap(QImage& bitmap, int pixelsPerTile)
{
    const TOstTerrain* terrain = Terrain();
    const int across = terrain ? terrain->SectionsX() : 0;
    const int down = terrain ? terrain->SectionsY() : 0;
    const int p = std::max(0, pixelsPerTile);
    if (bitmap.isNull() || bitmap.width() != across * p || bitmap.height() != down * p ||
        bitmap.format() != QImage::Format_RGB888)
        bitmap = QImage(across * p, down * p, QImage::Format_RGB888);
    bitmap.fill(0);
    if (p == 0 || !terrain || !terrain->HasHeights())
        return;
    // Each section's ground texture, row r of the terrain at the bitmap's row down - 1 - r.
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int r = 0; r < down; ++r)
        for (int c = 0; c < across; ++c)
        {
            const QImage texture = terrain->TextureMapImage(r, c);
            if (!texture.isNull())
                painter.drawImage(QRect(c * p, (down - 1 - r) * p, p, p), texture);
        }
}

// Only records the values; no controls are created here.
void THOVTrackType::CreateControls(uintptr_t instance, int defaultDeviceType, uintptr_t window)
{
    FControlsInstance = instance;
    FControlsDeviceType = defaultDeviceType;
    FControlsWindow = window;
}
