// The document's commands from the tool windows and the main window, the routing of edited
// property rows to the part of the track that owns them, and the choices of drop-down rows.
#include "track/HovTrackType.h"

#include "archive/HovFolder.h"
#include "archive/KexObjectManager.h"
#include "archive/KexResManager.h"
#include "core/Paths.h"
#include "core/StrUtils.h"
#include "layout/HovAtyList.h"
#include "layout/OstSpline.h"
#include "platform/MessageBoxService.h"
#include "platform/ProgressSink.h"
#include "platform/PropertyRows.h"
#include "ride/KexPhysicsManager.h"
#include "ride/KexPhysicsRows.h"
#include "ride/KexPlayer.h"
#include "scene/HovEsbFile.h"
#include "scene/HovScene.h"
#include "scene/HovToyFile.h"
#include "track/RaceMiniMap.h"
#include "track/TrackEdits.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{
// Matches on the file-name part only, lowered first, so a path's folders never match and the part
// must be given in lower case. For example, "Maps\Grass_D.DXT" contains "_d.dxt".
bool Contains(const std::string& name, const std::string& part)
{
    return LowerCase(ExtractFileName(name)).find(part) != std::string::npos;
}

// The extension is compared without regard to case and is given with its dot, as in ".dxt".
bool HasExtension(const std::string& name, const std::string& ext)
{
    return SameText(ExtractFileExt(name), ext);
}

// Adds name once (names compare in any case).
void AddOnce(TStringItems& list, const std::string& name)
{
    // This is a linear scan, so filling a list of n names costs on the order of n² comparisons.
    // The first spelling added is the one that stays.
    for (const TStringItem& item : list)
        if (SameText(item.Text, name))
            return;
    list.push_back({name, 0});
}

// Same rule as the item list above, for plain name lists such as the gate choices.
void AddOnce(std::vector<std::string>& list, const std::string& name)
{
    for (const std::string& item : list)
        if (SameText(item, name))
            return;
    list.push_back(name);
}

// Commands carry pointers packed into their 64-bit parameter. A parameter of 0 comes back as null,
// which every caller tests before use.
template <typename T> T* Pointer(int64_t parameter)
{
    return reinterpret_cast<T*>(static_cast<intptr_t>(parameter));
}
} // namespace

// --- pick lists ---

void THOVTrackType::ListPackageEntries(TStringItems& list, const std::string& ext,
                                       const std::function<bool(const std::string&)>& accept,
                                       bool withExtension) const
{
    // With no package the loop test fails at once and the list is left as it was.
    for (int i = 0; FPackage && i < FPackage->Count(); ++i)
    {
        // The folder is stripped before matching and listing, so entries in different folders with
        // the same file name collapse into one choice.
        const std::string name = ExtractFileName(FPackage->EntryName(i));
        // Without the extension, "grass_d.dxt" and "grass_d.tga" both become "grass_d" and are
        // listed once.
        if (HasExtension(name, ext) && accept(name))
            AddOnce(list, withExtension ? name : ChangeFileExt(name, ""));
    }
}

// Walks every mounted resource folder and each of its entries. With no resource manager nothing is
// added.
void THOVTrackType::ListResourceEntries(TStringItems& list, const std::string& ext,
                                        const std::function<bool(const std::string&)>& accept,
                                        bool withExtension) const
{
    // This is the same filter and dedupe as the package listing, so a name already taken from the
    // package is not repeated here.
    TKexResManager* res = ResManager();
    for (int f = 0; res && f < res->Count(); ++f)
        for (int e = 0; e < res->EntryCount(f); ++e)
        {
            const std::string name = ExtractFileName(res->EntryName(f, e));
            if (HasExtension(name, ext) && accept(name))
                AddOnce(list, withExtension ? name : ChangeFileExt(name, ""));
        }
}

