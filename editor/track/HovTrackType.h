// The document for the game's track packages.
#pragma once

#include "track/CustomTrackType.h"
#include "track/EditCommand.h"
#include "track/TrackPacking.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class THovFilePlugIn;
class TKexFileStreamPlugIn;
class THovGfxPlugIn;
class THovObjPlugIn;
class THovFolder;
class THOVScene;
class THovSky;
class TModelLib;
class TAlphaTexRenderList;
class THovToyFile;
class THovEsbFile;
class TOstEsbTerrain;
class THOVAtyList;
class TKexModel;
class TOstSpline;
class TSplineProjection;
class TMemoryStream;
struct TMotConvertParams;
class TStream;
struct TAtyNotification;
struct TActivity;

// Load error codes and what GetErrorText says for them.
namespace TrackError
{
constexpr int PakFile = -3;
constexpr int TrnFile = -4;
constexpr int ScnFile = -5;
constexpr int ActivityList = -6;
constexpr int ToyFile = -7;
constexpr int ActivityListMissing = -8;
constexpr int ScnFileMissing = -9;
constexpr int DamagedProject = -200;
constexpr int NoMatchingPak = -201;
constexpr int PakDiffers = -202;
constexpr int BadStringLength = -220;
constexpr int InvalidStringLength = -221;
constexpr int UnknownBlock = -222;
} // namespace TrackError

class TFileDialogService;
class TKexGfxManager;
class TKexLog;
class TKexTexture;
class TKexObjectManager;
class TKexPhysicsManager;
class TKexRideControls;
class QImage;
class TKexResManager;
class TMessageBoxService;
class TNewTrackDialog;
class TOstTerrain;
class TProgressSink;
class TServices;

class THOVTrackType : public TCustomTrackType
{
public:
    static constexpr const char* GameInstallKey = "\\Software\\Qorva\\Hovrax\\Install";
    // The game's program in its folder, and the option naming the launcher that starts it.
    static constexpr const char* GameProgram = "hovrax.exe";
    static constexpr const char* GameSection = "Game";
    static constexpr const char* GameLauncherKey = "GameLauncher";
    static constexpr const char* FileFilter =
        "Hov Track files|*.pak;*.HOVProject|Hov Track File (*.pak)|*.pak|Hov Project File "
        "(*.HOVProject)|*.HOVProject";

    // The document over the services it runs on (which must outlive it). It owns every part
    // of the open track, the terrain included.
    explicit THOVTrackType(TServices& services, int flags = 4);
    ~THOVTrackType() override;

    TServices& Services() const { return FServices; }
    // The services as the document's own code reaches them: the ones it was built over.
    TMessageBoxService& MsgBox() const;
    TKexResManager* ResManager() const;
    TKexObjectManager* ObjectManager() const;
    TKexGfxManager* GfxManager() const;
    TKexPhysicsManager* PhysicsManager() const;
    TKexLog* KexLog() const;
    TProgressSink* ProgressSink() const;
    TNewTrackDialog* NewTrackDialog() const;
    TFileDialogService& FileDialogs() const;
    // Writes a line to the services' log, if they have one.
    void LogLine(const std::string& text, uint32_t flags = 0) const;
    // The terrain of the open track (empty without one); never null.
    TOstTerrain* Terrain() const { return FTerrain.get(); }

