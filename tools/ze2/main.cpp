/*
 * Builds the ze2 command-line tool. main chooses a Qt application type, collects every command
 * from the Add*Commands registrars into one table, then splits argv into words, flags and a yes/no
 * answer. The command whose space-separated name matches the most leading words runs, and the
 * remaining words become its positional arguments. Fixed and Line are shared output helpers for
 * commands, and Line writes tab-separated fields to stdout. An exception that escapes a command is
 * reported and gives ExitFailed.
 */
#include "Ze2.h"
#include "core/Version.h"

#include "core/StrUtils.h"
#include "platform/MessageBoxService.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace ze2
{
// Prints exactly decimals digits after the point, so Fixed(2.5, 3) gives "2.500"; snprintf
// truncates anything longer than 63 characters.
std::string Fixed(double v, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

void Line(const std::vector<std::string>& fields)
{
    // Builds the whole line first and writes it with a single fwrite, so {"rate","44100"} becomes
    // "rate\t44100\n".
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i)
        out += (i ? "\t" : "") + fields[i];
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
}
} // namespace ze2

namespace
{
constexpr const char* kVersion = BrakkenTivVersion;

void PrintUsage(const ze2::TCommandTable& table)
{
    std::fprintf(stderr, "usage: ze2 [--yes|--no] COMMAND ...\n       ze2 --version\ncommands:\n");
    for (const ze2::TCommand& c : table)
        std::fprintf(stderr, "  ze2 %s %s\n", c.Name.c_str(), c.Usage.c_str());
}

// A frame with the ride's display has text on it, and text needs the GUI side of Qt (on its
// offscreen platform: no window is ever shown).
bool NeedsGuiApplication(int argc, char** argv)
{
    // The first argument that does not start with "--" decides: anything but "render" means no
    // GUI. After "render", a --ride-seconds anywhere returns true, so "ze2 --yes render
    // --ride-seconds 5" is true and "ze2 wav info x" is false.
    bool render = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (!render && arg.rfind("--", 0) != 0)
        {
            if (arg != "render")
                return false;
            render = true;
        }
        else if (render && arg == "--ride-seconds")
            return true;
    }
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    std::unique_ptr<QCoreApplication> application;
    if (NeedsGuiApplication(argc, argv))
    {
        // This is set before QGuiApplication is constructed, because the platform plugin is chosen
        // during construction.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    }
    else
        application = std::make_unique<QCoreApplication>(argc, argv);
    // Keeps C stdio and C++ streams synchronised, so printf, fwrite and iostream output come out
    // in call order.
    std::ios::sync_with_stdio(true);

    ze2::TCommandTable table;
    ze2::AddRegistryCommands(table);
    ze2::AddIniCommands(table);
    ze2::AddPakCommands(table);
    ze2::AddResourceCommands(table);
    ze2::AddPhysicsCommands(table);
    ze2::AddVehicleCommands(table);
    ze2::AddRideCommands(table);
    ze2::AddTerrainFileCommands(table);
    ze2::AddTgaCommands(table);
    ze2::AddTerrainCommands(table);
    ze2::AddActivityCommands(table);
    ze2::AddSceneCommands(table);
    ze2::AddTrackCommands(table);
    ze2::AddSplineCommands(table);
    ze2::AddRenderCommands(table);
    ze2::AddModelCommands(table);
    ze2::AddSkyCommands(table);
    ze2::AddCollisionCommands(table);
    ze2::AddMotionCommands(table);
    ze2::AddSoundCommands(table);
    ze2::AddParticleCommands(table);
    ze2::AddEsbCommands(table);
    ze2::AddGameCommands(table);

    // Flags that take the next word as their value, across every subcommand.
    std::vector<std::string> valueFlags;
    // Flags are parsed before the command is known, so a flag that any one command lists takes the
    // next word as its value for every command.
    for (const ze2::TCommand& c : table)
        valueFlags.insert(valueFlags.end(), c.ValueFlags.begin(), c.ValueFlags.end());

    std::vector<std::string> words;
    std::vector<std::string> flags;
    bool answerYes = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--version")
        {
            std::printf("ze2 %s\n", kVersion);
            return ze2::ExitOk;
        }
        if (a == "--help" || a == "-h")
        {
            PrintUsage(table);
            return ze2::ExitOk;
        }
        // The last of these wins, so "--yes --no" leaves answerYes false.
        if (a == "--yes" || a == "--no")
            answerYes = a == "--yes";
        else if (std::find(valueFlags.begin(), valueFlags.end(), a) != valueFlags.end())
        {
            if (i + 1 >= argc)
            {
                ze2::Error(a + " needs a value");
                return ze2::ExitUsage;
            }
            // The pair is stored as "flag=value", so "--out a.tga" becomes "--out=a.tga", and the
            // value word is consumed even if it starts with "--".
            flags.push_back(a + "=" + argv[++i]);
        }
        else if (a.rfind("--", 0) == 0 && a.size() > 2)
            flags.push_back(a);
        else
            words.push_back(a);
    }

    // The longest command name that the words start with.
    const ze2::TCommand* chosen = nullptr;
    size_t chosenWords = 0;
    for (const ze2::TCommand& c : table)
    {
        const std::vector<std::string> parts = SplitString(c.Name, ' ');
        // Only strictly longer names can replace the current choice, so among names of equal
        // length the first registered one is kept, and a two-word match beats a one-word match.
        if (parts.size() > words.size() || parts.size() <= chosenWords)
            continue;
        if (std::equal(parts.begin(), parts.end(), words.begin()))
        {
            chosen = &c;
            chosenWords = parts.size();
        }
    }
    if (!chosen)
    {
        PrintUsage(table);
        return ze2::ExitUsage;
    }

    ze2::TArgs args;
    // Drops the words the command name matched, so for "wav info a.wav" the positional list is
    // {"a.wav"}.
    args.Positional.assign(words.begin() + std::ptrdiff_t(chosenWords), words.end());
    args.Flags = flags;
    // msgBox lives on main's stack, so args.Messages stays valid only while Run executes.
    TConsoleMsgBox msgBox(answerYes);
    args.Messages = &msgBox;
    try
    {
        return chosen->Run(args);
    }
    catch (const std::exception& e)
    {
        ze2::Error(e.what());
        return ze2::ExitFailed;
    }
}
