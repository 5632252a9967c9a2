/*
 * Joins one vehicle (whose physics goes through the manager) with the rider record. Loads the
 * vehicle, rider and sub-assembly models through the object manager, poses them from the player's
 * pose, and turns ride controls into drive input. LoadModels resolves each model's name through
 * its list and description files and remembers the object manager, so ReleaseModels can give every
 * model back to it. PlaceVehicle and PlacePlayer set a start. Update drives the vehicle each
 * frame, FollowPhysics copies its pose back, and PoseModels moves the drawn models to that pose.
 */
#include "ride/KexPlayer.h"

#include "archive/KexIniFile.h"
#include "archive/KexObjectManager.h"
#include "archive/KexResManager.h"
#include "core/DXCamera.h"
#include "core/Paths.h"
#include "core/StrUtils.h"
#include "core/Streams.h"
#include "model/DXGmodel.h"
#include "ride/KexPhysicsManager.h"
#include "ride/KexPlayerModel.h"
#include "ride/KexRideControls.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The vehicle's Rider.Record points at this player's Rider, so both read and write the same
// record. THovPlayer has to set it again after it swaps the vehicle.
TKexPlayer::TKexPlayer(TKexPhysicsManager* physics)
    : FPhysics(physics), FVehicle(std::make_unique<TKexCustomVehicle>(physics))
{
    FVehicle->Rider.Record = &Rider;
    // The rider body the player rides with by default.
    const char* body = "ATV_Rider.slt";
    // The copy stops one element short of BodyList's end, so the last element is never written.
    for (size_t i = 0; body[i] && i + 1 < std::size(Rider.BodyList); ++i)
        Rider.BodyList[i] = char16_t(body[i]);
}

TKexPlayer::~TKexPlayer()
{
    ReleaseModels();
}

namespace
{
// A configuration file of the resources; false when it is not there.
bool OpenConfig(TKexResManager& resources, const std::string& name, TKexIniFile& file)
{
    // A blank name fails without asking the resources. OpenFile returning 0 is taken as found.
    std::unique_ptr<TMemoryStream> stream;
    return !Trim(name).empty() && resources.OpenFile(Trim(name), stream, true) == 0 && stream &&
           file.LoadFromStream(*stream);
}

// Loads a model of the player as an object of its own class, made by make before it loads.
template <typename TModel>
TModel* LoadPlayerModel(TKexObjectManager& objects, const std::string& name,
                        const std::function<std::unique_ptr<TModel>()>& make)
{
    // The callback builds the model as the wanted class when the manager makes its record. If the
    // manager hands back a model of another class, the cast fails, the reference just taken is
    // released, and nullptr is returned.
    TKexModel* model = nullptr;
    const TKexModelCallback callback = [&make](void*, TKexObjPlugIn&, TKexModelRecord& record)
    { record.Model = make(); };
    if (objects.LoadModel(name, model, callback) != 0 || !model)
        return nullptr;
    auto* loaded = dynamic_cast<TModel*>(model);
    if (!loaded)
        objects.ReleaseModel(model); // the cache held it as another kind
    return loaded;
}

// Stops at the first zero or at size. Any code unit of 128 or more becomes '_'.
std::string NarrowName(const char16_t* text, size_t size)
{
    std::string name;
    for (size_t i = 0; i < size && text[i]; ++i)
        name += text[i] < 128 ? char(text[i]) : '_';
    return name;
}
} // namespace

// The chain is: list file, its [Objects] MCF entry (with the prefix in front), the description's
// [General Info] SLTfile, and that name with ".dxg" as its extension. A missing file or empty
// entry at any step gives an empty name.
std::string TKexPlayer::ResolveModelName(TKexResManager& resources, const std::string& list,
                                         const std::string& prefix)
{
    TKexIniFile listFile, description;
    if (!OpenConfig(resources, list, listFile))
        return {};
    const std::string mcf = Trim(listFile.ReadString("Objects", "MCF"));
    if (mcf.empty() || !OpenConfig(resources, prefix + mcf, description))
        return {};
    const std::string slt = Trim(description.ReadString("General Info", "SLTfile"));
    return slt.empty() ? std::string() : ChangeFileExt(slt, ".dxg");
}

