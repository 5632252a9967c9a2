// The numeric edit box: a one-line edit that holds a number of a chosen data type, shows it
// formatted, lets only the characters of a number be typed, and checks the typed number
// against Min .. Max when the user presses Enter or leaves the box. A refused number is told
// through the message box service and keeps the user in the box with the old value until the
// text is corrected.
//
// TVTPropertyNumInp is the property tree's borderless variant: it reports a commit (Enter,
// Tab or leaving an edited box) and a cancel (Escape) and leaves the checking to the tree.
#pragma once

#include <QLineEdit>

#include <cstdint>
#include <string>

class TMessageBoxService;
struct TPropertyRow;

// The kinds of number a box holds; each has the range its Min, Max and Value stay inside.
enum class TNumDataType : uint8_t
{
    dtByte,     // 0 .. 255
    dtDouble,   // -1.7e308 .. 1.7e308
    dtExtended, // -1.1e4932 .. 1.1e4932
    dtInteger,  // -32768 .. 32767
    dtLongint,  // -2147483647 .. 2147483647
    dtReal,     // -1.7e38 .. 1.7e38
    dtShortint, // -128 .. 127
    dtSingle,   // -3.4e38 .. 3.4e38
    dtWord      // 0 .. 65535
};

// How a floating box shows its number.
enum class TNumericType : uint8_t
{
    ntGeneral,  // fixed or scientific, whichever is shorter; trailing zeros dropped
    ntExponent, // d.ddd...E+dd
    ntFixed     // ddd.dd with a fixed number of decimals
};

bool IsFloatType(TNumDataType type);
// The range of a data type.
long double TypeLow(TNumDataType type);
long double TypeHigh(TNumDataType type);

// value as text with "." as the decimal separator. precision is the number of significant
// digits (1 .. 18); digits is the number of decimals for ntFixed (0 .. 18) and the least
// number of exponent digits for the other two (0 .. 4).
std::string FormatFloat(long double value, TNumericType format, int precision, int digits);
// Reads a number as typed: an optional sign, digits with "." as the decimal separator, an
// optional exponent; blanks around it are allowed. False for anything else.
bool ParseNumber(const std::string& text, long double& value);

// Whether a focus change of that reason means the user moved on within the window (to another
// control by the mouse, Tab or a shortcut, or the program moved the focus), not to a menu, a
// message box or another program: leaving a box that way commits what was typed.
bool LeavesWithinWindow(Qt::FocusReason reason);

class TCustomNumInp : public QLineEdit
{
    Q_OBJECT

public:
    explicit TCustomNumInp(QWidget* parent = nullptr);

    // Where the range and input messages are shown; none: stderr.
    TMessageBoxService* Messages = nullptr;

    // --- properties; writing the value already held does nothing ---
    TNumDataType Datatype() const { return FDatatype; }
    // An integer type also makes the display ntGeneral; the limits and the value are brought
    // inside the new type's range (a value outside it becomes 0).
    void SetDatatype(TNumDataType type);
    TNumericType NumericType() const { return FNumericType; }
    // Taken only while the data type is a floating one.
    void SetNumericType(TNumericType type);
    int16_t Digits() const { return FDigits; }
    void SetDigits(int16_t digits);
    int16_t Decimals() const { return FDecimals; }
    void SetDecimals(int16_t decimals);
    long double Min() const { return FMin; }
    // Never above Max; lifts a value below it.
    void SetMin(long double min);
    long double Max() const { return FMax; }
    // Never below Min; lowers a value above it.
    void SetMax(long double max);
    // Sets both limits at once, in the order in which neither is clamped by the other's old
    // value (a min above max ends as max .. max).
    void SetRange(long double min, long double max);
    bool Validate() const { return FValidate; }
    // Turning the check on brings the value inside Min .. Max.
    void SetValidate(bool validate);

    // The number in the text: checks the text first (see ValidateText) and gives 0 when it
    // is refused; the text is then left as typed.
    long double Value();
    // The number last accepted, without looking at the text.
    long double StoredValue() const { return FValue; }
    // Shows the number last accepted again, over whatever was typed since.
    void ShowValue();
    // Refused with the range message when outside Min .. Max (while Validate is on); false
    // then, and nothing changes.
    bool SetValue(long double value);

    // The value read as each type: 0 when the text is refused or the number lies outside the
    // type's range; integers are rounded to the nearest (halves to even).
    uint8_t AsByte();
    int8_t AsShortint();
    uint16_t AsWord();
    int16_t AsInteger();
    int32_t AsLongint();
    float AsSingle();
    double AsReal();
    double AsDouble();

    // Checks the text: a number (else "'<text>' is no valid numeric input") inside Min .. Max
    // when Validate is on (else the range message). A refused text is selected and the focus
    // put back on the box; an accepted one becomes the value and is shown formatted.
    bool ValidateText();

    // The most characters the user may type (the box itself may show longer texts).
    int TextLimit() const { return FTextLimit; }
    void SetTextLimit(int limit) { FTextLimit = limit; }
    // For boxes set up from a definition: after the last property, the typing limit follows
    // Digits (and three more for the exponent display).
    void Loaded();

    QSize sizeHint() const override;

Q_SIGNALS:
    // Enter accepted the number in the box.
    void Changed();
    // The box was left with an accepted number.
    void Exited();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    // Whether a focus change of that reason means the user moved on from the box (not a
    // menu, not another window such as a message box).
    bool LeavesBox(const QFocusEvent* event) const;
    // Whether the characters may be typed over the current selection.
    bool MayType(const QString& typed) const;
    // Shows the value formatted (an integer type rounds the value first; a float or double
    // type shows the value as that type holds it, without the digits of a wider number).
    void UpdateText();
    // Stores the value and shows it, without checking it against Min .. Max.
    void LoadValue(long double value);

private:
    // Passes when Validate is off or Min <= x <= Max; otherwise shows the range message.
    bool CheckRange(long double x);
    void ApplyTypeRange();
    // The value when it lies within lo .. hi, else 0.
    long double ReadWithin(long double lo, long double hi);
    void Refuse();

    TNumDataType FDatatype = TNumDataType::dtExtended;
    TNumericType FNumericType = TNumericType::ntGeneral;
    int16_t FDigits = 12;
    int16_t FDecimals = 2;
    long double FMin = 0;
    long double FMax = 0;
    long double FValue = 0;
    bool FValidate = true;
    int FTextLimit = 12;
    bool FValidating = false;
};

class TNumInp : public TCustomNumInp
{
    Q_OBJECT

public:
    using TCustomNumInp::TCustomNumInp;
};

// The property tree's number editor: a borderless box for a float, with 9 digits (enough for
// every float) and 2 decimals. It filters
// keys as every number box does but checks nothing itself; the tree reads the text when it
// commits and tells the user what it refuses.
class TVTPropertyNumInp : public TNumInp
{
    Q_OBJECT

public:
    explicit TVTPropertyNumInp(QWidget* parent = nullptr);

    // Shows a decimal row's value and takes its range; Escape goes back to this text.
    void LoadRow(const TPropertyRow& row);
    // Shows value within min .. max without any message, whatever the range.
    void Load(long double value, long double min, long double max);
    // The text shown when the row was loaded.
    const QString& OriginalText() const { return FOriginal; }

Q_SIGNALS:
    // Enter or Tab, or leaving the box after typing in it: the tree reads text().
    void Committed();
    // Escape: the row's text is back in the box.
    void Cancelled();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Commit();

    QString FOriginal;
};