    void GetErrorText(int code, std::string& text) override;
    void GetFileFilter(std::string& text) override;
    void GetTypeName(std::string& text) override;
    void GetFileExtensions(std::string& text) override;
    int Reserved5() override;
    void MountResources() override;
    void RegisterPlugIns() override;
    void GetPackageName(std::string& text) override;
    void GetTrackName(std::string& text) override;
    int GetObjectCount() override;
    void GetObjectName(int index, std::string& text) override;
    int GetSplineCount() override;
    void GetSplinePath(int index, std::string& text) override;
    int GetTreeCount() override;
    int GetTreeTypeCount() override;
    void GetTreeTypeName(int index, std::string& text) override;
    void GetHomePosition(TVector3f& point) override;
    bool GetObjectOrient() override;
    void ScreenToGround(int x, int y, float& gx, float& gz) override;
    void ToolButtonClick(TToolButton* sender) override;
    void ToolButtonLatchChanged(TToolButton* sender, bool& latched) override;
    void SetObjectOrient(bool flag) override;
    void ModeChanged() override;
    void ReleaseResources() override;
    void UnregisterPlugIns() override;
    void StopRide() override;
    int Initialise(TRenderView* renderPanel, TWukOptions* options) override;
    int Finalise() override;
    int CloseTrack() override;
    void FillPickList(void* sender, int propertyId, TStringItems& list) override;
    void FillCheckList(TPropertyTreeView* tree, int rowTag, TStringItems& checks) override;
    bool PropertyChanged(const TPropertyRecord& record) override;
    int ExecuteCommand(void* sender, int code, int64_t parameter) override;
    bool IsModified() override;
    int NewTrack() override;
    int OpenTrack(const std::string& fileName) override;
    int PackTrack(const std::string& fileName) override;
    void SavePhysics(const std::string& fileName) override;
    void LoadPhysics(const std::string& fileName) override;
    // The scene physics and the player's physics settings as rows (Options page), tagged
    // from the physics manager's and the player's owner ids.
    void FillPhysicsProperties(TPropertyTreeView* tree);
    // The block file error of the last SavePhysics or LoadPhysics; 0 when it went well.
    int PhysicsFileError = 0;
    // The physics settings file last loaded or saved (empty: none, the built-in defaults).
    const std::string& PhysicsFile() const { return FPhysicsFile; }
    // Whether the physics settings differ from what was last loaded or saved (or from the
    // defaults when no file was): edits on the Options page that a save would keep.
    bool PhysicsModified() const;
    // Brings the physics manager up to the terrain and the scene: the physics terrain and
    // the scene objects' bodies.
    void SyncPhysics();
    // Runs the test ride inside the latch handler until the button is released; false when
    // it could not start.
    bool RunTestRide();

