// The numeric edit box: which keys each data type lets through, how the number is shown, the
// range and input messages on Enter and on leaving (the user stays in the box with the old
// value), the property writes and typed reads, and the property tree's editor.
#include "widgets/NumInp.h"
#include "platform/MessageBoxService.h"
#include "platform/PropertyRows.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace
{
using DT = TNumDataType;
using NT = TNumericType;

// A window with a number box and a plain edit after it, the box focused.
template <typename TBox> struct TBoxWindow
{
    TBoxWindow()
    {
        auto* layout = new QVBoxLayout(&Window);
        Box = new TBox(&Window);
        Box->setObjectName("TileBox");
        Box->Messages = &Msgs;
        Next = new QLineEdit(&Window);
        layout->addWidget(Box);
        layout->addWidget(Next);
        Window.show();
        Window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Window));
        Box->setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(Box->hasFocus());
    }
    // Replaces the box's text by typing keys.
    void Type(const char* keys)
    {
        Box->selectAll();
        QTest::keyClick(Box, Qt::Key_Backspace);
        QTest::keyClicks(Box, keys);
    }

    QWidget Window;
    TBox* Box;
    QLineEdit* Next;
    TScriptedMsgBox Msgs;
};

// Shows each message in a modal dialog of its own, as the editor does, closed shortly after.
struct TModalMsgBox : public TScriptedMsgBox
{
    bool ShowMessageBox(const std::string& text, const std::string& caption, bool withEdit,
                        bool question) override
    {
        QDialog dialog;
        new QLineEdit(&dialog); // it takes the focus
        QTimer::singleShot(50, &dialog, &QDialog::accept);
        dialog.exec();
        return TScriptedMsgBox::ShowMessageBox(text, caption, withEdit, question);
    }
};

std::string Text(const QLineEdit& e)
{
    return e.text().toStdString();
}
} // namespace

