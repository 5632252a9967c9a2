// The test ride: its start conditions, one pass of the loop (controls, vehicle, physics,
// pose, rescue, camera) and its end.
#include "track/HovTrackType.h"

#include "KexPhysics.h"
#include "archive/HovResPlugIns.h"
#include "archive/KexResManager.h"
#include "core/DXCamera.h"
#include "platform/DocumentViews.h"
#include "platform/MessageBoxService.h"
#include "ride/KexParticleSystem.h"
#include "ride/KexPhysicsManager.h"
#include "ride/KexPlayer.h"
#include "ride/KexRideControls.h"
#include "ride/KexSoundManager.h"
#include "scene/HovScene.h"
#include "terrain/OstTerrain.h"
#include "track/Services.h"

#include <QImage>
#include <cmath>

namespace
{
// Where a ride starts, and where a vehicle that fell off the world comes back: 5 above the
// middle of the terrain.
TVector3f RideStart(const TOstTerrain* terrain)
{
    // With no terrain, or a terrain without heights, the start is fixed at 5 above the origin.
    if (!terrain || !terrain->HasHeights())
        return {0.0f, 5.0f, 0.0f};
    // Example: 8 sections of size 64 give x = 256, the middle of a 512-wide terrain; the height
    // found there is then raised by 5.
    const float x = terrain->SectionsX() * terrain->SectionSize() / 2.0f;
    const float z = terrain->SectionsY() * terrain->SectionSize() / 2.0f;
    return {x, terrain->GetHeight(x, z) + 5.0f, z};
}
} // namespace

// Each step must succeed in turn: the name is found, its entry is opened into a stream, and the
// graphics plug-in decodes the stream into image. A zero result from each call counts as success,
// the first failure stops the chain, and a decoded but null image still gives false.
bool THOVTrackType::ResourceImage(const std::string& name, QImage& image) const
{
    TKexResManager* res = ResManager();
    int folder = -1, entry = -1;
    std::unique_ptr<TMemoryStream> stream;
    return res && FGfxPlugIn && res->FindFile(name, folder, entry) == 0 &&
           res->OpenEntry(folder, entry, stream) == 0 && stream &&
           FGfxPlugIn->TextureToBitmap(*stream, image) == 0 && !image.isNull();
}

// Blocks the caller until the ride ends. A failed start returns false without calling EndRide,
// because nothing was started.
bool THOVTrackType::RunTestRide()
{
    if (!StartRide())
        return false;
    // Riding is cleared either by the message handling (the ride button) or by RidePass when a
    // physics step fails; either way the loop ends and EndRide undoes the start.
    while (Riding)
    {
        RidePass();
        // The ride button is released here, which clears Riding.
        if (ProcessMessages)
            ProcessMessages();
    }
    EndRide();
    return true;
}

bool THOVTrackType::StartRide()
{
    SyncPhysics();
    TKexPhysicsManager* physics = PhysicsManager();
    // Every part a pass uses must exist, physics must report itself available and the player's
    // models must be loaded, or no vehicle is placed.
    bool ready = physics && physics->Available() && FPlayer && FPlayer->ModelsLoaded() && FScene &&
                 FRideControls;
    if (ready)
    {
        // The scene's bodies stand where the scene has them, whatever an earlier ride did.
        physics->ResetSceneBodies();
        ready = FPlayer->PlaceVehicle(RideStart(Terrain()));
    }
    // Controls are taken only after the vehicle is placed; if that fails, the vehicle's physics is
    // removed again before the error is shown.
    if (ready && !FRideControls->Acquire())
    {
        FPlayer->Vehicle().RemovePhysics();
        ready = false;
    }
    if (!ready)
    {
        // The message depends on whether the loaded physics library reports the interface version
        // this code is built against: a match points at the player models, a mismatch at the
        // library.
        if (KexPhysicsVersion() == KEXPHYSICS_INTERFACE_VERSION)
            MsgBox().ShowMessageBox(
                "There was a problem initialising the player models, can't start the game loop.",
                "Ride error", false, false);
        else
            MsgBox().ShowMessageBox(
                std::string("You have the wrong version of the KexPhysics.dll. You need version:") +
                    "1" + "." + "7",
                "Ride error", false, false);
        return false;
    }
    // FRideStarted tells EndRide there is something to undo; Riding is what keeps the loop in
    // RunTestRide going.
    FRideStarted = true;
    Riding = true;
    NotifyChange(TrackChange::RideStarted);
    if (FTestInGameBtn)
        FTestInGameBtn->SetEnabled(false);
    // The last tick, frame count and elapsed time are cleared so that the first pass's step and
    // frame rate are measured from this ride, not from an earlier one.
    physics->SetLastTick(0);
    FrameCount = 0;
    Elapsed = 0.0f;
    FPlayer->PlacePlayer(RideStart(Terrain()), false);
    FPlayer->SetShade(0);
    if (TKexSoundManager* sounds = Services().Sound())
    {
        sounds->StartAll();
        FPlayer->Vehicle().Engine.SoundsStarted();
    }
    if (FRenderPanel)
    {
        if (TDXCamera* camera = FRenderPanel->ViewCamera())
        {
            // The mode is kept so that EndRide can restore it after the ride switches to the chase
            // camera.
            FCameraModeBeforeRide = camera->Mode();
            camera->SetMode(TDXCamera::ModeChase);
        }
        FRenderPanel->SetRiding(true);
    }
    return true;
}

