/*
 * Tests how the ze2 tool reads numbers from its command line, first through the parsing functions
 * directly and then by running every numeric option of every subcommand in the real tool. A
 * TNumberRule gives an inclusive range and whether only integers are taken. A value must be the
 * whole text, finite and inside the range, or it is refused with one message naming the option,
 * the rule and the text as given. The parameterised Ze2NumberOptions suite expands each table row
 * into a command, checks that bad values exit 2 with that one line before any work, and checks
 * that both range ends are taken. A last test checks the render frame-size memory budget.
 */
#include "Ze2Args.h"
#include "TestUtil.h"
#include "core/StrUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace ze2;

namespace
{
// Both ends are inclusive: "1" and "16" parse, while "0" and "17" are refused.
constexpr TNumberRule kTiles = IntegerRule(1, 16);
constexpr TNumberRule kThrottle = NumberRule(0, 1);
constexpr TNumberRule kSigned = NumberRule(-1000000, 1000000);

// Builds arguments that hold only the given flags, which is all that ParseNumber and ParseNumbers
// read here.
TArgs WithFlags(std::vector<std::string> flags)
{
    TArgs args;
    args.Flags = std::move(flags);
    return args;
}
} // namespace

TEST(Ze2Args, ValuesAreReadWholeAndInsideTheirRange)
{
    // Want is the parsed value, or nullopt when the text is refused. Surrounding whitespace is
    // accepted (" 0.25\t"), but a second token ("0.5 1") is not. An integer rule accepts a zero
    // fraction ("3.0") and hexadecimal ("0x10", "$a"), while a number rule refuses hexadecimal.
    const struct
    {
        std::string Text;
        TNumberRule Rule;
        std::optional<double> Want;
    } cases[] = {
        // Numbers as a person or a script writes them, and both ends of the range.
        {"0.5", kThrottle, 0.5},
        {" 0.25\t", kThrottle, 0.25},
        {"+1", kThrottle, 1.0},
        {"0", kThrottle, 0.0},
        {".5", kThrottle, 0.5},
        {"1.", kThrottle, 1.0},
        {"5e-1", kThrottle, 0.5},
        {"-1E6", kSigned, -1000000.0},
        {"1e6", kSigned, 1000000.0},
        // Integers, also with a zero fraction and in hexadecimal.
        {"16", kTiles, 16.0},
        {"1", kTiles, 1.0},
        {"3.0", kTiles, 3.0},
        {"0x10", kTiles, 16.0},
        {"$a", kTiles, 10.0},
        {"-0x7fffffff", IntegerRule(INT32_MIN, UINT32_MAX), -2147483647.0},
        {"4294967295", IntegerRule(INT32_MIN, UINT32_MAX), 4294967295.0},
        // Not numbers, or not ones this rule takes.
        {"", kThrottle, std::nullopt},
        {"  ", kThrottle, std::nullopt},
        {"nan", kThrottle, std::nullopt},
        {"NaN", kSigned, std::nullopt},
        {"inf", kSigned, std::nullopt},
        {"-infinity", kSigned, std::nullopt},
        {"1e39", kSigned, std::nullopt},
        {"1e400", kSigned, std::nullopt},
        {"abc", kThrottle, std::nullopt},
        {"5x", kSigned, std::nullopt},
        {"0.5 1", kThrottle, std::nullopt},
        {"1e", kSigned, std::nullopt},
        {"e1", kSigned, std::nullopt},
        {"--1", kSigned, std::nullopt},
        {".", kSigned, std::nullopt},
        {"0x10", kSigned, std::nullopt},  // hexadecimal only for integers
        {"0x1p3", kSigned, std::nullopt}, // nor hexadecimal floats
        {"1.000001", kThrottle, std::nullopt},
        {"-0.000001", kThrottle, std::nullopt},
        {"17", kTiles, std::nullopt},
        {"0", kTiles, std::nullopt},
        {"2.5", kTiles, std::nullopt},
        {"3e9", kTiles, std::nullopt},
        {"0x", kTiles, std::nullopt},
        {"0x1g", kTiles, std::nullopt},
        {"0xffffffffffffffffff", kTiles, std::nullopt},
        {"4294967296", IntegerRule(INT32_MIN, UINT32_MAX), std::nullopt},
        {"-2147483649", IntegerRule(INT32_MIN, UINT32_MAX), std::nullopt},
    };
    // The text is printed in quotes so that a failing empty or whitespace case is visible.
    for (const auto& c : cases)
        EXPECT_EQ(ParseValue(c.Text, c.Rule), c.Want) << "'" << c.Text << "'";
}

