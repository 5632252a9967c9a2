#include "platform/MessageBoxService.h"

#include <gtest/gtest.h>

namespace
{
// What a command does with a Yes/No question: acts only on Yes.
bool ConfirmAndAct(TMessageBoxService& box, bool& acted)
{
    acted = box.ShowMessageBox("Overwrite the existing track?", "Pack track", false, true);
    return acted;
}
} // namespace

TEST(MessageBox, QuestionAnsweredYesAndNo)
{
    TScriptedMsgBox box;
    box.Answers = {true, false};
    bool acted = false;
    EXPECT_TRUE(ConfirmAndAct(box, acted));
    EXPECT_TRUE(acted);
    EXPECT_FALSE(ConfirmAndAct(box, acted));
    EXPECT_FALSE(acted);
    // An OK box answers true without a scripted answer left.
    EXPECT_TRUE(static_cast<TMessageBoxService&>(box).ShowMessageBox("Track packed.", ""));

    ASSERT_EQ(box.Shown.size(), 3u);
    EXPECT_TRUE(box.Shown[0].Question);
    EXPECT_EQ(box.Shown[0].Caption, "Pack track");
    EXPECT_EQ(box.Shown[1].Text, "Overwrite the existing track?");
    EXPECT_FALSE(box.Shown[2].Question);
}