    // --- the test ride, pass by pass (the window runs them through RunTestRide, ze2 and
    // the tests one by one) ---
    // The controls a ride reads (the window's keyboard, a script); not owned.
    void SetRideControls(TKexRideControls* controls) { FRideControls = controls; }
    // Checks what a ride needs and starts it; false after the "Ride error" message.
    bool StartRide();
    // One pass with dt seconds, or with the physics manager's frame time when negative.
    // False when the ride ended in it (the physics failed, with its message).
    bool RidePass(float dt = -1.0f);
    // Releases the controls and puts the editor back as it was before the ride.
    void EndRide();
    bool RideStarted() const { return FRideStarted; }
    // A texture of the resources as a picture (the ride's dial); false when there is none.
    bool ResourceImage(const std::string& name, QImage& image) const;
    // Called twice in every pass to let the window handle what is waiting (the ride owns the
    // user-interface thread while it runs).
    std::function<void()> ProcessMessages;
    bool PickObject(int& id, const TVector3f& origin, const TVector3f& direction) override;
    bool SelectObject(int id, bool flag, bool locate, int extra) override;
    int GetSelectedObject() override;
    // Ids 0x100000 .. 0x10FFFF: the object's rows (tagged 0x100000 + row) in the tree, height
    // 96. An id of no object shows no rows.
    void FillObjectProperties(int id, TPropertyTreeView* tree, int& height) override;
    // The capability word (ObjectCaps) of the object with that id; 0 for no object.
    int ObjectCapabilities(int id) const;
    void FillObjectList(TStringItems& list) override;
    void LocateObject(int id) override;
    int SetSelectionTransform(const TVector3f& values, int mode) override;
    int NudgeSelection(const TVector3f& step, int mode, int extra) override;
    void CreateToolButtons(TToolBarHost* toolBar) override;
    int CreateToolWindows(TDockHost* rightDock, TDockHost* leftDock) override;
    void SaveToolWindowLayout(TDockHost* rightDock, TDockHost* leftDock) override;
    void ShowToolWindows() override;
    // The document's tool windows: each is named once here (name, caption, docking key,
    // default dock) and made through the main window's dock areas.
    static const std::vector<TToolWindowSpec>& ToolWindowSpecs();
    // The window made for that spec's name; nullptr when the program made none.
    TToolWindow* ToolWindow(const std::string& name) const;
    // EditKind: the spline commands at the selected node, one edit each; a refusal is the
    // spline's message and changes nothing.
    void EditAt(int kind, const TVector3f& point, int extra, int flag) override;
    void PlaceAt(int kind, int folder, float rotation, const TVector3f& point, int extra,
                 int entry) override;
    void ClickAt(int kind, const TVector3f& point) override;
    void SnapSelectionToGround() override;
    // The distinct model names of the scene's objects, sorted, to OnPartsList (without one,
    // to the log).
    void MakePartsList() override;
    std::vector<std::string> PartsList() const;
    std::function<void(const std::vector<std::string>& names)> OnPartsList;
    void PaintOverlay(TCanvasView* canvas) override;
    void RenderShadowMap(TGfxDevice* device) override;
    bool LoadSpline(int n) override;
    // Nothing (false) with flag set or without a model library; else the tree is refilled:
    // the node for models the library does not know, the library's categories, then every
    // ".dxg" of the listed resource folders under its category or that node.
    bool FillModelTree(TModelTreeView* tree, bool flag) override;
    // Imports and exports of whole files (kinds in HovTrackTypeImport.cpp); x is the column,
    // z the row of the section chosen on the terrain map. Every change is one edit.
    void ImportFile(int kind, const std::string& fileName, float x, float z) override;
    void ExportFile(int kind, const std::string& fileName, float x, float z) override;
    // Proposes the first free TrackFolder + "Anim\SplinePath" + n + ".mot" (n 1 to 60) and
    // asks for the name; true when the path was stored.
    int SaveCameraPath(TKexSplinePath* path) override;
    // The path as a MOT motion (the motion converter over this track's terrain); false,
    // with nothing written, when it cannot be converted.
    bool PathToMotion(const TKexSplinePath& path, TStream& stream) const;
    // Asks for the spline creation parameters of each conversion (the window's dialog); false
    // cancels it. Without it the conversion takes the defaults.
    std::function<bool(TMotConvertParams&)> AskMotionParameters;
    void GetModelCaption(int id, std::string& text) override;
    // Kind 4: the sky of that resource entry becomes the track's sky.
    void SelectResource(int kind, int folder, int entry) override;
    // Spline editing in the view (Mode 2 with a spline, no ride): a press with the right
    // button (MouseShift::RightButton) picks the spline point under the mouse and, on the
    // selected node, starts a drag that moves with the mouse (all three points while Ctrl is
    // held) and ends with the release, as one edit; a press with the left button appends a
    // node of half width SplineWidth there. Without a button held the cursor shows whether
    // the mouse is over a spline point (cursor 5).
    void MouseMove(unsigned shift, int x, int y) override;
    void MouseDown(int button, unsigned shift, int x, int y) override;
    void MouseUp(int button, unsigned shift, int x, int y) override;
    // The ground under a point of the view: false when the view gives no ray there or the ray
    // does not go down.
    bool GroundPoint(int x, int y, TVector3f& point);
    // A spline drag is under way.
    bool SplineDragging() const { return FSplineDrag.Active; }
    bool FindGame() override;
    void GetTileMap(QImage& bitmap, int pixelsPerTile) override;
    void CreateControls(uintptr_t instance, int defaultDeviceType, uintptr_t window) override;

    // Paths: GamePath ends with a separator; UserTracksPath is GamePath + "Data\UserTracks\".
    std::string GamePath;
    std::string UserTracksPath;
    std::string TrackFolder;   // e.g. "Data\UserTracks\NewTrack\"
    std::string TrackBase;     // e.g. "Data\UserTracks\NewTrack\NewTrack"
    std::string TrackFileName; // e.g. "NewTrack"

    bool Loaded = false;
    bool Riding = false;
    // The ride's frame statistics: frames and seconds counted since the last refresh of the
    // frames per second, which happens after each second of frames.
    int FrameCount = 0;
    int FramesPerSecond = 0;
    float Elapsed = 0.0f;
    int32_t RenderFlags = 0; // 2: objects cast shadows, 4: trees cast shadows, 8: AND map copy
    int32_t PackageIndex = -1;
    float SplineWidth = 40.0f;