void THOVTrackType::FillPickList(void*, int propertyId, TStringItems& list)
{
    // The list is always emptied, so an id that matches no case yields an empty drop-down.
    list.clear();
    const auto all = [](const std::string&) { return true; };
    // The low 12 bits select the row within its owner. The activity branch narrows this further to
    // the low 8 bits.
    const int row = propertyId & 0xFFF;
    // Id 0 is the detail-texture request, which ExecuteCommand also sends for FillDetailTextures.
    if (propertyId == 0)
    {
        // Detail textures: the package's first, then the resources'.
        const auto dxt = [](const std::string& n) { return Contains(n, "_d.dxt"); };
        const auto tga = [](const std::string& n) { return Contains(n, "_d.tga"); };
        // The package is listed before the resources, so its names lead the list, and a resource
        // of the same base name is hidden by AddOnce.
        ListPackageEntries(list, ".dxt", dxt, false);
        ListPackageEntries(list, ".tga", tga, false);
        ListResourceEntries(list, ".dxt", dxt, false);
        ListResourceEntries(list, ".tga", tga, false);
    }
    else if (propertyId == TrackIds::OwnerScene + THOVScene::srParticleTexture)
        ListResourceEntries(
            list, ".prt", [](const std::string& n) { return !Contains(n, "_gpu"); }, false);
    else if (propertyId >= TrackIds::OwnerScene && propertyId < TrackIds::OwnerActivityList)
    {
        // The scene's rows have no choices of their own beyond the particle effects.
    }
    else if (propertyId >= TrackIds::OwnerActivityList && propertyId < TrackIds::OwnerEnvironment)
    {
        // An activity's AI splines are the .tdf entries whose file name contains "ai.". The Spline
        // row lists the rest.
        const auto ai = [](const std::string& n) { return Contains(n, "ai."); };
        switch (row & 0xFF)
        {
        case AtyRow::Spline:
            ListPackageEntries(
                list, ".tdf", [&](const std::string& n) { return !ai(n); }, true);
            break;
        case AtyRow::AISpline:
            ListPackageEntries(list, ".tdf", ai, true);
            break;
        case AtyRow::CameraFile:
            ListPackageEntries(list, ".cs", all, true);
            break;
        case AtyRow::ReplayFile:
            ListPackageEntries(list, ".rpy", all, true);
            break;
        case 9: // the activity files
            ListPackageEntries(
                list, ".aty", [](const std::string& n) { return !Contains(n, "atylist"); }, true);
            break;
        case AtyRow::RaceMap:
            ListPackageEntries(
                list, ".dxt", [](const std::string& n) { return Contains(n, "map."); }, false);
            break;
        default:
            // The other activity rows get their choices from the activity list, keyed by the full
            // id. These are not deduplicated.
            if (FActivities)
            {
                std::vector<std::string> choices;
                FActivities->ListChoices(propertyId, choices);
                for (const std::string& c : choices)
                    list.push_back({c, 0});
            }
            break;
        }
    }
    else if (propertyId == TrackIds::OwnerEnvironment + ToyRow::SunFlare)
    {
        // "no flare" is always the first choice, ahead of the resource flares.
        list.push_back({"no flare", 0});
        ListResourceEntries(
            list, ".dxm", [](const std::string& n) { return Contains(n, "sunflare"); }, false);
    }
    else if (propertyId >= TrackIds::OwnerSceneObject &&
             propertyId < TrackIds::OwnerPhysicsManager && row == THOVScene::orType)
        for (const std::string& role : THOVScene::ObjectRoles())
            list.push_back({role, 0});
}

void THOVTrackType::FillCheckList(TPropertyTreeView*, int rowTag, TStringItems& checks)
{
    // Only rows whose owner bits (mask 0xFF0000) equal the activity list's base get vehicle
    // checks. Otherwise the check list is left untouched, not cleared.
    if (!FPackage || !FActivities || (rowTag & 0xFF0000) != TrackIds::OwnerActivityList)
        return;
    std::vector<TCheckListItem> items;
    // The row within the activity list is the low 12 bits, as for the pick lists.
    FActivities->FillVehicleChecks(rowTag & 0xFFF, items);
    checks.clear();
    for (const TCheckListItem& item : items)
        checks.push_back({item.Text, item.Checked ? 1 : 0});
}

