// Runs the program's whole start-up in the test's process with scripted services and a
// registry of the test's own, and keeps the main window until the test ends.
#pragma once

#include "app/MainForm.h"
#include "core/Paths.h"
#include "platform/FileDialogService.h"
#include "platform/HelpService.h"
#include "platform/MessageBoxService.h"
#include "platform/RegistryStore.h"
#include "platform/WukOptions.h"

#include "TestUtil.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { SetRegistryFile(Dir.File("registry")); }

    TForm1& Start()
    {
        TMainStartOptions start;
        start.OpenGLAvailable = true;
        start.ExitAfterStart = ExitAfterStart;
        start.MsgBox = &Box;
        start.Help = &HelpPages;
        start.Dialogs = &Dialogs;
        start.AnswerWizard = AnswerWizard;
        start.NewTrackDialog = NewTrackDialog;
        start.OpenFile = OpenFile;
        Form = std::make_unique<TForm1>(start);
        bool shown = false;
        Form->OnShown = [&] { shown = true; };
        Form->show();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop,
                         [&]
                         {
                             if (shown)
                                 loop.quit();
                         });
        poll.start(10);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_TRUE(shown);
        return *Form;
    }

    // A copy of the program folder's sample track of that name in the test's folder; empty
    // when the build has no samples.
    std::string SampleTrack(const std::string& name)
    {
        const std::string sample = ProgramFolder() + "tracks/" + name;
        if (!FileExists(sample))
            return {};
        const std::string copy = Dir.MakeDir("work") + "/" + name;
        std::filesystem::copy_file(sample, copy, std::filesystem::copy_options::overwrite_existing);
        return copy;
    }

    TTempDir Dir;
    TScriptedMsgBox Box;
    TRecordingHelp HelpPages;
    TScriptedFileDialogs Dialogs;
    // How the open-track wizard of the start is answered: cancelled unless a test says
    // otherwise, so that no track is open after Start().
    std::function<bool(TOpenTrackWizard&)> AnswerWizard = [](TOpenTrackWizard&) { return false; };
    // A start as the program makes it for --exit-after-start (the scripted services stay).
    bool ExitAfterStart = false;
    // The new track dialog in place of the window's own, when set.
    TNewTrackDialog* NewTrackDialog = nullptr;
    // The track given on the command line, when set.
    std::string OpenFile;
    std::unique_ptr<TForm1> Form;
    TWukOptions Options;
};
