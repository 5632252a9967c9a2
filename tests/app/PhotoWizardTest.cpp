// Snapshots of the 3D view: the picture is drawn off-screen at the chosen size and written as
// a PNG; the dialog takes the view's size, adds the extension and tells what went wrong.
#include "app/PhotoWizard.h"
#include "app/VellDXPanel.h"
#include "core/Paths.h"
#include "platform/FileDialogService.h"
#include "platform/MessageBoxService.h"
#include "widgets/NumInp.h"

#include "TestUtil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
// A shown panel whose device is running.
class PhotoWizardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Panel.resize(400, 300);
        Panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Panel));
        QElapsedTimer timer;
        timer.start();
        while (!Panel.Active() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_TRUE(Panel.Active());
    }

    QImage Written(const std::string& file) { return QImage(QString::fromStdString(file)); }

    TVellDXPanel Panel;
    TTempDir Dir;
};
} // namespace

TEST_F(PhotoWizardTest, ASnapshotIsWrittenAtItsOwnSizeAndThePanelKeepsItsSize)
{
    const std::string file = Dir.File("shot.png");
    std::string error;
    ASSERT_TRUE(TakeSnapshot(Panel, 320, 200, file, error)) << error;
    EXPECT_TRUE(error.empty());
    const QImage picture = Written(file);
    ASSERT_EQ(picture.size(), QSize(320, 200));
    // Nothing to draw: the view's clear colour throughout.
    const QRgb clear = qRgb(ColorR(Panel.Color), ColorG(Panel.Color), ColorB(Panel.Color));
    for (const QPoint p : {QPoint(0, 0), QPoint(319, 199), QPoint(160, 100)})
        EXPECT_EQ(picture.pixel(p) & 0xffffffu, clear & 0xffffffu);
    EXPECT_EQ(Panel.BackBufferWidth, 640u);
    EXPECT_EQ(Panel.BackBufferHeight, 480u);
    EXPECT_FLOAT_EQ(Panel.Camera.Aspect(), 640.0f / 480.0f);

    // A second shot replaces the first.
    ASSERT_TRUE(TakeSnapshot(Panel, 16, 4096, file, error)) << error;
    EXPECT_EQ(Written(file).size(), QSize(16, 4096));
}

TEST_F(PhotoWizardTest, ProblemsAreReportedAndLeaveNoFile)
{
    const std::string file = Dir.File("shot.png");
    struct TCase
    {
        const char* Name;
        int Width, Height;
        std::string File;
        const char* Says;
    } cases[] = {
        {"too narrow", 15, 200, file, "between 16 and 4096"},
        {"too high", 320, 4097, file, "between 16 and 4096"},
        {"no name", 320, 200, "  ", "no file name"},
        {"a folder that is a file", 320, 200, Dir.Write("plain", "x") + "/shot.png",
         "could not be written to"},
        {"a missing folder", 320, 200, Dir.File("missing/shot.png"), "could not be written to"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        std::string error;
        EXPECT_FALSE(TakeSnapshot(Panel, c.Width, c.Height, c.File, error));
        EXPECT_NE(error.find(c.Says), std::string::npos) << error;
    }
    EXPECT_FALSE(FileExists(file));

    // A view without a device cannot draw.
    TSceneView idle;
    std::string error;
    EXPECT_FALSE(TakeSnapshot(idle, 320, 200, file, error));
    EXPECT_NE(error.find("not running"), std::string::npos) << error;
}

TEST_F(PhotoWizardTest, TheDialogTakesTheViewsSizeAndAChosenFile)
{
    TScriptedMsgBox box;
    TScriptedFileDialogs dialogs;
    TPhotoWizard wizard(Panel, box, dialogs);
    EXPECT_EQ(wizard.WidthEdit->AsLongint(), 400);
    EXPECT_EQ(wizard.HeightEdit->AsLongint(), 300);

    // Browsing offers PNG files; the chosen name gets its extension; cancelling keeps it.
    dialogs.Answers = {Dir.File("snap"), ""};
    wizard.BrowseClick();
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Filter, TPhotoWizard::Filter);
    EXPECT_EQ(wizard.FileEdit->text().toStdString(), Dir.File("snap.png"));
    wizard.BrowseClick();
    EXPECT_EQ(wizard.FileEdit->text().toStdString(), Dir.File("snap.png"));
    EXPECT_EQ(TPhotoWizard::WithPngExtension("a.PNG"), "a.PNG");
    EXPECT_EQ(TPhotoWizard::WithPngExtension("a.jpg"), "a.jpg.png");

    // OK writes the shot at the boxes' size.
    wizard.WidthEdit->SetValue(320);
    wizard.HeightEdit->SetValue(200);
    ASSERT_TRUE(wizard.TakeShot());
    EXPECT_TRUE(box.Shown.empty());
    EXPECT_EQ(Written(Dir.File("snap.png")).size(), QSize(320, 200));

    // A size the box refuses, no name, and a file that cannot be written: each is told, and
    // nothing is written.
    wizard.WidthEdit->setText("9000");
    EXPECT_FALSE(wizard.TakeShot());
    ASSERT_EQ(box.Shown.size(), 1u);
    EXPECT_NE(box.Shown[0].Text.find("between 16 and 4096"), std::string::npos);
    wizard.WidthEdit->setText("320");
    wizard.FileEdit->clear();
    EXPECT_FALSE(wizard.TakeShot());
    ASSERT_EQ(box.Shown.size(), 2u);
    EXPECT_EQ(box.Shown[1].Text, "Please enter a file name for the snapshot.");
    wizard.FileEdit->setText(QString::fromStdString(Dir.File("missing/shot")));
    EXPECT_FALSE(wizard.TakeShot());
    ASSERT_EQ(box.Shown.size(), 3u);
    EXPECT_EQ(box.Shown[2].Caption, "Snapshot error");
    EXPECT_NE(box.Shown[2].Text.find("missing/shot.png"), std::string::npos);
    EXPECT_FALSE(FileExists(Dir.File("missing/shot.png")));
}
