// The tool bar's buttons as the document sees them: a click is told once, and a latch the
// document refuses (a ride that could not start) leaves the button up.
#include "app/AppServices.h"

#include <QTest>

#include <gtest/gtest.h>

TEST(ToolButton, ALatchTheDocumentRefusesLeavesTheButtonUp)
{
    QWidget window;
    auto* button = new TVellToolButton(&window, 2, true);
    button->SetResourceGlyph(BitmapResource("PLAYBTN"));
    window.resize(100, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int clicks = 0;
    bool accept = false;
    std::vector<bool> asked;
    button->TToolButton::OnClick = [&](TToolButton*) { ++clicks; };
    button->TToolButton::OnLatchChanged = [&](TToolButton*, bool& latched)
    {
        asked.push_back(latched);
        if (!accept)
            latched = false;
    };
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(asked, (std::vector<bool>{true}));
    EXPECT_FALSE(button->Latched());
    EXPECT_FALSE(button->Down());

    accept = true;
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(button->Latched());
    EXPECT_EQ(button->Tag(), 2);
    // Unlatched from the document's side (the ride ended): told like any change.
    button->SetLatched(false);
    EXPECT_FALSE(button->Latched());
    EXPECT_EQ(asked, (std::vector<bool>{true, true, false}));
}