    // Starts the game on the package (offering to pack a modified track first) and waits for
    // it, the editor staying responsive; an end other than the clean one (exit code 1) is
    // reported. True when the game was started.
    bool LaunchGame();
    // The game's exit code after the last launch; -1 when it did not end normally or could
    // not be started.
    int LastGameExitCode = -1;
    // The launcher's words, the game's program file and the track's name.
    std::vector<std::string> GameCommandLine() const;
    // "Hov didn't close properly, error[0x..]:..." for an exit code.
    static std::string GameExitText(uint32_t code);

    TToolButton* TestInGameButton() const { return FTestInGameBtn; }
    TToolButton* TestInEditorButton() const { return FTestInEditorBtn; }

    // The parts of the open track; null when absent.
    THovFolder* Package() const { return FPackage.get(); }
    THOVScene* Scene() const { return FScene.get(); }
    // The sky (made by Initialise), the model library and the frame's transparent items.
    THovSky* Sky() const { return FSky.get(); }
    TModelLib* ModelLibrary() const { return FModelLib.get(); }
    TAlphaTexRenderList* AlphaList() const { return FAlphaList.get(); }
    THovToyFile* Environment() const { return FEnvironment.get(); }
    // The eco-system: tree definitions and planted trees; null until a track made one.
    THovEsbFile* EcoSystem() const { return FEcoSystem.get(); }
    // The eco-system, made when there is none, wired to the models, the terrain and the
    // progress.
    THovEsbFile& MakeEcoSystem();
    // The eco-system's definitions from the resource (folder, entry), the trees kept;
    // folder -1 only chooses the tree type to plant (entry).
    void ChangeEcoSystem(int folder, int entry);
    // Import kind 2: an eco-system file, or trees as text for the definitions there are.
    void ImportEcoSystem(const std::string& fileName);
    // The world size the eco-system's positions are stored over: the terrain's width and
    // twice the scene's terrain border.
    float EcoSystemExtent() const;
    THOVAtyList* Activities() const { return FActivities.get(); }
    TOstSpline* Spline() const { return FSpline.get(); }
    // The terrain's detail texture, held through the graphics manager; null without one.
    const TKexTexture* DetailTexture() const { return FDetailTexture; }

    // The spline box of the activities window: the spline entries of the package (file names
    // without extension) and the selected one (-1: none).
    std::vector<std::string> SplineNames;
    int SplineSelected = -1;

    // --- loading ---
    int LoadPackage(const std::string& fileName, bool partial);
    int LoadSceneHeader();
    int LoadContents(bool partial);
    int LoadProject(const std::string& fileName);
    int LoadTerrainStep();
    int LoadSceneObjects();
    int LoadActivities();
    int LoadParticles();
    int LoadEnvironment();
    int LoadSky();
    int LoadEcoSystem();
    int DropMaterialScript();
    int LoadSelectedSpline(int index);
    int LoadDetailTexture(const std::string& resourceName = {});
    // Lets go of the detail texture (the handle is kept when the manager refuses).
    void ReleaseDetailTexture();
    // The detail texture the package holds now (after an undo or redo of its entries).
    void RefreshDetailTexture();
    // Refills SplineNames from the package, selecting name when present, else the first.
    void FillSplineBox(const std::string& name = {});
    // When the spline has unsaved changes, asks whether to store it in the package first;
    // Yes stores it at TrackFolder + its file name.
    void OfferSplineSave();
    // The loaded spline's entry name without folder and extension; empty without a spline.
    std::string LoadedSplineName() const;

    // --- packing ---
    // Builds the package in memory for fileName (an empty name: the open package's file; no
    // extension: ".pak" added); fileName becomes the name the package is to be written as.
    // 0 when the package is ready to be written.
    int BuildPackage(std::string& fileName);
    bool RenameTrackEntries(const std::string& oldName, const std::string& newName);
    // Copies a resource found through the resource manager into the package as folder + name;
    // one that no resource folder has is taken from what this pack removed from the package.
    void CopyResource(const std::string& folder, const std::string& name, uint32_t logFlags);
    bool PackModel(const TKexModel* model, const std::string& folder, int flags);