// --- property rows ---

void THOVTrackType::FillPhysicsProperties(TPropertyTreeView* tree)
{
    // A null tree is ignored. With no rider loaded the rows are emptied so stale physics values
    // cannot be edited.
    if (!tree)
        return;
    if (!FPlayer)
    {
        tree->ClearRows();
        return;
    }
    TPropertyRows rows;
    // The two owner bases let PropertyChanged tell the physics-manager rows from the player rows
    // when they come back edited.
    physicsrows::Fill(rows, PhysicsManager(), TrackIds::OwnerPhysicsManager, *FPlayer,
                      TrackIds::OwnerPlayer);
    tree->SetRows(rows);
}

bool THOVTrackType::PropertyChanged(const TPropertyRecord& record)
{
    const int id = record.Id;
    const TPropertyRow& row = record.Row;
    // The ride's physics settings are the editor's, not the track's: they change in place
    // (and go to their own file), outside the track's edit history.
    if (id >= TrackIds::OwnerPlayer)
        return FPlayer && physicsrows::SetPlayerValue(*FPlayer, id - TrackIds::OwnerPlayer, row);
    if (id >= TrackIds::OwnerPhysicsManager)
        return PhysicsManager() && physicsrows::SetSceneValue(
                                       *PhysicsManager(), id - TrackIds::OwnerPhysicsManager, row);
    if (id >= TrackIds::OwnerSceneObject)
        return FScene && Execute(TrackEdits::SetObjectValue(id - TrackIds::OwnerSceneObject, row));
    if (id >= TrackIds::OwnerEnvironment)
    {
        // The rider's colour follows the environment's (row 10) once there is a rider.
        return FEnvironment &&
               Execute(TrackEdits::SetEnvironmentProperty(id - TrackIds::OwnerEnvironment, row));
    }
    // Unlike the other owners, the activity edit gets the full id, not an offset.
    if (id >= TrackIds::OwnerActivityList)
        return FActivities && Execute(TrackEdits::SetActivityProperty(id, row));
    if (id < TrackIds::OwnerScene || !FScene)
        return false;
    const int n = id - TrackIds::OwnerScene;
    // If the setting is refused, the activity list's name is left alone too.
    if (!Execute(TrackEdits::SetSceneSetting(n, row)))
        return false;
    // The activity list carries the track's name too.
    if (n == THOVScene::srTrackName && FActivities)
        Execute(TrackEdits::SetActivityListName(FScene->SceneName));
    // The lighting and the particle texture show in the view at once.
    return n == THOVScene::srParticleTexture || n == THOVScene::srAmbientColor ||
           n == THOVScene::srSunColor || (n >= THOVScene::srSunPosition && n <= 39);
}

// --- commands ---

