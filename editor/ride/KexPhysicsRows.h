// The ride's physics settings as rows of the property tree: the scene physics of the physics
// manager and the rider's, vehicle's, gearbox's and wheels' values of the player. Each edit
// writes the value into its record; the vehicle hands its settings to the physics at once.
#pragma once

#include "platform/PropertyRows.h"
#include "ride/KexPhysicsRanges.h"

class TKexPhysicsManager;
class TKexPlayer;

namespace physicsrows
{
// Fills rows with the "Scene Physics" group (when there is a manager) and the player's five
// groups, tagged from the two bases.
void Fill(TPropertyRows& rows, const TKexPhysicsManager* physics, int physicsBase,
          const TKexPlayer& player, int playerBase);
// One edited value; false for an unknown id, a value outside its range or a row of the
// wrong kind (nothing changes then).
bool SetSceneValue(TKexPhysicsManager& physics, int id, const TPropertyRow& row);
bool SetPlayerValue(TKexPlayer& player, int id, const TPropertyRow& row);
} // namespace physicsrows
