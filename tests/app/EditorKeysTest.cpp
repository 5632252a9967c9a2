// The editor keys' stored codes: Qt's keys in the Windows virtual-key numbering, and the
// names the controls page shows.
#include "app/EditorKeys.h"

#include <gtest/gtest.h>

#include <Qt>

TEST(EditorKeys, QtKeysTakeTheirStoredCodesAndNames)
{
    const struct
    {
        int QtKey;
        bool Keypad;
        int Code;
        const char* Name;
    } keys[] = {
        {Qt::Key_W, false, 87, "W"},
        {Qt::Key_7, false, 55, "7"},
        {Qt::Key_7, true, 103, "Keypad 7"},
        {Qt::Key_Plus, true, 107, "Keypad +"},
        {Qt::Key_Minus, false, 109, "Keypad -"},
        {Qt::Key_Up, false, 38, "Up Arw"},
        {Qt::Key_F5, false, 116, "F5"},
        {Qt::Key_Space, false, 32, "Spacebar"},
        {Qt::Key_PageDown, false, 34, "Pg Down"},
    };
    for (const auto& k : keys)
    {
        EXPECT_EQ(VirtualKeyOfQtKey(k.QtKey, k.Keypad), k.Code) << k.Name;
        EXPECT_EQ(VirtualKeyName(k.Code), k.Name);
    }
    EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_Launch0, false), 0);
    EXPECT_EQ(VirtualKeyName(7), "Unknown");
    // Every default of the table has a name, and only the fixed two have no label.
    for (int k = 0; k < EditorKeyCount; ++k)
    {
        EXPECT_NE(VirtualKeyName(EditorKeys[k].DefaultCode), "Unknown") << k;
        EXPECT_EQ(EditorKeys[k].Label == nullptr, k >= BindableEditorKeys) << k;
    }
}