TEST(NumInpKeys, EachDataTypeLetsOnlyItsCharactersThrough)
{
    TBoxWindow<TNumInp> w;
    const struct
    {
        DT Type;
        const char* Typed;
        const char* Shown;
    } cases[] = {
        // Floating types take the exponent and the decimal point, integer types neither.
        {DT::dtByte, "-1.5e+2", "-15+2"},
        {DT::dtDouble, "-1.5e+2", "-1.5e+2"},
        {DT::dtExtended, "-1.5E+2", "-1.5E+2"},
        {DT::dtInteger, "-1.5E+2", "-15+2"},
        {DT::dtLongint, "-1.5e+2", "-15+2"},
        {DT::dtReal, "-1.5e+2", "-1.5e+2"},
        {DT::dtShortint, "-1.5e+2", "-15+2"},
        {DT::dtSingle, "-1.5e+2", "-1.5e+2"},
        {DT::dtWord, "-1.5e+2", "-15+2"},
        // No other letter, no blank, no comma, in any type.
        {DT::dtSingle, "3abcdfxz ,;5", "35"},
        {DT::dtInteger, "a1 b2", "12"},
        // At most twelve characters are typed.
        {DT::dtExtended, "1234567890.123", "1234567890.1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Typed);
        w.Box->SetDatatype(c.Type);
        w.Type(c.Typed);
        EXPECT_EQ(Text(*w.Box), c.Shown);
    }
    // Editing keys still work; a full box takes a character over a selection.
    QTest::keyClick(w.Box, Qt::Key_Backspace);
    EXPECT_EQ(Text(*w.Box), "1234567890.");
    QTest::keyClicks(w.Box, "45");
    EXPECT_EQ(Text(*w.Box), "1234567890.4");
    QTest::keyClick(w.Box, Qt::Key_Home);
    QTest::keyClick(w.Box, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClicks(w.Box, "9");
    EXPECT_EQ(Text(*w.Box), "9234567890.4");
    EXPECT_TRUE(w.Msgs.Shown.empty());
}

TEST(NumInpKeys, TheTypingLimitFollowsTheDigitsOnceLoaded)
{
    TBoxWindow<TNumInp> w;
    w.Box->SetDigits(4);
    w.Box->SetNumericType(NT::ntExponent);
    w.Box->Loaded();
    EXPECT_EQ(w.Box->TextLimit(), 7);
    w.Type("1.234E+05");
    EXPECT_EQ(Text(*w.Box), "1.234E+");
    w.Box->SetNumericType(NT::ntFixed);
    w.Box->Loaded();
    EXPECT_EQ(w.Box->TextLimit(), 4);

    // The limit is on typing only: the box shows a longer number of its own in full.
    TNumInp box;
    box.SetValidate(false);
    box.SetValue(-1.234567890123e-300L);
    EXPECT_EQ(Text(box), "-1.23456789012E-300");
}

TEST(NumInpFormat, FloatsShowInTheChosenFormatAndIntegersRounded)
{
    const struct
    {
        DT Type;
        NT Format;
        int Digits, Decimals;
        long double Value;
        const char* Shown;
    } cases[] = {
        {DT::dtExtended, NT::ntGeneral, 12, 2, 0, "0"},
        {DT::dtExtended, NT::ntGeneral, 12, 2, 1.5L, "1.5"},
        {DT::dtExtended, NT::ntGeneral, 12, 2, -123456.789L, "-123456.789"},
        {DT::dtExtended, NT::ntGeneral, 12, 2, 0.0001L, "0.0001"},
        {DT::dtExtended, NT::ntGeneral, 12, 2, 0.000015L, "1.5E-05"},
        {DT::dtExtended, NT::ntGeneral, 12, 2, 1e20L, "1E20"},
        {DT::dtExtended, NT::ntGeneral, 4, 0, 123456, "1.235E5"},
        {DT::dtSingle, NT::ntGeneral, 7, 2, 1.0L / 3, "0.3333333"},
        // A float or double box shows the number its type holds, without the noise of the
        // wider number it was given (111.1111f is 111.111099243... exactly).
        {DT::dtSingle, NT::ntGeneral, 12, 2, 111.1111f, "111.1111"},
        {DT::dtSingle, NT::ntGeneral, 12, 2, 2469.1355f, "2469.1355"},
        {DT::dtSingle, NT::ntGeneral, 12, 2, 1e-7f, "1E-07"},
        {DT::dtSingle, NT::ntFixed, 12, 2, 0.1f, "0.10"},
        {DT::dtDouble, NT::ntGeneral, 18, 2, 0.1, "0.1"},
        {DT::dtExtended, NT::ntGeneral, 12, 2, 0.1f, "0.10000000149"},
        {DT::dtExtended, NT::ntExponent, 4, 2, 1234.56L, "1.235E+03"},
        {DT::dtExtended, NT::ntExponent, 4, 2, 0, "0.000E+00"},
        {DT::dtDouble, NT::ntExponent, 3, 0, -0.00123L, "-1.23E-3"},
        {DT::dtExtended, NT::ntFixed, 12, 2, 3.14159L, "3.14"},
        {DT::dtExtended, NT::ntFixed, 12, 3, 2, "2.000"},
        {DT::dtExtended, NT::ntFixed, 4, 2, 123.456L, "123.50"}, // four significant digits
        {DT::dtExtended, NT::ntFixed, 12, 2, -0.001L, "0.00"},
        {DT::dtExtended, NT::ntFixed, 12, 0, 7, "7"},
        {DT::dtExtended, NT::ntFixed, 12, 2, 1e15L, "1E15"}, // more whole digits than shown
        // Integers round halves to even and store the rounded value.
        {DT::dtInteger, NT::ntGeneral, 12, 2, 2.5L, "2"},
        {DT::dtInteger, NT::ntGeneral, 12, 2, 3.5L, "4"},
        {DT::dtLongint, NT::ntGeneral, 12, 2, -2.5L, "-2"},
        {DT::dtWord, NT::ntGeneral, 12, 2, 65534.6L, "65535"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Shown);
        TNumInp box;
        box.SetValidate(false);
        box.SetDatatype(c.Type);
        box.SetNumericType(c.Format);
        box.SetDigits(int16_t(c.Digits));
        box.SetDecimals(int16_t(c.Decimals));
        box.SetValue(c.Value);
        EXPECT_EQ(Text(box), c.Shown);
        // An integer box holds the rounded value.
        EXPECT_TRUE(IsFloatType(c.Type) || box.StoredValue() == std::stold(c.Shown));
    }
}

TEST(NumInpProperties, LimitsValueAndTypeKeepEachOtherInBounds)
{
    TScriptedMsgBox msgs;
    TNumInp box;
    box.setObjectName("Tiles");
    box.Messages = &msgs;
    // A new box: 0 within 0 .. 0.
    EXPECT_EQ(Text(box), "0");
    EXPECT_EQ(box.Datatype(), DT::dtExtended);
    EXPECT_EQ(box.Min(), 0);
    EXPECT_EQ(box.Max(), 0);
    EXPECT_EQ(box.width(), 85);

    // Max before Min, as a definition sets them: the value is lifted to the new Min.
    box.SetMax(7);
    box.SetMin(2);
    EXPECT_EQ(box.StoredValue(), 2);
    EXPECT_EQ(Text(box), "2");
    box.SetMin(9); // never above Max
    EXPECT_EQ(box.Min(), 7);
    EXPECT_EQ(box.StoredValue(), 7);

    // A program write outside the range is refused with the message.
    EXPECT_FALSE(box.SetValue(8));
    ASSERT_EQ(msgs.Shown.size(), 1u);
    EXPECT_EQ(msgs.Shown[0].Text, "Value in Tiles must be between 7 and 7");
    EXPECT_EQ(msgs.Shown[0].Caption, "Error");
    EXPECT_EQ(box.StoredValue(), 7);

    // A negative Max on a new box stops at the default Min 0.
    TNumInp fresh;
    fresh.SetMax(-5);
    EXPECT_EQ(fresh.Max(), 0);

    // The data type's range bounds the limits; a value outside it becomes 0.
    TNumInp typed;
    typed.SetValidate(false);
    typed.SetValue(300);
    typed.SetDatatype(DT::dtByte);
    EXPECT_EQ(typed.StoredValue(), 0);
    typed.SetMax(1000);
    typed.SetMin(-4);
    EXPECT_EQ(typed.Max(), 255);
    EXPECT_EQ(typed.Min(), 0);
    // An integer type shows the general format and keeps it.
    typed.SetDatatype(DT::dtSingle);
    typed.SetNumericType(NT::ntFixed);
    typed.SetDatatype(DT::dtShortint);
    EXPECT_EQ(typed.NumericType(), NT::ntGeneral);
    typed.SetNumericType(NT::ntExponent);
    EXPECT_EQ(typed.NumericType(), NT::ntGeneral);

    // Turning the check back on pulls the value inside the limits.
    typed.SetValue(-100);
    typed.SetValidate(true);
    EXPECT_EQ(typed.StoredValue(), 0);
    EXPECT_EQ(Text(typed), "0");

    // Both limits at once, from either side of the old range.
    TNumInp ranged;
    ranged.SetRange(10, 20);
    EXPECT_EQ(ranged.Min(), 10);
    EXPECT_EQ(ranged.Max(), 20);
    ranged.SetRange(-5, 1);
    EXPECT_EQ(ranged.Min(), -5);
    EXPECT_EQ(ranged.Max(), 1);
    EXPECT_EQ(ranged.StoredValue(), 1);
}

TEST(NumInpCheck, ARefusedNumberKeepsTheUserInTheBoxWithTheOldValue)
{
    const struct
    {
        const char* Typed;
        const char* Message;
    } refused[] = {
        {"12346", "Value in TileBox must be between -0.5 and 12345.678"},
        {"-1", "Value in TileBox must be between -0.5 and 12345.678"},
        {"1e", "'1e' is no valid numeric input"},
        {"-", "'-' is no valid numeric input"},
        {"1.2.3", "'1.2.3' is no valid numeric input"},
        {"", "'' is no valid numeric input"},
    };
    for (const bool byEnter : {true, false})
    {
        for (const auto& c : refused)
        {
            SCOPED_TRACE(std::string(c.Typed) + (byEnter ? " Enter" : " leaving"));
            TBoxWindow<TNumInp> w;
            w.Box->SetMax(12345.678L);
            w.Box->SetMin(-0.5L);
            w.Box->SetValue(1.25L);
            int changes = 0, exits = 0;
            QObject::connect(w.Box, &TCustomNumInp::Changed, [&] { ++changes; });
            QObject::connect(w.Box, &TCustomNumInp::Exited, [&] { ++exits; });
            w.Type(c.Typed);
            if (byEnter)
                QTest::keyClick(w.Box, Qt::Key_Return);
            else
                QTest::keyClick(w.Box, Qt::Key_Tab);
            ASSERT_EQ(w.Msgs.Shown.size(), 1u);
            EXPECT_EQ(w.Msgs.Shown[0].Text, c.Message);
            EXPECT_EQ(w.Msgs.Shown[0].Caption, "Error");
            EXPECT_FALSE(w.Msgs.Shown[0].Question);
            EXPECT_TRUE(w.Box->hasFocus());
            EXPECT_FALSE(w.Next->hasFocus());
            EXPECT_EQ(Text(*w.Box), c.Typed); // the text stays as typed, all selected
            EXPECT_EQ(w.Box->selectedText(), w.Box->text());
            EXPECT_EQ(w.Box->StoredValue(), 1.25L);
            EXPECT_EQ(changes + exits, 0);

            // Corrected, the same way out works.
            w.Msgs.Shown.clear();
            w.Type("+2.50");
            if (byEnter)
            {
                QTest::keyClick(w.Box, Qt::Key_Return);
                EXPECT_EQ(changes, 1);
                EXPECT_TRUE(w.Box->hasFocus());
                EXPECT_EQ(w.Box->selectedText(), "2.5");
            }
            else
            {
                QTest::keyClick(w.Box, Qt::Key_Tab);
                EXPECT_EQ(exits, 1);
                EXPECT_TRUE(w.Next->hasFocus());
            }
            EXPECT_TRUE(w.Msgs.Shown.empty());
            EXPECT_EQ(Text(*w.Box), "2.5");
            EXPECT_EQ(w.Box->StoredValue(), 2.5L);
        }
    }
}

TEST(NumInpCheck, AMouseClickElsewhereIsCheckedToo)
{
    TBoxWindow<TNumInp> w;
    w.Box->SetMax(10);
    w.Type("11");
    QTest::mouseClick(w.Next, Qt::LeftButton);
    ASSERT_EQ(w.Msgs.Shown.size(), 1u);
    EXPECT_EQ(w.Msgs.Shown[0].Text, "Value in TileBox must be between 0 and 10");
    EXPECT_TRUE(w.Box->hasFocus());
    // A box whose window closes is not held back.
    w.Window.hide();
    EXPECT_EQ(w.Msgs.Shown.size(), 1u);
}

TEST(NumInpCheck, AModalMessageAsksOnceAndTheBoxGetsTheFocusBack)
{
    TBoxWindow<TNumInp> w;
    TModalMsgBox modal;
    w.Box->Messages = &modal;
    w.Box->SetMax(10);
    // The desktop gives the focus back to the window when the message closes.
    const auto closed = [&]
    {
        QTest::qWait(100);
        w.Window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w.Window));
    };
    w.Type("11");
    QTest::keyClick(w.Box, Qt::Key_Tab);
    closed();
    w.Type("12");
    QTest::keyClick(w.Box, Qt::Key_Return);
    closed();
    QTest::mouseClick(w.Next, Qt::LeftButton);
    closed();
    EXPECT_EQ(modal.Shown.size(), 3u);
    EXPECT_TRUE(w.Box->hasFocus());
    EXPECT_EQ(w.Box->selectedText(), "12");
    w.Type("5");
    QTest::mouseClick(w.Next, Qt::LeftButton);
    EXPECT_EQ(modal.Shown.size(), 3u);
    EXPECT_TRUE(w.Next->hasFocus());
}