int THOVTrackType::ExecuteCommand(void*, int code, int64_t parameter)
{
    switch (code)
    {
    case TrackCommand::FillDetailTextures:
        // Fills the caller's list in place. The command itself always returns 0.
        if (auto* list = Pointer<TStringItems>(parameter))
            FillPickList(nullptr, 0, *list);
        return 0;
    case TrackCommand::LoadSpline:
        LoadSelectedSpline(int(parameter));
        if (FRenderPanel)
            FRenderPanel->Invalidate();
        return 0;
    case TrackCommand::Redraw:
        if (FRenderPanel)
            FRenderPanel->Invalidate();
        return 0;
    case TrackCommand::NewSpline:
        NewSpline();
        return 0;
    case TrackCommand::StoreMapMaterial:
    case TrackCommand::StoreMapMaterialSmall:
    case TrackCommand::StoreMapTexture:
    case TrackCommand::StoreMapTextureSmall:
        // Returns 1 when the mini-map file was added to the package, 0 otherwise.
        return StoreMiniMap(code, Pointer<TStream>(parameter)) ? 1 : 0;
    case TrackCommand::SetSplineWidth:
    {
        // The width travels as the bit pattern of a float in the low 32 bits. For example,
        // 0x40000000 gives 2.0. NaN, infinities, zero and negatives leave the width unchanged.
        const float width = std::bit_cast<float>(uint32_t(uint64_t(parameter) & 0xFFFFFFFFu));
        if (std::isfinite(width) && width > 0.0f)
            SplineWidth = width;
        return 0;
    }
    case TrackCommand::StartGateMoved:
        // The gate is placed for the first activity whose spline has the same base name, in any
        // case, as the spline being edited. Later activities sharing that spline are not moved.
        if (const auto* frame = Pointer<const TMatrix4f>(parameter);
            frame && FSpline && FActivities)
            for (int i = 0; i < FActivities->Count(); ++i)
                if (const TActivity* a = FActivities->Activity(i);
                    SameText(ChangeFileExt(ExtractFileName(a->Spline), ""),
                             ChangeFileExt(ExtractFileName(FSpline->FileName), "")))
                {
                    PlaceDropGate(*a, frame);
                    break;
                }
        return 0;
    case AtyNotify::ActivityChanged:
        if (const auto* a = Pointer<const TActivity>(parameter))
            PlaceDropGateOnSpline(*a);
        return 0;
    case TrackCommand::KeepDropGate:
        if (const auto* a = Pointer<const TActivity>(parameter))
            PlaceDropGate(*a, nullptr);
        return 0;
    case TrackCommand::ReloadPart:
        ReloadPart(int(parameter));
        return 0;
    case TrackCommand::StorePart:
        return StorePart(int(parameter)) ? 1 : 0;
    case AtyNotify::RemoveFile:
        if (const auto* name = Pointer<const std::string>(parameter); name && FPackage)
            return Execute(TrackEdits::DeleteEntry(TrackFolder + *name)) ? 1 : 0;
        return 0;
    case AtyNotify::LoadAty:
    {
        TAtyNotification arg;
        arg.Index = int(parameter);
        ReloadActivity(arg.Index);
        return 0;
    }
    case AtyNotify::FillDropGates:
        if (auto* list = Pointer<std::vector<std::string>>(parameter))
            ListSceneObjects(*list, true);
        return 0;
    case AtyNotify::DropGateChosen:
        if (const auto* name = Pointer<const std::string>(parameter))
            CheckDropGate(*name);
        return 0;
    case AtyNotify::FillEndGates:
        if (auto* list = Pointer<std::vector<std::string>>(parameter))
            ListSceneObjects(*list, false);
        return 0;
    case 0x8000: // reduce the trees to the count, when asked
    {
        const int64_t count = parameter;
        // Only a count from 0 up to one less than the current tree count is acted on. Asking for
        // as many trees or more does nothing.
        if (!FEcoSystem || count < 0 || count >= FEcoSystem->TreeCount())
            return 0;
        // The trees are cut only after the user agrees and the edit succeeds. Listeners are told,
        // and the view is redrawn, only then.
        if (MsgBox().ShowMessageBox("Do you want to reduce the number of trees?",
                                    "Reduce Tree count", true, false) &&
            Execute(TrackEdits::LimitTrees(int(count))))
        {
            NotifyChange(TrackChange::EcoSystem);
            if (TRenderView* panel = RenderPanel())
                panel->Invalidate();
        }
        return 0;
    }
    default:
        // The scene window's light (0x4000) and the particle effects (0x8100) come with
        // their window and parts.
        return 0;
    }
}

