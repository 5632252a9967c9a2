/*
 * Gives each physics group a table of value rows (id, caption, range), maps row ids to the float
 * fields of the scene, rider, vehicle and wheel records, and clamps settings read from a file into
 * those same ranges. The Keep helpers clamp one value and write a note when it moved, or when it
 * was not finite. The Keep*InRange functions walk the tables the Options rows are built from, so a
 * file can never hold a value the rows would refuse. The field lookups return nullptr for an id
 * the record has no value for.
 */
#include "ride/KexPhysicsRanges.h"

#include "ride/KexVehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <type_traits>

namespace physicsrows
{
namespace
{
// Each id here must have a case in SceneField, because KeepSceneInRange dereferences the result
// without a null check.
const TFloatItem kSceneItems[] = {
    {SceneId::Gravity, "Gravity", 0, 100},
    {SceneId::Scale, "Scale", 0, 10000},
    {SceneId::Restitution, "Restitution", 0, 10000},
    {SceneId::StaticFriction, "Static friction", 0, 1},
    {SceneId::DynamicFriction, "Dynamic friction", 0, 1},
    {SceneId::Bounce, "Bounce", -10, 0},
    {SceneId::MaxAngularVelocity, "Max. Ang. velocity", 0, 10},
};

// KeepRiderInRange also dereferences RiderField unchecked, so every id here needs a case there.
const TFloatItem kRiderItems[] = {
    {PlayerId::RiderMass, "Mass", 0, 300},
    {PlayerId::AutoPilot, "Auto-pilot factor", 0, 10},
    {PlayerId::SteerBalance, "Steer balance", 0, 10},
    {PlayerId::ForwardBalance, "Forward balance", 0, 10},
};

// KeepVehicleInRange skips an id without a field. Note that PrimaryRatio and FinalRatio have
// fields but no row here.
const TFloatItem kVehicleItems[] = {
    {PlayerId::ChassisMass, "Mass", 0, 1000},
    {PlayerId::AngularDamping, "Angular damping", 0, 10000},
    {PlayerId::SteeringSensitivity, "Steering sensitivity", 0, 1},
    {PlayerId::TyreRestitution, "Wheel restitution", 0, 10000},
    {PlayerId::TyreStaticFriction, "Static friction", 0, 1000000},
    {PlayerId::TyreDynamicFriction, "Dynamic friction", 0, 1000000},
    {PlayerId::EngineTorque, "Max. Engine torque", 0, 10000},
    {PlayerId::BrakeTorque, "Max. Brake torque", 0, 10000},
};

// The wheel rows, relative to the axle's base.
const TFloatItem kWheelItems[] = {
    {0, "Travel", 0, 10},
    {1, "Spring", 0, 1000000},
    {2, "Damping", 0, 1000000},
    {3, "Mass", 0, 500},
    {4, "Lng. Extremum Slip", 0, 100},
    {5, "Lng. Extremum Value", 0, 100000000},
    {6, "Lng. Asymptote Slip", 0, 100},
    {7, "Lng. Asymptote Value", 0, 100000000},
    {8, "Lng. Stiffness factor", 0, 100000000},
    {9, "Lat. Extremum Slip", 0, 100},
    {10, "Lat. Extremum Value", 0, 100000000},
    {11, "Lat. Asymptote Slip", 0, 100},
    {12, "Lat. Asymptote Value", 0, 100000000},
    {13, "Lat. Stiffness factor", 0, 100000000},
};

// %g keeps the notes short: 1e20 prints as "1e+20" and 0.5 as "0.5".
std::string Number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Clamps value into min..max, naming it in notes when it was outside; a value that is not a
// number becomes fallback.
template <typename T>
void Keep(T& value, T min, T max, const std::string& name, std::vector<std::string>& notes,
          T fallback)
{
    // The check is only compiled for floating types, so the integer revs skip it. Without it,
    // std::clamp would hand NaN straight back, and NaN would end up stored with an "outside" note.
    // Infinity also takes this path, so +inf becomes the fallback, not max.
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(value))
        {
            notes.push_back(name + ": " + Number(double(value)) + " is not a number; " +
                            Number(double(fallback)) + " is kept.");
            value = fallback;
            return;
        }
    // For example, with range 0 to 10, a value of 1e20 is kept as 10 and the note reads "...:
    // 1e+20 lies outside 0 to 10; 10 is used."
    const T kept = std::clamp(value, min, max);
    if (kept == value)
        return;
    notes.push_back(name + ": " + Number(double(value)) + " lies outside " + Number(double(min)) +
                    " to " + Number(double(max)) + "; " + Number(double(kept)) + " is used.");
    value = kept;
}

// The fallback is 0 pulled into the row's range: Bounce (-10 to 0) falls back to 0, and a 5-to-10
// row would fall back to 5. The group strings end in a space so the caption follows directly.
void Keep(float& value, const TFloatItem& item, const std::string& group,
          std::vector<std::string>& notes)
{
    Keep(value, item.Min, item.Max, group + item.Caption, notes,
         std::clamp(0.0f, item.Min, item.Max));
}
} // namespace