TEST(Ze2Args, ListsHaveTheirCountOfValues)
{
    const TNumberRule side = IntegerRule(1, 16384);
    // The text is split on the given separator, and exactly the given count of fields must each
    // pass the rule. The separator is case-sensitive ("960X540" fails), and an empty field
    // anywhere fails the whole list.
    EXPECT_EQ(ParseValues("960x540", 'x', 2, side), (std::vector<double>{960, 540}));
    EXPECT_EQ(ParseValues("1,-2, 3.5,4,5,6", ',', 6, kSigned),
              (std::vector<double>{1, -2, 3.5, 4, 5, 6}));
    // "4294967297x1" is refused by the range check, even though 4294967297 would wrap to 1 in 32
    // bits.
    for (const char* bad : {"", "x", "960", "960x", "x540", "960x540x1", "960x0", "4294967297x1",
                            "960X540", "16385x1", "nanx1"})
        EXPECT_FALSE(ParseValues(bad, 'x', 2, side)) << bad;
    for (const char* bad : {"1,2,3", "1,2,3,4,5,6,", "1,2,3,,5,6", "1,2,3,4,5,inf"})
        EXPECT_FALSE(ParseValues(bad, ',', 6, kSigned)) << bad;
}

TEST(Ze2Args, TheRefusalNamesTheOptionTheRangeAndTheText)
{
    // The message reads option, colon, "expected" plus the rule's description, then the offending
    // text in single quotes.
    EXPECT_EQ(BadValueText("--tiles", DescribeRule(kTiles), "nan"),
              "--tiles: expected an integer from 1 to 16, got 'nan'");
    // Range ends are printed without trailing zeros, so 0.1 and 3600 appear as written. Passing
    // true to DescribeRule gives the plural form ("numbers from ...") used in list messages.
    EXPECT_EQ(DescribeRule(NumberRule(0.1, 15)), "a number from 0.1 to 15");
    EXPECT_EQ(DescribeRule(NumberRule(0.001, 3600)), "a number from 0.001 to 3600");
    EXPECT_EQ(DescribeRule(kSigned, true), "numbers from -1000000 to 1000000");
    // The extreme integer rule prints its ends in full, -2147483648 and 4294967295, with no
    // scientific notation.
    EXPECT_EQ(DescribeRule(IntegerRule(INT32_MIN, UINT32_MAX)),
              "an integer from -2147483648 to 4294967295");
}

TEST(Ze2Args, AnEmptyValueIsABadValueNotAnAbsentOne)
{
    float throttle = 0.5f;
    // Absent: the default stays, unless the option is required.
    EXPECT_TRUE(ParseNumber(WithFlags({"--wire"}), "--throttle", kThrottle, throttle));
    EXPECT_EQ(throttle, 0.5f);
    ::testing::internal::CaptureStderr();
    // With the required flag set, a missing option fails and prints "is required" on stderr.
    EXPECT_FALSE(ParseNumber(WithFlags({}), "--throttle", kThrottle, throttle, true));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ze2: --throttle is required\n");

    ::testing::internal::CaptureStderr();
    // "--throttle=" is present with an empty value, so it is refused as a bad value rather than
    // treated as absent. The target keeps 0.5.
    EXPECT_FALSE(ParseNumber(WithFlags({"--throttle="}), "--throttle", kThrottle, throttle));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ze2: --throttle: expected a number from 0 to 1, got ''\n");
    EXPECT_EQ(throttle, 0.5f);

    int tiles = 5;
    // The same call fills an int target when the rule is an integer rule.
    EXPECT_TRUE(ParseNumber(WithFlags({"--tiles=16"}), "--tiles", kTiles, tiles));
    EXPECT_EQ(tiles, 16);
    ::testing::internal::CaptureStderr();
    // "3e9" reads as a number but is not in 1..16, so it is refused with the integer wording.
    EXPECT_FALSE(ParseNumber(WithFlags({"--tiles=3e9"}), "--tiles", kTiles, tiles));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ze2: --tiles: expected an integer from 1 to 16, got '3e9'\n");

    std::vector<double> size = {1, 1};
    ::testing::internal::CaptureStderr();
    // For lists, the message is built from the form text ("WxH") plus " of " and the plural rule
    // description.
    EXPECT_FALSE(
        ParseNumbers(WithFlags({"--size="}), "--size", "WxH", 'x', 2, IntegerRule(1, 16384), size));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ze2: --size: expected WxH of integers from 1 to 16384, got ''\n");
    // An absent list option returns true and leaves the vector as it was.
    EXPECT_TRUE(ParseNumbers(WithFlags({}), "--size", "WxH", 'x', 2, IntegerRule(1, 16384), size));
    EXPECT_EQ(size, (std::vector<double>{1, 1}));
}

