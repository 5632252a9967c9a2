/*
 * Turns ze2's flag strings and command words into checked numbers. Find pulls the value out of a
 * "--name=value" flag. ParseValue trims that text, reads it as a strict decimal or, under an
 * integer rule, as a hexadecimal integer, then checks wholeness and the rule's range. ParseValues
 * splits a text on one separator into exactly count parts and runs ParseValue on each.
 * ParseNumber, ParseWord and ParseNumbers wrap these: they print a BadValueText through Error on
 * failure, convert int outputs through a clamped ToInteger, and write their output only on
 * success, so a caller's default survives an absent or refused value.
 */
#include "Ze2Args.h"

#include "core/StrUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace ze2
{
// The bare flag must match exactly, while the "flag=" form is compared with StartsWithNoCase, so
// both "--yes" and "--extent=5" count as present.
bool TArgs::Has(const std::string& flag) const
{
    for (const std::string& f : Flags)
        if (f == flag || StartsWithNoCase(f, flag + "="))
            return true;
    return false;
}

std::string TArgs::Value(const std::string& flag, const std::string& def) const
{
    // Find only looks at the "--name=value" form, so a bare "--name" also gives def, while
    // "--name=" gives the empty string instead of def.
    return Find(flag).value_or(def);
}

std::optional<std::string> TArgs::Find(const std::string& flag) const
{
    // rfind from position 0 is a prefix test: "--extent=5" looked up as "--extent" gives
    // substr(9), which is "5". When a flag is repeated, the first one wins.
    for (const std::string& f : Flags)
        if (f.rfind(flag + "=", 0) == 0)
            return f.substr(flag.size() + 1);
    return std::nullopt;
}

void Error(const std::string& text)
{
    std::fprintf(stderr, "ze2: %s\n", text.c_str());
}

namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Only space, tab, CR and LF are stripped, from both ends; an all-blank text becomes empty, which
// ParseDecimal then refuses for having no digits.
std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// [+-] digits [. digits] [e [+-] digits], with at least one digit before the exponent. The
// grammar is checked here so that nothing else strtod would take ("inf", "nan", hexadecimal
// floats) gets through.
std::optional<double> ParseDecimal(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
    {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // digits counts the integer and fraction digits together, so ".5" and "5." pass but "." or "-"
    // alone do not.
    size_t i = 0, digits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i)
        ++digits;
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && IsDigit(text[i]); ++i)
            ++digits;
    if (digits == 0)
        return std::nullopt;
    // An 'e' must be followed by at least one digit after an optional sign, so "1e" and "1e+" are
    // refused.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        size_t exponentDigits = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i)
            ++exponentDigits;
        if (exponentDigits == 0)
            return std::nullopt;
    }
    // Anything left over, such as "1x" or a blank inside the text, is refused here.
    if (i != text.size())
        return std::nullopt;
    double value = 0.0;
    const char* end = text.data() + text.size();
    // from_chars gets the text without its sign, because it does not accept a leading '+'; the
    // sign is put back on the result.
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // An exponent too large for a double, as in "1e400", makes from_chars report
    // result_out_of_range, and isfinite catches any infinity that gets through, so an overflow
    // gives nothing.
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

// [+-] (0x | $) hex digits.
std::optional<double> ParseHexInteger(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
    {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Each prefix needs at least one character after it, so "0x" or "$" alone are refused; "-$1F"
    // leaves "1F" with negative set.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    else if (text.size() > 1 && text[0] == '$')
        text.remove_prefix(1);
    else
        return std::nullopt;
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    // Base-16 from_chars takes no sign or second prefix, and values above 2^64-1 give
    // result_out_of_range.
    const auto [stop, error] = std::from_chars(text.data(), end, value, 16);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return negative ? -double(value) : double(value);
}

// The shortest decimal text that reads back as v ("0.1", "16384", "-1000000").
std::string Bound(double v)
{
    // When the fixed form does not fit in 64 characters, to_chars fails and std::to_string is used
    // instead.
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed);
    return error == std::errc() ? std::string(text, end) : std::to_string(v);
}

// v, already whole and inside its rule's range, as T; the clamp only keeps a rule wider than T
// from overflowing it (2^53: every whole number up to it is exact in a double).
template <typename T> T ToInteger(double v)
{
    // For T = int both limits lie inside ±2^53, so lo and hi are the int limits; for example, 3e9
    // would clamp to 2147483647 rather than overflow the cast.
    constexpr double exact = 9007199254740992.0;
    const double lo = std::max(double(std::numeric_limits<T>::min()), -exact);
    const double hi = std::min(double(std::numeric_limits<T>::max()), exact);
    return T(std::clamp(v, lo, hi));
}

