/*
 * Reads a sub-assembly list's material changes and renames materials with them, keeps each player
 * model's list of named motions, and poses the rider's and the vehicle's nodes from those motions.
 * The constructor binds the node and material hooks, so a load renames materials through Materials
 * and each UpdateNodes sends every node through the subclass's AnimateNode. The rider's motions
 * must be in its 3 x 3 table (PostLoad) before posing; until then its nodes get the identity. The
 * vehicle fills its five channels from the physics vehicle before posing, and MeasureWheels poses
 * it with FMeasuring set so the physics values stay out.
 */
#include "ride/KexPlayerModel.h"

#include "archive/KexIniFile.h"
#include "archive/KexResManager.h"
#include "core/Paths.h"
#include "core/StrUtils.h"
#include "core/Streams.h"
#include "ride/KexVehicle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---- Material changes ---------------------------------------------------------------------

TKexMaterialChanges ReadMaterialChanges(TKexResManager& resources, const std::string& list)
{
    TKexMaterialChanges changes;
    std::unique_ptr<TMemoryStream> stream;
    TKexIniFile file;
    // A blank list name, a failed open (non-zero result), no stream or an unreadable file all give
    // the empty list.
    if (Trim(list).empty() || resources.OpenFile(Trim(list), stream, true) != 0 || !stream ||
        !file.LoadFromStream(*stream))
        return changes;
    // Lines before the header are skipped; the header is matched after trimming, regardless of
    // case.
    bool inSection = false;
    for (const std::string& raw : file.Lines)
    {
        const std::string line = Trim(raw);
        if (!inSection)
        {
            inSection = SameText(line, "[Material Changes]");
            continue;
        }
        if (line.empty() || line[0] == ';')
            continue;
        // The next section header ends the read, so only the first "Material Changes" section
        // counts.
        if (line[0] == '[')
            break;
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = Trim(line.substr(0, equals));
        // The replacement is cut to 255 characters; a pair such as "Body = body" is dropped
        // because the two match regardless of case.
        const std::string value = Trim(line.substr(equals + 1)).substr(0, 255);
        if (!key.empty() && !SameText(key, value))
            changes.emplace_back(key, value);
    }
    return changes;
}

void SubstituteMaterial(const TKexMaterialChanges& changes, std::string& name)
{
    if (changes.empty())
        return;
    // Example: name "Seat.dxm" gives base "seat"; the pair ("SEAT", "seat_red") makes it
    // "seat_red.dxm".
    const std::string base = LowerCase(ChangeFileExt(name, ""));
    for (const auto& [key, value] : changes)
        if (LowerCase(key) == base)
        {
            name = ChangeFileExt(value, ".dxm");
            return;
        }
}

// ---- The player model ---------------------------------------------------------------------

TKexCustomPlayerModel::TKexCustomPlayerModel()
{
    // Both hooks capture this and call the virtual AnimateNode, so a subclass's override is used;
    // its bool result is dropped here.
    OnNodeAnimate = [this](int node, TMatrix4f& world) { AnimateNode(world, node); };
    OnMaterialName = [this](std::string& name) { SubstituteMaterial(Materials, name); };
}

TKexCustomPlayerModel::~TKexCustomPlayerModel() = default;

int TKexCustomPlayerModel::AddMotion(const std::string& name,
                                     std::unique_ptr<TKexCustomAnimation> animation)
{
    if (!animation)
        return -1;
    // A duplicate name, compared regardless of case, answers the existing index and the new
    // animation is freed on return, so the first one loaded under a name stays.
    for (size_t i = 0; i < FMotions.size(); ++i)
        if (SameText(FMotions[i].first, name))
            return int(i);
    FMotions.emplace_back(name, std::move(animation));
    return int(FMotions.size()) - 1;
}

TKexCustomAnimation* TKexCustomPlayerModel::MotionAt(int index) const
{
    // Out of range gives null, which FramesOf and MotionNodeMatrix treat as no motion.
    return index >= 0 && size_t(index) < FMotions.size() ? FMotions[size_t(index)].second.get()
                                                         : nullptr;
}

const std::string& TKexCustomPlayerModel::MotionName(int index) const
{
    // A static empty string lets a bad index still return a reference.
    static const std::string none;
    return index >= 0 && size_t(index) < FMotions.size() ? FMotions[size_t(index)].first : none;
}

void TKexCustomPlayerModel::MotionNodeMatrix(int motion, int node, TMatrix4f& out, int frame) const
{
    if (const TKexCustomAnimation* a = MotionAt(motion))
        a->GetNodeMatrix(node, frame, out);
    else
        out = TMatrix4f::Identity();
}

