/*
 * Builds undoable edit commands for each part of a track: terrain, scene objects, spline,
 * activities, environment, eco-system trees and the package's entries. Most are TMementoCommand
 * instances. On the first Apply such a command saves the model, runs the edit and, if the edit
 * counts as a change, keeps the states before and after. A later Apply reloads the after state,
 * and Revert reloads the before state. Each part judges a change its own way: the terrain by its
 * version counter, the scene and activities by their modified mark, and the spline, environment
 * and trees by comparing with what was saved. Package edits keep list states plus spare copies of
 * entries, groups apply several commands and roll back on failure, and a terrain import swaps
 * whole files.
 */
#include "track/TrackEdits.h"

#include "archive/HovFolder.h"
#include "core/Streams.h"
#include "layout/HovAtyList.h"
#include "layout/OstSpline.h"
#include "scene/HovEsbFile.h"
#include "scene/HovScene.h"
#include "scene/HovToyFile.h"
#include "terrain/OstTerrain.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace
{
// A command that keeps its owner's state before the first apply and after it: revert puts
// the first back, redo the second.
template <typename TModel, typename TState> class TMementoCommand final : public TEditCommand
{
public:
    // Binds the command to one kind of model: Model finds it among the track parts, Save takes the
    // memento, Load puts one back, and Run performs the edit and reports whether it kept anything.
    struct TOps
    {
        // Returns null when the track lacks this part; Apply then returns false and Revert does
        // nothing.
        TModel* (*Model)(TTrackParts&) = nullptr;
        std::function<TState(TModel&)> Save;
        // The state after the first apply, given the state before; Save when empty.
        std::function<TState(TModel&, const TState&)> SaveAfter;
        std::function<void(TModel&, const TState&)> Load;
        // The edit, given the state saved before it: false when it was refused or changed
        // nothing (and then it left the model as it was). It may name the part it changed.
        std::function<bool(TModel&, const TState& before, int& part)> Run;
    };

    TMementoCommand(std::string text, TTrackChange change, TOps ops)
        : TEditCommand(std::move(text), change), FOps(std::move(ops))
    {
    }

    // The first successful call runs the edit and keeps both states; each later call is a redo
    // that loads the after state without running the edit again. A refused first call stores
    // nothing, so the next call runs the edit afresh.
    bool Apply(TTrackParts& parts) override
    {
        TModel* model = FOps.Model(parts);
        if (!model)
            return false;
        if (FAfter)
        {
            FOps.Load(*model, *FAfter);
            return true;
        }
        // Taken before Run so Run can compare against it and Revert can later put it back.
        TState before = FOps.Save(*model);
        // Starts from the part the change was built with (-1 unless ChangeOf was given one), which
        // Run may overwrite.
        int part = Change().Part;
        if (!FOps.Run(*model, before, part))
            return false;
        SetPart(part);
        // The after state is what every redo reloads; SaveAfter lets it be taken with knowledge of
        // the state before.
        FAfter.emplace(FOps.SaveAfter ? FOps.SaveAfter(*model, before) : FOps.Save(*model));
        // Stored only on success, so a set FBefore means the edit took and Revert has something to
        // load.
        FBefore.emplace(std::move(before));
        return true;
    }

    void Revert(TTrackParts& parts) override
    {
        // Before a successful apply FBefore is empty and revert leaves the model alone.
        if (TModel* model = FOps.Model(parts); model && FBefore)
            FOps.Load(*model, *FBefore);
    }

private:
    TOps FOps;
    // Both optionals are empty until the first successful Apply and are set together then.
    std::optional<TState> FBefore;
    std::optional<TState> FAfter;
};

// The template arguments must be spelled out at each call, since they cannot be deduced through
// the nested TOps type.
template <typename TModel, typename TState>
TrackEdits::TCommand Make(std::string text, TTrackChange change,
                          typename TMementoCommand<TModel, TState>::TOps ops)
{
    return std::make_unique<TMementoCommand<TModel, TState>>(std::move(text), change,
                                                             std::move(ops));
}

// Part defaults to -1, which the edits use when no single part is named.
TTrackChange ChangeOf(TEditOwner owner, TChangeKind kind, int part = -1)
{
    TTrackChange change;
    change.Owner = owner;
    change.Kind = kind;
    change.Part = part;
    return change;
}

// --- terrain ---

using TTerrainOps = TMementoCommand<TOstTerrain, TOstTerrain::TMemento>::TOps;

TOstTerrain* TerrainOf(TTrackParts& parts)
{
    return parts.Terrain;
}

void LoadTerrain(TOstTerrain& terrain, const TOstTerrain::TMemento& memento)
{
    terrain.Restore(memento);
}

// An edit of one section: the memento holds that section's storage, and after the edit also
// what the edit appended.
TrackEdits::TCommand SectionEdit(std::string text, int row, int column,
                                 std::function<bool(TOstTerrain&)> edit)
{
    TTerrainOps ops;
    ops.Model = TerrainOf;
    ops.Save = [row, column](TOstTerrain& t) { return t.SaveSection(row, column); };
    // Passes the before state's tile and texture counts, so the after memento also takes in
    // storage the edit appended beyond them.
    ops.SaveAfter = [row, column](TOstTerrain& t, const TOstTerrain::TMemento& before)
    { return t.SaveSection(row, column, before.TileCount, before.TextureCount); };
    ops.Load = LoadTerrain;
    ops.Run = [row, column, edit = std::move(edit)](TOstTerrain& t, const TOstTerrain::TMemento&,
                                                    int& part)
    {
        // Coordinates outside the grid refuse the edit before it runs, so part never names a
        // missing section.
        if (row < 0 || column < 0 || row >= t.SectionsY() || column >= t.SectionsX())
            return false;
        // The terrain's version moves when it changes; an edit that reports success but leaves the
        // version as it was keeps nothing.
        const uint32_t version = t.Version();
        if (!edit(t) || t.Version() == version)
            return false;
        // Sections are numbered row by row: row 2, column 3 on a grid 4 sections wide is part 11.
        part = row * t.SectionsX() + column;
        return true;
    };
    return Make<TOstTerrain, TOstTerrain::TMemento>(
        std::move(text), ChangeOf(TEditOwner::Terrain, TChangeKind::Edited), std::move(ops));
}

// An edit of the whole grid: the memento is a copy of the file.
TrackEdits::TCommand WholeTerrainEdit(std::string text, std::function<bool(TOstTerrain&)> edit)
{
    TTerrainOps ops;
    ops.Model = TerrainOf;
    ops.Save = [](TOstTerrain& t) { return t.SaveWhole(); };
    ops.Load = LoadTerrain;
    ops.Run = [edit = std::move(edit)](TOstTerrain& t, const TOstTerrain::TMemento&, int&)
    {
        const uint32_t version = t.Version();
        // A terrain without heights refuses every whole-grid edit; the version check then drops an
        // edit that changed nothing.
        return t.HasHeights() && edit(t) && t.Version() != version;
    };
    return Make<TOstTerrain, TOstTerrain::TMemento>(
        std::move(text), ChangeOf(TEditOwner::Terrain, TChangeKind::Whole), std::move(ops));
}

// Runs edit on a model that marks itself modified when it changes: the edit counts as a
// change when the model marked itself doing it, and the mark it had before is kept.
template <typename TModel>
bool RunMarked(TModel& model, bool (*modified)(const TModel&), void (*setModified)(TModel&, bool),
               const std::function<bool(TModel&, int& part)>& edit, int& part)
{
    const bool was = modified(model);
    // Clearing the mark first lets the check after the edit see whether this edit set it, even if
    // the model was already modified.
    setModified(model, false);
    const bool done = edit(model, part);
    const bool changed = modified(model);
    // Put back so an edit that changed nothing leaves a modified model modified: was true and
    // changed false restores true, yet the function returns false.
    setModified(model, was || changed);
    // The edit must both report success and have marked the model; either alone keeps nothing.
    return done && changed;
}

// --- scene ---

using TSceneState = std::shared_ptr<const THOVScene::TMemento>;
using TSceneOps = TMementoCommand<THOVScene, TSceneState>::TOps;

// A scene edit counts as a change when the scene marked itself modified doing it.
TrackEdits::TCommand SceneEdit(std::string text, TChangeKind kind,
                               std::function<bool(THOVScene&, int& part)> edit)
{
    TSceneOps ops;
    ops.Model = [](TTrackParts& parts) { return parts.Scene; };
    ops.Save = [](THOVScene& s) { return TSceneState(s.SaveState()); };
    // Restore only reads the state, so the same memento can be loaded on every undo or redo.
    ops.Load = [](THOVScene& s, const TSceneState& state) { s.Restore(*state); };
    ops.Run = [edit = std::move(edit)](THOVScene& s, const TSceneState&, int& part)
    {
        return RunMarked<THOVScene>(
            s, [](const THOVScene& m) { return m.Modified(); },
            [](THOVScene& m, bool value) { m.SetModified(value); }, edit, part);
    };
    return Make<THOVScene, TSceneState>(std::move(text), ChangeOf(TEditOwner::Scene, kind),
                                        std::move(ops));
}

TrackEdits::TCommand SelectionEdit(std::string text, std::function<void(THOVScene&)> edit)
{
    return SceneEdit(std::move(text), TChangeKind::Edited,
                     [edit = std::move(edit)](THOVScene& s, int& part)
                     {
                         // LastSelected is negative when nothing is selected, which refuses the
                         // edit before it runs.
                         part = s.LastSelected();
                         if (part < 0)
                             return false;
                         // With more than one object selected, no single object is named as the
                         // part.
                         if (s.HasMultipleSelection())
                             part = -1;
                         // The edit reports nothing; RunMarked decides from the scene's modified
                         // mark whether it changed anything.
                         edit(s);
                         return true;
                     });
}

// --- spline ---

bool SameGate(const TSplineGate& a, const TSplineGate& b)
{
    return a.Position == b.Position && a.Direction == b.Direction && a.Side == b.Side &&
           a.Width == b.Width;
}

// Whether two splines hold the same line, gates, header and values (hooks aside).
bool SameSpline(const TOstSpline& a, const TOstSpline& b)
{
    // Counts are compared first so the node and section loops below can index both splines with
    // the same bounds. The hooks and the modified flag are not compared, so an edit touching only
    // those counts as no change.
    if (a.NodeCount() != b.NodeCount() || a.SectionCount() != b.SectionCount() ||
        a.SelectedNode != b.SelectedNode || a.StartNode != b.StartNode ||
        a.FinishNode != b.FinishNode || a.LoopStartNode != b.LoopStartNode ||
        a.SectionCountField != b.SectionCountField || a.OffsetX != b.OffsetX ||
        a.OffsetZ != b.OffsetZ || a.Scale != b.Scale || a.Flags != b.Flags ||
        !SameGate(a.FinishGate, b.FinishGate) || !SameGate(a.StartGate, b.StartGate) ||
        !SameGate(a.Holeshot, b.Holeshot) || a.AIDrift != b.AIDrift ||
        a.AIFunnelConv != b.AIFunnelConv || a.FunnelPresent != b.FunnelPresent ||
        a.StartGatePresent != b.StartGatePresent || a.FileName != b.FileName)
        return false;
    for (int k = 0; k < 4; ++k)
        if (a.Tuning[k] != b.Tuning[k])
            return false;
    for (int i = 0; i < a.NodeCount(); ++i)
    {
        const TSplineNode& x = *a.Node(i);
        const TSplineNode& y = *b.Node(i);
        if (!(x.Left == y.Left) || !(x.Center == y.Center) || !(x.Right == y.Right) ||
            x.SegmentLength != y.SegmentLength || x.SectionIndex != y.SectionIndex ||
            x.Speed != y.Speed || x.Flags != y.Flags || x.ValueA != y.ValueA ||
            x.ValueB != y.ValueB || x.Distance != y.Distance || x.DistanceKnown != y.DistanceKnown)
            return false;
    }
    for (int i = 0; i < a.SectionCount(); ++i)
    {
        const TSplineSection& x = *a.Section(i);
        const TSplineSection& y = *b.Section(i);
        if (x.Index != y.Index || x.NextSection != y.NextSection || x.Length != y.Length ||
            x.ValueC != y.ValueC || x.ValueD != y.ValueD || x.ValueDPresent != y.ValueDPresent ||
            x.FirstNode != y.FirstNode || x.LastNode != y.LastNode ||
            x.Connections[0] != y.Connections[0] || x.Connections[1] != y.Connections[1] ||
            x.Connections[2] != y.Connections[2])
            return false;
    }
    return true;
}

using TSplineState = std::shared_ptr<const TOstSpline>;
using TSplineOps = TMementoCommand<TOstSpline, TSplineState>::TOps;

// A spline edit counts as a change when the spline differs afterwards.
TrackEdits::TCommand SplineEdit(std::string text, TChangeKind kind,
                                std::function<bool(TOstSpline&)> edit)
{
    TSplineOps ops;
    ops.Model = [](TTrackParts& parts) { return parts.Spline; };
    // The memento is a full copy of the spline; Load never takes the hooks from it.
    ops.Save = [](TOstSpline& s) { return std::make_shared<const TOstSpline>(s); };
    ops.Load = [](TOstSpline& s, const TSplineState& state)
    {
        // The spline's hooks belong to the document, not to the memento.
        auto owner = s.Owner;
        // The callbacks are moved out before the assignment overwrites them with the memento's,
        // then moved back afterwards.
        auto progress = std::move(s.OnProgress);
        auto change = std::move(s.OnChange);
        auto projection = s.Projection;
        s = *state;
        s.Owner = owner;
        s.OnProgress = std::move(progress);
        s.OnChange = std::move(change);
        s.Projection = projection;
        // A loaded spline is always marked modified and the document told through OnChange,
        // whatever its mark was when saved.
        s.SetModified(true);
        if (s.OnChange)
            s.OnChange(s);
    };
    ops.Run = [edit = std::move(edit)](TOstSpline& s, const TSplineState& before, int& part)
    {
        // Void edits always report true through the wrapper below, so for them the comparison with
        // the saved copy is what finds a no-op.
        if (!edit(s) || SameSpline(*before, s))
        {
            // Nothing to keep; an edit that changed only the modified flag gives it back.
            s.SetModified(before->Modified());
            return false;
        }
        // The node selected after the edit becomes the change's part.
        part = s.SelectedNode;
        s.SetModified(true);
        return true;
    };
    return Make<TOstSpline, TSplineState>(std::move(text), ChangeOf(TEditOwner::Spline, kind),
                                          std::move(ops));
}

TrackEdits::TCommand SplineEdit(std::string text, TChangeKind kind,
                                std::function<void(TOstSpline&)> edit)
{
    // Wraps an edit that reports nothing as one that always succeeds, leaving SameSpline to
    // decide.
    return SplineEdit(std::move(text), kind,
                      std::function<bool(TOstSpline&)>(
                          [edit = std::move(edit)](TOstSpline& s)
                          {
                              edit(s);
                              return true;
                          }));
}

// --- activities ---

using TActivitiesOps = TMementoCommand<THOVAtyList, THOVAtyList::TMemento>::TOps;

// An activity edit counts as a change when the list marked itself modified doing it.
TrackEdits::TCommand ActivitiesEdit(std::string text, TChangeKind kind,
                                    std::function<bool(THOVAtyList&, int& part)> edit)
{
    TActivitiesOps ops;
    ops.Model = [](TTrackParts& parts) { return parts.Activities; };
    ops.Save = [](THOVAtyList& list) { return list.SaveState(); };
    ops.Load = [](THOVAtyList& list, const THOVAtyList::TMemento& m) { list.Restore(m); };
    ops.Run = [edit = std::move(edit)](THOVAtyList& list, const THOVAtyList::TMemento&, int& part)
    {
        // The activity list keeps its mark as a plain field, so the accessors read and write
        // Modified directly.
        return RunMarked<THOVAtyList>(
            list, [](const THOVAtyList& m) { return m.Modified; },
            [](THOVAtyList& m, bool value) { m.Modified = value; }, edit, part);
    };
    return Make<THOVAtyList, THOVAtyList::TMemento>(
        std::move(text), ChangeOf(TEditOwner::Activities, kind), std::move(ops));
}

// --- environment ---

std::string EnvironmentText(const THovToyFile& toy)
{
    // SaveToStream makes the stream, and its bytes become a string, so two files can be compared
    // by what they would save.
    std::unique_ptr<TMemoryStream> stream;
    toy.SaveToStream(stream, {}, {});
    const uint8_t* bytes = stream->Memory();
    return std::string(bytes, bytes + stream->Size());
}

using TEnvironmentState = std::shared_ptr<const THovToyFile>;
using TEnvironmentOps = TMementoCommand<THovToyFile, TEnvironmentState>::TOps;

TrackEdits::TCommand EnvironmentEdit(std::string text, TChangeKind kind,
                                     std::function<bool(THovToyFile&)> edit)
{
    TEnvironmentOps ops;
    ops.Model = [](TTrackParts& parts) { return parts.Environment; };
    ops.Save = [](THovToyFile& toy) { return std::make_shared<const THovToyFile>(toy); };
    ops.Load = [](THovToyFile& toy, const TEnvironmentState& state) { toy = *state; };
    ops.Run = [edit = std::move(edit)](THovToyFile& toy, const TEnvironmentState& before, int&)
    { return edit(toy) && EnvironmentText(toy) != EnvironmentText(*before); };
    return Make<THovToyFile, TEnvironmentState>(
        std::move(text), ChangeOf(TEditOwner::Environment, kind), std::move(ops));
}

// --- package ---

// The package's entry list, and copies of entries the edit took out or that the list no
// longer holds (shared by the states before and after the edit).
class TPackageCommand final : public TEditCommand
{
public:
    using TEdit = std::function<bool(THovFolder&, int& part)>;
    // target names the entry the edit may replace or delete; it is empty when the edit touches no
    // existing entry by name.
    TPackageCommand(std::string text, TChangeKind kind, std::string target, TEdit edit)
        : TEditCommand(std::move(text), ChangeOf(TEditOwner::Package, kind)),
          FTarget(std::move(target)), FEdit(std::move(edit))
    {
    }

    bool Apply(TTrackParts& parts) override
    {
        THovFolder* package = parts.Package;
        if (!package)
            return false;
        // Redo restores the after list; FSpare supplies any entry that list needs which the
        // package no longer holds.
        if (FAfter)
            return package->RestoreList(*FAfter, FSpare);
        TVirtualFolder::TListState before = package->SaveList();
        // The entry the edit may take away, so that revert can put it back.
        const int index = FTarget.empty() ? -1 : package->IndexOfName(FTarget);
        // Keeps the entry's content before the edit can replace or delete it.
        if (index >= 0)
            FSpare.push_back(package->CopyOfEntry(index));
        int part = -1;
        if (!FEdit(*package, part))
        {
            // A refused edit keeps no copies, so a later first apply starts with an empty spare
            // list.
            FSpare.clear();
            return false;
        }
        SetPart(part);
        // Adding under a name the package holds replaces that entry.
        if (Change().Kind == TChangeKind::Added && index >= 0)
            SetKind(TChangeKind::Edited);
        // FAfter is set only on success and turns every later Apply into a redo.
        FAfter = package->SaveList();
        FBefore = std::move(before);
        return true;
    }

    void Revert(TTrackParts& parts) override
    {
        // Puts back the list from before the edit, with FSpare supplying the entry the edit took
        // out.
        if (parts.Package && FBefore)
            parts.Package->RestoreList(*FBefore, FSpare);
    }

private:
    std::string FTarget;
    TEdit FEdit;
    std::optional<TVirtualFolder::TListState> FBefore;
    std::optional<TVirtualFolder::TListState> FAfter;
    TVirtualFolder::TSpareEntries FSpare;
};

class TGroupCommand final : public TEditCommand
{
public:
    // Takes its change from the first command; Group has already refused an empty list or a null
    // command, so front() is valid.
    TGroupCommand(std::string text, std::vector<TrackEdits::TCommand> commands)
        : TEditCommand(std::move(text), commands.front()->Change()), FCommands(std::move(commands))
    {
    }

    bool Apply(TTrackParts& parts) override
    {
        // Commands apply in order. If one refuses, those already applied are reverted in reverse,
        // so the track is left as it was before the group.
        for (size_t i = 0; i < FCommands.size(); ++i)
            if (!FCommands[i]->Apply(parts))
            {
                // i-- > 0 visits i-1 down to 0: a failure at the third command reverts the second,
                // then the first.
                while (i-- > 0)
                    FCommands[i]->Revert(parts);
                return false;
            }
        // Read after applying, because a command settles its part and kind only then; for example,
        // a package add that replaced an entry becomes Edited.
        SetPart(FCommands.front()->Change().Part);
        SetKind(FCommands.front()->Change().Kind);
        return true;
    }

    void Revert(TTrackParts& parts) override
    {
        // Reverse order undoes later commands before the earlier ones they were applied over.
        for (size_t i = FCommands.size(); i-- > 0;)
            FCommands[i]->Revert(parts);
    }

    // The first command's change is the group's own, so the list starts at the second command,
    // each followed by the changes it reports itself.
    std::vector<TTrackChange> OtherChanges() const override
    {
        std::vector<TTrackChange> changes;
        for (size_t i = 1; i < FCommands.size(); ++i)
        {
            changes.push_back(FCommands[i]->Change());
            for (const TTrackChange& more : FCommands[i]->OtherChanges())
                changes.push_back(more);
        }
        return changes;
    }

private:
    std::vector<TrackEdits::TCommand> FCommands;
};
} // namespace

