/*
 * A numeric line edit that holds a long double of a chosen storage type, kept within a min and a
 * max inside that type's range, and shows it in general, fixed or exponent form. ValidateText
 * parses the typed text and checks its range on Enter and when focus moves elsewhere in the
 * window. A refusal shows a message and puts the focus back with the text selected. Typed and
 * committed input-method characters are filtered by MayType. The setters pull min, max and value
 * into the type's range and then redraw through UpdateText. TVTPropertyNumInp makes the box a cell
 * editor that commits on Enter, Tab or leaving, and restores its text on Escape.
 */
#include "widgets/NumInp.h"

#include "platform/MessageBoxService.h"
#include "platform/PropertyRows.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace
{
constexpr int kDefaultWidth = 85;
// The upper clamp for the precision and for the fixed-form decimals in FormatFloat.
constexpr int kMaxPrecision = 18;
constexpr int kMaxExponentDigits = 4;
const char* const kErrorCaption = "Error";

// TypeLow and TypeHigh index kTypeRanges by the enum's value, so the table must list the types in
// TNumDataType's order. long double holds every limit, the extended ones included.
struct TTypeRange
{
    long double Low, High;
};

// By TNumDataType.
constexpr TTypeRange kTypeRanges[] = {
    {0, 255},                                                                // dtByte
    {-1.7e308L, 1.7e308L},                                                   // dtDouble
    {-1.1e4932L, 1.1e4932L},                                                 // dtExtended
    {-32768, 32767},                                                         // dtInteger
    {-2147483647, 2147483647},                                               // dtLongint
    {-1.7e38L, 1.7e38L},                                                     // dtReal
    {-128, 127},                                                             // dtShortint
    {-static_cast<long double>(3.4e38f), static_cast<long double>(3.4e38f)}, // dtSingle
    {0, 65535}                                                               // dtWord
};

// A finite, non-zero number as its significant decimal digits: value = 0.Digits * 10^Exponent.
struct TDecimal
{
    std::string Digits;
    int Exponent = 0;
};

// Writes |value| in scientific form with precision significant digits, rounded by to_chars. The
// digits before the 'e' are collected without the point, and the exponent grows by one to fit the
// 0.ddd form. Example: 123.456 with precision 4 prints "1.235e+02", giving Digits "1235" and
// Exponent 3.
TDecimal ToDecimal(long double value, int precision)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value),
                                 std::chars_format::scientific, precision - 1);
    TDecimal d;
    const char* p = buf;
    for (; p < r.ptr && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            d.Digits += *p;
    if (p < r.ptr)
    {
        int exponent = 0;
        const char* e = p + 1;
        // from_chars does not accept a leading '+', so it is skipped.
        if (*e == '+')
            ++e;
        std::from_chars(e, static_cast<const char*>(r.ptr), exponent);
        d.Exponent = exponent + 1;
    }
    return d;
}

std::string StripZeros(std::string digits)
{
    // At least one digit is kept: "000" becomes "0".
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    return digits;
}

// d.ddd "E" exponent, with at least minDigits exponent digits; plus: a "+" before a positive
// exponent.
std::string Scientific(const std::string& digits, int exponent, int minDigits, bool plus)
{
    // digits must hold at least one digit.
    std::string s(1, digits[0]);
    if (digits.size() > 1)
        s += "." + digits.substr(1);
    s += 'E';
    if (exponent < 0)
        s += '-';
    else if (plus)
        s += '+';
    // Example: Scientific("15", 2, 3, true) gives "1.5E+002".
    std::string e = std::to_string(std::abs(exponent));
    if (int(e.size()) < minDigits)
        e.insert(0, size_t(minDigits - int(e.size())), '0');
    return s + e;
}

