// A page of the main window built without the window: over a copy of one of the program's
// sample tracks, opened as the window opens it, with a scripted message box and dialogs. The
// document's edits reach the page as the window passes them on.
#pragma once

#include "core/Paths.h"
#include "platform/FileDialogService.h"
#include "platform/MessageBoxService.h"
#include "track/CustomTrackType.h"
#include "track/HovTrackType.h"
#include "track/Services.h"

#include "TestUtil.h"
#include "app/ScriptedServices.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

template <class TPage> class SamplePageTest : public ::testing::Test
{
protected:
    SamplePageTest()
    {
        SetGameMissing(true);
        Services.CreateManagers();
        Doc.Initialise(nullptr, nullptr);
        Listening = Doc.SubscribeChanges([this](const TTrackChange& c) { Page.TrackEdited(c); });
    }
    ~SamplePageTest() override
    {
        Doc.UnsubscribeChanges(Listening);
        Doc.Finalise();
        SetGameMissing(WasMissing);
    }

    // Opens a copy of the sample track of that name and tells the page; false when the build
    // has no such sample.
    bool Open(const std::string& name)
    {
        const std::string copy = CopySampleTrack(Dir, name);
        if (copy.empty())
            return false;
        Doc.CloseTrack();
        EXPECT_EQ(Doc.OpenTrack(copy), 0);
        Page.TrackOpened(true);
        if (!Page.isVisible())
        {
            Page.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&Page));
        }
        return true;
    }

    bool WasMissing = GameMissing();
    TTempDir Dir;
    TScriptedMsgBox Box;
    TScriptedFileDialogs Files;
    TServices Services{ScriptedServiceSetup(Box, Files)};
    THOVTrackType Doc{Services};
    TPage Page;
    int Listening = -1;
};
