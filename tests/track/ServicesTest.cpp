// The services object: the document asks the services it was built over, and services made
// and freed inside others give the accessors back what they had.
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
        // Other services made later answer the accessors; the document keeps to its own.
        TScriptedMsgBox other;
        TServiceSetup otherSetup;
        otherSetup.MsgBox = &other;
        TServices later(otherSetup);
        later.CreateManagers();
        EXPECT_EQ(&MsgBox(), &other);
        EXPECT_EQ(ResManager(), later.Resources());

        std::string name = "track.txt";
        EXPECT_EQ(document.PackTrack(name), -1);
        ASSERT_EQ(own.Shown.size(), 1u);
        EXPECT_EQ(own.Shown[0].Text, "This file extension is not recognised by the editor.");
        EXPECT_TRUE(other.Shown.empty());
        EXPECT_EQ(document.ResManager(), services.Resources());
    }
    // The later services gave the accessors back.
    EXPECT_EQ(&MsgBox(), &own);
    EXPECT_EQ(ResManager(), services.Resources());
}

TEST(Services, WithoutAMessageBoxQuestionsAreAnsweredNo)
{
    TServices services({});
    EXPECT_FALSE(services.Messages().ShowMessageBox("Go on?", "Question", false, true));
    EXPECT_EQ(services.Resources(), nullptr);
    services.CreateManagers();
    EXPECT_NE(services.Log(), nullptr);
}