namespace TrackEdits
{
// --- terrain ---

TCommand ImportDisplacementMap(int row, int column, const QImage& map)
{
    // The image is captured by value in the lambda, so the command does not depend on the caller's
    // image.
    return SectionEdit("Import displacement map", row, column,
                       [row, column, map](TOstTerrain& t)
                       { return t.ImportDisplacementMap(row, column, map); });
}

TCommand ImportTextureMap(int row, int column, const QImage& map)
{
    return SectionEdit("Import texture map", row, column,
                       [row, column, map](TOstTerrain& t)
                       { return t.ImportTextureMap(row, column, map); });
}

TCommand ImportFrictionMap(int row, int column, const QImage& map)
{
    return SectionEdit("Import friction map", row, column,
                       [row, column, map](TOstTerrain& t)
                       { return t.ImportFrictionMap(row, column, map); });
}

// Takes column before row, as the terrain's WeldSection does, while SectionEdit takes row first.
// The edit always reports success, and the terrain's version decides.
TCommand WeldSection(int column, int row)
{
    return SectionEdit("Weld section", row, column,
                       [row, column](TOstTerrain& t)
                       {
                           t.WeldSection(column, row);
                           return true;
                       });
}

TCommand CopySection(int targetRow, int targetColumn, int sourceRow, int sourceColumn)
{
    // Undone through a copy of the whole file rather than one section's storage; both points are
    // given column first.
    return WholeTerrainEdit(
        "Copy section",
        [=](TOstTerrain& t) {
            return t.CopySection({targetColumn, targetRow}, {sourceColumn, sourceRow});
        });
}

TCommand SetTileSpacing(float value)
{
    // Only the spacing changes: the memento is the value.
    TMementoCommand<TOstTerrain, float>::TOps ops;
    ops.Model = TerrainOf;
    // The memento is only the spacing, so undo and redo call SetTileSpacing with the saved value.
    ops.Save = [](TOstTerrain& t) { return t.TileSpacing(); };
    ops.Load = [](TOstTerrain& t, const float& spacing) { t.SetTileSpacing(spacing); };
    ops.Run = [value](TOstTerrain& t, const float&, int&)
    {
        const uint32_t version = t.Version();
        // Setting the spacing it already has is refused before anything changes.
        if (value == t.TileSpacing())
            return false;
        t.SetTileSpacing(value);
        return t.Version() != version;
    };
    return Make<TOstTerrain, float>(
        "Set tile spacing", ChangeOf(TEditOwner::Terrain, TChangeKind::Settings), std::move(ops));
}

TCommand SetDisplacement(float value)
{
    return WholeTerrainEdit("Set displacement",
                            [value](TOstTerrain& t)
                            {
                                t.SetDisplacement(value);
                                return true;
                            });
}

TCommand AddSectionFromFile(const THovTRNfile& file, int row, int column)
{
    // The command holds its own clone, shared by copies of the lambda, rather than a reference to
    // the caller's file.
    std::shared_ptr<const THovTRNfile> copy = file.Clone();
    return SectionEdit("Add section from file", row, column,
                       [copy, row, column](TOstTerrain& t)
                       { return t.AddSectionFromFile(*copy, row, column); });
}

TCommand OverwriteSectionFromFile(const THovTRNfile& file, int row, int column)
{
    std::shared_ptr<const THovTRNfile> copy = file.Clone();
    return SectionEdit("Overwrite section from file", row, column,
                       [copy, row, column](TOstTerrain& t)
                       { return t.OverwriteSectionFromFile(*copy, row, column); });
}

// --- scene ---

TCommand AddObject(int folder, int entry, const TVector3f& position, int flags, float spacing)
{
    return SceneEdit("Place object", TChangeKind::Added,
                     [=](THOVScene& s, int& part)
                     {
                         if (!s.AddObject(folder, entry, position, flags, spacing))
                             return false;
                         // The new object is taken to be the last, so part is ObjectCount() - 1.
                         part = s.ObjectCount() - 1;
                         return true;
                     });
}

TCommand AppendObject(const TSceneObject& object)
{
    return SceneEdit("Add object", TChangeKind::Added,
                     [object](THOVScene& s, int& part)
                     {
                         // AppendObject returns the index the object took, which becomes the part.
                         part = s.AppendObject(object);
                         return true;
                     });
}

TCommand ReplaceSelectedModel(int folder, int entry)
{
    return SceneEdit("Swap models", TChangeKind::Edited,
                     [=](THOVScene& s, int& part)
                     {
                         // Part is read from the selection before the swap, as it stands.
                         part = s.HasMultipleSelection() ? -1 : s.LastSelected();
                         return s.ReplaceSelectedModel(folder, entry);
                     });
}

TCommand MoveSelected(const TVector3f& delta, int flags)
{
    return SelectionEdit("Move", [=](THOVScene& s) { s.MoveSelected(delta, flags); });
}

TCommand RotateSelected(const TVector3f& angles, int mode)
{
    return SelectionEdit("Rotate", [=](THOVScene& s) { s.RotateSelected(angles, mode); });
}

TCommand DropSelectedToTerrain()
{
    return SelectionEdit("Snap to ground", [](THOVScene& s) { s.DropSelectedToTerrain(); });
}

TCommand SetSelectionTransform(const TVector3f& values, int mode)
{
    return SelectionEdit("Transform", [=](THOVScene& s) { s.SetSelectionTransform(values, mode); });
}

TCommand NudgeSelection(const TVector3f& step, int flags, float spacing)
{
    return SelectionEdit("Nudge", [=](THOVScene& s) { s.NudgeSelection(step, flags, spacing); });
}

TCommand DeleteObject(int index, bool keepSelection)
{
    return SceneEdit("Delete object", TChangeKind::Removed,
                     [=](THOVScene& s, int& part)
                     {
                         // Part is the index the object had before it was deleted.
                         part = index;
                         return s.DeleteObject(index, keepSelection);
                     });
}

TCommand DeleteSelected()
{
    return SceneEdit("Delete objects", TChangeKind::Removed,
                     [](THOVScene& s, int& part)
                     {
                         part = s.HasMultipleSelection() ? -1 : s.LastSelected();
                         // Returns true even with nothing selected; the scene's modified mark
                         // decides whether the delete keeps anything.
                         s.DeleteSelected();
                         return true;
                     });
}

TCommand SetSceneSetting(int tag, const TPropertyRow& row)
{
    // Part stays -1: a setting belongs to the scene, not to one object.
    return SceneEdit("Change scene setting", TChangeKind::Settings,
                     [tag, row](THOVScene& s, int&) { return s.SetSetting(tag, row); });
}

TCommand SetObjectValue(int tag, const TPropertyRow& row)
{
    return SceneEdit("Change object", TChangeKind::Edited,
                     [tag, row](THOVScene& s, int& part)
                     {
                         part = s.HasMultipleSelection() ? -1 : s.LastSelected();
                         return s.SetObjectValue(tag, row);
                     });
}

TCommand EditScene(const std::string& text, std::function<bool(THOVScene&)> edit)
{
    return SceneEdit(text, TChangeKind::Edited,
                     [edit = std::move(edit)](THOVScene& s, int&)
                     {
                         if (!edit(s))
                             return false;
                         // Marking the scene modified makes RunMarked count any edit that reports
                         // true, even when the scene did not mark itself.
                         s.SetModified(true);
                         return true;
                     });
}

// --- spline ---

TCommand AppendNode(float x, float z, float halfWidth)
{
    return SplineEdit("Add node", TChangeKind::Added,
                      [=](TOstSpline& s) { s.AppendNode(x, z, halfWidth); });
}

TCommand InsertNodeBefore()
{
    return SplineEdit("Insert node", TChangeKind::Added,
                      [](TOstSpline& s) { s.InsertNodeBefore(); });
}

TCommand DeleteSelectedNode()
{
    return SplineEdit("Delete node", TChangeKind::Removed,
                      [](TOstSpline& s) { s.DeleteSelectedNode(); });
}

TCommand PlaceStartGate()
{
    return SplineEdit("Place start gate", TChangeKind::Settings,
                      [](TOstSpline& s) { s.PlaceStartGate(); });
}

TCommand PlaceFinishGate()
{
    return SplineEdit("Place finish gate", TChangeKind::Settings,
                      [](TOstSpline& s) { s.PlaceFinishGate(); });
}

TCommand PlaceHoleshot()
{
    return SplineEdit("Place holeshot", TChangeKind::Settings,
                      [](TOstSpline& s) { s.PlaceHoleshot(); });
}

TCommand SetSelectedPoint(int kind, float x, float y, float z)
{
    // Wrapped explicitly because a lambda returning bool converts to either overload's
    // std::function, and the call would be ambiguous.
    return SplineEdit("Move point", TChangeKind::Edited,
                      std::function<bool(TOstSpline&)>(
                          [=](TOstSpline& s) { return s.SetSelectedPoint(kind, x, y, z); }));
}

TCommand DragSpline(float fromX, float fromZ, float toX, float toZ, bool moveAll)
{
    return SplineEdit("Drag node", TChangeKind::Edited,
                      [=](TOstSpline& s)
                      {
                          // Begin, drag and end run inside one command, so a drag from start to
                          // finish undoes as a single step.
                          s.BeginDrag(fromX, fromZ);
                          s.DragTo(moveAll, toX, toZ);
                          s.EndDrag();
                      });
}

TCommand MoveSpline(float dx, float dz)
{
    // Whole, since moving the spline shifts every node rather than one part.
    return SplineEdit("Move spline", TChangeKind::Whole, [=](TOstSpline& s) { s.MoveBy(dx, dz); });
}

TCommand RotateSpline(float degrees, float cx, float cz)
{
    return SplineEdit("Rotate spline", TChangeKind::Whole,
                      [=](TOstSpline& s) { s.RotateAbout(degrees, cx, cz); });
}

TCommand ScaleSpline(float factor)
{
    return SplineEdit("Scale spline", TChangeKind::Whole,
                      [=](TOstSpline& s) { s.ScaleBy(factor); });
}

TCommand SetLoopStart(int index)
{
    return SplineEdit("Set loop start", TChangeKind::Settings,
                      [=](TOstSpline& s) { s.SetLoopStart(index); });
}

TCommand NormaliseSpline(bool dropSingles)
{
    return SplineEdit("Tidy sections", TChangeKind::Whole,
                      [=](TOstSpline& s) { s.Normalise(dropSingles); });
}

TCommand EditSpline(const std::string& text, std::function<bool(TOstSpline&)> edit)
{
    return SplineEdit(text, TChangeKind::Edited, std::move(edit));
}

// --- activities ---

TCommand AddActivity(int type)
{
    return ActivitiesEdit("Add activity", TChangeKind::Added,
                          [type](THOVAtyList& list, int& part)
                          {
                              // AddActivity returns the new activity's index; a negative one means
                              // nothing was added and refuses the edit.
                              part = list.AddActivity(type);
                              return part >= 0;
                          });
}

TCommand DeleteActivity(int index, bool removeFile)
{
    return ActivitiesEdit("Delete activity", TChangeKind::Removed,
                          [=](THOVAtyList& list, int& part)
                          {
                              // An index with no activity is refused before anything is deleted.
                              if (!list.Activity(index))
                                  return false;
                              part = index;
                              list.DeleteActivity(index, removeFile);
                              return true;
                          });
}

TCommand SetActivityProperty(int tag, const TPropertyRow& row)
{
    return ActivitiesEdit("Change activity", TChangeKind::Edited,
                          [tag, row](THOVAtyList& list, int& part)
                          {
                              // Tags number activities in steps of 256 above TagBase: TagBase +
                              // 0x203 names activity 2.
                              part = ((tag - list.TagBase) >> 8);
                              if (!list.Activity(part))
                                  part = -1;
                              // Runs even when part is -1; the list's modified mark decides
                              // whether anything is kept.
                              list.SetProperty(tag, row);
                              return true;
                          });
}

TCommand SetActivityListName(const std::string& name)
{
    return ActivitiesEdit("Rename activity list", TChangeKind::Settings,
                          [name](THOVAtyList& list, int&)
                          {
                              // Renaming to the same name keeps nothing.
                              if (list.DisplayName == name)
                                  return false;
                              list.SetDisplayName(name);
                              list.Modified = true;
                              return true;
                          });
}

TCommand EditActivities(const std::string& text, std::function<bool(THOVAtyList&)> edit)
{
    return ActivitiesEdit(text, TChangeKind::Edited,
                          [edit = std::move(edit)](THOVAtyList& list, int&)
                          {
                              if (!edit(list))
                                  return false;
                              // The edit's own true counts as a change, since marking the list
                              // makes RunMarked keep it.
                              list.Modified = true;
                              return true;
                          });
}

// --- environment ---

TCommand SetEnvironmentProperty(int row, const TPropertyRow& value)
{
    return EnvironmentEdit("Change environment", TChangeKind::Settings,
                           [row, value](THovToyFile& toy)
                           {
                               // Returns true whatever SetProperty did; comparing the saved forms
                               // decides.
                               toy.SetProperty(row, value);
                               return true;
                           });
}

TCommand EditEnvironment(const std::string& text, std::function<bool(THovToyFile&)> edit)
{
    return EnvironmentEdit(text, TChangeKind::Edited, std::move(edit));
}

// --- eco-system ---

namespace
{
using TTreesState = std::shared_ptr<const std::vector<TTreeInstance>>;
using TTreesOps = TMementoCommand<THovEsbFile, TTreesState>::TOps;
} // namespace

TCommand EditTrees(const std::string& text, std::function<bool(THovEsbFile&)> edit)
{
    TTreesOps ops;
    ops.Model = [](TTrackParts& parts) { return parts.EcoSystem; };
    // The memento is a copy of the tree list only, so undo puts back trees and nothing else in the
    // eco-system file.
    ops.Save = [](THovEsbFile& eco)
    { return std::make_shared<const std::vector<TTreeInstance>>(eco.Trees()); };
    ops.Load = [](THovEsbFile& eco, const TTreesState& state) { eco.SetTrees(*state); };
    // The eco-system's operations plant, move or remove nothing when they refuse.
    ops.Run = [edit = std::move(edit)](THovEsbFile& eco, const TTreesState&, int&)
    { return edit(eco); };
    return Make<THovEsbFile, TTreesState>(
        text, ChangeOf(TEditOwner::EcoSystem, TChangeKind::Edited), std::move(ops));
}

TCommand PaintTree(const TVector3f& point, bool allMatchingTiles)
{
    return EditTrees("Plant trees",
                     [=](THovEsbFile& eco) { return eco.PaintTree(point, allMatchingTiles) == 0; });
}

TCommand EraseTrees(const TVector3f& point)
{
    return EditTrees("Remove trees", [=](THovEsbFile& eco) { return eco.EraseTrees(point) == 0; });
}

TCommand SetTreesToGround()
{
    return EditTrees("Trees to ground level",
                     [](THovEsbFile& eco)
                     {
                         // Trees are compared by height only: a run that changes no tree's height
                         // keeps nothing.
                         const std::vector<TTreeInstance> before = eco.Trees();
                         eco.SetTreesToGround();
                         const std::vector<TTreeInstance>& after = eco.Trees();
                         for (size_t i = 0; i < after.size(); ++i)
                             if (after[i].Position.y != before[i].Position.y)
                                 return true;
                         return false;
                     });
}

TCommand LimitTrees(int count)
{
    return EditTrees("Reduce trees",
                     [count](THovEsbFile& eco)
                     {
                         // A negative count, or one at or above the number of trees, is refused
                         // without calling LimitTrees.
                         if (count < 0 || count >= eco.TreeCount())
                             return false;
                         eco.LimitTrees(count);
                         return true;
                     });
}

// --- package ---

TCommand AddOrReplaceEntry(const std::string& name, std::vector<uint8_t> bytes)
{
    // The bytes are held through a shared pointer, so copies of the lambda share one buffer.
    auto data = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    return std::make_unique<TPackageCommand>("Add file", TChangeKind::Added, name,
                                             [name, data](THovFolder& package, int& part)
                                             {
                                                 TMemoryStream stream;
                                                 // An empty file writes nothing; the stream is still
                                                 // rewound and added as an empty entry.
                                                 if (!data->empty())
                                                     stream.Write(data->data(),
                                                                  int64_t(data->size()));
                                                 // Rewinds so AddOrReplace reads the stream from its
                                                 // first byte.
                                                 stream.SetPosition(0);
                                                 if (!package.AddOrReplace(name, &stream))
                                                     return false;
                                                 // The added entry is taken to be the last, so part
                                                 // is Count() - 1.
                                                 part = package.Count() - 1;
                                                 return true;
                                             });
}

TCommand Group(const std::string& text, std::vector<TCommand> commands)
{
    // Returns null on an empty list or any null command, so the group never holds a command it
    // cannot apply.
    if (commands.empty() ||
        std::any_of(commands.begin(), commands.end(), [](const TCommand& c) { return !c; }))
        return nullptr;
    return std::make_unique<TGroupCommand>(text, std::move(commands));
}

TCommand DeleteEntry(const std::string& name)
{
    return std::make_unique<TPackageCommand>("Delete file", TChangeKind::Removed, name,
                                             [name](THovFolder& package, int& part)
                                             {
                                                 // Part is -1 when the name is missing, which refuses
                                                 // the delete; DeleteEntry returns 0 on success.
                                                 part = package.IndexOfName(name);
                                                 return part >= 0 && package.DeleteEntry(part) == 0;
                                             });
}

TCommand RenameEntry(int index, const std::string& name)
{
    // No target: a rename keeps the entry, so no copy is needed for revert.
    return std::make_unique<TPackageCommand>("Rename file", TChangeKind::Edited, std::string(),
                                             [index, name](THovFolder& package, int& part)
                                             {
                                                 if (index < 0 || index >= package.Count())
                                                     return false;
                                                 const std::string old = package.EntryName(index);
                                                 package.RenameEntry(index, name);
                                                 part = index;
                                                 // A rename to the same name, or one the package
                                                 // refused, leaves the name as it was and keeps
                                                 // nothing.
                                                 return package.EntryName(index) != old;
                                             });
}
} // namespace TrackEdits