// Every number every subcommand takes, run through the real tool: each bad value exits 2 with
// the one message before any work is done, and both ends of each range are taken.
namespace
{
// One row of the option table: a command template, what its refusal message says, and the values
// just outside its range.
struct TNumberOption
{
    std::string Command;    // its words: "@" stands for the value, "{}" for the test's folder
    std::string Name;       // the option, or the word's name in the usage
    std::string Range;      // "integer 1 16", "number -1 1": the kind and the range's ends
    std::string Outside;    // a value just below the range and one just above it
    std::string Form = "@"; // the value in its list ("@x10": the width of a size)
    std::string Lead = "";  // what the message says before the kind ("WxH of ")
    size_t Row = 0;         // the row's place in the table
};

// Googletest uses this to name a parameter in failure output, so a failing row shows its command
// and option.
void PrintTo(const TNumberOption& o, std::ostream* out)
{
    *out << o.Command << " (" << o.Name << ")";
}

std::vector<TNumberOption> NumberOptions()
{
    // These paths are never created. A command that accepts its numbers therefore goes on to fail
    // reading them, with an exit code other than 2.
    const std::string missing = "{}/missing.pak ", render = "render {}/missing.pak {}/out.png ";
    std::vector<TNumberOption> o = {
        {"physics drop --height @", "--height", "number 0 10000", "-0.001 10000.001"},
        {"physics drop --height 1 --seconds @", "--seconds", "number 0.001 3600", "0 3600.5"},
        {"physics drive --torque 1 --seconds @", "--seconds", "number 0.001 3600", "0 3600.5"},
        {"physics drive --seconds 0.1 --torque @", "--torque", "number -100000 100000",
         "-100001 100001"},
        {"physics drive --seconds 0.1 --torque 1 --brake-after @", "--brake-after",
         "number -1 3600", "-1.5 3601"},
        {"physics drive --seconds 0.1 --torque 1 --steer @", "--steer", "number -1.5 1.5",
         "-1.6 1.6"},
        {"vehicle drive " + missing + "--throttle 1 --seconds @", "--seconds", "number 0.001 3600",
         "0 3600.5"},
        {"vehicle drive " + missing + "--seconds 1 --throttle @", "--throttle", "number 0 1",
         "-0.1 1.1"},
        {"vehicle drive " + missing + "--seconds 1 --throttle 1 --steer @", "--steer",
         "number -1 1", "-1.1 1.1"},
        {"vehicle drive " + missing + "--seconds 1 --throttle 1 --brake-after @", "--brake-after",
         "number -1 3600", "-1.5 3601"},
        {"ride " + missing + "--seconds @", "--seconds", "number 0.001 3600", "0 3600.5"},
        {"ride " + missing + "--seconds 1 --throttle @", "--throttle", "number 0 1", "-0.1 1.1"},
        {"ride " + missing + "--seconds 1 --steer @", "--steer", "number -1 1", "-1.1 1.1"},
        {"ride " + missing + "--seconds 1 --lean @", "--lean", "number -1 1", "-1.1 1.1"},
        {"ride " + missing + "--seconds 1 --frame-ms @", "--frame-ms", "number 1 1000", "0.5 1001"},
        {render + "--size @", "--size", "integer 1 16384", "0 16385", "@x10", "WxH of "},
        {render + "--camera @", "--camera", "number -1000000 1000000", "-1000001 1000001",
         "0,0,0,1,1,@", "PX,PY,PZ,TX,TY,TZ of "},
        {render + "--map @", "--map", "integer 0 15", "-1 16", "0,@", "X,Z of "},
        {render + "--ride-seconds @", "--ride-seconds", "number 0.001 600", "0 601"},
        {render + "--ride-seconds 1 --throttle @", "--throttle", "number 0 1", "-0.1 1.1"},
        {render + "--ride-seconds 1 --steer @", "--steer", "number -1 1", "-1.1 1.1"},
        {"track new {}/new.pak --tiles @", "--tiles", "integer 2 7", "1 8"},
        {"track new {}/new.pak --max @", "--max", "number 1 2000", "0.9 2001"},
        {"track new {}/new.pak --grid @", "--grid", "number 0.1 15", "0.09 15.1"},
        {"track new {}/new.pak --base @", "--base", "number 0 127", "-0.5 127.5"},
        {"trn flat {}/flat.trn --base 0 --max 10 --grid 2 --tiles @", "--tiles", "integer 1 16",
         "0 17"},
        {"trn flat {}/flat.trn --tiles 2 --max 10 --grid 2 --base @", "--base", "number 0 10000",
         "-0.5 10001"},
        {"trn flat {}/flat.trn --tiles 2 --base 0 --grid 2 --max @", "--max", "number 0.1 10000",
         "0 10001"},
        {"trn flat {}/flat.trn --tiles 2 --base 0 --max 10 --grid @", "--grid", "number 0.1 100",
         "0.09 101"},
        {"esb info " + missing + "--extent @", "--extent", "number 1 1000000", "0.5 1000001"},
        {"esb export " + missing + "{}/trees.txt --extent @", "--extent", "number 1 1000000",
         "0 1000001"},
        {"tdf resave " + missing + "{}/out.tdf --scale @", "--scale", "number 0.01 1000", "0 1001"},
        {"tga topng " + missing + "{}/out.png --mode @", "--mode", "integer 0 2", "-1 3"},
        {"tga frompng " + missing + "{}/out.tga --depth @", "--depth", "integer 0 2", "-1 3"},
        {"terrain height " + missing + "@ 0", "X", "number -1000000 1000000", "-1000001 1000001"},
        {"terrain height " + missing + "0 @", "Z", "number -1000000 1000000", "-1000001 1000001"},
        {"terrain export-displacement " + missing + "@ 0 {}/out.tga", "SX", "integer 0 15",
         "-1 16"},
        {"terrain export-displacement " + missing + "0 @ {}/out.tga", "SZ", "integer 0 15",
         "-1 16"},
        {"terrain import-displacement " + missing + "@ 0 {}/map.tga {}/out.trn", "SX",
         "integer 0 15", "-1 16"},
        {"terrain import-displacement " + missing + "0 @ {}/map.tga {}/out.trn", "SZ",
         "integer 0 15", "-1 16"},
        {"registry set \\K n @ --integer", "VALUE", "integer -2147483648 4294967295",
         "-2147483649 4294967296"},
        {"registry set \\K n @ --bool", "VALUE", "integer -2147483648 4294967295",
         "-2147483649 4294967296", "@", "true, false or "},
    };
    // Row numbers let each row start at a different entry of the extra bad values in the test.
    for (size_t i = 0; i < o.size(); ++i)
        o[i].Row = i;
    return o;
}

class Ze2NumberOptions : public ::testing::TestWithParam<TNumberOption>
{
protected:
    // Each "@" word becomes the value, and the first "{}" in any other word becomes this test's
    // folder. BRAKKENTIV_REGISTRY is pointed at a file inside that folder.
    TRunResult Run(const std::string& value)
    {
        std::vector<std::string> args;
        for (std::string word : SplitString(GetParam().Command, ' '))
        {
            if (word == "@")
                word = value;
            else if (const size_t at = word.find("{}"); at != std::string::npos)
                word.replace(at, 2, Dir.Path());
            args.push_back(word);
        }
        return RunZe2(args, {"BRAKKENTIV_REGISTRY=" + Dir.File("registry")});
    }
    // Puts the value where Form has its '@'. For example, Form "0,@" with "16" gives "0,16", and
    // "@x10" with "0" gives "0x10", which splits on 'x' into 0 and 10.
    std::string InForm(const std::string& value) const
    {
        std::string text = GetParam().Form;
        return text.replace(text.find('@'), 1, value);
    }
    // Each parameter instance gets its own temporary folder, so outputs of one row never meet
    // another's.
    TTempDir Dir;
};
} // namespace