void THOVTrackType::OnActivityNotify(int code, TAtyNotification& arg)
{
    switch (code)
    {
    case AtyNotify::RemoveFile:
        // Goes through ExecuteCommand by passing the address of the notification's name as the
        // parameter. The 1/0 result is dropped.
        ExecuteCommand(nullptr, code, int64_t(reinterpret_cast<intptr_t>(&arg.Name)));
        break;
    case AtyNotify::LoadAty:
        ReloadActivity(arg.Index);
        break;
    case AtyNotify::FillDropGates:
    case AtyNotify::FillEndGates:
        if (arg.Choices)
            ListSceneObjects(*arg.Choices, code == AtyNotify::FillDropGates);
        break;
    case AtyNotify::DropGateChosen:
        CheckDropGate(arg.Name);
        break;
    case AtyNotify::ActivityChanged:
        if (arg.Activity)
            PlaceDropGateOnSpline(*arg.Activity);
        break;
    default:
        break;
    }
}

void THOVTrackType::ReloadActivity(int index)
{
    // Missing package, activity list or activity index all end without change.
    if (!FPackage || !FActivities)
        return;
    const TActivity* activity = FActivities->Activity(index);
    if (!activity)
        return;
    // The activity's file in the track folder; else any entry of that file name.
    int entry = FPackage->IndexOfName(TrackFolder + activity->AtyFile);
    // The fallback search asks for any entry whose name ends in "\" plus the file name, so it may
    // pick a copy outside the track folder.
    if (entry < 0)
        entry = FPackage->FindEntry("\\" + ExtractFileName(activity->AtyFile));
    if (entry < 0)
        return;
    auto stream = EntryStream(entry);
    // The activity's data is replaced from the package's copy.
    FActivities->LoadAtyFile(index, stream.get());
}

void THOVTrackType::ListSceneObjects(std::vector<std::string>& list, bool dropGatesOnly) const
{
    // The list is cleared first, so with no scene the caller gets an empty list.
    list.clear();
    for (int i = 0; FScene && i < FScene->ObjectCount(); ++i)
    {
        const TSceneObject* o = FScene->Object(i);
        // Objects without a model are left out of the drop-gate list but are kept in the end-gate
        // list.
        if (!dropGatesOnly || (o->Model && o->Model->IsDropGate()))
            AddOnce(list, o->Name);
    }
}

void THOVTrackType::CheckDropGate(const std::string& name)
{
    for (int i = 0; FScene && i < FScene->ObjectCount(); ++i)
    {
        const TSceneObject* o = FScene->Object(i);
        // Objects without a model are skipped, so a name held only by such objects gives no
        // warning at all.
        if (!SameText(o->Name, name) || !o->Model)
            continue;
        // The warning informs the user only; the chosen gate is kept either way.
        if (!o->Model->IsDropGate())
            MsgBox().ShowMessageBox(
                "This model isn't recognised as HOV dropgate, it may not work in the game.",
                "Drop gate model select", false, false);
        return;
    }
}

void THOVTrackType::NewSpline()
{
    // The user is offered a save of the current spline before it is cleared below.
    OfferSplineSave();
    // The first "new_splineN.tdf" that no mounted folder holds; none left: no name.
    std::string name;
    TKexResManager* res = ResManager();
    // At most 100 names are tried. If all are taken the spline is left with an empty file name,
    // and StoreMiniMap then refuses it.
    for (int n = 1; n <= 100 && name.empty(); ++n)
    {
        const std::string candidate = "new_spline" + std::to_string(n) + ".tdf";
        int folder = -1, entry = -1;
        // A name counts as taken if a resource folder finds it (FindFile returning 0) or the track
        // folder in the package holds it.
        const bool taken = (res && res->FindFile(candidate, folder, entry) == 0) ||
                           (FPackage && FPackage->IndexOfName(TrackFolder + candidate) >= 0);
        if (!taken)
            name = candidate;
    }
    // The spline's edit history is dropped because those edits refer to the spline being cleared.
    ForgetEdits(TEditOwner::Spline);
    // The existing spline object is reused when there is one, and is created only on first use.
    if (!FSpline)
        FSpline = std::make_unique<TOstSpline>();
    FSpline->Clear();
    FSpline->FileName = name;
    if (FRenderPanel)
        FRenderPanel->Invalidate();
}

