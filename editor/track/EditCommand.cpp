/*
 * Names each edit owner for display, and builds the command base, which keeps the undo text and
 * the change it reports.
 */
#include "track/EditCommand.h"

#include <utility>

const char* EditOwnerName(TEditOwner owner)
{
    switch (owner)
    {
    case TEditOwner::Terrain:
        return "Terrain";
    case TEditOwner::Scene:
        return "Scene";
    case TEditOwner::Spline:
        return "Spline";
    case TEditOwner::Activities:
        return "Activities";
    case TEditOwner::Environment:
        return "Environment";
    case TEditOwner::Package:
        return "Package";
    case TEditOwner::EcoSystem:
        return "Eco-system";
    }
    return "";
}

TEditCommand::TEditCommand(std::string text, TTrackChange change)
    : FText(std::move(text)), FChange(change)
{
    // Forced to false so that Change() always describes the forward edit, whatever the caller
    // passed in.
    FChange.Reverted = false;
}

TEditCommand::~TEditCommand() = default;