std::string GeneralText(long double value, int precision, int expDigits)
{
    if (value == 0)
        return "0";
    const TDecimal d = ToDecimal(value, precision);
    const std::string digits = StripZeros(d.Digits);
    const std::string sign = value < 0 ? "-" : "";
    // Scientific form is used for more whole digits than the precision, or for values below
    // 0.0001. 0.0001 has Exponent -3 and shows as "0.0001"; 0.00001 has -4 and gives "1E-5".
    if (d.Exponent > precision || d.Exponent < -3)
        return sign + Scientific(digits, d.Exponent - 1, expDigits, false);
    if (d.Exponent <= 0)
        return sign + "0." + std::string(size_t(-d.Exponent), '0') + digits;
    // The whole part takes the first Exponent digits, zero-padded when the digits run short: 1200
    // gives "12" padded to "1200", and 12.5 gives "12" then ".5".
    std::string whole = digits.substr(0, std::min(digits.size(), size_t(d.Exponent)));
    whole.append(size_t(d.Exponent) - whole.size(), '0');
    if (digits.size() > size_t(d.Exponent))
        return sign + whole + "." + digits.substr(size_t(d.Exponent));
    return sign + whole;
}

std::string FixedText(long double value, int precision, int decimals)
{
    const std::string zeros(size_t(decimals), '0');
    if (value == 0)
        return decimals > 0 ? "0." + zeros : "0";
    const TDecimal d = ToDecimal(value, precision);
    // More whole digits than the precision holds: scientific.
    if (d.Exponent > precision)
        return GeneralText(value, precision, std::min(decimals, kMaxExponentDigits));
    std::string s;
    // Every shown digit lies within the precision here: 3.14159 with 2 decimals and precision 15
    // gives 1+2 <= 15 and prints "3.14".
    if (d.Exponent + decimals <= precision)
    {
        // The decimals bind: round once, at the last decimal.
        char buf[128];
        const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value),
                                     std::chars_format::fixed, decimals);
        s.assign(buf, r.ptr);
    }
    else
    {
        // The precision binds: the digits past it show as zeros.
        s = d.Exponent > 0 ? d.Digits.substr(0, size_t(d.Exponent)) : "0";
        s.append(size_t(std::max(0, d.Exponent - int(s.size()))), '0');
        if (decimals > 0)
        {
            s += '.';
            for (int i = 0; i < decimals; ++i)
            {
                const int at = d.Exponent + i;
                s += at >= 0 && at < int(d.Digits.size()) ? d.Digits[size_t(at)] : '0';
            }
        }
    }
    // A number that rounds to zero shows no sign.
    if (value < 0 && s.find_first_of("123456789") != std::string::npos)
        s.insert(0, 1, '-');
    return s;
}

bool IsNumberChar(QChar c, bool floating)
{
    // Only ASCII digits pass; isDigit would also accept digits from other scripts.
    if (c.isDigit() && c.unicode() < 128)
        return true;
    if (c == '+' || c == '-')
        return true;
    // Only single characters are judged here, so signs pass anywhere; their order is left to
    // ParseNumber. The exponent mark and the point are allowed only for float types.
    return floating && (c == 'E' || c == 'e' || c == '.');
}

bool AllNumberChars(const QString& text, bool floating)
{
    return std::all_of(text.begin(), text.end(),
                       [floating](QChar c) { return IsNumberChar(c, floating); });
}

// The number as a box of that type holds it, written with the fewest digits that read back as
// the same number of the type: a float shows 0.1 and 111.1111, not the 0.100000001490116 and
// 111.111099243 it is exactly.
long double HeldAs(long double value, TNumDataType type)
{
    char buf[64];
    std::to_chars_result r{};
    // The range test keeps the narrowing cast from overflowing. to_chars without a format writes
    // the shortest text that reads back as the same float, and that text is then read as a long
    // double.
    if (type == TNumDataType::dtSingle && std::fabs(value) <= std::numeric_limits<float>::max())
        r = std::to_chars(buf, buf + sizeof buf, float(value));
    else if ((type == TNumDataType::dtDouble || type == TNumDataType::dtReal) &&
             std::fabs(value) <= std::numeric_limits<double>::max())
        r = std::to_chars(buf, buf + sizeof buf, double(value));
    else
        return value;
    long double shortest = value;
    // If writing or reading fails, the value is returned unchanged.
    if (r.ec != std::errc() || std::from_chars(buf, r.ptr, shortest).ec != std::errc())
        return value;
    return shortest;
}

