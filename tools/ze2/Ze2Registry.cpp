// ze2 registry get|set, ze2 game: the program's settings store and the game's installation.
#include "Ze2.h"

#include "core/StrUtils.h"
#include "platform/MessageBoxService.h"
#include "platform/RegistryStore.h"
#include "track/HovTrackType.h"
#include "track/Services.h"

namespace ze2
{
namespace
{
// Prints a stored value: string values as their text, every other type through its Number field; a
// key or name with no value is reported and gives ExitFailed.
int RegistryGet(const TArgs& args)
{
    if (args.Positional.size() != 2)
        return ExitUsage;
    const auto v = Registry().ReadValue(args.Positional[0], args.Positional[1]);
    if (!v)
    {
        Error("no value \"" + args.Positional[1] + "\" under \"" + args.Positional[0] + "\"");
        return ExitFailed;
    }
    std::printf("%s\n", v->Type == TRegValueType::String ? v->Text.c_str()
                                                         : std::to_string(v->Number).c_str());
    return ExitOk;
}

int RegistrySet(const TArgs& args)
{
    if (args.Positional.size() != 3)
        return ExitUsage;
    const std::string& key = args.Positional[0];
    const std::string& name = args.Positional[1];
    const std::string& text = args.Positional[2];
    bool ok;
    // Both --integer and --bool go through the 32-bit number path; without either flag, VALUE is
    // stored as a string exactly as given.
    if (args.Has("--integer") || args.Has("--bool"))
    {
        // A signed or an unsigned 32-bit value, stored in 32 bits.
        constexpr TNumberRule word = IntegerRule(INT32_MIN, UINT32_MAX);
        int64_t n = 0;
        const std::string lower = LowerCase(text);
        // With --bool, "true" and "false" in any letter case become 1 and 0; any other text must
        // be a number in the word range, so "--bool 5" stores true because only n != 0 is kept.
        if (args.Has("--bool") && (lower == "true" || lower == "false"))
            n = lower == "true";
        else if (const std::optional<double> v = ParseValue(text, word))
            n = int64_t(*v);
        else
        {
            // The message lists the forms the flags accept; a bad VALUE counts as a usage error
            // rather than a failed write.
            Error(BadValueText(
                "VALUE", (args.Has("--bool") ? "true, false or " : "") + DescribeRule(word), text));
            return ExitUsage;
        }
        // int32_t(n) keeps the low 32 bits, so an unsigned value above INT32_MAX is stored as its
        // signed twin: 4294967295 is written as -1.
        ok = args.Has("--bool") ? Registry().WriteBool(key, name, n != 0)
                                : Registry().WriteInteger(key, name, int32_t(n));
    }
    else
        ok = Registry().WriteString(key, name, text);
    // Any write that fails is reported with the settings file's name.
    if (!ok)
    {
        Error("cannot write the registry file " + Registry().FileName());
        return ExitFailed;
    }
    return ExitOk;
}

// Looks for the game's installation through a track document built on services with sound off and
// message boxes as the flags choose; it prints the path and 1 or 0, and it exits OK even when
// nothing is found.
int Game(const TArgs& args)
{
    if (!args.Positional.empty())
        return ExitUsage;
    TServiceSetup setup;
    setup.Sound = false; // nothing is played here
    setup.MsgBox = args.Messages;
    TServices services(setup);
    THOVTrackType document(services);
    const bool found = document.FindGame();
    Line({"path", document.GamePath});
    Line({"found", found ? "1" : "0"});
    return ExitOk;
}
} // namespace

void AddRegistryCommands(TCommandTable& table)
{
    table.push_back({"registry get", "KEY NAME", RegistryGet, {}});
    table.push_back({"registry set", "KEY NAME VALUE [--integer|--bool]", RegistrySet, {}});
    table.push_back({"game", "", Game, {}});
}
} // namespace ze2