bool TKexPlayer::LoadModels(TKexObjectManager& objects, TKexResManager& resources)
{
    // Earlier models are released first, so loading twice does not keep stale references.
    ReleaseModels();
    FObjects = &objects;
    // EditorData holds the vehicle's list file name. strnlen bounds the read in case no zero ends
    // it within the array.
    const std::string vehicleList(
        reinterpret_cast<const char*>(FVehicle->Settings.EditorData),
        strnlen(reinterpret_cast<const char*>(FVehicle->Settings.EditorData),
                sizeof FVehicle->Settings.EditorData));
    const std::string riderList = NarrowName(Rider.BodyList, std::size(Rider.BodyList));
    const std::string vehicleName = ResolveModelName(resources, vehicleList, "");
    const std::string riderName = ResolveModelName(resources, riderList, "m");
    if (vehicleName.empty() || riderName.empty())
        return false;

    // Each model reads its list's material changes before it loads.
    const TKexMaterialChanges vehicleMaterials = ReadMaterialChanges(resources, vehicleList);
    FVehicleModel = LoadPlayerModel<THovVehicleModel>(
        objects, vehicleName,
        [&]
        {
            auto model = std::make_unique<THovVehicleModel>(FVehicle.get());
            model->Materials = vehicleMaterials;
            return model;
        });
    FRiderModel = LoadPlayerModel<THovRider>(objects, riderName,
                                             [&]
                                             {
                                                 auto model = std::make_unique<THovRider>();
                                                 model->Materials =
                                                     ReadMaterialChanges(resources, riderList);
                                                 return model;
                                             });
    // Without a vehicle model the load fails. A rider model that did load stays until the next
    // ReleaseModels.
    if (!FVehicleModel)
        return false;
    FVehicleModel->SetVehicle(FVehicle.get());

    // The sub-assemblies, each placed at its node of the vehicle and taking the vehicle's
    // material changes.
    TKexIniFile list;
    if (OpenConfig(resources, vehicleList, list))
    {
        // The count is clamped to 0 to 64. Sections are named SubObject1 to SubObjectN.
        const int count =
            std::clamp(list.ReadIntegerDef("Objects", "NumberOfSubObjects", 0), 0, 64);
        for (int k = 1; k <= count; ++k)
        {
            const std::string section = "SubObject" + std::to_string(k);
            // The placement's extension is dropped and the name lower-cased, so it matches a
            // vehicle node name regardless of case.
            const std::string placement =
                LowerCase(Trim(ChangeFileExt(list.ReadString(section, "Placement"), "")));
            TDxgSubModel* sub = LoadPlayerModel<TDxgSubModel>(
                objects, Trim(list.ReadString(section, "SLT")),
                [&]
                {
                    auto model = std::make_unique<TDxgSubModel>();
                    model->OnMaterialName = [&vehicleMaterials](std::string& name)
                    { SubstituteMaterial(vehicleMaterials, name); };
                    return model;
                });
            // A sub-assembly is placed through its first node, so one without nodes is released
            // and skipped.
            if (!sub || sub->Nodes.empty())
            {
                if (sub)
                    objects.ReleaseModel(sub);
                continue;
            }
            // The callback holds a reference to the local vehicleMaterials, so it is cleared
            // before that goes out of scope.
            sub->OnMaterialName = nullptr;
            // Without its placement node the sub-assembly sits on the vehicle's root node, and
            // on the vehicle's own frame when the vehicle has no nodes at all.
            int node = FVehicleModel->Nodes.empty() ? -1 : 0;
            for (size_t n = 0; n < FVehicleModel->Nodes.size(); ++n)
                if (LowerCase(FVehicleModel->Nodes[n].Name) == placement)
                {
                    node = int(n);
                    break;
                }
            // RootLocal keeps the sub-assembly's own root matrix. PoseModels multiplies it by the
            // node's world matrix each frame, and ReleaseModels puts it back.
            FSubAssemblies.push_back({sub, node, sub->Nodes[0].LocalMatrix});
        }
    }
    // Then the motions, and the wheels measured from the model for the physics.
    FVehicleModel->LoadSuspensionAnimation(resources);
    FVehicleModel->AfterLoad(resources);
    FVehicleModel->MeasureWheels(*FVehicle);
    if (FRiderModel)
    {
        FRiderModel->VehicleKind = THovVehicleModel::Kind;
        FRiderModel->AfterLoad(resources);
    }
    return ModelsLoaded();
}

void TKexPlayer::ReleaseModels()
{
    // Models are only handed back when LoadModels recorded the object manager, but the pointers
    // are cleared in every case.
    if (FObjects)
    {
        for (const TSubAssembly& sub : FSubAssemblies)
        {
            sub.Model->Nodes[0].LocalMatrix = sub.RootLocal;
            FObjects->ReleaseModel(sub.Model);
        }
        if (FVehicleModel)
        {
            // The model keeps a pointer to this player's vehicle, so it is detached before the
            // model goes back to the manager.
            FVehicleModel->SetVehicle(nullptr);
            FObjects->ReleaseModel(FVehicleModel);
        }
        if (FRiderModel)
            FObjects->ReleaseModel(FRiderModel);
    }
    FSubAssemblies.clear();
    FVehicleModel = nullptr;
    FRiderModel = nullptr;
}