// The spans view the static tables, so they stay valid for the program's life.
std::span<const TFloatItem> SceneItems()
{
    return kSceneItems;
}

std::span<const TFloatItem> RiderItems()
{
    return kRiderItems;
}

std::span<const TFloatItem> VehicleItems()
{
    return kVehicleItems;
}

std::span<const TFloatItem> WheelItems()
{
    return kWheelItems;
}

float* SceneField(KexSceneProperties& p, int id)
{
    switch (id)
    {
    case SceneId::Gravity:
        return &p.Gravity;
    case SceneId::Scale:
        return &p.Scale;
    case SceneId::Restitution:
        return &p.Restitution;
    case SceneId::StaticFriction:
        return &p.StaticFriction;
    case SceneId::DynamicFriction:
        return &p.DynamicFriction;
    case SceneId::Bounce:
        return &p.Bounce;
    case SceneId::MaxAngularVelocity:
        return &p.MaxAngularVelocity;
    default:
        return nullptr;
    }
}

// k is the row's place after the axle base, the same numbers as the ids in kWheelItems.
float* WheelField(KexWheelProperties& w, int k)
{
    switch (k)
    {
    case 0:
        return &w.Travel;
    case 1:
        return &w.Spring;
    case 2:
        return &w.Damper;
    case 3:
        return &w.Mass;
    case 4:
        return &w.Longitudinal.ExtremumSlip;
    case 5:
        return &w.Longitudinal.ExtremumValue;
    case 6:
        return &w.Longitudinal.AsymptoteSlip;
    case 7:
        return &w.Longitudinal.AsymptoteValue;
    case 8:
        return &w.Longitudinal.StiffnessFactor;
    case 9:
        return &w.Lateral.ExtremumSlip;
    case 10:
        return &w.Lateral.ExtremumValue;
    case 11:
        return &w.Lateral.AsymptoteSlip;
    case 12:
        return &w.Lateral.AsymptoteValue;
    case 13:
        return &w.Lateral.StiffnessFactor;
    default:
        return nullptr;
    }
}

float* RiderField(TKexRiderRecord& rider, int id)
{
    switch (id)
    {
    case PlayerId::RiderMass:
        return &rider.Mass;
    case PlayerId::AutoPilot:
        return &rider.AutoPilot;
    case PlayerId::SteerBalance:
        return &rider.SteerBalance;
    case PlayerId::ForwardBalance:
        return &rider.ForwardBalance;
    default:
        return nullptr;
    }
}

// Ids reach both the Settings handed to the bridge and the vehicle's own engine, brake, gearbox
// and steering members. Centre of gravity takes three consecutive ids for x, y and z.
float* VehicleField(TKexCustomVehicle& v, int id)
{
    KexCreateVehicleProperties& s = v.Settings;
    switch (id)
    {
    case PlayerId::CentreOfGravity:
        return &s.CentreOfGravity.x;
    case PlayerId::CentreOfGravity + 1:
        return &s.CentreOfGravity.y;
    case PlayerId::CentreOfGravity + 2:
        return &s.CentreOfGravity.z;
    case PlayerId::ChassisMass:
        return &s.ChassisShape.Mass;
    case PlayerId::AngularDamping:
        return &s.ChassisActor.AngularDamping;
    case PlayerId::SteeringSensitivity:
        return &v.SteeringSensitivity;
    case PlayerId::TyreRestitution:
        return &s.TyreMaterial[0];
    case PlayerId::TyreStaticFriction:
        return &s.TyreMaterial[1];
    case PlayerId::TyreDynamicFriction:
        return &s.TyreMaterial[2];
    case PlayerId::EngineTorque:
        return &v.Engine.MaxTorque;
    case PlayerId::BrakeTorque:
        return &v.Brake.MaxTorque;
    case PlayerId::PrimaryRatio:
        return &v.GearBox.PrimaryRatio;
    case PlayerId::FinalRatio:
        return &v.GearBox.FinalRatio;
    default:
        return nullptr;
    }
}

