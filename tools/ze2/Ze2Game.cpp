// ze2 game launch: the game started on a package as the editor's test-in-game button does.
#include "Ze2.h"
#include "Ze2TrackSession.h"

namespace ze2
{
namespace
{
int GameLaunch(const TArgs& args)
{
    if (args.Positional.size() != 1)
    {
        Error("usage: ze2 game launch PACKAGE");
        return ExitUsage;
    }
    TTrackSession session(args);
    THOVTrackType& doc = *session.Document;
    if (doc.GamePath.empty())
    {
        Error("the game was not found (no installation in the registry, or no Data/Common.pak)");
        return ExitFailed;
    }
    if (session.Open(args.Positional[0], false) != 0)
        return ExitFailed;
    std::vector<std::string> fields{"command"};
    for (const std::string& word : doc.GameCommandLine())
        fields.push_back(word);
    Line(fields);
    if (!doc.LaunchGame())
    {
        Error("the game could not be started: " + doc.GamePath + THOVTrackType::GameProgram);
        return ExitFailed;
    }
    Line({"exit", std::to_string(doc.LastGameExitCode)});
    // The document has said why on stderr when the game did not end cleanly.
    return doc.LastGameExitCode == 1 ? ExitOk : ExitFailed;
}
} // namespace

void AddGameCommands(TCommandTable& table)
{
    table.push_back({"game launch", "PACKAGE", GameLaunch, {}});
}
} // namespace ze2