// A limit as the range message shows it: exactly, as a box of that type holds it (a whole
// number in full, 12345 and not 1.235e+04, which would name another limit).
std::string Limit(long double value, TNumDataType type)
{
    const long double held = HeldAs(value, type);
    // Whole numbers below 1e15 get all 18 digits so none is lost; the rest get 15. 32767 gives
    // "32767". For dtSingle, 3.4e38 gives "3.4E38".
    if (held == std::trunc(held) && std::fabs(held) < 1e15L)
        return GeneralText(held, kMaxPrecision, 0);
    return GeneralText(held, 15, 0);
}

// Rounds to the nearest integer, halves to even.
long double RoundEven(long double value)
{
    // nearbyint follows the current rounding mode, which by default rounds halves to even: 2.5
    // gives 2 and 3.5 gives 4. A result of -0 is turned into 0.
    const long double r = std::nearbyint(value);
    return r == 0 ? 0 : r; // no negative zero
}
} // namespace

bool IsFloatType(TNumDataType type)
{
    return type == TNumDataType::dtDouble || type == TNumDataType::dtExtended ||
           type == TNumDataType::dtReal || type == TNumDataType::dtSingle;
}

long double TypeLow(TNumDataType type)
{
    return kTypeRanges[size_t(type)].Low;
}

long double TypeHigh(TNumDataType type)
{
    return kTypeRanges[size_t(type)].High;
}

std::string FormatFloat(long double value, TNumericType format, int precision, int digits)
{
    // NaN and infinities are written as words before any clamping.
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    // precision is clamped to 1..18. For the general and exponent forms, digits is the minimum
    // count of exponent digits, clamped to 0..4.
    precision = std::clamp(precision, 1, kMaxPrecision);
    const int expDigits = std::clamp(digits, 0, kMaxExponentDigits);
    switch (format)
    {
    case TNumericType::ntExponent:
    {
        if (value == 0)
            return Scientific(std::string(size_t(precision), '0'), 0, expDigits, true);
        const TDecimal d = ToDecimal(value, precision);
        // Example: -1234.5 with precision 3 and 2 exponent digits has Digits "123" and Exponent 4,
        // giving "-1.23E+03".
        return (value < 0 ? "-" : "") + Scientific(d.Digits, d.Exponent - 1, expDigits, true);
    }
    case TNumericType::ntFixed:
        // In the fixed form, digits is the number of decimals instead, clamped to 0..18.
        return FixedText(value, precision, std::clamp(digits, 0, kMaxPrecision));
    case TNumericType::ntGeneral:
    default:
        return GeneralText(value, precision, expDigits);
    }
}

