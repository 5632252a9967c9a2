/*
 * Tests two things: splitting a '|'-separated filter string into description and pattern pairs,
 * and the behaviour of the dialog services. The null service cancels and leaves the name
 * untouched. The scripted service answers from a queue and records every request.
 */
#include "platform/FileDialogService.h"

#include <gtest/gtest.h>

TEST(FileDialogs, FiltersSplitIntoDescriptionAndPatterns)
{
    // The pieces alternate description and pattern, so the trailing "dangling" has no partner and
    // forms no pair: five pieces give two pairs.
    const auto pairs = SplitDialogFilter("Hov Track files|*.pak;*.HOVProject|Hov Track File "
                                         "(*.pak)|*.pak|dangling");
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].first, "Hov Track files");
    EXPECT_EQ(pairs[0].second, "*.pak;*.HOVProject");
    EXPECT_EQ(pairs[1].second, "*.pak");
}

TEST(FileDialogs, WithoutAServiceEveryDialogIsCancelled)
{
    std::string name = "kept";
    EXPECT_FALSE(NoFileDialogs().OpenFile({}, name));
    EXPECT_EQ(name, "kept");

    TScriptedFileDialogs script;
    // The empty second answer makes SaveFile return false, as a cancel would.
    script.Answers = {"/tmp/a.pak", ""};
    TFileDialogRequest open;
    open.Title = "Open";
    open.MustExist = true;
    EXPECT_TRUE(script.OpenFile(open, name));
    EXPECT_EQ(name, "/tmp/a.pak");
    TFileDialogRequest save;
    save.Title = "Save";
    EXPECT_FALSE(script.SaveFile(save, name));
    EXPECT_EQ(script.Requests.size(), 2u);
    EXPECT_EQ(script.Requests[1].Title, "Save");
}