bool THOVTrackType::StoreMiniMap(int code, TStream* stream)
{
    if (!stream || !FPackage || !FSpline || FSpline->FileName.empty())
        return false;
    // The command chooses which of the mini-map files is written: material 0, small material 1,
    // texture 2, and anything else 3.
    const int which = code == TrackCommand::StoreMapMaterial        ? 0
                      : code == TrackCommand::StoreMapMaterialSmall ? 1
                      : code == TrackCommand::StoreMapTexture       ? 2
                                                                    : 3;
    // An empty image is passed only to learn the file names derived from the spline's name.
    const std::string name = raceminimap::Files(FSpline->FileName, QImage()).Names[size_t(which)];
    // A negative stream size is treated as empty. An empty stream still stores an empty entry.
    std::vector<uint8_t> bytes(size_t(std::max<int64_t>(0, stream->Size())));
    stream->SetPosition(0);
    // A short read fails the whole store, so no partial file enters the package.
    if (!bytes.empty() &&
        stream->Read(bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size()))
        return false;
    return Execute(TrackEdits::AddOrReplaceEntry(name, std::move(bytes)));
}

bool THOVTrackType::GenerateMiniMap(int activityIndex, int size, std::string& error)
{
    if (!FSpline || !FPackage)
    {
        error = "There is no spline loaded to make a mini-map of.";
        return false;
    }
    if (!FActivities || !FActivities->Activity(activityIndex))
    {
        error = "Choose an activity for the mini-map first.";
        return false;
    }
    raceminimap::TMiniMap map;
    if (!raceminimap::Generate(*FSpline, size, map, error))
        return false;
    const raceminimap::TMiniMapFiles files = raceminimap::Files(FSpline->FileName, map.Picture);
    // All files and the activity change go into one group, so a single undo removes the whole
    // mini-map.
    std::vector<std::unique_ptr<TEditCommand>> edits;
    for (size_t i = 0; i < files.Names.size(); ++i)
        edits.push_back(TrackEdits::AddOrReplaceEntry(files.Names[i], files.Bytes[i]));
    const std::string raceMap = raceminimap::MapName(FSpline->FileName);
    edits.push_back(TrackEdits::EditActivities("Set the race map",
                                               [activityIndex, raceMap, map](THOVAtyList& list)
                                               {
                                                   TActivity* activity =
                                                       list.Activity(activityIndex);
                                                   if (!activity)
                                                       return false;
                                                   activity->RaceMap = raceMap;
                                                   activity->RaceMapCoords = map.Coords;
                                                   activity->MapImage = map.Stored;
                                                   list.Modified = true;
                                                   return true;
                                               }));
    if (!Execute(TrackEdits::Group("Generate mini-map", std::move(edits))))
    {
        error = "The mini-map could not be stored in the track.";
        return false;
    }
    return true;
}

void THOVTrackType::PlaceDropGate(const TActivity& activity, const TMatrix4f* frame)
{
    // Without a frame the gate stays where it is.
    if (!FScene || !frame || Trim(activity.DropGate).empty())
        return;
    // The activity's values are copied so the edit keeps its own data and does not depend on the
    // activity object staying alive.
    const std::string gate = activity.DropGate;
    const TVector3f axis = activity.DropGateAxis;
    const float angle = activity.DropGateAngle;
    const TMatrix4f at = *frame;
    if (Execute(TrackEdits::EditScene("Place the drop gate",
                                      [gate, axis, angle, at](THOVScene& scene)
                                      {
                                          scene.PlaceDropGate(gate, axis, angle, &at);
                                          return true;
                                      })) &&
        FRenderPanel)
        FRenderPanel->Invalidate();
}

