#include "app/AppServices.h"
#include "app/KexLogForm.h"
#include "app/MainForm.h"
#include "app/ProgressFrm.h"
#include "app/ToolsPage.h"
#include "app/WukMsg.h"
#include "platform/HelpService.h"
#include "platform/KexLog.h"
#include "platform/MessageBoxService.h"
#include "platform/MostRecentlyUsed.h"
#include "platform/RegistryStore.h"

#include "TestUtil.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
// Saves a picture of the widget when BRAKKENTIV_SCREENSHOTS names a folder (for looking at
// the windows by eye).
void Snapshot(QWidget& w, const char* name)
{
    if (const char* dir = std::getenv("BRAKKENTIV_SCREENSHOTS"))
        w.grab().save(QString("%1/%2.png").arg(dir, name));
}
} // namespace

TEST(ShellWindows, MessageBoxShowsQuestionsAndMessagesItsOwnWay)
{
    TWukMsg box(nullptr);
    box.Prepare("Do you want to save the current track first?", "Save track", false, true);
    box.show();
    QApplication::processEvents();
    EXPECT_EQ(box.windowTitle(), "Save track");
    EXPECT_EQ(box.OKBtn->text(), "Yes");
    EXPECT_TRUE(box.CancelBtn->isVisible());
    EXPECT_EQ(box.CancelBtn->text(), "No");
    EXPECT_FALSE(box.Edit->isVisible());
    EXPECT_EQ(box.MsgText->width(), 285);
    EXPECT_EQ(box.MsgText->palette().color(QPalette::WindowText), QColor(206, 0, 0));
    Snapshot(box, "msgbox-question");

    // A message keeps the last caption when given none, and has one OK button.
    box.Prepare("Name the new spline", "", true, false);
    EXPECT_EQ(box.windowTitle(), "Save track");
    EXPECT_EQ(box.OKBtn->text(), "Ok");
    EXPECT_FALSE(box.CancelBtn->isVisible());
    EXPECT_TRUE(box.Edit->isVisible());
    EXPECT_GE(box.height(), 122);
    Snapshot(box, "msgbox-edit");
    box.hide();

    // Answering: Yes and No through the buttons.
    QTimer::singleShot(0, [&] { box.OKBtn->click(); });
    EXPECT_TRUE(box.ShowMessageBox("Overwrite?", "Pack", false, true));
    QTimer::singleShot(0, [&] { box.CancelBtn->click(); });
    EXPECT_FALSE(box.ShowMessageBox("Overwrite?", "Pack", false, true));
    // A box asked for while one is up answers No at once.
    bool nested = true;
    QTimer::singleShot(0,
                       [&]
                       {
                           nested = box.ShowMessageBox("Again?", "Pack", false, true);
                           box.OKBtn->click();
                       });
    EXPECT_TRUE(box.ShowMessageBox("First", "Pack", false, true));
    EXPECT_FALSE(nested);

    // The question with Cancel: each of its three buttons, and Escape, which cancels. The
    // Cancel button is gone again for the next plain question.
    struct TCase
    {
        QPushButton* TWukMsg::*Button;
        TAnswer Answer;
    };
    for (const TCase& c :
         {TCase{&TWukMsg::OKBtn, TAnswer::Yes}, TCase{&TWukMsg::CancelBtn, TAnswer::No},
          TCase{&TWukMsg::AbortBtn, TAnswer::Cancel}})
    {
        QTimer::singleShot(0,
                           [&]
                           {
                               EXPECT_TRUE(box.AbortBtn->isVisible());
                               (box.*c.Button)->click();
                           });
        EXPECT_EQ(box.AskYesNoCancel("Save it now?", "Save track"), c.Answer);
    }
    QTimer::singleShot(0, [&] { box.reject(); });
    EXPECT_EQ(box.AskYesNoCancel("Save it now?", "Save track"), TAnswer::Cancel);
    box.Prepare("Overwrite?", "Pack", false, true);
    EXPECT_FALSE(box.AbortBtn->isVisible());
}

