// The player's drawn models: material changes, the rider's turn motions chosen by the side
// lean and blended by the fore/aft lean, skinning by the posed nodes, the vehicle's steering,
// suspension and wheel pose, and the sample player loaded and measured for the physics.
#include "ride/KexPlayerModel.h"
#include "SampleMotions.h"
#include "SamplePlayer.h"
#include "TestUtil.h"
#include "archive/KexFileStream.h"
#include "model/DxgWriter.h"
#include "model/ModelFixture.h"
#include "ride/KexPlayer.h"
#include "ride/KexVehicle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace
{
// A model of named nodes, each a child of the one before (the first a root).
template <typename TModel> void AddChain(TModel& model, const std::vector<std::string>& names)
{
    for (size_t i = 0; i < names.size(); ++i)
    {
        TDxgNode node;
        node.Name = names[i];
        node.Parent = int32_t(i) - 1;
        node.LocalMatrix = MatrixTranslation(0, i == 0 ? 0.0f : 1.0f, 0);
        model.Nodes.push_back(node);
    }
}

// An animation of one bone over frames, frame f translating by (f, 0, 0) unless make says
// otherwise, bound to model.
std::unique_ptr<TKexCustomAnimation> Motion(const TDXGmodel& model, const std::string& bone,
                                            int frames, float scale = 1.0f)
{
    auto a = std::make_unique<TKexCustomAnimation>();
    EXPECT_TRUE(a->Allocate(1, frames));
    a->AddBoneName(bone);
    for (int f = 0; f < frames; ++f)
        *a->Matrix(0, f) = MatrixTranslation(scale * float(f), 0, 0);
    a->BindToModel(&model);
    return a;
}

TVector3f Translation(const TMatrix4f& m)
{
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The sample player's files in a folder of their own, mounted as the ride finds them.
struct TSamplePlayerFolder
{
    ::testing::AssertionResult Write()
    {
        std::string error;
        if (!samples::WriteSamplePlayer(Dir.Path() + "/", error) ||
            !samples::WriteSampleMotions(Dir.Path() + "/", error))
            return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult Mount()
    {
        Models.Res.RegisterPlugIn(&KexPlugIn);
        if (Models.Res.AddFolder(Dir.File("models/"), 0, "models") != 0 ||
            Models.Res.AddFolder(Dir.File("defaults/") + samples::SuspensionFile, 0, {}) != 0)
            return ::testing::AssertionFailure() << "the sample folders do not mount";
        return ::testing::AssertionSuccess();
    }

    TTempDir Dir;
    TKexFileStreamPlugIn KexPlugIn; // outlives the resources it is registered with
    modelfixture::TModelResources Models;
};
} // namespace

TEST(MaterialChanges, OnlyTheSectionsLinesThatChangeSomethingAndTheNameWithoutItsExtension)
{
    TTempDir dir;
    WriteText(dir.File("list.slt"), "[Objects]\nMCF=a.mcf\nbody = ignored\n"
                                    "[Material Changes]\n"
                                    "; a comment\n"
                                    "\n"
                                    "  Body = Body_Red  \n"
                                    "chrome=CHROME\n"
                                    "paint.dxm = gloss\n"
                                    "Body = later\n"
                                    "[Other]\n"
                                    "seat = leather\n");
    TKexResManager res;
    ASSERT_EQ(res.AddFolder(dir.File(""), 0, "lists"), 0);
    const TKexMaterialChanges changes = ReadMaterialChanges(res, "list.slt");
    EXPECT_EQ(changes, (TKexMaterialChanges{
                           {"Body", "Body_Red"}, {"paint.dxm", "gloss"}, {"Body", "later"}}));
    EXPECT_TRUE(ReadMaterialChanges(res, "missing.slt").empty());

    const struct
    {
        const char* Name;
        const char* Expected;
    } cases[] = {
        {"body.dxm", "Body_Red.dxm"}, // any case, the first pair, the extension replaced
        {"BODY", "Body_Red.dxm"},
        {"paint.dxm", "paint.dxm"}, // a key with an extension never matches
        {"chrome.dxm", "chrome.dxm"},
        {"seat.dxm", "seat.dxm"},
    };
    for (const auto& c : cases)
    {
        std::string name = c.Name;
        SubstituteMaterial(changes, name);
        EXPECT_EQ(name, c.Expected) << c.Name;
    }
}

TEST(PlayerModel, MotionsAreKeptByNameAndPoseTheNodesTheyAreBoundTo)
{
    TKexCustomPlayerModel model;
    AddChain(model, {"root", "arm"});
    EXPECT_EQ(model.AddMotion("wave", Motion(model, "arm", 3)), 0);
    EXPECT_EQ(model.AddMotion("WAVE", Motion(model, "arm", 5)), 0); // the first one stays
    EXPECT_EQ(model.MotionAt(0)->FrameCount(), 3);
    EXPECT_EQ(model.AddMotion("none", nullptr), -1);
    EXPECT_EQ(model.MotionAt(1), nullptr);

    TMatrix4f m;
    model.MotionNodeMatrix(0, 1, m, 2);
    EXPECT_FLOAT_EQ(m.m[3][0], 2.0f);
    model.MotionNodeMatrix(0, 0, m, 2); // the root is not moved by it
    EXPECT_EQ(m, TMatrix4f::Identity());
    model.MotionNodeMatrix(7, 1, m, 2); // no such motion
    EXPECT_EQ(m, TMatrix4f::Identity());
}

TEST(PlayerModel, SkinningMovesEachVertexByItsNodesPosedMatrix)
{
    // Two vertices: one on the root, one on the arm, which the rider's motion moves.
    TKexCustomRider rider;
    AddChain(rider, {"pelvis", "arm"});
    rider.Vertices = {{{0, 0, 0}, {0, 1, 0}, 0, 0}, {{0, 0.5f, 0}, {0, 1, 0}, 0, 0}};
    rider.BlendIndices = {0, 1};
    TDxgSubMesh sub;
    sub.VertexCount = 2;
    sub.Flags = TDXGmodel::FlagBlendIndex;
    rider.SubMeshes.push_back(std::move(sub));
    rider.SetTableMotion(TKexCustomRider::RowRiding, TKexCustomRider::ColumnMid,
                         rider.AddMotion("mid", Motion(rider, "arm", 9)));

    rider.RefreshVertices(); // upright: frame 9 div 2 - 1 = 3
    EXPECT_EQ(rider.CurrentFrame(), 3);
    EXPECT_NEAR_VECTOR(rider.Vertices[0].Position, 0.0f, 0.0f, 0.0f, 1e-6f);
    // The arm node: its own (0, 1, 0), moved by the motion's (3, 0, 0).
    EXPECT_NEAR_VECTOR(rider.Vertices[1].Position, 3.0f, 1.5f, 0.0f, 1e-6f);

    // A model of one node is left as loaded.
    TKexCustomPlayerModel single;
    AddChain(single, {"only"});
    single.Nodes[0].LocalMatrix = MatrixTranslation(5, 0, 0);
    single.Vertices = {{{1, 0, 0}, {0, 1, 0}, 0, 0}};
    single.RefreshVertices();
    EXPECT_NEAR_VECTOR(single.Vertices[0].Position, 1.0f, 0.0f, 0.0f, 1e-6f);
}

TEST(Rider, TheSideLeanPicksTheFrameAndTheForeLeanBlendsTowardFwdOrBck)
{
    TKexCustomRider rider;
    AddChain(rider, {"pelvis", "spine"});
    // mid moves the spine by f along x, fwd by 10 f, bck by -10 f.
    using R = TKexCustomRider;
    rider.SetTableMotion(R::RowRiding, R::ColumnMid,
                         rider.AddMotion("mid", Motion(rider, "spine", 9)));
    rider.SetTableMotion(R::RowRiding, R::ColumnFwd,
                         rider.AddMotion("fwd", Motion(rider, "spine", 9, 10.0f)));
    rider.SetTableMotion(R::RowRiding, R::ColumnBck,
                         rider.AddMotion("bck", Motion(rider, "spine", 9, -10.0f)));
    const auto spineX = [&]
    {
        rider.UpdateNodes();
        return Translation(rider.Nodes[1].World).x;
    };

    const struct
    {
        float Side, Fore;
        int Frame;
        float X; // the spine's offset at that frame
    } cases[] = {
        {0.0f, 0.0f, 3, 3.0f},     // upright: frame 9 div 2 - 1
        {1.0f, 0.0f, 0, 0.0f},     // full lean: frame 0
        {-1.0f, 0.0f, 6, 6.0f},    // the other way: twice the middle
        {0.5f, 0.0f, 1, 1.0f},     // 3 - Round(1.5) = 3 - 2 (half to even)
        {1.0f / 6, 0.0f, 3, 3.0f}, // 3 - Round(0.5) = 3 - 0
        {0.0f, 0.5f, 3, 16.5f},    // halfway from mid (3) to fwd (30)
        {0.0f, -1.0f, 3, -30.0f},  // bck alone
        {0.0f, 1.0f, 3, 30.0f},    // fwd alone
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "side " << c.Side << " fore " << c.Fore);
        rider.SetSteerLean(c.Side);
        rider.SetForeLean(c.Fore);
        EXPECT_NEAR(spineX(), c.X, 1e-4f);
        EXPECT_EQ(rider.CurrentFrame(), c.Frame);
        EXPECT_EQ(rider.MiddleFrame(), 3);
    }
    rider.SetSteerLean(0.25f);
    rider.SetSteerLean(0.75f);
    EXPECT_FLOAT_EQ(rider.SteerLeanChange(), 0.5f);

    // Without the centre motion the nodes stay as modelled.
    TKexCustomRider bare;
    AddChain(bare, {"pelvis", "spine"});
    bare.SetSteerLean(1.0f);
    bare.UpdateNodes();
    EXPECT_NEAR_VECTOR(Translation(bare.Nodes[1].World), 0.0f, 1.0f, 0.0f, 1e-6f);
}

TEST(Rider, MotionsFillTheirSlotByKeywordRowByRowFromTheFirstThatLoads)
{
    const struct
    {
        const char* Name;
        int Slot;
    } names[] = {
        {"ATV rider TURN_riding_mid", 7},
        {"turn_stop_mid and turn_riding_fwd", 1}, // rows are tried in order
        {"turn_still_bck", 5},
        {"turn_stop_fwd", 0},
        {"rider waves", -1},
    };
    for (const auto& n : names)
        EXPECT_EQ(THovRider::SlotOfName(n.Name), n.Slot) << n.Name;

    // A list with a damaged first motion for (riding, mid), then a good one, a second good
    // one for the same slot, and a missing file: the good one fills the slot.
    TTempDir dir;
    std::string error;
    ASSERT_TRUE(samples::WriteSampleMotions(dir.Path() + "/", error)) << error;
    WriteText(dir.File("models/broken.mot"), "not a motion");
    WriteText(dir.File("models/ATV_RiderMotions.mcf"),
              "[General info]\nNumberOfMotions=4\n"
              "[Motion 1]\nname=turn_riding_mid broken\nvue=broken.mot\n"
              "[Motion 2]\nname=turn_riding_mid\nvue=ATV_rider_turn_riding_mid.mot\n"
              "[Motion 3]\nname=turn_riding_mid again\nvue=ATV_rider_turn_stop_mid.mot\n"
              "[Motion 4]\nname=turn_stop_fwd\nvue=missing.mot\n");
    TKexResManager res;
    ASSERT_EQ(res.AddFolder(dir.File("models/"), 0, "models"), 0);
    THovRider rider;
    AddChain(rider, {"pelvis", "spine"});
    EXPECT_FALSE(rider.LoadMotions(res)); // eight slots stay empty
    EXPECT_EQ(rider.MotionsFile, "ATV_RiderMotions.mcf");
    ASSERT_EQ(rider.MotionCount(), 1);
    EXPECT_EQ(rider.MotionName(0), "ATV_rider_turn_riding_mid.mot");
    EXPECT_EQ(rider.TableMotion(TKexCustomRider::RowRiding, TKexCustomRider::ColumnMid), 0);
    EXPECT_EQ(rider.TableMotion(TKexCustomRider::RowStop, TKexCustomRider::ColumnFwd), -1);

    // A missing list leaves the table as it was.
    TKexResManager empty;
    EXPECT_FALSE(rider.LoadMotions(empty));
    EXPECT_EQ(rider.TableMotion(TKexCustomRider::RowRiding, TKexCustomRider::ColumnMid), 0);
}

namespace
{
// A quad model: chassis, handlebars, four wheel nodes; the suspension animation moves the
// handlebars (channel 0) and each wheel (channels 1 to 4) by frame f.
struct QuadModel
{
    explicit QuadModel(const TKexCustomVehicle& vehicle) : Model(&vehicle)
    {
        AddChain(Model, {"chassis"});
        for (const char* name :
             {"handlebars", "wheelleftfront", "wheelrightfront", "wheelleftrear", "wheelrightrear"})
        {
            TDxgNode node;
            node.Name = name;
            node.Parent = 0;
            Model.Nodes.push_back(node);
        }
        auto spring = std::make_unique<TKexCustomAnimation>();
        EXPECT_TRUE(spring->Allocate(5, 9));
        for (int b = 0; b < 5; ++b)
        {
            spring->AddBoneName(Model.Nodes[size_t(b + 1)].Name, b);
            for (int f = 0; f < 9; ++f)
                *spring->Matrix(b, f) = MatrixTranslation(0, float(f), 0);
        }
        spring->BindToModel(&Model);
        EXPECT_EQ(Model.AddMotion("turn_spring", std::move(spring)), 0);
    }
    float Height(int node) { return Model.Nodes[size_t(node)].World.m[3][1]; }
    THovVehicleModel Model;
};
} // namespace

TEST(VehicleModel, SteeringAndSuspensionSetTheChannelsAndTheWheelsTurnAndRoll)
{
    TKexCustomVehicle vehicle(nullptr);
    QuadModel quad(vehicle);
    vehicle.Shared.WheelCount = 4;
    for (PhysXWheelData& w : vehicle.Shared.Wheels)
        w.NodeIndex = -1; // not drawn by the wheel rule yet

    const struct
    {
        float Steer;
        float Front, RearLeft, RearRight;
        float Handlebars, WheelLF, WheelLR, WheelRR;
    } cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f, 3.0f, 0.0f, 8.0f, 8.0f},   // ratio 0: front first, rear last
        {0.0f, 1.0f, 1.0f, 1.0f, 3.0f, 8.0f, 0.0f, 0.0f},   // ratio 1: the opposite
        {-1.0f, 0.25f, 0.5f, 0.5f, 0.0f, 2.0f, 6.0f, 6.0f}, // (1 - 0.25) * 8 = 6
        {1.0f, 0.5f, 0.2f, 0.6f, 6.0f, 4.0f, 7.68f, 7.68f}, // both rear at the smaller, 0.2
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "steer " << c.Steer << " front " << c.Front);
        vehicle.SteerInput = c.Steer;
        vehicle.Shared.Wheels[0].Suspension = vehicle.Shared.Wheels[1].Suspension = c.Front;
        vehicle.Shared.Wheels[2].Suspension = c.RearLeft;
        vehicle.Shared.Wheels[3].Suspension = c.RearRight;
        quad.Model.UpdateNodes();
        EXPECT_NEAR(quad.Height(1), c.Handlebars, 1e-4f);
        EXPECT_NEAR(quad.Height(2), c.WheelLF, 1e-4f);
        EXPECT_NEAR(quad.Height(4), c.WheelLR, 1e-4f);
        EXPECT_NEAR(quad.Height(5), c.WheelRR, 1e-4f);
    }
    // 7.68 is frame 7 and 0.68 of the way to frame 8.
    EXPECT_EQ(quad.Model.Channels[3].Frame, 7);

    // A wheel the physics lists by its node turns by its steer angle and rolls by its roll
    // angle instead of following the animation.
    vehicle.Shared.Wheels[0].NodeIndex = 2;
    vehicle.Shared.Wheels[0].SteerAngle = 0.3f;
    vehicle.Shared.Wheels[0].Roll = 0.5f;
    quad.Model.UpdateNodes();
    const TMatrix4f expected = MatrixRotationYawPitchRoll(0.3f, 0.5f, 0.0f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(quad.Model.Nodes[2].World.m[r][c], expected.m[r][c], 1e-5f);
}

