// The ranges the Options page allows the physics settings: its rows show and check them, and
// reading a physics settings file keeps what it reads within them.
#pragma once

#include "KexPhysics.h"

#include <span>
#include <string>
#include <vector>

class TKexCustomVehicle;
struct TKexRiderRecord;

namespace physicsrows
{
// Row ids, added to the owner's base tag.
namespace SceneId
{
constexpr int Gravity = 0, Scale = 1, Restitution = 2, StaticFriction = 3, DynamicFriction = 4,
              Bounce = 5, MaxAngularVelocity = 6;
}
namespace PlayerId
{
constexpr int RiderMass = 0, AutoPilot = 1, SteerBalance = 2, ForwardBalance = 3;
constexpr int CentreOfGravity = 10; // x, y, z: 10, 11, 12
constexpr int ChassisMass = 13, AngularDamping = 14, SteeringSensitivity = 15, TyreRestitution = 16,
              TyreStaticFriction = 17, TyreDynamicFriction = 18, EngineTorque = 19,
              BrakeTorque = 20;
constexpr int Automatic = 30, ChangeUpRevs = 31, ChangeDownRevs = 32, PrimaryRatio = 33,
              FinalRatio = 34, ReverseRatio = 35;
constexpr int GearRatio = 40; // gear n at 40 + n - 1
// Wheel rows: the axle's base, then travel, spring, damping, mass, the five longitudinal and
// the five lateral tyre values.
constexpr int FrontWheels = 50, RearWheels = 70;
} // namespace PlayerId

// A row's value: its id, caption and range.
struct TFloatItem
{
    int Id;
    const char* Caption;
    float Min, Max;
};

// The value rows of each group, in the order they are shown (the wheel rows by their place
// after the axle's base).
std::span<const TFloatItem> SceneItems();
std::span<const TFloatItem> RiderItems();
std::span<const TFloatItem> VehicleItems();
std::span<const TFloatItem> WheelItems();

// The value a row edits; null for an id the record has no value of.
float* SceneField(KexSceneProperties& p, int id);
float* RiderField(TKexRiderRecord& rider, int id);
float* VehicleField(TKexCustomVehicle& v, int id);
float* WheelField(KexWheelProperties& w, int k);

// Settings read from a file kept to the ranges of the rows. A value outside its row's
// range is clamped into it and named in notes ("Wheel 1 Travel: 1e+20 lies outside 0 to 10;
// 10 is used."); a wheel's radius, which has no row, is kept to at most MaxWheelRadius. A
// scene value that is not a number keeps the one held.
constexpr float MaxWheelRadius = 10.0f;
void KeepSceneInRange(KexSceneProperties& p, const KexSceneProperties& held,
                      std::vector<std::string>& notes);
void KeepVehicleInRange(TKexCustomVehicle& v, std::vector<std::string>& notes);
void KeepRiderInRange(TKexRiderRecord& rider, std::vector<std::string>& notes);
} // namespace physicsrows