// The text label keeps its width and the box grows to the text: however few or many lines it
// wraps to, the box cannot be made smaller than its text (a window manager may give a window
// its least size).
TEST(ShellWindows, MessageBoxGrowsToItsText)
{
    TWukMsg box(nullptr);
    for (const char* text :
         {"Short",
          "You have made changes to this track since you last saved it\r\nDo you want to save "
          "it now?",
          "There was a problem loading the track.\n\r\n\rThe file /home/author/tracks/"
          "a_long_folder_name/kexTestNat.pak could not be read, its entry table ends past the "
          "end of the file."})
    {
        SCOPED_TRACE(text);
        box.Prepare(text, "Save track", false, true);
        box.show();
        QApplication::processEvents();
        const int needed = box.MsgText->heightForWidth(285);
        EXPECT_EQ(box.MsgText->width(), 285);
        EXPECT_GE(box.MsgText->height(), needed);
        EXPECT_GE(box.height(), box.MsgText->height() + 52);
        box.resize(box.width(), 40);
        QApplication::processEvents();
        EXPECT_GE(box.MsgText->height(), needed);
        EXPECT_GE(box.height(), box.MsgText->height() + 40);
        box.hide();
    }
}

TEST(ShellWindows, ProgressBarFollowsThePosition)
{
    TProgressFrm progress(nullptr);
    progress.ShowProgress();
    EXPECT_EQ(progress.windowTitle(), "Progress");
    EXPECT_EQ(progress.size(), QSize(330, 110));
    EXPECT_EQ(progress.BlueBar->width(), 0);
    progress.Report("Loading the terrain", 40);
    EXPECT_EQ(progress.Display->text(), "Loading the terrain");
    EXPECT_EQ(progress.BlueBar->width(), 100);
    Snapshot(progress, "progress");
    progress.SetProgressPosition(250);
    EXPECT_EQ(progress.BlueBar->width(), 250);
    progress.HideProgress();
    EXPECT_FALSE(progress.isVisible());
}