TEST(NumInpCheck, ValidateOffTakesAnyNumber)
{
    TBoxWindow<TNumInp> w;
    w.Box->SetDatatype(DT::dtByte);
    w.Box->SetValidate(false);
    w.Type("-300");
    QTest::keyClick(w.Box, Qt::Key_Return);
    EXPECT_TRUE(w.Msgs.Shown.empty());
    EXPECT_EQ(w.Box->StoredValue(), -300);
    // Not a number is still refused.
    w.Type("+");
    EXPECT_EQ(w.Box->Value(), 0);
    ASSERT_EQ(w.Msgs.Shown.size(), 1u);
    EXPECT_EQ(w.Msgs.Shown[0].Text, "'+' is no valid numeric input");
}

TEST(NumInpRead, TypedReadsGiveZeroOutsideTheirTypesRange)
{
    TBoxWindow<TNumInp> w;
    w.Box->SetValidate(false);
    const struct
    {
        const char* Typed;
        int Integer, Byte, Shortint, Word;
        long Longint;
    } cases[] = {
        {"32767", 32767, 0, 0, 32767, 32767},
        {"32768", 0, 0, 0, 32768, 32768},
        {"-1", -1, 0, -1, 0, -1},
        {"2.5", 2, 2, 2, 2, 2},
        {"3.5", 4, 4, 4, 4, 4},
        {"255.4", 255, 0, 0, 255, 255},
        {"-2147483648", 0, 0, 0, 0, 0},
        {"2147483647", 0, 0, 0, 0, 2147483647},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Typed);
        w.Type(c.Typed);
        EXPECT_EQ(w.Box->AsInteger(), c.Integer);
        EXPECT_EQ(w.Box->AsByte(), c.Byte);
        EXPECT_EQ(w.Box->AsShortint(), c.Shortint);
        EXPECT_EQ(w.Box->AsWord(), c.Word);
        EXPECT_EQ(w.Box->AsLongint(), c.Longint);
    }
    w.Type("1.5e38");
    EXPECT_FLOAT_EQ(w.Box->AsSingle(), 1.5e38f);
    EXPECT_DOUBLE_EQ(w.Box->AsReal(), 1.5e38);
    w.Type("3.5e38");
    EXPECT_EQ(w.Box->AsSingle(), 0.0f);
    EXPECT_EQ(w.Box->AsReal(), 0.0);
    EXPECT_DOUBLE_EQ(w.Box->AsDouble(), 3.5e38);
    EXPECT_TRUE(w.Msgs.Shown.empty());

    // A text that is no number reads 0, says so, and the held value stays.
    w.Type("7");
    EXPECT_EQ(w.Box->AsInteger(), 7);
    w.Type("7e");
    EXPECT_EQ(w.Box->AsInteger(), 0);
    EXPECT_EQ(w.Msgs.Shown.size(), 1u);
    EXPECT_EQ(w.Box->StoredValue(), 7);
    EXPECT_EQ(Text(*w.Box), "7e");
}

