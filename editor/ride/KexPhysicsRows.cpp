/*
 * Shows the physics manager's scene properties and the player's rider, vehicle, gearbox and wheel
 * values as property rows, and writes edited rows back after checking them. Each row's tag is a
 * base plus its SceneId or PlayerId, so the setters take the id without the base. The ranges come
 * from the tables of the ranges file, except for a few rows (centre of gravity, revs, gear,
 * reverse and overall ratios) that carry their own. A scene edit goes through SetSceneProperties
 * on a copy, and a player edit ends in one call to ApplySettings.
 */
#include "ride/KexPhysicsRows.h"

#include "ride/KexPhysicsManager.h"
#include "ride/KexPlayer.h"

#include <cmath>
#include <string>

namespace physicsrows
{
namespace
{
// Rider ids (0 to 3) and vehicle ids (10 and up) never overlap, so trying the rider first cannot
// hide a vehicle field.
float* PlayerField(TKexPlayer& player, int id)
{
    if (float* field = RiderField(player.Rider, id))
        return field;
    return VehicleField(player.Vehicle(), id);
}

// Returns the min and writes the max. An id that is not in the table gives min 0 and max -1, a
// range no value passes, and callers test max < 0 to mean "no row here".
float RangeOf(std::span<const TFloatItem> items, int id, float& max)
{
    for (const TFloatItem& item : items)
        if (item.Id == id)
        {
            max = item.Max;
            return item.Min;
        }
    max = -1;
    return 0;
}

// The isfinite test rejects NaN and infinity, which the comparisons alone would let through or
// misjudge.
bool InRange(float v, float min, float max)
{
    return std::isfinite(v) && v >= min && v <= max;
}
} // namespace

void Fill(TPropertyRows& rows, const TKexPhysicsManager* physics, int physicsBase,
          const TKexPlayer& constPlayer, int playerBase)
{
    // The field helpers take non-const records only to hand out addresses, and Fill only reads
    // through them.
    auto& player = const_cast<TKexPlayer&>(constPlayer); // read only: the fields' addresses
    if (physics)
    {
        // A copy, because SceneField needs a non-const record and the manager only gives out a
        // const one.
        KexSceneProperties p = physics->SceneProperties();
        const int g = rows.AddHeading("Scene Physics");
        for (const TFloatItem& i : SceneItems())
            rows.AddFloat(i.Caption, physicsBase + i.Id, g, i.Max, i.Min, *SceneField(p, i.Id));
    }
    const int rider = rows.AddHeading("Rider physics");
    for (const TFloatItem& i : RiderItems())
        rows.AddFloat(i.Caption, playerBase + i.Id, rider, i.Max, i.Min,
                      *PlayerField(player, i.Id));

    const TKexCustomVehicle& v = player.Vehicle();
    const int vehicle = rows.AddHeading("Vehicle Physics");
    const KexVec3& cog = v.Settings.CentreOfGravity;
    rows.AddVector("C of G", "X", vehicle, playerBase + PlayerId::CentreOfGravity, 10, -10, cog.x,
                   cog.y, cog.z, "Z", "Y");
    for (const TFloatItem& i : VehicleItems())
        rows.AddFloat(i.Caption, playerBase + i.Id, vehicle, i.Max, i.Min,
                      *PlayerField(player, i.Id));

    const TKexGearBox& box = v.GearBox;
    const int gears = rows.AddHeading("Gearbox");
    rows.AddBool("Automatic", box.Automatic, gears, playerBase + PlayerId::Automatic);
    rows.AddInteger("Change Up Revs", box.ChangeUpRevs, gears, playerBase + PlayerId::ChangeUpRevs,
                    20000, 0);
    rows.AddInteger("Change Down Revs", box.ChangeDownRevs, gears,
                    playerBase + PlayerId::ChangeDownRevs, 20000, 0);
    rows.AddFloat("Primary ratio", playerBase + PlayerId::PrimaryRatio, gears, 10, 0,
                  box.PrimaryRatio);
    rows.AddFloat("Final ratio", playerBase + PlayerId::FinalRatio, gears, 10, 0, box.FinalRatio);
    // Gear ratios are tagged 40 onwards, and the wheel rows start at 50. Gears 1 to 9 (tags 40 to
    // 48) fit below that, so gear 10 and later are shown as static text with no tag.
    for (int n = 1; n <= box.GearCount && n <= TKexGearBox::MaxGears; ++n)
    {
        const std::string caption = "Gear ratio[" + std::to_string(n) + "]";
        if (n <= 9)
            rows.AddFloat(caption, playerBase + PlayerId::GearRatio + n - 1, gears, 10, 0,
                          box.Ratios[size_t(n - 1)]);
        else
            rows.AddText(caption, std::to_string(box.Ratios[size_t(n - 1)]), gears, NoRowTag,
                         dtStatic);
    }
    // The ratio is shown positive; SetPlayerValue negates it back.
    if (box.ReverseAvailable)
        rows.AddFloat("Reverse ratio", playerBase + PlayerId::ReverseRatio, gears, 10, 0,
                      -box.ReverseRatio);
    else
        rows.AddText("Reverse ratio", "n/a", gears, NoRowTag, dtStatic);

    for (const bool front : {true, false})
    {
        const int g = rows.AddHeading(front ? "Front Wheel properties" : "Rear Wheel properties");
        // Each axle's rows show its first wheel (0 front, 2 rear). An edit writes both wheels of
        // the axle.
        KexWheelProperties& w = player.Vehicle().Settings.Wheels[front ? 0 : 2];
        const int base = playerBase + (front ? PlayerId::FrontWheels : PlayerId::RearWheels);
        for (const TFloatItem& i : WheelItems())
            rows.AddFloat(i.Caption, base + i.Id, g, i.Max, i.Min, *WheelField(w, i.Id));
    }
}

bool SetSceneValue(TKexPhysicsManager& physics, int id, const TPropertyRow& row)
{
    KexSceneProperties p = physics.SceneProperties();
    float* field = SceneField(p, id);
    float max = 0;
    const float min = RangeOf(SceneItems(), id, max);
    // An unknown id fails on the null field before the range is used. Only float rows can set a
    // scene value.
    if (!field || row.DataType != dtExtended || !InRange(row.FloatValue, min, max))
        return false;
    *field = row.FloatValue;
    physics.SetSceneProperties(p);
    return true;
}

// The checks run in order: the automatic switch, then the integer revs, then a broad float gate,
// then each id range. The first branch that matches decides the result.
bool SetPlayerValue(TKexPlayer& player, int id, const TPropertyRow& row)
{
    TKexCustomVehicle& v = player.Vehicle();
    TKexGearBox& box = v.GearBox;
    const float value = row.FloatValue;
    bool done = false;
    if (id == PlayerId::Automatic && row.DataType == dtBool)
    {
        box.Automatic = row.BoolValue;
        done = true;
    }
    else if ((id == PlayerId::ChangeUpRevs || id == PlayerId::ChangeDownRevs) &&
             row.DataType == dtInteger && row.IntValue >= 0 && row.IntValue <= 20000)
    {
        (id == PlayerId::ChangeUpRevs ? box.ChangeUpRevs : box.ChangeDownRevs) = row.IntValue;
        done = true;
    }
    else if (row.DataType != dtExtended || !InRange(value, -10, 100000000))
        return false;
    else if (id >= PlayerId::GearRatio && id < PlayerId::GearRatio + 9)
    {
        const int gear = id - PlayerId::GearRatio;
        // A gear must turn the wheels: the revs come from dividing by its ratio.
        if (gear >= box.GearCount || !(value > 0) || value > 10)
            return false;
        box.Ratios[size_t(gear)] = value;
        done = true;
    }
    else if (id == PlayerId::ReverseRatio)
    {
        if (!box.ReverseAvailable || !InRange(value, 0, 10))
            return false;
        box.ReverseRatio = -value;
        done = true;
    }
    else if (id >= PlayerId::FrontWheels && id < PlayerId::RearWheels + 14)
    {
        const bool front = id < PlayerId::RearWheels;
        const int k = id - (front ? PlayerId::FrontWheels : PlayerId::RearWheels);
        float max = 0;
        const float min = RangeOf(WheelItems(), k, max);
        if (k < 0 || k >= 14 || !InRange(value, min, max))
            return false;
        // Both wheels of the axle.
        for (int w = front ? 0 : 2; w < (front ? 2 : 4); ++w)
            *WheelField(v.Settings.Wheels[w], k) = value;
        done = true;
    }
    else if (id >= PlayerId::CentreOfGravity && id <= PlayerId::CentreOfGravity + 2)
    {
        if (!InRange(value, -10, 10))
            return false;
        *PlayerField(player, id) = value;
        done = true;
    }
    else if (float* field = PlayerField(player, id))
    {
        float max = 0;
        float min = RangeOf(RiderItems(), id, max);
        if (max < 0)
            min = RangeOf(VehicleItems(), id, max);
        // Primary and final ratio have no table rows, so they get 0 to 10 here, and 0 itself is
        // refused.
        if (max < 0 && (id == PlayerId::PrimaryRatio || id == PlayerId::FinalRatio))
        {
            min = 0;
            max = 10;
            if (!(value > 0)) // the ratios divide
                return false;
        }
        if (!InRange(value, min, max))
            return false;
        *field = value;
        done = true;
    }
    // Settings are applied once per successful edit, and never when nothing changed.
    if (done)
        v.ApplySettings();
    return done;
}

} // namespace physicsrows