    // Packing under this name: NewName and TrackDir of the last BuildPackage.
    const std::string& PackName() const { return FNewName; }

    // --- edits ---
    // Applies the command to its owner. On success the owner's version goes up, the owner is
    // marked modified, the command joins the history (ending any redo) and every subscriber
    // hears of the change. False (nothing kept, nothing raised) when the command was refused.
    bool Execute(std::unique_ptr<TEditCommand> command);
    // Reverts the last command of the history / applies the last reverted one again; false
    // when there is none.
    bool UndoLast();
    bool RedoLast();
    // The race mini-map of the current spline for activity activityIndex, drawn at size
    // (128 or 256): one edit stores its two materials and two textures in the package as
    // "Data\ui\tex\" + the map's name and sets the activity's "Race Map", "Race Map
    // Co-ordinates" and map image. False with error (nothing changed) without a spline, for
    // a spline without nodes, without such an activity or for another size.
    bool GenerateMiniMap(int activityIndex, int size, std::string& error);
    const std::vector<std::unique_ptr<TEditCommand>>& History() const { return FHistory; }
    // Raised by every applied, reverted or re-applied edit of the owner and when the document
    // loads, replaces or closes it; consumers compare it with the value they last saw.
    uint64_t OwnerVersion(TEditOwner owner) const { return FOwnerVersions[size_t(owner)]; }
    using TChangeSubscriber = std::function<void(const TTrackChange&)>;
    // Returns an id for UnsubscribeChanges.
    int SubscribeChanges(TChangeSubscriber subscriber);
    void UnsubscribeChanges(int id);
    // Drops the history of an owner the document is about to load or replace: its commands
    // would no longer find the state they were made on.
    void ForgetEdits(TEditOwner owner);
    void ForgetAllEdits();
    // The parts the commands work on.
    TTrackParts EditParts() const;

private:
    // Unmounts the package at PackageIndex, if any.
    void UnmountPackage();
    // Mounts fileName as the package folder; PackageIndex follows.
    void MountPackage(const std::string& fileName, bool recurse);
    void EnableTrackButtons(bool enabled);
    // Routes the terrain's progress to this document.
    void HookTerrain();
    void CreateScene();
    void CreateActivities();
    void OnActivityNotify(int code, TAtyNotification& arg);
    // Entries of the package / of every resource folder with that extension that accept
    // takes, each name once (with or without its extension).
    void ListPackageEntries(TStringItems& list, const std::string& ext,
                            const std::function<bool(const std::string&)>& accept,
                            bool withExtension) const;
    void ListResourceEntries(TStringItems& list, const std::string& ext,
                             const std::function<bool(const std::string&)>& accept,
                             bool withExtension) const;
    // Reads activity index again from its file in the package.
    void ReloadActivity(int index);
    // The scene's object names (each once); only those whose model is a drop gate.
    void ListSceneObjects(std::vector<std::string>& list, bool dropGatesOnly) const;
    // Warns when the object of that name has a model that is not a drop gate.
    void CheckDropGate(const std::string& name);
    // Offers to save the spline, then starts an empty one under the first free name.
    void NewSpline();
    // Stores the mini-map material or texture of the spline in the package.
    bool StoreMiniMap(int code, TStream* stream);
    // Puts the activity's drop gate on the start gate frame (none: it stays), as one edit.
    void PlaceDropGate(const TActivity& activity, const TMatrix4f* frame);
    // The same on the start gate of the activity's spline.
    void PlaceDropGateOnSpline(const TActivity& activity);
    // Reads the scene (0) or the environment (1) again from the package.
    void ReloadPart(int part);
    // Stores the scene (0), the environment (1) or both (2) in the package as edits.
    bool StorePart(int part);
    // The bytes of entry index as a stream positioned at 0.
    std::unique_ptr<TMemoryStream> EntryStream(int index);
    // Stores the work stream (rewound) in the package under name.
    bool StoreWork(const std::string& name);
    void ClearWork();

