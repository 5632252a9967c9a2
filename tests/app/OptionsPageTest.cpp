// The Options page over a document and an options store of its own: every key it keeps read
// and written back, the values kept at once, and the offer to save changed physics settings.
#include "app/OptionsPage.h"
#include "core/Paths.h"
#include "platform/FileDialogService.h"
#include "platform/MessageBoxService.h"
#include "platform/RegistryStore.h"
#include "platform/WukOptions.h"
#include "ride/KexPlayer.h"
#include "track/CustomTrackType.h"
#include "track/HovTrackType.h"
#include "track/Services.h"

#include "TestUtil.h"
#include "app/ScriptedServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <gtest/gtest.h>

#include <variant>

namespace
{
class OptionsPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TOptionsPageContext context;
        context.Document = &Doc;
        context.MsgBox = &Box;
        context.Dialogs = &Files;
        context.Options = &Stored;
        context.ShowLogWindow = [this](bool visible) { LogShown.push_back(visible); };
        context.RepeatIntervalChanged = [this](int ms) { Interval = ms; };
        Page.SetContext(context);
    }

    TTempDir Dir;
    TRegistryStore StoredStore{Dir.File("stored")};
    TRegistryStore WrittenStore{Dir.File("written")};
    TWukOptions Stored{&StoredStore};   // what the page reads (and writes at once)
    TWukOptions Written{&WrittenStore}; // what it writes when the window goes
    TScriptedMsgBox Box;
    TScriptedFileDialogs Files;
    TServices Services{ScriptedServiceSetup(Box, Files)};
    THOVTrackType Doc{Services};
    TOptionsPage Page;
    std::vector<bool> LogShown;
    int Interval = 0;
};

// A key the page reads and writes back: what it is when never stored, and a value of the
// author's that comes back unchanged.
struct TKeyCase
{
    const char* Name;
    std::variant<bool, int> Default;
    std::variant<bool, int> Stored;
};

const TKeyCase KeyCases[] = {
    {"LogProgress", false, true},  {"StartShadow", false, true},
    {"NoZone", false, true},       {"PinkTo1555", false, true},
    {"PackLog", false, true},      {"DualPass", false, true},
    {"ObjectOrient", false, true}, {"OldUnproject", false, true},
    {"ExpertUser", false, true},   {"EffectPreviews", false, true},
    {"Joystick", 50, 75}, // a value below the slider's range (never stored: 0) gives 50
    {"FogDensity", 0, 7}, //
    {"SelectedAlpha", 127, 200},   {"KeyCtrlFwd", 87, 73}, // W, I
    {"KeyCtrlBck", 83, 40},                                // S, the down arrow
    {"KeyCtrlPLt", 65, 74},                                // A, J
};

void Store(TWukOptions& options, const char* name, const std::variant<bool, int>& value)
{
    if (std::holds_alternative<bool>(value))
        options.WriteBool(name, "options", std::get<bool>(value));
    else
        options.WriteInteger(name, "options", std::get<int>(value));
}

std::variant<bool, int> Read(TWukOptions& options, const char* name,
                             const std::variant<bool, int>& like)
{
    if (std::holds_alternative<bool>(like))
        return options.ReadBoolDef(name, "options", !std::get<bool>(like));
    return options.ReadIntegerDef(name, "options", -12345);
}
} // namespace