TEST(NumInpParse, OnlyPlainDecimalNumbersAreNumbers)
{
    const struct
    {
        const char* Text;
        bool Ok;
        long double Value;
    } cases[] = {
        {" 12.5 ", true, 12.5L}, {"+.5", true, 0.5L},   {"5.", true, 5},
        {"-1E3", true, -1000},   {"2e-2", true, 0.02L}, {"1e-99999", true, 0},
        {"1e99999", false, 0},   {"inf", false, 0},     {"nan", false, 0},
        {"0x10", false, 0},      {"1,5", false, 0},     {".", false, 0},
        {"e5", false, 0},        {"1e+", false, 0},     {"--1", false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Text);
        long double v = -1;
        EXPECT_EQ(ParseNumber(c.Text, v), c.Ok);
        EXPECT_EQ(v, c.Ok ? c.Value : -1); // a refused text leaves the number alone
    }
}

TEST(NumInpProperty, TheTreesEditorCommitsAndCancels)
{
    TBoxWindow<TVTPropertyNumInp> w;
    int commits = 0, cancels = 0;
    QObject::connect(w.Box, &TVTPropertyNumInp::Committed, [&] { ++commits; });
    QObject::connect(w.Box, &TVTPropertyNumInp::Cancelled, [&] { ++cancels; });
    EXPECT_FALSE(w.Box->hasFrame());
    EXPECT_EQ(w.Box->Digits(), 9); // every float, as it is
    EXPECT_EQ(w.Box->Decimals(), 2);

    TPropertyRows rows;
    rows.AddFloat("Gravity", 12, -1, 20.0f, -20.0f, 9.81f);
    w.Box->LoadRow(rows.Rows[0]);
    EXPECT_EQ(Text(*w.Box), "9.81");
    EXPECT_EQ(w.Box->Min(), -20.0f);
    EXPECT_EQ(w.Box->Max(), 20.0f);

    // Enter and Tab commit what is typed, and the tree checks it: no message from the box,
    // even for a number outside the row's range.
    w.Type("1.62");
    QTest::keyClick(w.Box, Qt::Key_Return);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(Text(*w.Box), "1.62");
    w.Type("25");
    QTest::keyClick(w.Box, Qt::Key_Tab);
    EXPECT_EQ(commits, 2);
    EXPECT_TRUE(w.Box->hasFocus()); // the tree moves the focus, not the box
    EXPECT_TRUE(w.Msgs.Shown.empty());
    // Keys are filtered as in every number box.
    w.Type("3x,5");
    EXPECT_EQ(Text(*w.Box), "35");

    // Escape puts the row's text back.
    QTest::keyClick(w.Box, Qt::Key_Escape);
    EXPECT_EQ(Text(*w.Box), "9.81");
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(commits, 2);

    // Leaving commits only what was typed since.
    QTest::mouseClick(w.Next, Qt::LeftButton);
    EXPECT_TRUE(w.Next->hasFocus());
    EXPECT_EQ(commits, 2);
    w.Box->setFocus(Qt::OtherFocusReason);
    w.Type("4");
    QTest::mouseClick(w.Next, Qt::LeftButton);
    EXPECT_EQ(commits, 3);
    EXPECT_EQ(Text(*w.Box), "4");

    // Up and Down move the caret as Left and Right do.
    w.Box->setFocus(Qt::OtherFocusReason);
    w.Type("123");
    QTest::keyClick(w.Box, Qt::Key_Up);
    QTest::keyClick(w.Box, Qt::Key_Up);
    EXPECT_EQ(w.Box->cursorPosition(), 1);
    QTest::keyClick(w.Box, Qt::Key_Down);
    EXPECT_EQ(w.Box->cursorPosition(), 2);

    // A stored value outside the row's range is shown as it is, without a message.
    rows.Rows[0].FloatValue = 50;
    w.Box->LoadRow(rows.Rows[0]);
    EXPECT_EQ(Text(*w.Box), "50");
    EXPECT_TRUE(w.Msgs.Shown.empty());
    // Each float shows with the digits that give it back, no fewer and no more.
    for (const auto& [value, shown] : std::vector<std::pair<float, const char*>>{
             {111.1111f, "111.1111"}, {12345678.0f, "12345678"}, {0.0002f, "0.0002"}})
    {
        rows.Rows[0].FloatValue = value;
        w.Box->LoadRow(rows.Rows[0]);
        EXPECT_EQ(Text(*w.Box), shown);
    }
}