TEST(VehicleModel, WheelsAreMeasuredAtTheEndsOfTheirTravelForThePhysics)
{
    TKexCustomVehicle vehicle(nullptr);
    QuadModel quad(vehicle);
    // The right front wheel: at (1, 0, 2) in the model, half width 0.2, radius 0.45.
    TDxgNode& rf = quad.Model.Nodes[3];
    rf.LocalMatrix = MatrixTranslation(1.0f, 0.0f, 2.0f);
    rf.Scale = {0.2f, 0.45f, 0.3f};
    vehicle.SteerInput = 1.0f; // not the measurement's business
    EXPECT_NEAR_VECTOR(quad.Model.MeasureWheelNode("WheelRightFront", false), 1.0f, 0.0f, 2.0f,
                       1e-5f);
    EXPECT_NEAR_VECTOR(quad.Model.MeasureWheelNode("wheelrightfront", true), 1.0f, 8.0f, 2.0f,
                       1e-5f);
    EXPECT_NEAR_VECTOR(quad.Model.MeasureWheelNode("nothing", true), 0.0f, 0.0f, 0.0f, 0.0f);
    // The wheels stay at the measured frame, the steering goes to its middle frame.
    EXPECT_EQ(quad.Model.Channels[2].Frame, 8);
    EXPECT_EQ(quad.Model.Channels[0].Frame, 3);

    // The rear left wheel has no size in the model: it keeps the settings' own.
    quad.Model.Nodes[4].Scale = {0, 0, 0};
    const KexWheelProperties before = vehicle.Settings.Wheels[2];
    quad.Model.MeasureWheels(vehicle);
    const KexWheelProperties& w = vehicle.Settings.Wheels[1];
    EXPECT_FLOAT_EQ(w.Radius, 0.45f);
    EXPECT_FLOAT_EQ(w.Width, 0.4f);
    EXPECT_FLOAT_EQ(w.Travel, 8.0f);
    // The front wheel's top is its first frame; moved out by its half width.
    EXPECT_NEAR_VECTOR((TVector3f{w.Centre.x, w.Centre.y, w.Centre.z}), 1.2f, 0.0f, 2.0f, 1e-5f);
    const KexWheelProperties& rear = vehicle.Settings.Wheels[2];
    EXPECT_FLOAT_EQ(rear.Radius, before.Radius);
    EXPECT_FLOAT_EQ(rear.Width, before.Width);
    EXPECT_FLOAT_EQ(rear.Centre.y, 8.0f); // a rear wheel's top is the last frame
    EXPECT_EQ(vehicle.WheelNodes, (std::array<int32_t, 4>{2, 3, 4, 5}));
}

