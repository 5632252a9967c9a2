// The ride's physics settings as rows of the property tree: the scene physics of the physics
// manager and the rider's, vehicle's, gearbox's and wheels' values of the player. Each edit
// writes the value into its record; the vehicle hands its settings to the physics at once.
#pragma once

#include "KexPhysics.h"
#include "platform/PropertyRows.h"

#include <string>
#include <vector>

class TKexCustomVehicle;
class TKexPhysicsManager;
class TKexPlayer;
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

// Fills rows with the "Scene Physics" group (when there is a manager) and the player's five
// groups, tagged from the two bases.
void Fill(TPropertyRows& rows, const TKexPhysicsManager* physics, int physicsBase,
          const TKexPlayer& player, int playerBase);
// One edited value; false for an unknown id, a value outside its range or a row of the
// wrong kind (nothing changes then).
bool SetSceneValue(TKexPhysicsManager& physics, int id, const TPropertyRow& row);
bool SetPlayerValue(TKexPlayer& player, int id, const TPropertyRow& row);

// Settings read from a file kept to the ranges these rows allow. A value outside its row's
// range is clamped into it and named in notes ("Wheel 1 Travel: 1e+20 lies outside 0 to 10;
// 10 is used."); a wheel's radius, which has no row, is kept to at most MaxWheelRadius. A
// scene value that is not a number keeps the one held.
constexpr float MaxWheelRadius = 10.0f;
void KeepSceneInRange(KexSceneProperties& p, const KexSceneProperties& held,
                      std::vector<std::string>& notes);
void KeepVehicleInRange(TKexCustomVehicle& v, std::vector<std::string>& notes);
void KeepRiderInRange(TKexRiderRecord& rider, std::vector<std::string>& notes);
} // namespace physicsrows
