// ze2's command line as the subcommands read it: the words and flags after the command's name,
// and one typed, range-checked reader for every number they take. A value that is not what
// the option wants (not a number, NaN, an infinity, outside the range, or empty) is refused
// the same way everywhere, with exit code 2 and
//   ze2: --tiles: expected an integer from 1 to 16, got 'nan'
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TMessageBoxService;

namespace ze2
{
struct TArgs
{
    std::vector<std::string> Positional; // after the subcommand words
    std::vector<std::string> Flags;      // "--name" or "--name=value" as given
    // The console box the command answers questions with (--yes/--no); never null.
    TMessageBoxService* Messages = nullptr;

    bool Has(const std::string& flag) const;
    // Value of "--name VALUE" or "--name=VALUE"; def when absent.
    std::string Value(const std::string& flag, const std::string& def = {}) const;
    // The same, telling an absent flag (nothing) from one given with an empty value ("").
    std::optional<std::string> Find(const std::string& flag) const;
};

// Prints "ze2: " + text on stderr.
void Error(const std::string& text);

// What a number on the command line must be: any number, or a whole one, from Lo to Hi with
// both ends included.
struct TNumberRule
{
    bool Integer = false;
    double Lo = 0.0;
    double Hi = 0.0;
};
constexpr TNumberRule IntegerRule(double lo, double hi)
{
    return {true, lo, hi};
}
constexpr TNumberRule NumberRule(double lo, double hi)
{
    return {false, lo, hi};
}

// "an integer from 1 to 16", "a number from -1 to 1"; plural: "integers from 1 to 16".
std::string DescribeRule(const TNumberRule& rule, bool plural = false);
// "--tiles: expected an integer from 1 to 16, got 'nan'".
std::string BadValueText(const std::string& name, const std::string& expected,
                         std::string_view text);

// The value of text under rule, or nothing. A number is written in decimals with an optional
// sign, fraction and exponent ("-2", "0.5", "1e3"), blanks around it allowed; an integer may
// also be written in hexadecimal ("0x1F", "$1F") or with a zero fraction ("3.0"). Empty
// texts, NaN, infinities, overflows and values outside the range give nothing.
std::optional<double> ParseValue(std::string_view text, const TNumberRule& rule);
// count values separated by sep, each under rule ("960x540" with 'x' and 2), or nothing.
std::optional<std::vector<double>> ParseValues(std::string_view text, char sep, size_t count,
                                               const TNumberRule& rule);

// The number given with flag under rule. When the flag is absent: true with out unchanged, or
// false after printing "--flag is required" when it is required. When it is given and is not
// such a number (an empty value included): false after printing the BadValueText.
bool ParseNumber(const TArgs& args, const std::string& flag, const TNumberRule& rule, float& out,
                 bool required = false);
bool ParseNumber(const TArgs& args, const std::string& flag, const TNumberRule& rule, int& out,
                 bool required = false);
// A number given as a word of the command (name is its name in the usage: "X", "SX").
bool ParseWord(const std::string& name, const std::string& text, const TNumberRule& rule,
               double& out);
bool ParseWord(const std::string& name, const std::string& text, const TNumberRule& rule, int& out);
// count numbers given with flag, separated by sep; shape names them in the message
// ("WxH" gives "--size: expected WxH of integers from 1 to 16384, got 'wide'"). Absent: true
// with out unchanged.
bool ParseNumbers(const TArgs& args, const std::string& flag, const std::string& shape, char sep,
                  size_t count, const TNumberRule& rule, std::vector<double>& out);
} // namespace ze2