// The first progress window after a dialog (a file dialog before an open) shows its text and
// bar on the screen before the work goes on, although the work then gives the window no
// chance to draw: not the pixels the dialog left where it was.
TEST(ShellWindows, TheProgressWindowIsDrawnBeforeTheWorkGoesOn)
{
    QWidget main;
    main.setGeometry(100, 100, 700, 500);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    TProgressFrm progress(&main);
    {
        QDialog dialog(&main);
        dialog.setStyleSheet("background: rgb(255, 0, 255);");
        dialog.setGeometry(QRect(QPoint(), QSize(500, 300))
                               .translated(main.frameGeometry().center() - QPoint(250, 150)));
        QTimer::singleShot(300, &dialog, &QDialog::accept);
        dialog.exec();
    }
    progress.ShowProgress();
    progress.SetProgressCaption("Loading Spline data");
    progress.SetProgressPosition(40);
    // The work: no events are processed meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const QRect at(progress.mapToGlobal(QPoint()), progress.size());
    const QImage shown = QGuiApplication::primaryScreen()
                             ->grabWindow(0, at.x(), at.y(), at.width(), at.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    Snapshot(progress, "progress-first");
    int leftover = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            leftover += shown.pixel(x, y) == qRgb(255, 0, 255);
    EXPECT_EQ(leftover, 0);
    EXPECT_EQ(shown, progress.grab().toImage().convertToFormat(QImage::Format_RGB32));
}

TEST(ShellWindows, LogWindowShowsTheLogAndEditsItsMask)
{
    TKexLog log;
    log.DateText = [] { return std::string("11/12/2026"); };
    TKexLogForm form(log);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Logs");
    EXPECT_EQ(form.ViewId(), 4);
    EXPECT_EQ(form.DockingKey(), "LogsDocking");
    EXPECT_FALSE(form.FilesCheck->isVisible());

    log.SetLogMask(1 | 4);
    EXPECT_TRUE(form.LoadCheck->isChecked());
    EXPECT_FALSE(form.SaveCheck->isChecked());
    EXPECT_TRUE(form.ModelsCheck->isChecked());
    form.SaveCheck->click();
    EXPECT_EQ(log.LogMask, 1u | 2u | 4u);

    log.BeginLoadLog();
    log.Log("Opening the package", 1 | 256);
    log.Log("Data\\UserTracks\\Nat\\Nat.scn", 1);
    log.Log("A texture line that is filtered out", 8);
    log.Log("Done", 1 | 512);
    log.EndLog();
    const QString text = form.TextView->toPlainText();
    EXPECT_TRUE(text.startsWith("===  Logging track loading: 11/12/2026  ==="));
    EXPECT_TRUE(text.contains("\n  Data\\UserTracks\\Nat\\Nat.scn\n"));
    EXPECT_FALSE(text.contains("filtered out"));
    Snapshot(form, "log");

    // Detached, the view keeps its text; attached again, it shows every line.
    form.TextViewDetached();
    log.Log("Later line");
    EXPECT_FALSE(form.TextView->toPlainText().contains("Later line"));
    form.TextViewAttached();
    EXPECT_TRUE(form.TextView->toPlainText().contains("Later line"));
}

TEST(ShellWindows, MainWindowMenusAndToolsFollowTheirLists)
{
    TTempDir dir;
    SetRegistryFile(dir.File("registry"));
    TRegistryStore& reg = Registry();
    reg.WriteString("\\SOFTWARE\\Vellmoor\\ZE2\\options", "version", "0.9.4");
    reg.WriteString("\\SOFTWARE\\Vellmoor\\ZE2\\MRU", "1", "/tracks/Desert.pak");
    reg.WriteString("\\SOFTWARE\\Vellmoor\\ZE2\\MRU", "2", "/tracks/Mud.pak");
    reg.WriteString("\\SOFTWARE\\Vellmoor\\ZE2\\UserTools\\Tool1", "Path", "/bin/sh");
    reg.WriteString("\\SOFTWARE\\Vellmoor\\ZE2\\UserTools\\Tool1", "Name", "Shell");

    TScriptedMsgBox box;
    TRecordingHelp help;
    TMainStartOptions start;
    start.OpenGLAvailable = true;
    start.MsgBox = &box;
    start.Help = &help;
    auto form = std::make_unique<TForm1>(start);
    // Before the first show the recent list is as stored (demo mode adds the sample tracks
    // after its entries when shown).
    QStringList captions;
    for (QAction* a : form->MRUPopup->actions())
        captions << a->text();
    EXPECT_EQ(captions, (QStringList{"Desert.pak", "Mud.pak"}));
    // The stored tool has its button and its label on the Tools page.
    auto labels = form->ToolsPage()->UserToolsPanel->findChildren<QPushButton*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), "Shell");
    labels[0]->click();
    EXPECT_EQ(form->ToolsPage()->ToolNameEdit->text(), "Shell");
    EXPECT_EQ(form->ToolsPage()->ToolPathEdit->text(), "sh");
    form.reset();
    // The list was saved when the window went.
    EXPECT_EQ(reg.ReadValue("\\SOFTWARE\\Vellmoor\\ZE2\\MRU", "1")->Text, "/tracks/Desert.pak");
}

TEST(ShellWindows, HelpThatCannotBeShownNamesItsFile)
{
    // The desktop's opener answers by its exit status: an error (no browser) is told with the
    // page's file; a page that is not there is told at once.
    struct TCase
    {
        const char* Opener;
        std::string Page;
        bool Shown;
    };
    for (const TCase& c :
         {TCase{"true", "", true}, TCase{"false", "", false}, TCase{"true", "no-such-page", false}})
    {
        SCOPED_TRACE(std::string(c.Opener) + " " + c.Page);
        TDesktopHelp help;
        help.Opener = c.Opener;
        std::vector<std::string> told;
        help.OnCannotShow = [&](const std::string& file) { told.push_back(file); };
        EXPECT_EQ(help.OpenHelpPage(c.Page) != 0, c.Page.empty());
        for (int wait = 0; wait < 100 && told.empty(); ++wait)
            QTest::qWait(20);
        if (c.Shown)
            EXPECT_TRUE(told.empty());
        else
            EXPECT_EQ(told, std::vector<std::string>{HelpPageFile(c.Page)});
    }
}