void THOVTrackType::PlaceDropGateOnSpline(const TActivity& activity)
{
    // Splines are matched by base name in any case, so "Loop.TDF" and "loop.tdf" count as the same
    // spline.
    const std::string name = ChangeFileExt(ExtractFileName(activity.Spline), "");
    if (name.empty())
        return;
    // The spline being edited when it is the activity's, else the activity's from the package.
    if (FSpline && SameText(name, ChangeFileExt(ExtractFileName(FSpline->FileName), "")))
    {
        // Uses the start gate of the spline in the editor, including unsaved changes, rather than
        // the stored copy.
        const TMatrix4f frame = FSpline->StartGateInfo();
        PlaceDropGate(activity, &frame);
        return;
    }
    if (!FPackage)
        return;
    // As with activities, the track folder is searched first, then any entry with that file name.
    int entry = FPackage->IndexOfName(TrackFolder + name + ".tdf");
    if (entry < 0)
        entry = FPackage->FindEntry("\\" + name + ".tdf");
    if (entry < 0)
        return;
    TOstSpline spline;
    // Load problems are reported through the message box. A failed load places nothing.
    spline.Messages = &MsgBox();
    if (!spline.LoadFromMemory(FPackage->EntryData(entry), FPackage->EntrySize(entry)))
        return;
    const TMatrix4f frame = spline.StartGateInfo();
    PlaceDropGate(activity, &frame);
}

void THOVTrackType::ReloadPart(int part)
{
    // The package's copy replaces what was edited: the edits made before no longer apply.
    if (!FPackage)
        return;
    // Progress is reported for the length of the reload.
    TProgressScope progress(ProgressSink());
    // Part 0 is the scene and part 1 the environment. Any other value only redraws the view.
    if (part == 0 && FScene)
    {
        ForgetEdits(TEditOwner::Scene);
        // Objects are read only when the header load returns 0. Listeners are told of a change
        // either way.
        if (LoadSceneHeader() == 0)
            LoadSceneObjects();
        NotifyChange(TrackChange::SceneObjects);
    }
    else if (part == 1)
    {
        ForgetEdits(TEditOwner::Environment);
        LoadEnvironment();
    }
    if (FRenderPanel)
        FRenderPanel->Invalidate();
}

bool THOVTrackType::StorePart(int part)
{
    // Without a track file name there is no entry name to store under.
    if (!FPackage || TrackFileName.empty())
        return false;
    const std::string base = TrackFolder + TrackFileName;
    bool stored = false;
    // Part 2 stores both the scene and the environment.
    if ((part == 0 || part == 2) && FScene)
    {
        // Trees are not kept yet: the scene names no eco-system.
        FScene->EcoSystemFile.clear();
        TMemoryStream scn;
        FScene->Save(scn, true, FEnvironment.get(), FActivities.get());
        // Execute is called before stored is read, so a failed scene store does not stop the
        // environment store from running.
        stored = Execute(TrackEdits::AddOrReplaceEntry(base + ".scn", scn.Bytes())) || stored;
    }
    if ((part == 1 || part == 2) && FEnvironment)
    {
        auto toy = std::make_unique<TMemoryStream>();
        // Without a scene the sun is saved at the origin with a zero target.
        const TVector3f sunPosition = FScene ? FScene->SunPosition : TVector3f{};
        const TVector3f sunTarget = FScene ? FScene->SunTarget : TVector3f{};
        FEnvironment->SaveToStream(toy, sunPosition, sunTarget);
        stored = Execute(TrackEdits::AddOrReplaceEntry(base + ".toy", toy->Bytes())) || stored;
    }
    // Entries are re-sorted only when at least one was added or replaced.
    if (stored)
        FPackage->SortEntries();
    return stored;
}