bool ParseNumber(const std::string& text, long double& value)
{
    // Blanks are trimmed at both ends only; a blank inside the number fails the checks below.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    const std::string s = text.substr(begin, end - begin);

    // sign, digits with at most one ".", then an optional exponent with digits
    size_t at = 0;
    // The sign is noted and skipped, and from_chars later reads from the first digit or point, so
    // neither sign reaches it.
    const bool negative = at < s.size() && s[at] == '-';
    if (at < s.size() && (s[at] == '+' || s[at] == '-'))
        ++at;
    const size_t mantissa = at;
    int digits = 0;
    bool point = false;
    // Digits with at most one point: "1." and ".5" pass. A second point ends the scan, and the
    // check that the whole string was read then refuses "1.2.3".
    for (; at < s.size(); ++at)
    {
        if (s[at] >= '0' && s[at] <= '9')
            ++digits;
        else if (s[at] == '.' && !point)
            point = true;
        else
            break;
    }
    // A lone sign or point is refused.
    if (digits == 0)
        return false;
    bool negativeExponent = false;
    // An exponent needs at least one digit: "1e" and "1e+" are refused.
    if (at < s.size() && (s[at] == 'e' || s[at] == 'E'))
    {
        ++at;
        negativeExponent = at < s.size() && s[at] == '-';
        if (at < s.size() && (s[at] == '+' || s[at] == '-'))
            ++at;
        const size_t expDigits = at;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9')
            ++at;
        if (at == expDigits)
            return false;
    }
    // Anything left over, as in "12abc", is refused.
    if (at != s.size())
        return false;

    long double v = 0;
    const auto r =
        std::from_chars(s.data() + mantissa, s.data() + s.size(), v, std::chars_format::general);
    // "1e-99999" underflows and reads as 0; "1e99999" overflows and is refused.
    if (r.ec == std::errc::result_out_of_range)
    {
        // Too small to hold is zero; too large is no number.
        if (!negativeExponent)
            return false;
        v = 0;
    }
    else if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return false;
    // The sign noted earlier is applied to the unsigned result.
    value = negative ? -v : v;
    return true;
}

// ---- TCustomNumInp ---------------------------------------------------------------------------

TCustomNumInp::TCustomNumInp(QWidget* parent) : QLineEdit(parent)
{
    // The text shows the default value from the start.
    resize(kDefaultWidth, sizeHint().height());
    setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    UpdateText();
}

QSize TCustomNumInp::sizeHint() const
{
    return {kDefaultWidth, QLineEdit::sizeHint().height()};
}

void TCustomNumInp::SetDatatype(TNumDataType type)
{
    if (type == FDatatype)
        return;
    FDatatype = type;
    // Whole-number types show only the general form.
    if (!IsFloatType(type))
        FNumericType = TNumericType::ntGeneral;
    // The new type's range pulls min, max and value in before the text is redrawn.
    ApplyTypeRange();
    UpdateText();
}

void TCustomNumInp::SetNumericType(TNumericType type)
{
    // Format changes are ignored while the type is a whole-number one.
    if (type == FNumericType || !IsFloatType(FDatatype))
        return;
    FNumericType = type;
    UpdateText();
}

void TCustomNumInp::SetDigits(int16_t digits)
{
    if (digits == FDigits)
        return;
    FDigits = digits;
    UpdateText();
}

void TCustomNumInp::SetDecimals(int16_t decimals)
{
    if (decimals == FDecimals)
        return;
    FDecimals = decimals;
    UpdateText();
}

void TCustomNumInp::SetMin(long double min)
{
    if (min == FMin)
        return;
    FMin = min;
    ApplyTypeRange();
    // After the type check, a min above the max is lowered to the max, and the value is raised to
    // the min. Example: with max 10, SetMin(20) gives min 10.
    if (FMin > FMax)
        FMin = FMax;
    if (FValue < FMin)
        FValue = FMin;
    UpdateText();
}

void TCustomNumInp::SetMax(long double max)
{
    if (max == FMax)
        return;
    FMax = max;
    ApplyTypeRange();
    if (FMax < FMin)
        FMax = FMin;
    if (FValue > FMax)
        FValue = FMax;
    UpdateText();
}

void TCustomNumInp::SetRange(long double min, long double max)
{
    // When the new min lies above the current max, the max is raised first, so SetMin does not
    // clamp the min to the old max. With range 0..10, SetRange(20, 30) gives 20..30; the other
    // order would give min 10.
    if (min > FMax)
    {
        SetMax(max);
        SetMin(min);
    }
    else
    {
        SetMin(min);
        SetMax(max);
    }
}

