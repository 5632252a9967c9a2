/*
 * Each Update turns the driven wheel's axle speed into revs through the gear's reduction, handles
 * the neutral launch and the clutch slip, passes revs and slip to the engine, then lets the
 * automatic box shift. WheelTorque divides the engine's torque by the same reduction.
 */
#include "ride/KexGearBox.h"

#include <algorithm>
#include <cmath>

TKexGearBox::TKexGearBox(TKexEngine& engine) : FEngine(engine)
{
    Ratios = {12 / 35.0f, 16 / 31.0f, 19 / 28.0f, 11 / 13.0f, 1.0f};
    ReverseAvailable = ReverseRatio != 0.0f;
    Random = [this]
    {
        FSeed = FSeed * 1103515245u + 12345u;
        return int((FSeed >> 16) % 90u);
    };
}

float TKexGearBox::Reduction() const
{
    // In gear 1 by default the reduction is 23/65 x 12/35 x 11/25, about 0.0534, so an axle speed
    // of 10 turns about 2810 revs.
    if (Gear < 1 || Gear > MaxGears)
        return 0.0f;
    return PrimaryRatio * Ratios[size_t(Gear - 1)] * FinalRatio;
}

void TKexGearBox::ShiftUp()
{
    if (Gear < GearCount)
        ++Gear;
}

void TKexGearBox::ShiftDown()
{
    if (Gear > 0)
        --Gear;
    if (Gear == 0)
        ClutchSlip = false;
}

void TKexGearBox::Reset()
{
    Gear = 0;
    ClutchSlip = false;
}

void TKexGearBox::Update(float axleSpeed)
{
    int revs = 0;
    if (Gear == 0)
    {
        // Idling, a little unevenly; asked for more, it launches in first with the clutch
        // slipping.
        revs = TKexEngine::IdleRevs + (Random ? Random() : 0);
        if (revs < FEngine.TargetRevs())
        {
            ShiftUp();
            ClutchSlip = true;
        }
    }
    else
    {
        const float reduction = Reduction();
        // Kept to a range an int holds: a wheel spinning wildly (or a broken axle speed)
        // only pins the revs at the cap.
        const double turned = reduction != 0.0f ? double(axleSpeed) * 15.0 / reduction : 0.0;
        revs = std::isfinite(turned) ? int(std::lround(std::clamp(turned, -1.0e9, 1.0e9))) : 0;
    }
    if (revs < 0)
        revs = 0;
    // Revs above the target drop a gear, from first into neutral, which ends the slip; revs below
    // SlipRevs are held there; otherwise the clutch grips.
    if (ClutchSlip)
    {
        if (revs > FEngine.TargetRevs())
            ShiftDown();
        else if (revs < SlipRevs)
            revs = SlipRevs;
        else
            ClutchSlip = false;
    }
    FEngine.Slip = ClutchSlip;
    FEngine.SetRevs(revs);
    if (!Automatic)
        return;
    // First gear shifts into neutral only once the revs are at idle.
    if (FEngine.Revs < ChangeDownRevs && (Gear > 1 || FEngine.Revs <= TKexEngine::IdleRevs))
        ShiftDown();
    if (FEngine.Revs > ChangeUpRevs)
        ShiftUp();
}

float TKexGearBox::WheelTorque() const
{
    const float reduction = Reduction();
    return reduction != 0.0f ? FEngine.Torque() / reduction : 0.0f;
}