TEST_P(Ze2NumberOptions, BadValuesExit2WithTheRangeAndTheEndsAreTaken)
{
    const TNumberOption& o = GetParam();
    const std::vector<std::string> range = SplitString(o.Range, ' ');
    const std::vector<std::string> outside = SplitString(o.Outside, ' ');
    ASSERT_EQ(range.size(), 3u);
    ASSERT_EQ(outside.size(), 2u);
    const std::string& kind = range[0];
    const double lo = std::stod(range[1]), hi = std::stod(range[2]);
    // A lead ending in " of " marks a list, and the kind is then pluralised. For example, --map
    // gives "X,Z of integers from 0 to 15". The registry --bool lead "true, false or " does not
    // end so, and gives "true, false or an integer from ...".
    const bool list = o.Lead.ends_with(" of ");
    const std::string expected = o.Lead +
                                 (list                ? kind + "s"
                                  : kind == "integer" ? "an integer"
                                                      : "a number") +
                                 " from " + range[1] + " to " + range[2];

    // Each row runs its own range's neighbours, the empty value, a negative where the range
    // has none, and one of the values that are no numbers or numbers no option takes, a
    // different one on each row (the parser's own test has them all; 3e9 is a registry value).
    std::vector<std::string> bad = {outside[0], outside[1], ""};
    // "-1" is added only when the range has no negatives and the below-range value is not already
    // negative. For --tiles 2..7, "1" is below, so "-1" is added; for --height, "-0.001" already
    // covers it.
    if (lo >= 0 && outside[0][0] != '-')
        bad.push_back("-1");
    const std::vector<std::string> others = {"nan", "inf",  "-inf", "1e30", "abc",
                                             "3e9", "1e39", "5x",   "-nan", "1,5"};
    // strtod must consume the whole text and land inside [lo, hi]. NaN fails both comparisons and
    // infinities exceed the ends, so neither counts as in range.
    const auto inRange = [&](const std::string& text)
    {
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        return *end == 0 && v >= lo && v <= hi;
    };
    // The search starts at the row's own index and wraps round the list, taking the first text
    // this row would refuse. Row 5 (--steer, -1.5..1.5) takes "3e9". A text that fits, like "3e9"
    // on a registry row, is passed over for the next one.
    for (size_t i = o.Row;; ++i)
        if (const std::string& text = others[i % others.size()]; !inRange(text))
        {
            bad.push_back(text);
            break;
        }
    for (const std::string& value : bad)
    {
        // The message quotes the whole list text, for example "0,0,0,1,1,-1000001" for --camera.
        const std::string text = InForm(value);
        const TRunResult r = Run(text);
        EXPECT_EQ(r.ExitCode, 2) << "'" << text << "': " << r.Err;
        // The one line that says why (Qt may have a word of its own to say before it).
        const std::string line =
            "ze2: " + o.Name + ": expected " + expected + ", got '" + text + "'\n";
        // The refusal must be the last thing on stderr, and the first "ze2:" must start it, so no
        // other ze2 message comes before it.
        EXPECT_TRUE(r.Err.ends_with(line) && r.Err.find("ze2:") == r.Err.size() - line.size())
            << r.Err;
        // Nothing is written to stdout, which shows the value was refused before any work.
        EXPECT_EQ(r.Out, "") << "'" << text << "'";
    }

    // The ends are taken: the command goes on to its work (and fails for a missing file).
    // Simulating an hour is a test of the physics, not of the command line.
    std::vector<std::string> ends = {range[1]};
    if (!(o.Command.starts_with("physics") && o.Name == "--seconds"))
        ends.push_back(range[2]);
    for (const std::string& value : ends)
    {
        const TRunResult r = Run(InForm(value));
        // Any exit but 2 will do, since the missing input files make the command fail later, but
        // no range message may appear.
        EXPECT_NE(r.ExitCode, 2) << "'" << InForm(value) << "': " << r.Err;
        EXPECT_EQ(r.Err.find(": expected"), std::string::npos) << r.Err;
    }
}