void TKexCustomPlayerModel::AfterLoad(TKexResManager& resources)
{
    // The changes are cleared before PostLoad, so they serve only while the model's materials are
    // being named.
    Materials.clear();
    PostLoad(resources);
}

void TKexCustomPlayerModel::PostLoad(TKexResManager&) {}

bool TKexCustomPlayerModel::AnimateNode(TMatrix4f&, int)
{
    return false;
}

void TKexCustomPlayerModel::UpdateNodes()
{
    TDXGmodel::UpdateNodes();
}

void TKexCustomPlayerModel::RefreshVertices()
{
    // With fewer than two nodes or no vertices nothing is posed or skinned.
    if (Nodes.size() < 2 || Vertices.empty())
        return;
    UpdateNodes();
    TDxgSubModel::RefreshVertices();
}

// ---- The rider ----------------------------------------------------------------------------

namespace
{
// The frame count of the motion in a table slot; 0 when the slot is empty.
int FramesOf(const TKexCustomPlayerModel& model, int motion)
{
    const TKexCustomAnimation* a = model.MotionAt(motion);
    return a ? a->FrameCount() : 0;
}
} // namespace

int TKexCustomRider::TableMotion(int row, int column) const
{
    // Rows and columns outside 0..2 answer -1; the slot is row * 3 + column, e.g. row 2, column 1
    // is slot 7.
    if (row < 0 || row > 2 || column < 0 || column > 2)
        return -1;
    const uint8_t m = FTable[size_t(row * 3 + column)];
    return m == NoMotion ? -1 : int(m);
}

void TKexCustomRider::SetTableMotion(int row, int column, int motion)
{
    if (row >= 0 && row <= 2 && column >= 0 && column <= 2)
        FTable[size_t(row * 3 + column)] =
            motion >= 0 && motion < NoMotion ? uint8_t(motion) : NoMotion;
}

void TKexCustomRider::SetSteerLean(float x)
{
    // The change is the step from the last value: 0.2 then 0.5 records 0.3.
    FSteerChange = x - FSteerLean;
    FSteerLean = x;
}

void TKexCustomRider::SetForeLean(float x)
{
    FForeChange = x - FForeLean;
    FForeLean = x;
}

bool TKexCustomRider::LoadMotions(TKexResManager&)
{
    return false;
}

void TKexCustomRider::UpdateNodes()
{
    // Full lean one way is frame 0, upright the middle frame, full lean the other way twice
    // the middle frame.
    const int frames = FramesOf(*this, TableMotion(FRow, ColumnMid));
    // Example: 21 frames give middle 9; lean 1 picks frame 0, lean -1 frame 18, lean 0.4 frame 9 -
    // 4 = 5. Without a motion, frames is 0 and both frames are 0.
    FMiddleFrame = std::max(frames / 2 - 1, 0);
    // A lean that is not finite counts as upright.
    const float lean = std::isfinite(FSteerLean) ? std::clamp(FSteerLean, -1.0f, 1.0f) : 0.0f;
    FCurrentFrame = FMiddleFrame - int(std::nearbyint(float(FMiddleFrame) * lean));
    TKexCustomPlayerModel::UpdateNodes();
}

bool TKexCustomRider::AnimateNode(TMatrix4f& world, int node)
{
    TMatrix4f a;
    // The current row's middle motion; an empty slot gives the identity.
    MotionNodeMatrix(TableMotion(FRow, ColumnMid), node, a, FCurrentFrame);
    if (FForeLean != 0.0f && std::isfinite(FForeLean))
    {
        TMatrix4f b;
        MotionNodeMatrix(TableMotion(FRow, FForeLean > 0 ? ColumnFwd : ColumnBck), node, b,
                         FCurrentFrame);
        // The weight is the lean's size: 0.25 moves a quarter of the way toward the forward or
        // back motion.
        a = Blend(a, b, std::fabs(FForeLean));
    }
    // The motion matrix goes before the node's world matrix, and every rider node reports itself
    // animated.
    world = MatrixMultiply(a, world);
    return true;
}

int THovRider::SlotOfName(const std::string& name)
{
    static const char* const keywords[9] = {
        "turn_stop_fwd",  "turn_stop_mid",   "turn_stop_bck",   "turn_still_fwd", "turn_still_mid",
        "turn_still_bck", "turn_riding_fwd", "turn_riding_mid", "turn_riding_bck"};
    const std::string lower = LowerCase(name);
    // The slot is row * 3 + column: a name containing "turn_still_bck" gives slot 5, row 1, column
    // 2.
    for (int slot = 0; slot < 9; ++slot)
        if (lower.find(keywords[slot]) != std::string::npos)
            return slot;
    return -1;
}

