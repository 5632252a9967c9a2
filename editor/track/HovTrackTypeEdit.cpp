// The track document's edits: running commands, their history, owner versions and the
// change subscribers.
#include "track/HovTrackType.h"

#include "layout/HovAtyList.h"
#include "layout/OstSpline.h"
#include "scene/HovEsbFile.h"
#include "scene/HovScene.h"
#include "terrain/OstTerrain.h"

#include <algorithm>

// Gathers raw pointers to each part of the document into one bundle for a command's Apply or
// Revert; the members keep ownership, and an absent part is null.
TTrackParts THOVTrackType::EditParts() const
{
    TTrackParts parts;
    parts.Terrain = Terrain();
    parts.Scene = FScene.get();
    parts.Spline = FSpline.get();
    parts.Activities = FActivities.get();
    parts.Environment = FEnvironment.get();
    parts.Package = FPackage.get();
    parts.EcoSystem = FEcoSystem.get();
    return parts;
}

// A null command, or one whose Apply fails, returns false and is not recorded. On success the redo
// list is cleared before the command joins the history and subscribers are told.
bool THOVTrackType::Execute(std::unique_ptr<TEditCommand> command)
{
    if (!command)
        return false;
    TTrackParts parts = EditParts();
    if (!command->Apply(parts))
        return false;
    FRedo.clear();
    FHistory.push_back(std::move(command));
    AnnounceEdit(*FHistory.back(), false, false);
    return true;
}

void THOVTrackType::AnnounceEdit(const TEditCommand& command, bool reverted, bool refreshDetail)
{
    // The main change goes out first, then the other changes in their order. Each copy is marked
    // as reverted or not, and its owner is flagged modified.
    std::vector<TTrackChange> changes = {command.Change()};
    for (const TTrackChange& other : command.OtherChanges())
        changes.push_back(other);
    for (TTrackChange change : changes)
    {
        change.Reverted = reverted;
        MarkOwnerModified(change.Owner);
        // Execute passes false here, while undo and redo pass true, so only they reload the detail
        // texture after a package change.
        if (refreshDetail && change.Owner == TEditOwner::Package)
            RefreshDetailTexture();
        RaiseChange(change);
    }
}

bool THOVTrackType::UndoLast()
{
    // Any spline drag is dropped even when there is nothing to undo.
    DropSplineDrag();
    if (FHistory.empty())
        return false;
    std::unique_ptr<TEditCommand> command = std::move(FHistory.back());
    FHistory.pop_back();
    TTrackParts parts = EditParts();
    // Revert's result is not checked: the command always moves to the redo list.
    command->Revert(parts);
    FRedo.push_back(std::move(command));
    AnnounceEdit(*FRedo.back(), true, true);
    return true;
}

bool THOVTrackType::RedoLast()
{
    DropSplineDrag();
    if (FRedo.empty())
        return false;
    std::unique_ptr<TEditCommand> command = std::move(FRedo.back());
    FRedo.pop_back();
    TTrackParts parts = EditParts();
    // The command was already popped, so a failed Apply drops it from both lists.
    if (!command->Apply(parts))
        return false; // the state it was made on is gone: it cannot come back
    FHistory.push_back(std::move(command));
    AnnounceEdit(*FHistory.back(), false, true);
    return true;
}

int THOVTrackType::SubscribeChanges(TChangeSubscriber subscriber)
{
    // Ids start at 1 and rise on each call. A null subscriber still uses an id but is never
    // stored.
    const int id = ++FNextSubscriber;
    if (subscriber)
        FSubscribers.emplace_back(id, std::move(subscriber));
    return id;
}

void THOVTrackType::UnsubscribeChanges(int id)
{
    std::erase_if(FSubscribers, [id](const auto& s) { return s.first == id; });
}

void THOVTrackType::ForgetEdits(TEditOwner owner)
{
    if (owner == TEditOwner::Spline)
        DropSplineDrag();
    const auto ofOwner = [owner](const std::unique_ptr<TEditCommand>& c)
    { return c->Owner() == owner; };
    std::erase_if(FHistory, ofOwner);
    std::erase_if(FRedo, ofOwner);
    TTrackChange change;
    change.Owner = owner;
    // Subscribers get one Replaced change for the owner even when no edit was removed.
    change.Kind = TChangeKind::Replaced;
    RaiseChange(change);
}

void THOVTrackType::ForgetAllEdits()
{
    for (int k = 0; k < EditOwnerCount; ++k)
        ForgetEdits(TEditOwner(k));
}

void THOVTrackType::RaiseChange(const TTrackChange& change)
{
    // Each owner's version rises before any subscriber is called, so a subscriber reading the
    // version sees the new one.
    ++FOwnerVersions[size_t(change.Owner)];
    // A subscriber may subscribe or unsubscribe while it is told: tell a copy of the list.
    const auto subscribers = FSubscribers;
    for (const auto& [id, subscriber] : subscribers)
        subscriber(change);
}

void THOVTrackType::MarkOwnerModified(TEditOwner owner)
{
    // Environment and package have no flag set here, so the document keeps its own. The other
    // parts are skipped when absent.
    switch (owner)
    {
    case TEditOwner::Terrain:
        if (TOstTerrain* terrain = Terrain())
            terrain->SetModified(true);
        break;
    case TEditOwner::Scene:
        if (FScene)
            FScene->SetModified(true);
        break;
    case TEditOwner::Spline:
        if (FSpline)
            FSpline->SetModified(true);
        break;
    case TEditOwner::Activities:
        if (FActivities)
            FActivities->Modified = true;
        break;
    case TEditOwner::Environment:
        FEnvironmentEdited = true;
        break;
    case TEditOwner::Package:
        FPackageEdited = true;
        break;
    case TEditOwner::EcoSystem:
        if (FEcoSystem)
            FEcoSystem->Modified = true;
        break;
    }
}