TEST_F(OptionsPageTest, EveryKeyIsReadWithItsDefaultAndWrittenBack)
{
    // Nothing stored: each key is written back as its default.
    Page.ReadOptions(Stored);
    Page.WriteOptions(Written);
    for (const TKeyCase& c : KeyCases)
        EXPECT_EQ(Read(Written, c.Name, c.Default), c.Default) << c.Name << " by default";
    EXPECT_EQ(Doc.SelectionAlpha, 128);
    EXPECT_EQ(Page.ResSelectBox->currentText(), "640x480");
    EXPECT_TRUE(Page.ConvertPink());
    EXPECT_TRUE(Page.NewUnproject());
    EXPECT_FALSE(Page.PackLogging());
    // Reading is no change of the author's: nothing is written at once.
    EXPECT_TRUE(StoredStore.ValueNames(TWukOptions::KeyOf("options")).empty());
    EXPECT_TRUE(Box.Shown.empty());

    // The author's values come back as they were.
    for (const TKeyCase& c : KeyCases)
        Store(Stored, c.Name, c.Stored);
    Stored.WriteInteger("ResWidth", "options", 1024);
    Stored.WriteInteger("ResHeight", "options", 768);
    Stored.WriteString("GameLauncher", "Game", "wine");
    Page.ReadOptions(Stored);
    Page.WriteOptions(Written);
    for (const TKeyCase& c : KeyCases)
        EXPECT_EQ(Read(Written, c.Name, c.Stored), c.Stored) << c.Name;
    EXPECT_EQ(Doc.SelectionAlpha, 55);
    EXPECT_FALSE(Page.ConvertPink());
    EXPECT_FALSE(Page.NewUnproject());
    EXPECT_TRUE(Page.PackLogging());
    EXPECT_TRUE(Page.ExpertUser());
    EXPECT_EQ(Page.RepeatInterval(), 75);
    EXPECT_EQ(Interval, 75);
    EXPECT_EQ(Page.EditorKeyCode(1), 40);
    EXPECT_EQ(Page.ResSelectBox->currentText(), "1024x768");
    EXPECT_EQ(Page.GameLauncherEdit->text(), "wine");
    EXPECT_TRUE(Box.Shown.empty());
    EXPECT_TRUE(LogShown.empty()); // the window shows the log itself once it is placed
}

TEST_F(OptionsPageTest, OutOfRangeAndDamagedValuesFallBackToTheDefaults)
{
    Stored.WriteInteger("Joystick", "options", 20);    // below the range
    Stored.WriteInteger("KeyCtrlFwd", "options", 0);   // no key
    Stored.WriteInteger("KeyCtrlBck", "options", 999); // no key code at all
    Stored.WriteString("LogProgress", "options", "yes");
    Stored.WriteInteger("ResWidth", "options", 1000); // a size not offered is listed too
    Stored.WriteInteger("ResHeight", "options", 700);
    Page.ReadOptions(Stored);
    EXPECT_EQ(Page.JoystickSense->value(), 50);
    EXPECT_EQ(Page.EditorKeyCode(0), 87);
    EXPECT_EQ(Page.EditorKeyCode(1), 83);
    EXPECT_FALSE(Page.LogProgressCheck->isChecked());
    EXPECT_EQ(Page.ResSelectBox->currentText(), "1000x700");
    EXPECT_EQ(Page.ResWidth(), 1000);
    EXPECT_EQ(Page.ResHeight(), 700);
}

TEST_F(OptionsPageTest, SomeChoicesAreKeptTheMomentTheyAreMade)
{
    // Before the options were read a change writes nothing.
    Page.PinkTo1555->setChecked(true);
    Page.PackLogCheck->setChecked(true);
    EXPECT_FALSE(Stored.ReadBool("PinkTo1555", "options"));
    EXPECT_TRUE(LogShown.empty());

    Page.ReadOptions(Stored);
    Page.PinkTo1555->setChecked(true);
    EXPECT_TRUE(Stored.ReadBool("PinkTo1555", "options"));
    Page.PackLogCheck->setChecked(true);
    EXPECT_EQ(LogShown, std::vector<bool>{true});
    Page.GameLauncherEdit->setText("  /usr/bin/wine64 ");
    Q_EMIT Page.GameLauncherEdit->editingFinished();
    EXPECT_EQ(Stored.ReadString("GameLauncher", "Game"), "/usr/bin/wine64");

    // Another resolution is stored and takes effect at the next start.
    Page.ResSelectBox->setCurrentText("800x600");
    EXPECT_EQ(Stored.ReadInteger("ResWidth", "options"), 800);
    EXPECT_EQ(Stored.ReadInteger("ResHeight", "options"), 600);
    ASSERT_EQ(Box.Shown.size(), 1u);
    EXPECT_EQ(Box.Shown[0].Caption, "Resolution changed");
    // Choosing the one the editor started with again says nothing more.
    Page.ResSelectBox->setCurrentText("640x480");
    EXPECT_EQ(Box.Shown.size(), 1u);
    EXPECT_EQ(Stored.ReadInteger("ResWidth", "options"), 640);

    // The selection's transparency goes to the document as it moves.
    Page.SelAlpha->setValue(55);
    EXPECT_EQ(Doc.SelectionAlpha, 200);
}

