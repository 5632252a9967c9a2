// The player's drawn models: the vehicle and the rider, DXG models whose nodes the ride
// moves. Each keeps a list of motions (animations bound to its nodes by name) and poses its
// nodes from them before it is skinned and drawn.
#pragma once

#include "core/MatrixMaths.h"
#include "model/DXGmodel.h"
#include "ride/KexAnimation.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TKexCustomVehicle;
class TKexResManager;

// A model's material changes: (material name, replacement) pairs from the "Material Changes"
// section of a sub-assembly list.
using TKexMaterialChanges = std::vector<std::pair<std::string, std::string>>;

// Reads the material changes of a sub-assembly list found through the resources: the lines
// after the "[Material Changes]" header up to the next section, skipping empty lines and
// ";" comments, each "name = replacement" kept when the two differ regardless of case. An
// empty list when the file is not there.
TKexMaterialChanges ReadMaterialChanges(TKexResManager& resources, const std::string& list);
// The first pair whose name equals name without its extension (regardless of case) replaces
// name by its replacement with the extension ".dxm"; otherwise name stays.
void SubstituteMaterial(const TKexMaterialChanges& changes, std::string& name);

class TKexCustomPlayerModel : public TDxgSubModel
{
public:
    TKexCustomPlayerModel();
    ~TKexCustomPlayerModel() override;

    // The index of the motion named name when there is one (the given animation is then
    // dropped), else the animation is appended under name. -1 without an animation.
    int AddMotion(const std::string& name, std::unique_ptr<TKexCustomAnimation> animation);
    TKexCustomAnimation* MotionAt(int index) const;
    int MotionCount() const { return int(FMotions.size()); }
    const std::string& MotionName(int index) const;
    // The node's matrix in that motion at the frame; the identity when the motion index is
    // out of range (or the motion does not move the node).
    void MotionNodeMatrix(int motion, int node, TMatrix4f& out, int frame) const;

    // The player copies the chassis pose into it on every ride pass.
    TMatrix4f Pose = TMatrix4f::Identity();

    // After the model has loaded: the model's own work (PostLoad). The material changes are
    // not needed any more and go.
    virtual void AfterLoad(TKexResManager& resources);

    // The nodes' world matrices, each node animated (AnimateNode) before its children use it.
    void UpdateNodes() override;
    // Poses the nodes, then moves each vertex by its node (a model with one node stays as
    // loaded).
    void RefreshVertices() override;

    // Material changes read for this model before it loaded; empty once it has.
    TKexMaterialChanges Materials;

protected:
    virtual void PostLoad(TKexResManager& resources);
    // May change a node's world matrix; true when it did. Here: nothing.
    virtual bool AnimateNode(TMatrix4f& world, int node);

private:
    std::vector<std::pair<std::string, std::unique_ptr<TKexCustomAnimation>>> FMotions;
};

// The rider: turn motions chosen by steering (the frame) and blended by the fore/aft lean.
class TKexCustomRider : public TKexCustomPlayerModel
{
public:
    enum TRow
    {
        RowStop,
        RowStill,
        RowRiding
    };
    enum TColumn
    {
        ColumnFwd,
        ColumnMid,
        ColumnBck
    };
    static constexpr uint8_t NoMotion = 255;

    // The motion index in a slot of the 3 x 3 table; -1 when the slot is empty.
    int TableMotion(int row, int column) const;
    void SetTableMotion(int row, int column, int motion);
    void ClearTable() { FTable.fill(NoMotion); }
    int CurrentRow() const { return FRow; }

    // The shaped steer input and lean forward - lean back; each remembers its change.
    void SetSteerLean(float x);
    void SetForeLean(float x);
    float SteerLean() const { return FSteerLean; }
    float ForeLean() const { return FForeLean; }
    float SteerLeanChange() const { return FSteerChange; }
    float ForeLeanChange() const { return FForeChange; }

    // Loads the turn motions into the table; true only when all nine slots are filled.
    virtual bool LoadMotions(TKexResManager& resources);

    // The turn motions' middle frame (frames div 2 - 1) and the frame the side lean picks.
    int MiddleFrame() const { return FMiddleFrame; }
    int CurrentFrame() const { return FCurrentFrame; }

    // Picks the frame from the side lean, then poses the nodes.
    void UpdateNodes() override;

protected:
    bool AnimateNode(TMatrix4f& world, int node) override;

private:
    std::array<uint8_t, 9> FTable = {NoMotion, NoMotion, NoMotion, NoMotion, NoMotion,
                                     NoMotion, NoMotion, NoMotion, NoMotion};
    int FRow = RowRiding;
    int FMiddleFrame = 0;
    int FCurrentFrame = 0;
    float FSteerLean = 0.0f, FSteerChange = 0.0f;
    float FForeLean = 0.0f, FForeChange = 0.0f;
};

// The served game's rider, on a quad: its motions list is "ATV_RiderMotions.mcf".
class THovRider : public TKexCustomRider
{
public:
    uint8_t VehicleKind = 1;
    // The motions list's name, remembered by LoadMotions.
    std::string MotionsFile;
    // The list names each motion's slot by a keyword in its "name"; the first keyword found,
    // row by row, wins.
    static int SlotOfName(const std::string& name);

    bool LoadMotions(TKexResManager& resources) override;

protected:
    void PostLoad(TKexResManager& resources) override;
};

// The vehicle as drawn: its suspension animation (motion 0, "turn_spring") moved by five
// playback channels (0 the steering, 1 to 4 the wheels' travel), its wheels turned by their
// steer and roll angles. It reads the physics vehicle's steer input and wheels.
class THovVehicleModel : public TKexCustomPlayerModel
{
public:
    static constexpr uint8_t Kind = 1;

    explicit THovVehicleModel(const TKexCustomVehicle* vehicle = nullptr);
    void SetVehicle(const TKexCustomVehicle* vehicle) { FVehicle = vehicle; }

    // Loads "ATV_turn_spring" as motion 0; false when it cannot be had.
    bool LoadSuspensionAnimation(TKexResManager& resources);
    // The node's model-frame position with the suspension animation at its first frame (or
    // its last, with useLastFrame); (0, 0, 0) when there is no such node.
    TVector3f MeasureWheelNode(const std::string& nodeName, bool useLastFrame);

    // Takes each wheel's size, place and travel from its node here: the node's Scale gives
    // the half width (x) and the radius (the larger of y and z), its position with the
    // suspension animation at the top of the wheel's travel the centre (front wheels: the
    // first frame; the others: the last), the height between the two ends of the animation
    // the travel. With four wheels each moves out along x by its half width. A wheel
    // without a node keeps its settings. Takes effect at the vehicle's next CreatePhysics.
    void MeasureWheels(TKexCustomVehicle& vehicle);

    std::array<TKexChannel, 5> Channels{};

    // Sets the channels from the steer input and the wheels' suspension, then poses.
    void UpdateNodes() override;

protected:
    bool AnimateNode(TMatrix4f& world, int node) override;

private:
    const TKexCustomVehicle* FVehicle = nullptr;
    bool FMeasuring = false;
};