// The held values are copied before any write, so a non-finite value falls back to the original
// even when held and p are the same object.
void KeepSceneInRange(KexSceneProperties& p, const KexSceneProperties& held,
                      std::vector<std::string>& notes)
{
    KexSceneProperties before = held;
    for (const TFloatItem& i : kSceneItems)
        Keep(*SceneField(p, i.Id), i.Min, i.Max, std::string("Scene Physics ") + i.Caption, notes,
             *SceneField(before, i.Id));
}

void KeepRiderInRange(TKexRiderRecord& rider, std::vector<std::string>& notes)
{
    for (const TFloatItem& i : kRiderItems)
        Keep(*RiderField(rider, i.Id), i, "Rider physics ", notes);
}

void KeepVehicleInRange(TKexCustomVehicle& v, std::vector<std::string>& notes)
{
    const std::string vehicle = "Vehicle Physics ";
    const char* axes[3] = {"x", "y", "z"};
    // The centre of gravity has no table row, so it gets the same -10 to 10 range as its vector
    // row in Fill, with 0 as the fallback.
    for (int k = 0; k < 3; ++k)
        Keep(*VehicleField(v, PlayerId::CentreOfGravity + k), -10.0f, 10.0f,
             vehicle + "C of G " + axes[k], notes, 0.0f);
    for (const TFloatItem& i : kVehicleItems)
        if (float* field = VehicleField(v, i.Id))
            Keep(*field, i, vehicle, notes);

    // The revs are integers, so they are only clamped. The ratios fall back to 1, since a ratio is
    // divided by.
    TKexGearBox& box = v.GearBox;
    const std::string gears = "Gearbox ";
    Keep(box.ChangeUpRevs, 0, 20000, gears + "Change Up Revs", notes, 0);
    Keep(box.ChangeDownRevs, 0, 20000, gears + "Change Down Revs", notes, 0);
    Keep(box.PrimaryRatio, 0.0f, 10.0f, gears + "Primary ratio", notes, 1.0f);
    Keep(box.FinalRatio, 0.0f, 10.0f, gears + "Final ratio", notes, 1.0f);
    // Only the gears in use are checked, and never more than MaxGears.
    for (int g = 0; g < box.GearCount && g < TKexGearBox::MaxGears; ++g)
        Keep(box.Ratios[size_t(g)], 0.0f, 10.0f,
             gears + "Gear ratio[" + std::to_string(g + 1) + "]", notes, 1.0f);
    // The reverse ratio is stored negative but checked as a positive size. A stored -3 checks as 3
    // and is kept; a stored +2 checks as -2, is clamped to 0, and is stored back as -0.
    float reverse = -box.ReverseRatio; // shown positive
    Keep(reverse, 0.0f, 10.0f, gears + "Reverse ratio", notes, 0.0f);
    box.ReverseRatio = -reverse;

    // A bad WheelCount in a file still limits the loop to between zero and four wheels.
    const int wheels = std::clamp(int(v.Settings.WheelCount), 0, 4);
    for (int w = 0; w < wheels; ++w)
    {
        KexWheelProperties& wheel = v.Settings.Wheels[w];
        const std::string name = "Wheel " + std::to_string(w + 1) + " ";
        // Radius has no row of its own, so it gets 0 to MaxWheelRadius here, with 0.5 as the
        // fallback.
        Keep(wheel.Radius, 0.0f, MaxWheelRadius, name + "Radius", notes, 0.5f);
        for (const TFloatItem& i : kWheelItems)
            Keep(*WheelField(wheel, i.Id), i, name, notes);
    }
}
} // namespace physicsrows