TEST_F(OptionsPageTest, TheRotationSettingHoldsForEveryTrackOpened)
{
    const std::string sample = ProgramFolder() + "tracks/kexTestNat.pak";
    if (!FileExists(sample))
        GTEST_SKIP() << "no sample track";
    const bool wasMissing = GameMissing();
    SetGameMissing(true);
    Services.CreateManagers();
    Doc.Initialise(nullptr, nullptr);
    // Read at start-up, before any track: the scene of each track opened later takes it.
    Stored.WriteBool("ObjectOrient", "options", true);
    Page.ReadOptions(Stored);
    for (int open = 0; open < 2; ++open)
    {
        ASSERT_EQ(Doc.OpenTrack(sample), 0);
        Page.TrackOpened(true);
        EXPECT_TRUE(Doc.GetObjectOrient()) << "open " << open;
    }
    Page.ObjOrientCheck->setChecked(false);
    EXPECT_FALSE(Doc.GetObjectOrient());
    Doc.Finalise();
    SetGameMissing(wasMissing);
}

TEST_F(OptionsPageTest, AnEditorKeyLabelTakesTheNextKeyPressed)
{
    Page.ReadOptions(Stored);
    EXPECT_FALSE(Page.CaptureKey('I')); // no label waiting: the key is the window's
    Page.StartKeyCapture(0);
    EXPECT_TRUE(Page.CapturingKey());
    EXPECT_TRUE(Page.CaptureKey('I'));
    EXPECT_FALSE(Page.CapturingKey());
    EXPECT_EQ(Page.EditorKeyCode(0), 'I');
    EXPECT_EQ(Page.EditorKeyLabels[0]->text(), "I");
    Page.WriteOptions(Written);
    EXPECT_EQ(Written.ReadInteger("KeyCtrlFwd", "options"), 'I');
}

TEST_F(OptionsPageTest, ChangedPhysicsSettingsAreOfferedForSaving)
{
    TWukOptions options;
    Doc.Initialise(nullptr, &options);
    ASSERT_NE(Doc.Player(), nullptr);
    // Unchanged settings ask nothing.
    EXPECT_TRUE(Page.OfferSavePhysics());
    EXPECT_TRUE(Box.Shown.empty());

    Doc.Player()->Rider.Mass = 82;
    ASSERT_TRUE(Doc.PhysicsModified());
    struct TCase
    {
        TAnswer Answer;
        std::string File; // the save dialog's answer; empty: cancelled
        bool GoesOn;
        bool Saved;
    };
    const std::string mine = Dir.File("MyPhysics.kex");
    for (const TCase& c :
         {TCase{TAnswer::Cancel, "", false, false}, TCase{TAnswer::No, "", true, false},
          TCase{TAnswer::Yes, "", false, false}, // no file named: stays
          TCase{TAnswer::Yes, mine, true, true}})
    {
        const size_t asked = Files.Requests.size();
        Box.Choices.push_back(c.Answer);
        Files.Answers.push_back(c.File);
        EXPECT_EQ(Page.OfferSavePhysics(), c.GoesOn);
        ASSERT_FALSE(Box.Shown.empty());
        EXPECT_EQ(Box.Shown.back().Caption, "Save physics settings");
        // The program's own settings are never written over: the author names a file.
        EXPECT_NE(Box.Shown.back().Text.find("the defaults"), std::string::npos);
        if (c.Answer == TAnswer::Yes)
        {
            ASSERT_EQ(Files.Requests.size(), asked + 1);
            EXPECT_EQ(Files.Requests.back().Title, "Save physics data to file..");
            EXPECT_EQ(Files.Requests.back().FileName, "MyPhysicsSettings.kex");
        }
        else
        {
            EXPECT_EQ(Files.Requests.size(), asked);
            Files.Answers.clear();
        }
        EXPECT_EQ(FileExists(mine), c.Saved);
        EXPECT_EQ(Doc.PhysicsModified(), !c.Saved);
    }
    // Saved to the author's file: a later change is offered for that file, without a dialog.
    EXPECT_EQ(Doc.PhysicsFile(), ResolvePath(mine));
    Doc.Player()->Rider.Mass = 90;
    Box.Choices.push_back(TAnswer::Yes);
    const size_t asked = Files.Requests.size();
    EXPECT_TRUE(Page.OfferSavePhysics());
    EXPECT_NE(Box.Shown.back().Text.find("MyPhysics.kex"), std::string::npos);
    EXPECT_EQ(Files.Requests.size(), asked);
    EXPECT_FALSE(Doc.PhysicsModified());
    Doc.Finalise();
}