    void RaiseChange(const TTrackChange& change);
    // The drag of the spline: what it has done so far as one edit, replacing the edit of its
    // previous step; final adds the release.
    void ApplySplineDrag(bool final);
    // Forgets the drag (the history it was kept in changed under it).
    void DropSplineDrag();
    void MarkOwnerModified(TEditOwner owner);
    // Marks and announces the owners a command changed (its own first, then the others).
    void AnnounceEdit(const TEditCommand& command, bool reverted, bool refreshDetail);

    // A drag of a spline point: where it was pressed and the moves that count. Moves inside
    // the spline's dead zone change nothing and are not kept; after the first one beyond it,
    // a move with the same Ctrl state as the last replaces it (the point follows the mouse).
    struct TSplineDragStep
    {
        bool MoveAll = false;
        float X = 0.0f, Z = 0.0f;
    };
    struct TSplineDrag
    {
        bool Active = false;
        float FromX = 0.0f, FromZ = 0.0f;
        TVector3f Anchor; // the picked point, for the dead zone
        std::vector<TSplineDragStep> Steps;
        const TEditCommand* Edit = nullptr; // the drag's edit while it heads the history
    } FSplineDrag;

    std::vector<std::unique_ptr<TEditCommand>> FHistory;
    std::vector<std::unique_ptr<TEditCommand>> FRedo;
    std::array<uint64_t, EditOwnerCount> FOwnerVersions{};
    // Edited since loaded or packed, for the parts without a modified flag of their own.
    bool FEnvironmentEdited = false;
    bool FPackageEdited = false;
    std::vector<std::pair<int, TChangeSubscriber>> FSubscribers;
    int FNextSubscriber = 0;

    TWukOptions* FOptions = nullptr;
    // The tool windows made by CreateToolWindows, by spec (nullptr: not made).
    std::vector<TToolWindow*> FToolWindows;
    TKexRideControls* FRideControls = nullptr;
    bool FRideStarted = false;
    // The physics settings as a file holds them (scene block, then the player's block), when
    // they were last loaded or saved; and that file.
    std::vector<uint8_t> PhysicsSettingsBytes() const;
    std::vector<uint8_t> FPhysicsSaved;
    std::string FPhysicsFile;
    int FCameraModeBeforeRide = 0;
    TToolButton* FTestInGameBtn = nullptr;
    TToolButton* FTestInEditorBtn = nullptr;
    uintptr_t FControlsInstance = 0;
    int FControlsDeviceType = 0;
    uintptr_t FControlsWindow = 0;
    // The file, texture and model plug-ins while registered with the managers.
    std::unique_ptr<THovFilePlugIn> FFilePlugIn;
    std::unique_ptr<TKexFileStreamPlugIn> FKexPlugIn;
    std::unique_ptr<THovGfxPlugIn> FGfxPlugIn;
    std::unique_ptr<THovObjPlugIn> FObjPlugIn;

    TServices& FServices;
    std::unique_ptr<TOstTerrain> FTerrain;
    std::unique_ptr<THovFolder> FPackage;
    std::unique_ptr<THOVScene> FScene;
    std::unique_ptr<THovSky> FSky;
    std::unique_ptr<TModelLib> FModelLib;
    std::unique_ptr<TAlphaTexRenderList> FAlphaList;
    std::unique_ptr<THovToyFile> FEnvironment;
    std::unique_ptr<TOstEsbTerrain> FEsbTerrain;
    std::unique_ptr<THovEsbFile> FEcoSystem;
    std::unique_ptr<THOVAtyList> FActivities;
    std::unique_ptr<TOstSpline> FSpline;
    std::unique_ptr<TSplineProjection> FSplineProjection;
    TKexTexture* FDetailTexture = nullptr; // a reference held in the graphics manager
    std::string FNewName;                  // NewName of the package being built
    std::string FTrackDir;
    std::unique_ptr<TMemoryStream> FWork; // the stream every packed item passes through
    trackpack::TRemovedEntries FRemoved;  // entries the pack being built took out
};