bool THovRider::LoadMotions(TKexResManager& resources)
{
    static const char* const prefixes[3] = {"MX_", "ATV_", "MXS_"};
    // Kinds 0 to 2 pick their prefix; any other kind reads plain "RiderMotions.mcf".
    const std::string prefix = VehicleKind < 3 ? prefixes[VehicleKind] : "";
    MotionsFile = prefix + "RiderMotions.mcf";
    std::unique_ptr<TMemoryStream> stream;
    TKexIniFile list;
    if (resources.OpenFile(MotionsFile, stream, true) != 0 || !stream ||
        !list.LoadFromStream(*stream))
        return false;
    // The table is cleared only once the list opened, so a failed open keeps the previous motions.
    ClearTable();
    int missing = 9;
    // The count is held to 0..256; the motions are read from sections "Motion 1" upward.
    const int count = std::clamp(list.ReadIntegerDef("General info", "NumberOfMotions", 0), 0, 256);
    for (int k = 1; k <= count; ++k)
    {
        const std::string section = "Motion " + std::to_string(k);
        const int slot = SlotOfName(list.ReadString(section, "name"));
        // Names matching no keyword and slots already filled are skipped, so the first motion for
        // a slot wins.
        if (slot < 0 || TableMotion(slot / 3, slot % 3) >= 0)
            continue;
        const std::string file = Trim(list.ReadString(section, "vue"));
        auto motion = std::make_unique<THovAnimation>();
        bool loaded = false;
        // A throwing load counts as a failed one: the motion is dropped and the loop goes on.
        try
        {
            loaded = motion->LoadAnimationByName(resources, file, this);
        }
        catch (const std::exception&)
        {
            loaded = false;
        }
        if (!loaded)
            continue;
        // AddMotion matches by file name, so two slots naming the same file share one motion
        // index.
        SetTableMotion(slot / 3, slot % 3, AddMotion(file, std::move(motion)));
        --missing;
    }
    // Each slot is filled at most once, so missing reaches 0 only when all nine are filled.
    return missing == 0;
}

void THovRider::PostLoad(TKexResManager& resources)
{
    // The result is dropped: a partly filled table still lets the model load.
    LoadMotions(resources);
}

// ---- The vehicle --------------------------------------------------------------------------

THovVehicleModel::THovVehicleModel(const TKexCustomVehicle* vehicle) : FVehicle(vehicle) {}

bool THovVehicleModel::LoadSuspensionAnimation(TKexResManager& resources)
{
    auto spring = std::make_unique<TKexAnimation>();
    bool loaded = false;
    try
    {
        loaded = spring->LoadAnimationByName(resources, "ATV_turn_spring", this);
    }
    catch (const std::exception&)
    {
        loaded = false;
    }
    // False when the animation fails to load, throws, or AddMotion refuses it.
    return loaded && AddMotion("turn_spring", std::move(spring)) >= 0;
}

TVector3f THovVehicleModel::MeasureWheelNode(const std::string& nodeName, bool useLastFrame)
{
    const int node = FindNode(nodeName);
    if (node < 0)
        return {0, 0, 0};
    const TKexCustomAnimation* spring = MotionAt(0);
    // With useLastFrame the last frame is used; an animation with no frames falls back to frame 0.
    const int frame = useLastFrame && spring ? std::max(spring->FrameCount() - 1, 0) : 0;
    // Every channel is set to the frame with no fraction; with FMeasuring set, UpdateNodes leaves
    // channels 1 to 4 alone and puts steering at the middle frame.
    Channels.fill({frame, 0.0f});
    FMeasuring = true;
    UpdateNodes();
    FMeasuring = false;
    const TMatrix4f& w = Nodes[size_t(node)].World;
    // The node's position is the translation row of its world matrix.
    return {w.m[3][0], w.m[3][1], w.m[3][2]};
}