void TCustomNumInp::SetValidate(bool validate)
{
    if (validate == FValidate)
        return;
    FValidate = validate;
    // Turning validation on pulls the value into range; turning it off leaves the value as it is.
    if (!validate)
        return;
    if (FValue < FMin)
    {
        FValue = FMin;
        UpdateText();
    }
    if (FValue > FMax)
    {
        FValue = FMax;
        UpdateText();
    }
}

long double TCustomNumInp::Value()
{
    // The text is parsed again, which can show a message and refuse; a refused text reads as 0.
    return ValidateText() ? FValue : 0;
}

bool TCustomNumInp::SetValue(long double value)
{
    // An unchanged value is accepted without a range check.
    if (value == FValue)
        return true;
    // When validating, an out-of-range value shows the message and leaves the box as it was.
    if (!CheckRange(value))
        return false;
    FValue = value;
    UpdateText();
    return true;
}

long double TCustomNumInp::ReadWithin(long double lo, long double hi)
{
    // A refused text leaves the value as it was.
    if (!ValidateText())
        return 0;
    // A value outside the target type's range reads as 0, so the narrowing cast never receives it.
    return FValue < lo || FValue > hi ? 0 : FValue;
}

uint8_t TCustomNumInp::AsByte()
{
    // Rounded halves to even before narrowing: 2.5 gives 2.
    return uint8_t(
        RoundEven(ReadWithin(TypeLow(TNumDataType::dtByte), TypeHigh(TNumDataType::dtByte))));
}

int8_t TCustomNumInp::AsShortint()
{
    return int8_t(RoundEven(
        ReadWithin(TypeLow(TNumDataType::dtShortint), TypeHigh(TNumDataType::dtShortint))));
}

uint16_t TCustomNumInp::AsWord()
{
    return uint16_t(
        RoundEven(ReadWithin(TypeLow(TNumDataType::dtWord), TypeHigh(TNumDataType::dtWord))));
}

int16_t TCustomNumInp::AsInteger()
{
    return int16_t(
        RoundEven(ReadWithin(TypeLow(TNumDataType::dtInteger), TypeHigh(TNumDataType::dtInteger))));
}

int32_t TCustomNumInp::AsLongint()
{
    return int32_t(
        RoundEven(ReadWithin(TypeLow(TNumDataType::dtLongint), TypeHigh(TNumDataType::dtLongint))));
}

float TCustomNumInp::AsSingle()
{
    return float(ReadWithin(TypeLow(TNumDataType::dtSingle), TypeHigh(TNumDataType::dtSingle)));
}

double TCustomNumInp::AsReal()
{
    return double(ReadWithin(TypeLow(TNumDataType::dtReal), TypeHigh(TNumDataType::dtReal)));
}

double TCustomNumInp::AsDouble()
{
    return double(ReadWithin(TypeLow(TNumDataType::dtDouble), TypeHigh(TNumDataType::dtDouble)));
}

bool TCustomNumInp::CheckRange(long double x)
{
    // With validation off, every value passes.
    if (!FValidate || (FMin <= x && x <= FMax))
        return true;
    // Example: "Value in Speed must be between 0 and 255", with the box's objectName and its
    // limits written by Limit.
    MessagesOr(Messages).ShowMessageBox("Value in " + objectName().toStdString() +
                                            " must be between " + Limit(FMin, FDatatype) + " and " +
                                            Limit(FMax, FDatatype),
                                        kErrorCaption);
    return false;
}

void TCustomNumInp::ApplyTypeRange()
{
    const long double lo = TypeLow(FDatatype), hi = TypeHigh(FDatatype);
    // Limits outside the type fall back to the type's ends, and a value outside it becomes 0.
    // Example: switching to dtByte with min -5 gives min 0.
    if (FMin < lo || FMin > hi)
        FMin = lo;
    if (FMax < lo || FMax > hi)
        FMax = hi;
    if (FValue < lo || FValue > hi)
        FValue = 0;
}