// Returns false when no ride was started, when a needed part is missing or when physics fails, and
// otherwise whether Riding is still set. A negative dt takes the seconds the physics manager
// reports instead.
bool THOVTrackType::RidePass(float dt)
{
    TKexPhysicsManager* physics = PhysicsManager();
    if (!FRideStarted || !physics || !FPlayer || !FRideControls)
        return false;
    if (dt < 0.0f)
        dt = physics->ElapsedSeconds();
    ++FrameCount;
    Elapsed += dt;
    // The frame rate is refreshed once more than a second has gathered: 45 frames over 1.02 s give
    // 44.
    if (Elapsed > 1.0f)
    {
        FramesPerSecond = int(std::lround(FrameCount / Elapsed));
        FrameCount = 0;
        Elapsed = 0.0f;
    }

    FRideControls->Poll(dt);
    const TOstTerrain* terrain = Terrain();
    // The dust the wheels threw up last pass ages with this one.
    if (TKexParticleSystem* particles = ParticleSystem())
        particles->UpdateParticles(dt);
    // The player moves from the controls polled above. The height callback gives 0 when there is
    // no terrain.
    FPlayer->Update(*FRideControls, dt,
                    [terrain](float x, float z)
                    { return terrain ? terrain->GetHeight(x, z) : 0.0f; });
    TDXCamera* camera = FRenderPanel ? FRenderPanel->ViewCamera() : nullptr;
    if (camera)
        TKexPlayer::SteerCamera(*FRideControls, dt, *camera);

    // A failed step clears Riding, so the loop in RunTestRide stops and EndRide runs.
    if (!physics->Step(dt))
    {
        Riding = false;
        MsgBox().ShowMessageBox("There was a problem with the physics cycle", "Physics error",
                                false, false);
        return false;
    }
    if (ProcessMessages)
        ProcessMessages();
    // The player's position and pose are read back only after the step, so the fall check and the
    // camera use this pass's result.
    FPlayer->FollowPhysics();
    // A vehicle that has dropped below -20 is put back at the same start as the ride.
    if (FPlayer->Position.y < -20.0f)
        FPlayer->PlacePlayer(RideStart(terrain), false);
    if (camera)
    {
        const KexVec3& v = FPlayer->Vehicle().Shared.LinearVelocity;
        camera->Follow(FPlayer->Pose, {v.x, v.y, v.z}, camera->Smoothing);
    }
    if (FRenderPanel)
        FRenderPanel->Invalidate();
    return Riding;
}

void THOVTrackType::EndRide()
{
    // A second call, or a call without a started ride, does nothing.
    if (!FRideStarted)
        return;
    FRideStarted = false;
    Riding = false;
    if (TKexSoundManager* sounds = Services().Sound())
        sounds->StopAll();
    // The dust settles with the end of the ride.
    if (TKexParticleSystem* particles = ParticleSystem())
        particles->ClearParticles();
    if (FRideControls)
        FRideControls->Release();
    if (FRenderPanel)
    {
        FRenderPanel->SetRiding(false);
        if (TDXCamera* camera = FRenderPanel->ViewCamera())
            camera->SetMode(FCameraModeBeforeRide);
        FRenderPanel->Invalidate();
    }
    if (FTestInGameBtn)
        FTestInGameBtn->SetEnabled(true);
    // The editor button is unlatched only if it is latched.
    if (FTestInEditorBtn && FTestInEditorBtn->Latched())
        FTestInEditorBtn->SetLatched(false);
    NotifyChange(TrackChange::RideEnded);
}
