#include "ride/KexPhysicsRows.h"

#include "ride/KexPhysicsManager.h"
#include "ride/KexPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>

namespace physicsrows
{
namespace
{
struct TFloatItem
{
    int Id;
    const char* Caption;
    float Min, Max;
};

const TFloatItem kSceneItems[] = {
    {SceneId::Gravity, "Gravity", 0, 100},
    {SceneId::Scale, "Scale", 0, 10000},
    {SceneId::Restitution, "Restitution", 0, 10000},
    {SceneId::StaticFriction, "Static friction", 0, 1},
    {SceneId::DynamicFriction, "Dynamic friction", 0, 1},
    {SceneId::Bounce, "Bounce", -10, 0},
    {SceneId::MaxAngularVelocity, "Max. Ang. velocity", 0, 10},
};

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

const TFloatItem kRiderItems[] = {
    {PlayerId::RiderMass, "Mass", 0, 300},
    {PlayerId::AutoPilot, "Auto-pilot factor", 0, 10},
    {PlayerId::SteerBalance, "Steer balance", 0, 10},
    {PlayerId::ForwardBalance, "Forward balance", 0, 10},
};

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

float* PlayerField(TKexPlayer& player, int id)
{
    if (float* field = RiderField(player.Rider, id))
        return field;
    return VehicleField(player.Vehicle(), id);
}

float RangeOf(const TFloatItem* items, size_t count, int id, float& max)
{
    for (size_t i = 0; i < count; ++i)
        if (items[i].Id == id)
        {
            max = items[i].Max;
            return items[i].Min;
        }
    max = -1;
    return 0;
}

bool InRange(float v, float min, float max)
{
    return std::isfinite(v) && v >= min && v <= max;
}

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
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(value))
        {
            notes.push_back(name + ": " + Number(double(value)) + " is not a number; " +
                            Number(double(fallback)) + " is kept.");
            value = fallback;
            return;
        }
    const T kept = std::clamp(value, min, max);
    if (kept == value)
        return;
    notes.push_back(name + ": " + Number(double(value)) + " lies outside " + Number(double(min)) +
                    " to " + Number(double(max)) + "; " + Number(double(kept)) + " is used.");
    value = kept;
}

void Keep(float& value, const TFloatItem& item, const std::string& group,
          std::vector<std::string>& notes)
{
    Keep(value, item.Min, item.Max, group + item.Caption, notes,
         std::clamp(0.0f, item.Min, item.Max));
}
} // namespace

void Fill(TPropertyRows& rows, const TKexPhysicsManager* physics, int physicsBase,
          const TKexPlayer& constPlayer, int playerBase)
{
    auto& player = const_cast<TKexPlayer&>(constPlayer); // read only: the fields' addresses
    if (physics)
    {
        KexSceneProperties p = physics->SceneProperties();
        const int g = rows.AddHeading("Scene Physics");
        for (const TFloatItem& i : kSceneItems)
            rows.AddFloat(i.Caption, physicsBase + i.Id, g, i.Max, i.Min, *SceneField(p, i.Id));
    }
    const int rider = rows.AddHeading("Rider physics");
    for (const TFloatItem& i : kRiderItems)
        rows.AddFloat(i.Caption, playerBase + i.Id, rider, i.Max, i.Min,
                      *PlayerField(player, i.Id));

    const TKexCustomVehicle& v = player.Vehicle();
    const int vehicle = rows.AddHeading("Vehicle Physics");
    const KexVec3& cog = v.Settings.CentreOfGravity;
    rows.AddVector("C of G", "X", vehicle, playerBase + PlayerId::CentreOfGravity, 10, -10, cog.x,
                   cog.y, cog.z, "Z", "Y");
    for (const TFloatItem& i : kVehicleItems)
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
    if (box.ReverseAvailable)
        rows.AddFloat("Reverse ratio", playerBase + PlayerId::ReverseRatio, gears, 10, 0,
                      -box.ReverseRatio);
    else
        rows.AddText("Reverse ratio", "n/a", gears, NoRowTag, dtStatic);

    for (const bool front : {true, false})
    {
        const int g = rows.AddHeading(front ? "Front Wheel properties" : "Rear Wheel properties");
        KexWheelProperties& w = player.Vehicle().Settings.Wheels[front ? 0 : 2];
        const int base = playerBase + (front ? PlayerId::FrontWheels : PlayerId::RearWheels);
        for (const TFloatItem& i : kWheelItems)
            rows.AddFloat(i.Caption, base + i.Id, g, i.Max, i.Min, *WheelField(w, i.Id));
    }
}

bool SetSceneValue(TKexPhysicsManager& physics, int id, const TPropertyRow& row)
{
    KexSceneProperties p = physics.SceneProperties();
    float* field = SceneField(p, id);
    float max = 0;
    const float min = RangeOf(kSceneItems, std::size(kSceneItems), id, max);
    if (!field || row.DataType != dtExtended || !InRange(row.FloatValue, min, max))
        return false;
    *field = row.FloatValue;
    physics.SetSceneProperties(p);
    return true;
}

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
        const float min = RangeOf(kWheelItems, std::size(kWheelItems), k, max);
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
        float min = RangeOf(kRiderItems, std::size(kRiderItems), id, max);
        if (max < 0)
            min = RangeOf(kVehicleItems, std::size(kVehicleItems), id, max);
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
    if (done)
        v.ApplySettings();
    return done;
}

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
    for (int k = 0; k < 3; ++k)
        Keep(*VehicleField(v, PlayerId::CentreOfGravity + k), -10.0f, 10.0f,
             vehicle + "C of G " + axes[k], notes, 0.0f);
    for (const TFloatItem& i : kVehicleItems)
        if (float* field = VehicleField(v, i.Id))
            Keep(*field, i, vehicle, notes);

    TKexGearBox& box = v.GearBox;
    const std::string gears = "Gearbox ";
    Keep(box.ChangeUpRevs, 0, 20000, gears + "Change Up Revs", notes, 0);
    Keep(box.ChangeDownRevs, 0, 20000, gears + "Change Down Revs", notes, 0);
    Keep(box.PrimaryRatio, 0.0f, 10.0f, gears + "Primary ratio", notes, 1.0f);
    Keep(box.FinalRatio, 0.0f, 10.0f, gears + "Final ratio", notes, 1.0f);
    for (int g = 0; g < box.GearCount && g < TKexGearBox::MaxGears; ++g)
        Keep(box.Ratios[size_t(g)], 0.0f, 10.0f,
             gears + "Gear ratio[" + std::to_string(g + 1) + "]", notes, 1.0f);
    float reverse = -box.ReverseRatio; // shown positive
    Keep(reverse, 0.0f, 10.0f, gears + "Reverse ratio", notes, 0.0f);
    box.ReverseRatio = -reverse;

    const int wheels = std::clamp(int(v.Settings.WheelCount), 0, 4);
    for (int w = 0; w < wheels; ++w)
    {
        KexWheelProperties& wheel = v.Settings.Wheels[w];
        const std::string name = "Wheel " + std::to_string(w + 1) + " ";
        Keep(wheel.Radius, 0.0f, MaxWheelRadius, name + "Radius", notes, 0.5f);
        for (const TFloatItem& i : kWheelItems)
            Keep(*WheelField(wheel, i.Id), i, name, notes);
    }
}
} // namespace physicsrows
