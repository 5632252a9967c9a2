// The ride player: the vehicle and the rider's record, their physics settings block, and the
// driving of one frame from the controls.
#pragma once

#include "core/MatrixMaths.h"
#include "ride/KexVehicle.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDXCamera;
class TDxgSubModel;
class THovRider;
class THovVehicleModel;
class TKexObjectManager;
class TKexResManager;
class TKexPhysicsManager;
class TKexRideControls;
class TStream;

// The controls a frame reads: each 0..1.
struct TKexDriveInput
{
    float Throttle = 0.0f;
    float Brake = 0.0f;
    float SteerLeft = 0.0f;
    float SteerRight = 0.0f;
    float LeanForward = 0.0f;
    float LeanBack = 0.0f;
    bool ChangeUp = false;   // pressed this frame
    bool ChangeDown = false; // pressed this frame
};

class TKexPlayer
{
public:
    // The player block's kind, the first number of its settings block.
    static constexpr int32_t PlayerKind = kPlayerKind;

    explicit TKexPlayer(TKexPhysicsManager* physics = nullptr);
    virtual ~TKexPlayer();
    TKexPlayer(const TKexPlayer&) = delete;
    TKexPlayer& operator=(const TKexPlayer&) = delete;

    // The physics settings file used when none was stored in the options.
    virtual std::string DefaultPhysicsFile() const;

    TKexCustomVehicle& Vehicle() { return *FVehicle; }
    const TKexCustomVehicle& Vehicle() const { return *FVehicle; }
    TKexRiderRecord Rider;

    // The player's block of the physics settings file: the header (3, 0, 1), the vehicle
    // stream, then the rider stream (1, the rider record). Reading a block whose first
    // number is not 3 changes nothing and answers false; LastError carries a block error.
    bool WriteSettings(TStream& stream);
    bool ReadSettings(TStream& stream);
    int LastError = 0;

    // Builds the vehicle's physics standing upright at position, still and in neutral.
    bool PlaceVehicle(const TVector3f& position);
    // One frame of driving: the controls shaped into the vehicle's inputs, then its update.
    // The physics step is the caller's.
    void Drive(const TKexDriveInput& input, float dt);

    // --- the drawn models ---
    // The file of a sub-assembly list's model: the list's "MCF" description (read with the
    // prefix) names the model in its "SLTfile", whose extension becomes ".dxg". Empty when
    // any step fails.
    static std::string ResolveModelName(TKexResManager& resources, const std::string& list,
                                        const std::string& prefix);
    // Loads the vehicle (with its sub-assemblies, placed at their nodes, and its suspension
    // animation) and the rider (with its turn motions) through the object manager, from the
    // vehicle's list and the rider body's list, each with its list's material changes; then
    // measures the vehicle's wheels from its model. False when either model cannot be had;
    // what loaded stays until ReleaseModels.
    bool LoadModels(TKexObjectManager& objects, TKexResManager& resources);
    void ReleaseModels();
    bool ModelsLoaded() const { return FVehicleModel && FRiderModel; }
    THovVehicleModel* VehicleModel() const { return FVehicleModel; }
    THovRider* RiderModel() const { return FRiderModel; }
    // Poses and skins every model for drawing; the models in drawing order: the rider, the
    // vehicle, then its sub-assemblies. All are drawn at the player's pose.
    void PoseModels();
    std::vector<TDxgSubModel*> DrawnModels() const;

    // --- the ride ---
    // Puts the player at position: upright (the identity), or keeping the direction it faces
    // (heading and pitch of its forward axis, no roll). The vehicle stops, in neutral, and
    // its body moves there.
    void PlacePlayer(const TVector3f& position, bool keepHeading);
    // One pass of the ride's controls (after they were polled): in the pass in which "Reset
    // rider" comes up the vehicle is set down 3 above the ground, moved by the steer and lean
    // keys; otherwise the vehicle is driven (settings edited meanwhile then reach the
    // physics). ground gives the terrain height.
    void Update(const TKexRideControls& controls, float dt,
                const std::function<float(float x, float z)>& ground);
    // The camera's part of the controls (turn, zoom, move, reset): the view's camera.
    static void SteerCamera(const TKexRideControls& controls, float dt, TDXCamera& camera);
    // Takes the chassis pose the physics wrote as the player's pose.
    void FollowPhysics();

    TMatrix4f Pose = TMatrix4f::Identity();
    TVector3f Position{0, 0, 0};
    // Red, green, blue in the low bytes; the shade in the top byte, rising by one every 2.5
    // seconds of riding up to 255.
    uint32_t Colour = 0x00668C99; // red 153, green 140, blue 102
    uint8_t Shade() const { return uint8_t(Colour >> 24); }
    void SetShade(uint8_t shade) { Colour = (Colour & 0x00FFFFFFu) | (uint32_t(shade) << 24); }
    // Physics settings edited during a ride reach the bridge at the next pass.
    bool SettingsChanged = false;

protected:
    TKexPhysicsManager* FPhysics = nullptr;
    std::unique_ptr<TKexCustomVehicle> FVehicle;
    float FShadeTime = 0.0f;
    TKexObjectManager* FObjects = nullptr;
    THovVehicleModel* FVehicleModel = nullptr;
    THovRider* FRiderModel = nullptr;
    // A sub-assembly: its model, the vehicle node it sits on (-1: the vehicle's own frame) and
    // its root's own matrix.
    struct TSubAssembly
    {
        TDxgSubModel* Model = nullptr;
        int Node = -1;
        TMatrix4f RootLocal = TMatrix4f::Identity();
    };
    std::vector<TSubAssembly> FSubAssemblies;
};

// The served game's player: its quad.
class THovPlayer : public TKexPlayer
{
public:
    explicit THovPlayer(TKexPhysicsManager* physics = nullptr);
};