TEST(Player, TheSamplePlayerLoadsWithItsMotionsMaterialsAndMeasuredWheels)
{
    TSamplePlayerFolder sample;
    ASSERT_TRUE(sample.Write());
    ASSERT_TRUE(sample.Mount());
    THovPlayer player;
    ASSERT_TRUE(player.LoadModels(sample.Models.Objects, sample.Models.Res));
    THovVehicleModel& quad = *player.VehicleModel();
    THovRider& rider = *player.RiderModel();
    EXPECT_EQ(quad.MotionName(0), "turn_spring");
    for (int slot = 0; slot < 9; ++slot)
        EXPECT_GE(rider.TableMotion(slot / 3, slot % 3), 0) << slot;
    // The lists' material changes reached the models and are gone once loaded.
    EXPECT_TRUE(quad.Materials.empty());
    bool red = false;
    for (const TDxgSubMesh& s : quad.SubMeshes)
        red = red || (s.Material && s.Material->Name() == "atv_body_red.dxm");
    EXPECT_TRUE(red);

    // The wheels were measured from the model: a front wheel's centre is the top of its
    // travel (0.5 + 0.25), moved out by its half width.
    const KexWheelProperties& lf = player.Vehicle().Settings.Wheels[0];
    EXPECT_NEAR(lf.Centre.x, -0.95f, 1e-4f);
    EXPECT_NEAR(lf.Centre.y, 0.75f, 1e-4f);
    EXPECT_NEAR(lf.Centre.z, 1.6f, 1e-4f);
    EXPECT_NEAR(lf.Travel, 0.5f, 1e-4f);
    EXPECT_NEAR(lf.Radius, 0.5f, 1e-4f);
    EXPECT_NEAR(player.Vehicle().Settings.Wheels[3].Centre.y, 0.75f, 1e-4f);

    // Leaning left (steering left), the rider's head goes left, and the bars turn left.
    const auto headX = [&]
    {
        player.PoseModels();
        return rider.Nodes[size_t(rider.FindNode("head"))].World.m[3][0];
    };
    TKexDriveInput straight;
    player.Drive(straight, 0.016f);
    const float upright = headX();
    TKexDriveInput left;
    left.SteerLeft = 1.0f;
    player.Drive(left, 0.016f);
    EXPECT_LT(headX(), upright - 0.05f);
    const TMatrix4f& bars = quad.Nodes[size_t(quad.FindNode("handlebars"))].World;
    EXPECT_LT(bars.m[2][0], -0.05f); // the bars' forward axis points left
    player.ReleaseModels();
}