// Sub-assemblies read the vehicle's node world matrices only after the vehicle has been refreshed
// to the new pose.
void TKexPlayer::PoseModels()
{
    if (FRiderModel)
    {
        FRiderModel->Pose = Pose;
        FRiderModel->RefreshVertices();
    }
    if (!FVehicleModel)
        return;
    FVehicleModel->Pose = Pose;
    FVehicleModel->RefreshVertices();
    // Each sub-assembly rides on its node as the vehicle's pose moved it (the handlebars
    // turn with the steering).
    const std::vector<TDxgNode>& nodes = FVehicleModel->Nodes;
    for (const TSubAssembly& sub : FSubAssemblies)
    {
        const bool onNode = sub.Node >= 0 && size_t(sub.Node) < nodes.size();
        // Row vectors: RootLocal times the node's world matrix puts the sub-assembly's root into
        // the node's frame. A node of -1 or out of range leaves it at its own root.
        sub.Model->Nodes[0].LocalMatrix =
            onNode ? MatrixMultiply(sub.RootLocal, nodes[size_t(sub.Node)].World) : sub.RootLocal;
        sub.Model->UpdateNodes();
        sub.Model->RefreshVertices();
    }
}

// Drawn in the order rider, vehicle, then each sub-assembly.
std::vector<TDxgSubModel*> TKexPlayer::DrawnModels() const
{
    std::vector<TDxgSubModel*> models;
    if (FRiderModel)
        models.push_back(FRiderModel);
    if (FVehicleModel)
        models.push_back(FVehicleModel);
    for (const TSubAssembly& sub : FSubAssemblies)
        models.push_back(sub.Model);
    return models;
}

std::string TKexPlayer::DefaultPhysicsFile() const
{
    return ProgramFolder() + "defaults/DefaultPhysicsSettings.kex";
}

// Both directions fill LastError when they fail.
bool TKexPlayer::WriteSettings(TStream& stream)
{
    return WritePlayerSettings(stream, *FVehicle, Rider, LastError);
}

bool TKexPlayer::ReadSettings(TStream& stream)
{
    return ReadPlayerSettings(stream, *FVehicle, Rider, LastError);
}

// Places the vehicle upright (identity rotation) at the position, resets it, and returns whether
// the physics body was made.
bool TKexPlayer::PlaceVehicle(const TVector3f& position)
{
    KexPose pose{};
    pose.M[0][0] = pose.M[1][1] = pose.M[2][2] = 1;
    pose.t = {position.x, position.y, position.z};
    FVehicle->Reset();
    return FVehicle->CreatePhysics(pose);
}

void TKexPlayer::Drive(const TKexDriveInput& input, float dt)
{
    TKexCustomVehicle& v = *FVehicle;
    // Steering grows with the square of the stick and with the sensitivity; the rider leans
    // the same way.
    const float s = input.SteerLeft - input.SteerRight;
    // Multiplying by fabs(s) squares the size but keeps the sign. For example, s = 0.5 with
    // sensitivity 0.8 gives 0.2, and s = -0.5 gives -0.2.
    const float shaped = s * std::fabs(s) * v.SteeringSensitivity;
    v.SteerInput = shaped;
    v.Rider.SideLean = shaped;
    v.Rider.ForeAftLean = input.LeanForward - input.LeanBack;
    if (FRiderModel)
    {
        FRiderModel->SetSteerLean(v.Rider.SideLean);
        FRiderModel->SetForeLean(v.Rider.ForeAftLean);
    }
    v.Engine.Throttle = std::clamp(input.Throttle, 0.0f, 1.0f);
    v.Brake.Input = std::clamp(input.Brake, 0.0f, 1.0f);
    // Gear keys only shift in a manual gearbox.
    if (!v.GearBox.Automatic)
    {
        if (input.ChangeUp)
            v.GearBox.ShiftUp();
        if (input.ChangeDown)
            v.GearBox.ShiftDown();
    }
    v.Update(dt);
}