void THovVehicleModel::UpdateNodes()
{
    const TKexCustomAnimation* spring = MotionAt(0);
    const int frames = spring ? spring->FrameCount() : 0;
    if (frames > 0)
    {
        const int last = frames - 1;
        // Example: 21 frames give last 20 and middle 9; steer 1 picks frame 18, steer -1 frame 0.
        const int middle = std::max(frames / 2 - 1, 0);
        const float steer = FVehicle && !FMeasuring && std::isfinite(FVehicle->SteerInput)
                                ? std::clamp(FVehicle->SteerInput, -1.0f, 1.0f)
                                : 0.0f;
        Channels[0] = {std::clamp(middle + int(std::nearbyint(float(middle) * steer)), 0, last),
                       0.0f};
        // While measuring, the wheels stay at the measured frame.
        const int wheels =
            FVehicle && !FMeasuring ? std::clamp(FVehicle->Shared.WheelCount, 0, 4) : 0;
        float ratio[4] = {};
        for (int i = 0; i < wheels; ++i)
        {
            const float r = FVehicle->Shared.Wheels[i].Suspension;
            ratio[i] = std::isfinite(r) ? std::clamp(r, 0.0f, 1.0f) : 0.0f;
        }
        // The quad's rear axle is solid: both rear wheels ride at the higher of the two.
        if (Kind == 1 && wheels == 4)
            ratio[2] = ratio[3] = std::min(ratio[2], ratio[3]);
        for (int i = 0; i < wheels; ++i)
        {
            const float r = ratio[i];
            // Example with last 20: ratio 0.3 gives a front wheel 6.0 and a rear wheel 0.91 * 20 =
            // 18.2, frame 18 with 0.2 kept as the fraction.
            const float x = i < 2 ? float(last) * r : std::fabs(1.0f - r * r) * float(last);
            const int frame = std::clamp(int(x), 0, last);
            Channels[size_t(i + 1)] = {frame, x - float(frame)};
        }
    }
    TKexCustomPlayerModel::UpdateNodes();
}

bool THovVehicleModel::AnimateNode(TMatrix4f& world, int node)
{
    // A wheel node takes its steer as yaw and roll as pitch in place of the suspension animation;
    // while measuring, wheel nodes use the animation.
    if (FVehicle && !FMeasuring)
    {
        const int wheels = std::clamp(FVehicle->Shared.WheelCount, 0, 4);
        for (int i = 0; i < wheels; ++i)
        {
            const PhysXWheelData& w = FVehicle->Shared.Wheels[i];
            if (w.NodeIndex != node)
                continue;
            const float steer = std::isfinite(w.SteerAngle) ? w.SteerAngle : 0.0f;
            const float roll = std::isfinite(w.Roll) ? w.Roll : 0.0f;
            world = MatrixMultiply(MatrixRotationYawPitchRoll(steer, roll, 0.0f), world);
            return true;
        }
    }
    TMatrix4f a;
    // Other nodes follow the suspension animation at the channels' frames; without it the world
    // matrix stays.
    if (const TKexCustomAnimation* spring = MotionAt(0);
        spring && spring->InterpolatedNodeMatrix(a, node, Channels))
    {
        world = MatrixMultiply(a, world);
        return true;
    }
    return false;
}

void THovVehicleModel::MeasureWheels(TKexCustomVehicle& vehicle)
{
    const int wheels = std::clamp(int(vehicle.Settings.WheelCount), 0, 4);
    for (int i = 0; i < wheels; ++i)
    {
        KexWheelProperties& w = vehicle.Settings.Wheels[i];
        // The stored name may fill its array with no terminator, so its length is bounded by the
        // array.
        const std::string name(w.Name, strnlen(w.Name, sizeof w.Name));
        const int node = FindNode(name);
        // The node is recorded even when it is -1, so the vehicle sees that the wheel has no node.
        vehicle.WheelNodes[size_t(i)] = node;
        if (node < 0)
            continue;
        const TVector3f scale = Nodes[size_t(node)].Scale;
        // The radius changes only when y or z is positive, the width only when x is.
        if (scale.y > 0 || scale.z > 0)
            w.Radius = std::max(scale.y, scale.z);
        if (scale.x > 0)
            w.Width = 2 * scale.x;
        const bool front = i < 2;
        // A front wheel's top is the first frame and its bottom the last; a rear wheel is the
        // other way round.
        TVector3f top = MeasureWheelNode(name, !front);
        const TVector3f bottom = MeasureWheelNode(name, front);
        const float travel = std::fabs(top.y - bottom.y);
        if (travel > 0)
            w.Travel = travel;
        // Example: top.x -0.4 with half width 0.1 moves to -0.5, away from the middle.
        if (wheels == 4 && scale.x > 0)
            top.x += top.x < 0 ? -scale.x : scale.x;
        w.Centre = {top.x, top.y, top.z};
    }
    // Wheel slots past the count get no node.
    for (int i = wheels; i < 4; ++i)
        vehicle.WheelNodes[size_t(i)] = -1;
}