// --- terrain, whole ---

namespace
{
// Swaps the terrain's file with the one the command holds: the first apply puts the new file
// in and keeps the old one, revert and redo swap them back. No copy of either is made.
class TReplaceTerrainCommand final : public TEditCommand
{
public:
    explicit TReplaceTerrainCommand(std::unique_ptr<THovTRNfile> file)
        : TEditCommand("Import terrain file", ChangeOf(TEditOwner::Terrain, TChangeKind::Whole)),
          FFile(std::move(file))
    {
    }

    bool Apply(TTrackParts& parts) override
    {
        TOstTerrain* terrain = parts.Terrain;
        // Only the first apply checks the file; on redo FFile holds the imported file again,
        // already checked.
        if (!terrain || (!FApplied && !Usable(FFile.get())))
            return false;
        // Swap marks the terrain modified, so the old mark is kept in case the swap is undone
        // here.
        const bool wasModified = terrain->Modified();
        Swap(*terrain);
        // A file that leaves the terrain with no heights is swapped straight back out and the
        // apply is refused.
        if (!terrain->HasHeights())
        {
            Swap(*terrain);
            if (!wasModified)
                terrain->SetModified(false);
            return false;
        }
        // From here on Apply skips the file check, and Revert swaps.
        FApplied = true;
        return true;
    }

    void Revert(TTrackParts& parts) override
    {
        // After revert FFile holds the imported file again and FApplied stays true, so the next
        // Apply redoes by swapping.
        if (parts.Terrain && FApplied)
            Swap(*parts.Terrain);
    }

private:
    static bool Usable(const THovTRNfile* file)
    {
        // Needs a loaded file whose tile spacing is positive and finite (a NaN fails the
        // comparison) and whose height scale is finite.
        return file && file->Loaded() && file->TileSpacing() > 0.0f &&
               std::isfinite(file->TileSpacing()) && std::isfinite(file->HeightScale());
    }
    void Swap(TOstTerrain& terrain)
    {
        // SetFile hands back the file it held, which becomes the command's file for the next swap.
        FFile = terrain.SetFile(std::move(FFile), TOstTerrain::sfTakeOverGrid);
        terrain.SetModified(true);
    }

    std::unique_ptr<THovTRNfile> FFile;
    bool FApplied = false;
};
} // namespace

namespace TrackEdits
{
TCommand ReplaceTerrain(std::unique_ptr<THovTRNfile> file)
{
    return std::make_unique<TReplaceTerrainCommand>(std::move(file));
}
} // namespace TrackEdits