// The forward axis is the third row. For example, forward (1, 0, 0) gives yaw pi/2 and pitch 0. A
// forward pointing straight up or down has no horizontal part, so yaw falls back to 0.
void TKexPlayer::PlacePlayer(const TVector3f& position, bool keepHeading)
{
    TMatrix4f pose = TMatrix4f::Identity();
    if (keepHeading)
    {
        // The forward axis's heading and pitch; the roll goes.
        const TVector3f f{Pose.m[2][0], Pose.m[2][1], Pose.m[2][2]};
        const float horizontal = std::sqrt(f.x * f.x + f.z * f.z);
        const float yaw = horizontal > 1e-6f ? std::atan2(f.x, f.z) : 0.0f;
        const float pitch = std::atan2(-f.y, horizontal);
        pose = MatrixRotationYawPitchRoll(yaw, pitch, 0.0f);
    }
    pose.m[3][0] = position.x;
    pose.m[3][1] = position.y;
    pose.m[3][2] = position.z;
    Pose = pose;
    Position = position;
    TKexCustomVehicle& v = *FVehicle;
    // The start pose goes into the vehicle's shared record before ResetObject, which takes the
    // pose from that record.
    v.Shared.Pose = MatrixToPose(pose);
    v.Reset();
    if (FPhysics && v.Actor())
        FPhysics->ResetObject(v.Actor());
}

void TKexPlayer::FollowPhysics()
{
    // The position is the fourth row of the vehicle's pose.
    Pose = FVehicle->Pose();
    Position = {Pose.m[3][0], Pose.m[3][1], Pose.m[3][2]};
}

void TKexPlayer::SteerCamera(const TKexRideControls& c, float dt, TDXCamera& camera)
{
    constexpr float pi = 3.14159265358979f;
    // Full input turns the camera pi radians per second, and inputs of 0.1 or less are ignored.
    const float r = c.Value(RideAction::CameraRotateLeft) - c.Value(RideAction::CameraRotateRight);
    if (std::fabs(r) > 0.1f)
        camera.Rotate({0.0f, dt * r * pi, 0.0f});
    const float m = c.Value(RideAction::CameraBack) - c.Value(RideAction::CameraForward);
    // Holding camera mode with brake turns forward and back into zoom. Letting go of camera mode
    // without brake calls SetMode with the current mode.
    if (c.Held(RideAction::CameraMode) && c.Held(RideAction::Brake))
        camera.Zoom(-dt * m);
    else
    {
        if (c.WentUp(RideAction::CameraMode) && !c.Held(RideAction::Brake))
            camera.SetMode(camera.Mode());
        if (std::fabs(m) > 0.1f)
            camera.Move({0.0f, 0.0f, dt * m * 10.0f}, true);
    }
}

void TKexPlayer::Update(const TKexRideControls& c, float dt,
                        const std::function<float(float, float)>& ground)
{
    // The longer the ride, the darker the rider's kit.
    FShadeTime += dt;
    // The kit darkens one shade step per 2.5 seconds and stops at 255. The loop catches up after a
    // long frame: dt 6 gives two steps and leaves 1 second over.
    while (FShadeTime >= 2.5f)
    {
        FShadeTime -= 2.5f;
        if (Shade() < 255)
            SetShade(uint8_t(Shade() + 1));
    }
    // Acts when the key is released. The offset is up to 5 units in the player's own frame, the
    // player is set 3 units above the ground (or above 0 with no ground function), and nothing is
    // driven this frame.
    if (c.WentUp(RideAction::ResetRider))
    {
        // Set down where it stands, moved by the steer and lean keys in its own frame.
        const TVector3f offset{
            (c.Value(RideAction::SteerRight) - c.Value(RideAction::SteerLeft)) * 5.0f, 0.0f,
            (c.Value(RideAction::LeanForward) - c.Value(RideAction::LeanBack)) * 5.0f};
        TVector3f at = Vec3TransformCoord(offset, Pose);
        at.y = (ground ? ground(at.x, at.z) : 0.0f) + 3.0f;
        PlacePlayer(at, true);
        return;
    }
    TKexDriveInput in;
    in.SteerLeft = c.Value(RideAction::SteerLeft);
    in.SteerRight = c.Value(RideAction::SteerRight);
    in.LeanForward = c.Value(RideAction::LeanForward);
    in.LeanBack = c.Value(RideAction::LeanBack);
    in.Throttle = c.Value(RideAction::Accelerate);
    in.Brake = c.Value(RideAction::Brake);
    // Shifting acts on the press edge, so holding the key changes gear once.
    in.ChangeUp = c.WentDown(RideAction::ChangeUp);
    in.ChangeDown = c.WentDown(RideAction::ChangeDown);
    Drive(in, dt);
    // Changed settings are applied after this frame's drive, and only once.
    if (SettingsChanged)
    {
        SettingsChanged = false;
        FVehicle->ApplySettings();
    }
}

THovPlayer::THovPlayer(TKexPhysicsManager* physics) : TKexPlayer(physics)
{
    // This replaces the vehicle the base constructor made with a THovVehicle, destroying the
    // first. The new vehicle needs its Record pointer set again.
    FVehicle = std::make_unique<THovVehicle>(physics);
    FVehicle->Rider.Record = &Rider;
}
