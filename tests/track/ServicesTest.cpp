// The services object: the document asks the services it was built over, never others that
// live beside them.
#include "track/Services.h"
#include "archive/KexResManager.h"
#include "platform/MessageBoxService.h"
#include "track/HovTrackType.h"

#include <gtest/gtest.h>

TEST(Services, TheDocumentAsksTheServicesItWasBuiltOver)
{
    TScriptedMsgBox own;
    TServiceSetup setup;
    setup.MsgBox = &own;
    TServices services(setup);
    services.CreateManagers();
    THOVTrackType document(services);
    {
        // Other services made later do not reach the document.
        TScriptedMsgBox other;
        TServiceSetup otherSetup;
        otherSetup.MsgBox = &other;
        TServices later(otherSetup);
        later.CreateManagers();
        std::string name = "track.txt";
        EXPECT_EQ(document.PackTrack(name), -1);
        ASSERT_EQ(own.Shown.size(), 1u);
        EXPECT_EQ(own.Shown[0].Text, "This file extension is not recognised by the editor.");
        EXPECT_TRUE(other.Shown.empty());
        EXPECT_EQ(document.ResManager(), services.Resources());
    }
}

TEST(Services, WithoutAMessageBoxQuestionsAreAnsweredNo)
{
    TServices services({});
    EXPECT_FALSE(services.Messages().ShowMessageBox("Go on?", "Question", false, true));
    EXPECT_EQ(services.Resources(), nullptr);
    services.CreateManagers();
    EXPECT_NE(services.Log(), nullptr);
}