INSTANTIATE_TEST_SUITE_P(EverySubcommand, Ze2NumberOptions, ::testing::ValuesIn(NumberOptions()),
                         [](const ::testing::TestParamInfo<TNumberOption>& info)
                         {
                             // The subcommand's words, the option, and the row.
                             std::string name;
                             // Leading words that start in lower case make up the subcommand. The
                             // first word that does not ("--", "{}/..." or "@") ends it. For
                             // example, "physics drop --height @" at row 0 becomes "physicsdrop" +
                             // "--height" + "0".
                             for (const std::string& word : SplitString(info.param.Command, ' '))
                             {
                                 if (word.empty() ||
                                     !std::islower(static_cast<unsigned char>(word[0])))
                                     break;
                                 name += word;
                             }
                             name += info.param.Name + std::to_string(info.index);
                             // Only letters and digits are kept, because googletest parameter
                             // names may not contain dashes or slashes. Row 0 becomes
                             // "physicsdropheight0".
                             std::string clean;
                             for (char c : name)
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     clean += c;
                             return clean;
                         });

// A frame's colour and depth buffers stay within 1 GiB: a size past it is refused before the
// track is read or anything is allocated, with what it would take.
TEST(Ze2RenderSize, FramesStayWithinTheMemoryBudget)
{
    // The budget works out to 8 bytes per pixel: 1024 MiB over 134217728 pixels. 16384x16384 is
    // 268435456 pixels, or 2048 MiB. 8193x16384 is 134234112 pixels, just over 1024 MiB, and is
    // reported as 1025, so the figure is rounded up.
    TTempDir dir;
    const std::string missing = dir.File("missing.trn"), png = dir.File("out.png");
    const struct
    {
        std::string Size;
        std::string Err;
    } refused[] = {
        {"16384x16384", "ze2: --size: 16384x16384 needs 2048 MiB of colour and depth buffers; a "
                        "frame may take at most 1024 MiB (134217728 pixels, 16384x8192 for "
                        "example)\n"},
        {"8193x16384", "ze2: --size: 8193x16384 needs 1025 MiB of colour and depth buffers; a "
                       "frame may take at most 1024 MiB (134217728 pixels, 16384x8192 for "
                       "example)\n"},
        // Sides that would wrap round to 1 x 1 in 32 bits.
        {"4294967297x1", "ze2: --size: expected WxH of integers from 1 to 16384, got "
                         "'4294967297x1'\n"},
    };
    // Each refusal exits 2, and stderr must be exactly the one expected line.
    for (const auto& c : refused)
    {
        const TRunResult r = RunZe2({"render", missing, png, "--size", c.Size});
        EXPECT_EQ(r.ExitCode, 2) << c.Size;
        EXPECT_EQ(r.Err, c.Err);
    }
    // The budget's own edge is taken: the command goes on to read the (missing) terrain.
    for (const char* size : {"16384x8192", "8192x16384"})
    {
        // Both orientations of exactly 134217728 pixels pass the size check, and the run fails
        // with exit 1 on the missing terrain instead.
        const TRunResult r = RunZe2({"render", missing, png, "--size", size});
        EXPECT_EQ(r.ExitCode, 1) << size << ": " << r.Err;
        EXPECT_EQ(r.Err.find("--size"), std::string::npos) << r.Err;
    }
}