void TCustomNumInp::UpdateText()
{
    // Non-finite values of whole-number types also go through FormatFloat, so they show as NAN or
    // INF.
    if (IsFloatType(FDatatype) || !std::isfinite(FValue))
    {
        setText(QString::fromStdString(
            FormatFloat(HeldAs(FValue, FDatatype), FNumericType, FDigits, FDecimals)));
        return;
    }
    // The stored value is rounded as well, so it matches the text shown.
    FValue = RoundEven(FValue);
    // Whole numbers of any size (a box that does not validate may hold one beyond its type).
    std::string digits(5000, '\0');
    // 5000 characters hold the fixed form of the largest extended value, about 4933 digits plus a
    // sign.
    const auto r = std::to_chars(digits.data(), digits.data() + digits.size(), FValue,
                                 std::chars_format::fixed, 0);
    digits.resize(size_t(r.ptr - digits.data()));
    setText(QString::fromStdString(digits));
}

void TCustomNumInp::ShowValue()
{
    UpdateText();
}

void TCustomNumInp::LoadValue(long double value)
{
    // Loads the value with no range check and no message.
    FValue = value;
    UpdateText();
}

void TCustomNumInp::Refuse()
{
    // The focus goes back with the text selected, so the next keystroke replaces the refused text.
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

bool TCustomNumInp::ValidateText()
{
    // FValidating stays set for the whole check, including while a message box is open, so a focus
    // loss the box causes is not checked again. Only the outermost call clears it.
    const bool outer = !FValidating;
    FValidating = true;
    const std::string typed = text().toStdString();
    long double x = 0;
    bool ok = ParseNumber(typed, x);
    if (!ok)
        MessagesOr(Messages).ShowMessageBox("'" + typed + "' is no valid numeric input",
                                            kErrorCaption);
    else
        ok = CheckRange(x);
    if (ok)
    {
        // An accepted text is rewritten in the box's own format: "1e2" typed in a whole-number box
        // shows "100".
        FValue = x;
        UpdateText();
    }
    else
        Refuse();
    if (outer)
        FValidating = false;
    return ok;
}

void TCustomNumInp::Loaded()
{
    // The typing limit is the digit count, plus 3 in exponent form. A limit of 0 or less allows
    // any length.
    FTextLimit = FDigits + (FNumericType == TNumericType::ntExponent ? 3 : 0);
}

bool TCustomNumInp::MayType(const QString& typed) const
{
    if (!AllNumberChars(typed, IsFloatType(FDatatype)))
        return false;
    if (FTextLimit <= 0)
        return true;
    // Counts the length after the selection is replaced: with text "1234", "34" selected and "5"
    // typed, 4-2+1 = 3.
    return text().size() - selectedText().size() + typed.size() <= FTextLimit;
}

void TCustomNumInp::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
    {
        // Only an accepted text reaches the default handling and Changed. A refused text swallows
        // the key, so no default button fires.
        if (ValidateText())
        {
            // The line edit's own Enter handling (returnPressed, a dialog's default button).
            QLineEdit::keyPressEvent(event);
            selectAll();
            Q_EMIT Changed();
        }
        else
            event->accept();
        return;
    }
    const QString typed = event->text();
    // Only characters are filtered; editing keys, moves and shortcuts work as usual.
    if (!typed.isEmpty() && typed.at(0).isPrint() && !MayType(typed))
    {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TCustomNumInp::inputMethodEvent(QInputMethodEvent* event)
{
    // Committed input-method text is filtered like typed keys; a refused commit is dropped and the
    // rest of the event still runs.
    if (!event->commitString().isEmpty() && !MayType(event->commitString()))
        event->setCommitString(QString());
    QLineEdit::inputMethodEvent(event);
}

void TCustomNumInp::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Focus that returns from a popup or a reactivated window keeps the cursor and selection where
    // they were.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        selectAll();
}

// These reasons mean the focus moves inside the application window; other losses, such as
// switching windows, are not checked.
bool LeavesWithinWindow(Qt::FocusReason reason)
{
    switch (reason)
    {
    case Qt::MouseFocusReason:
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        return true;
    default:
        return false;
    }
}

bool TCustomNumInp::LeavesBox(const QFocusEvent* event) const
{
    return LeavesWithinWindow(event->reason());
}

void TCustomNumInp::focusOutEvent(QFocusEvent* event)
{
    // A box being hidden (its window closing) is not checked; nor is one whose check is
    // already under way.
    if (LeavesBox(event) && isVisible() && !FValidating)
    {
        // Refused: the focus is back in the box already.
        if (!ValidateText())
            return;
        // The base handler runs and Exited is emitted only after the text was accepted.
        QLineEdit::focusOutEvent(event);
        Q_EMIT Exited();
        return;
    }
    // Every other focus loss passes without a check.
    QLineEdit::focusOutEvent(event);
}

// ---- TVTPropertyNumInp -----------------------------------------------------------------------

TVTPropertyNumInp::TVTPropertyNumInp(QWidget* parent) : TNumInp(parent)
{
    setObjectName("PropertyNumInp");
    setFrame(false);
    // With validation off, the box never shows a range message itself and the setters below never
    // refuse.
    SetValidate(false);
    // The rows hold floats: nine digits show every float as it is, so that a number
    // committed unchanged stays the number it was.
    SetDatatype(TNumDataType::dtSingle);
    SetDigits(9);
    SetDecimals(2);
    // FOriginal is the text Escape puts back.
    FOriginal = text();
}

void TVTPropertyNumInp::Load(long double value, long double min, long double max)
{
    // The range is set first because SetMin and SetMax pull the held value into range; LoadValue
    // afterwards keeps the value as given, even outside min..max.
    SetRange(min, max);
    LoadValue(value);
    // Resetting FOriginal and the modified flag makes Escape return to the loaded text and an
    // untouched box commit nothing when it loses focus.
    FOriginal = text();
    setModified(false);
}

void TVTPropertyNumInp::LoadRow(const TPropertyRow& row)
{
    Load(row.FloatValue, row.FloatMin, row.FloatMax);
}

void TVTPropertyNumInp::Commit()
{
    // Clearing the flag keeps the focus loss that follows from committing a second time.
    setModified(false);
    Q_EMIT Committed();
}

bool TVTPropertyNumInp::event(QEvent* event)
{
    // Tab commits like Enter instead of moving the focus on.
    if (event->type() == QEvent::KeyPress)
    {
        auto* key = static_cast<QKeyEvent*>(event);
        // QWidget::event handles Tab for moving the focus before keyPressEvent sees it, so Tab is
        // caught here. With Ctrl or Alt it passes on.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        {
            Commit();
            key->accept();
            return true;
        }
    }
    return TNumInp::event(event);
}

void TVTPropertyNumInp::keyPressEvent(QKeyEvent* event)
{
    const bool mark = event->modifiers() & Qt::ShiftModifier;
    switch (event->key())
    {
    // Enter commits straight away, without the base class's ValidateText.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Commit();
        break;
    case Qt::Key_Escape:
        setText(FOriginal);
        setModified(false);
        Q_EMIT Cancelled();
        break;
    // Up and Down move the cursor in this one-line box, and Shift extends the selection.
    case Qt::Key_Up:
        cursorBackward(mark);
        break;
    case Qt::Key_Down:
        cursorForward(mark);
        break;
    // Other keys go through the base class's character filter.
    default:
        TNumInp::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TVTPropertyNumInp::focusOutEvent(QFocusEvent* event)
{
    // Leaving commits what was typed; the tree checks it. A box left untouched, or one
    // losing the focus to another window (such as the tree's own message), commits nothing.
    const bool commit = LeavesBox(event) && isVisible() && isModified();
    QLineEdit::focusOutEvent(event);
    if (commit)
        Commit();
}
