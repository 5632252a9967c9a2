// The test ride pass by pass: what it needs to start, the frame statistics, the rescue of a
// vehicle that fell off the world, the reset of the rider, and a physics failure.
#include "track/TrackFixture.h"

#include "ride/KexPhysicsManager.h"
#include "ride/KexPlayer.h"
#include "ride/KexRideControls.h"
#include "ride/KexSoundManager.h"
#include "track/Services.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class RideLoop : public TrackFixture
{
protected:
    RideLoop()
    {
        // Demo mode: the program folder's models, the vehicle and the rider among them.
        Doc->FindGame();
        Doc->Initialise(nullptr, nullptr);
        EXPECT_EQ(Doc->OpenTrack(MakeTrack("ride.pak")), 0);
        Doc->OnChange = [this](TCustomTrackType*, int code) { Changes.push_back(code); };
    }
    TKexPlayer& Player() { return *Doc->Player(); }
    float Middle() const { return Ground.SectionsX() * Ground.SectionSize() / 2.0f; }

    TScriptedRideControls Controls;
    std::vector<int> Changes;
};
} // namespace

TEST_F(RideLoop, ARideNeedsControlsItCanHaveAndStartsAboveTheMiddleOfTheTerrain)
{
    const std::string refused =
        "Ride error: There was a problem initialising the player models, can't start the "
        "game loop.";
    ASSERT_TRUE(Player().ModelsLoaded());
    EXPECT_EQ(Player().DrawnModels().size(), 3u); // rider, quad, handlebars
    EXPECT_FALSE(Doc->StartRide());               // no controls
    Controls.Available = false;
    Doc->SetRideControls(&Controls);
    EXPECT_FALSE(Doc->StartRide());
    ASSERT_EQ(Box.Shown.size(), 2u);
    for (const auto& shown : Box.Shown)
        EXPECT_EQ(shown.Caption + ": " + shown.Text, refused);
    EXPECT_FALSE(Doc->Riding);
    EXPECT_TRUE(Changes.empty());

    Controls.Available = true;
    ASSERT_TRUE(Doc->StartRide());
    EXPECT_TRUE(Doc->Riding);
    EXPECT_EQ(Changes, std::vector<int>{TrackChange::RideStarted});
    EXPECT_FLOAT_EQ(Player().Position.x, Middle());
    EXPECT_FLOAT_EQ(Player().Position.z, Middle());
    EXPECT_NEAR(Player().Position.y, Ground.GetHeight(Middle(), Middle()) + 5.0f, 1e-3f);

    // The first pass has no time behind it and still steps; the frames per second come
    // only once more than a second of frames was counted.
    EXPECT_TRUE(Doc->RidePass(0.0f));
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(Doc->RidePass(0.125f));
    EXPECT_EQ(Doc->FramesPerSecond, 0); // 1.0 s: not more than a second yet
    EXPECT_TRUE(Doc->RidePass(0.125f));
    EXPECT_EQ(Doc->FramesPerSecond, 9); // 10 frames in 1.125 s
    // The vehicle fell onto the ground and stands there.
    EXPECT_NEAR(Player().Position.y, Ground.GetHeight(Middle(), Middle()), 2.0f);
    // The engine is heard (on the null device): the one sound its revs call for.
    TKexSoundManager& sounds = *Services.Sound();
    if (sounds.Available())
    {
        EXPECT_TRUE(sounds.Started());
        EXPECT_EQ(sounds.EntryName(0, TKexEngine::SoundIdle), "Idle.wav");
        const int playing = Player().Vehicle().Engine.Sound;
        for (int slot = 0; slot < 3; ++slot)
            EXPECT_EQ(sounds.Playing(0, slot), slot == playing) << slot;
    }

    Doc->EndRide();
    EXPECT_FALSE(sounds.Started());
    EXPECT_FALSE(sounds.Playing(0, TKexEngine::SoundIdle));
    EXPECT_FALSE(Doc->Riding);
    EXPECT_EQ(Changes, (std::vector<int>{TrackChange::RideStarted, TrackChange::RideEnded}));
    Doc->EndRide(); // once only
    EXPECT_EQ(Changes.size(), 2u);
}

TEST_F(RideLoop, DrivingResettingAndTheRescueBelowTheWorld)
{
    Doc->SetRideControls(&Controls);
    ASSERT_TRUE(Doc->StartRide());
    Controls.Values[RideAction::Accelerate] = 1.0f;
    for (int i = 0; i < 120; ++i)
        ASSERT_TRUE(Doc->RidePass(1.0f / 60.0f));
    EXPECT_GT(Player().Position.z, Middle() + 5.0f);
    EXPECT_GE(Player().Vehicle().GearBox.Gear, 1);

    // "Reset rider" released with nothing else held: upright where it is, 3 above the
    // ground, still facing the way it went.
    Controls.Values = {};
    Player().PlacePlayer(Player().Position, true); // a known heading: along +z
    const TVector3f before = Player().Position;
    Controls.Values[RideAction::ResetRider] = 1.0f;
    ASSERT_TRUE(Doc->RidePass(1.0f / 60.0f));
    Controls.Values[RideAction::ResetRider] = 0.0f;
    ASSERT_TRUE(Doc->RidePass(0.0f));
    EXPECT_NEAR(Player().Position.x, before.x, 0.05f);
    EXPECT_NEAR(Player().Position.z, before.z, 0.05f);
    EXPECT_NEAR(Player().Position.y, Ground.GetHeight(before.x, before.z) + 3.0f, 0.05f);
    EXPECT_NEAR(Player().Pose.m[2][2], 1.0f, 1e-3f);
    EXPECT_NEAR(Player().Pose.m[1][1], 1.0f, 1e-3f);

    // Below -20 the vehicle comes back above the middle of the terrain.
    Player().PlacePlayer({Middle() + 100.0f, -30.0f, Middle()}, false);
    ASSERT_TRUE(Doc->RidePass(1.0f / 60.0f));
    EXPECT_NEAR(Player().Position.x, Middle(), 0.01f);
    EXPECT_NEAR(Player().Position.y, Ground.GetHeight(Middle(), Middle()) + 5.0f, 0.05f);

    // A physics step that fails ends the ride with its message.
    EXPECT_FALSE(Doc->RidePass(std::nanf("")));
    EXPECT_FALSE(Doc->Riding);
    ASSERT_FALSE(Box.Shown.empty());
    EXPECT_EQ(Box.Shown.back().Text, "There was a problem with the physics cycle");
    EXPECT_EQ(Box.Shown.back().Caption, "Physics error");
    Doc->EndRide();
}