TEST(Player, AVehicleModelWithoutNodesCarriesItsSubAssembliesOnItsOwnFrame)
{
    TSamplePlayerFolder sample;
    ASSERT_TRUE(sample.Write());
    // The quad's body as one bare triangle: no nodes, so no placement node for the bars.
    dxgwriter::TModelDesc body;
    body.Materials = {"atv_body.dxm"};
    dxgwriter::TSubMeshDesc triangle;
    for (const TVector3f& p : {TVector3f{0, 0, 0}, TVector3f{1, 0, 0}, TVector3f{0, 0, 1}})
        triangle.Vertices.push_back({p, {0, 1, 0}, 0, 0});
    triangle.Strip = {0, 1, 2};
    body.SubMeshes = {triangle};
    const std::vector<uint8_t> bytes = dxgwriter::WriteDxg(body);
    WriteText(sample.Dir.File(std::string("models/") + samples::QuadBody),
              std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(sample.Mount());
    THovPlayer player;
    ASSERT_TRUE(player.LoadModels(sample.Models.Objects, sample.Models.Res));
    ASSERT_TRUE(player.VehicleModel()->Nodes.empty());
    const std::vector<TDxgSubModel*> drawn = player.DrawnModels();
    ASSERT_EQ(drawn.size(), 3u); // the rider, the body and the bars

    // Drawn for a few frames: the bars keep their own root matrix, on the vehicle's frame.
    TKexDriveInput left;
    left.SteerLeft = 1.0f;
    for (int frame = 0; frame < 3; ++frame)
    {
        player.Drive(left, 0.016f);
        player.PoseModels();
    }
    TDxgSubModel& bars = *drawn[2];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_FLOAT_EQ(bars.Nodes[0].World.m[i][j], i == j ? 1.0f : 0.0f) << i << j;
    player.ReleaseModels();
}
