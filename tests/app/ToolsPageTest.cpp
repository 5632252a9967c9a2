// The Tools page over a tool list of its own: programs browsed for, added, chosen and removed.
#include "app/ToolsPage.h"
#include "platform/FileDialogService.h"
#include "platform/RegistryStore.h"
#include "platform/WukUserToolBox.h"

#include "TestUtil.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace
{
class ToolsPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Page.SetContext({&Tools, &Files});
        Tools.OnToolChanged = [this](TWukUserToolBox&, bool existed, int index)
        { Page.UserToolChanged(existed, index); };
    }
    QPushButton* Button(const char* name) { return Page.findChild<QPushButton*>(name); }
    void Add(const std::string& program, const QString& name)
    {
        Files.Answers.push_back(program);
        Button("BrowseToolBtn")->click();
        Page.ToolNameEdit->setText(name);
        Button("AddUserTool")->click();
    }
    // The label of the panel that shows this text, or none.
    QPushButton* Label(const QString& text)
    {
        for (QPushButton* label : Page.UserToolsPanel->findChildren<QPushButton*>())
            if (label->text() == text)
                return label;
        return nullptr;
    }

    TTempDir Dir;
    TRegistryStore Store{Dir.File("registry")};
    TWukUserToolBox Tools{&Store};
    TScriptedFileDialogs Files;
    TToolsPage Page;
};
} // namespace

TEST_F(ToolsPageTest, AddedToolsGetARowEachAndARemovedOneClosesTheGap)
{
    Add("/bin/sh", "Shell");
    ASSERT_EQ(Files.Requests.size(), 1u);
    EXPECT_EQ(Files.Requests[0].Title, "Browsing for User tools");
    EXPECT_EQ(Page.ToolPathEdit->text(), "sh");
    Add("/bin/ls", "List");
    ASSERT_EQ(Tools.Count(), 2);
    ASSERT_NE(Label("Shell"), nullptr);
    ASSERT_NE(Label("List"), nullptr);
    EXPECT_LT(Label("Shell")->y(), Label("List")->y());
    const int firstRow = Label("Shell")->y();

    // Adding a program again renames it in place.
    Add("/bin/ls", "Files");
    EXPECT_EQ(Tools.Count(), 2);
    EXPECT_EQ(Label("List"), nullptr);
    ASSERT_NE(Label("Files"), nullptr);

    // Choose the first tool by its label and delete it: the second moves up into its row
    // and its label still chooses it.
    Label("Shell")->click();
    EXPECT_EQ(Page.ToolNameEdit->text(), "Shell");
    Button("DelToolBtn")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Tools.Count(), 1);
    EXPECT_TRUE(Page.ToolPathEdit->text().isEmpty());
    EXPECT_EQ(Label("Shell"), nullptr);
    ASSERT_NE(Label("Files"), nullptr);
    EXPECT_EQ(Label("Files")->y(), firstRow);
    EXPECT_EQ(Page.UserToolsPanel->findChildren<QToolButton*>().size(), 1);
    Label("Files")->click();
    EXPECT_EQ(Page.ToolPathEdit->text(), "ls");
    EXPECT_EQ(Tools.Current().Path, "/bin/ls");
}

TEST_F(ToolsPageTest, WithoutAToolListTheButtonsDoNothing)
{
    TToolsPage page;
    page.findChild<QPushButton*>("BrowseToolBtn")->click();
    page.findChild<QPushButton*>("AddUserTool")->click();
    page.findChild<QPushButton*>("DelToolBtn")->click();
    EXPECT_TRUE(Files.Requests.empty());
}