// The value given with flag under rule; ok tells whether the command may go on.
std::optional<double> ReadFlag(const TArgs& args, const std::string& flag, const TNumberRule& rule,
                               bool required, bool& ok)
{
    const std::optional<std::string> text = args.Find(flag);
    if (!text)
    {
        // An absent optional flag leaves ok true and returns nothing, so the caller keeps its
        // default.
        ok = !required;
        if (required)
            Error(flag + " is required");
        return std::nullopt;
    }
    const std::optional<double> value = ParseValue(*text, rule);
    // A present flag sets ok from its parse alone, whether or not it is required; "--tiles=" with
    // an empty value fails here.
    ok = value.has_value();
    if (!ok)
        Error(BadValueText(flag, DescribeRule(rule), *text));
    return value;
}

// Works like ReadFlag for a word that is always present, so only the parse can fail; name takes
// the flag's place in the message.
std::optional<double> ReadWord(const std::string& name, const std::string& text,
                               const TNumberRule& rule)
{
    const std::optional<double> value = ParseValue(text, rule);
    if (!value)
        Error(BadValueText(name, DescribeRule(rule), text));
    return value;
}
} // namespace

std::string DescribeRule(const TNumberRule& rule, bool plural)
{
    const std::string kind =
        rule.Integer ? (plural ? "integers" : "an integer") : (plural ? "numbers" : "a number");
    return kind + " from " + Bound(rule.Lo) + " to " + Bound(rule.Hi);
}

std::string BadValueText(const std::string& name, const std::string& expected,
                         std::string_view text)
{
    return name + ": expected " + expected + ", got '" + std::string(text) + "'";
}

std::optional<double> ParseValue(std::string_view text, const TNumberRule& rule)
{
    text = TrimBlanks(text);
    // Decimal is tried first and hexadecimal only under an integer rule, so "0x10" is refused by a
    // number rule.
    std::optional<double> value = ParseDecimal(text);
    if (!value && rule.Integer)
        value = ParseHexInteger(text);
    // For IntegerRule(1, 16): "16" and "16.0" pass, "16.5" fails the trunc test and "17" fails Hi.
    if (!value || (rule.Integer && *value != std::trunc(*value)) || *value < rule.Lo ||
        *value > rule.Hi)
        return std::nullopt;
    return value;
}

std::optional<std::vector<double>> ParseValues(std::string_view text, char sep, size_t count,
                                               const TNumberRule& rule)
{
    std::vector<double> values;
    // With count 0 the loop never runs, and any text gives an empty list.
    for (size_t at = 0; values.size() < count; ++at)
    {
        // find returns npos when no separator is left, which min turns into the text's size; at is
        // then set to the separator's position, and ++at steps past it.
        const size_t end = std::min(text.find(sep, at), text.size());
        // Every part but the last ends at a separator, and the last at the end of the text.
        if ((end == text.size()) != (values.size() + 1 == count))
            return std::nullopt;
        // With 'x' and count 2, "960x540" gives ends 3 and 7; "960" fails because the first part
        // already reaches the end, and "1x2x3" fails because the second part stops at a separator.
        const std::optional<double> value = ParseValue(text.substr(at, end - at), rule);
        if (!value)
            return std::nullopt;
        values.push_back(*value);
        at = end;
    }
    return values;
}

bool ParseNumber(const TArgs& args, const std::string& flag, const TNumberRule& rule, float& out,
                 bool required)
{
    bool ok = false;
    if (const std::optional<double> value = ReadFlag(args, flag, rule, required, ok))
        out = float(*value);
    return ok;
}

bool ParseNumber(const TArgs& args, const std::string& flag, const TNumberRule& rule, int& out,
                 bool required)
{
    bool ok = false;
    if (const std::optional<double> value = ReadFlag(args, flag, rule, required, ok))
        out = ToInteger<int>(*value);
    return ok;
}

bool ParseWord(const std::string& name, const std::string& text, const TNumberRule& rule,
               double& out)
{
    const std::optional<double> value = ReadWord(name, text, rule);
    if (value)
        out = *value;
    return value.has_value();
}

bool ParseWord(const std::string& name, const std::string& text, const TNumberRule& rule, int& out)
{
    const std::optional<double> value = ReadWord(name, text, rule);
    if (value)
        out = ToInteger<int>(*value);
    return value.has_value();
}

bool ParseNumbers(const TArgs& args, const std::string& flag, const std::string& shape, char sep,
                  size_t count, const TNumberRule& rule, std::vector<double>& out)
{
    // Unlike ParseNumber there is no required mode: an absent flag always succeeds.
    const std::optional<std::string> text = args.Find(flag);
    if (!text)
        return true;
    std::optional<std::vector<double>> values = ParseValues(*text, sep, count, rule);
    if (!values)
    {
        Error(BadValueText(flag, shape + " of " + DescribeRule(rule, true), *text));
        return false;
    }
    // out is replaced whole, with exactly count values.
    out = std::move(*values);
    return true;
}
} // namespace ze2
