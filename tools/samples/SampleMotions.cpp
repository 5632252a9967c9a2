#include "SampleMotions.h"

#include "archive/KexFileStream.h"
#include "archive/KexIniFile.h"
#include "core/MatrixMaths.h"
#include "core/StrUtils.h"
#include "core/Streams.h"
#include "ride/MotFile.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

namespace samples
{
namespace
{
constexpr float Pi = std::numbers::pi_v<float>;
constexpr float FrameSeconds = 1.0f / 30.0f;

// The rider skeleton's bones, in model order.
enum TBone
{
    Pelvis,
    Spine,
    Head,
    ArmL,
    ForearmL,
    ArmR,
    ForearmR,
    ThighL,
    ShinL,
    ThighR,
    ShinR,
    BoneCount
};
constexpr const char* BoneNames[BoneCount] = {"pelvis",    "spine",   "head",      "arm_l",
                                              "forearm_l", "arm_r",   "forearm_r", "thigh_l",
                                              "shin_l",    "thigh_r", "shin_r"};

// The table's rows (how fast the quad goes) and columns (fore/aft lean).
constexpr const char* Rows[3] = {"stop", "still", "riding"};
constexpr const char* Columns[3] = {"fwd", "mid", "bck"};
// The sideways lean at full turn, by row: the faster, the deeper into the turn.
constexpr float SideLean[3] = {0.14f, 0.24f, 0.38f};
// Fore/aft lean of the torso, by column (about x; positive tips the head forward).
constexpr float ForeLean[3] = {0.35f, 0.0f, -0.22f};

// A rotation given as a rotation vector (pitch about x, yaw about y, roll about z): its
// length is the angle.
TMotRotation Rotation(float pitch, float yaw, float roll)
{
    const float angle = std::sqrt(pitch * pitch + yaw * yaw + roll * roll);
    if (angle == 0.0f)
        return {};
    return {angle, {pitch / angle, yaw / angle, roll / angle}};
}

// The rider's turn motions and the steering are played from the middle frame, frames div 2
// - 1, when going straight, through frame 0 at full lock one way to twice the middle frame at
// full lock the other way; frames past that hold the full lock.
constexpr int MiddleFrame = AnimationFrames / 2 - 1;
// +1 at frame 0, 0 at the middle frame, -1 from twice the middle frame on.
float Lock(int frame)
{
    return std::clamp(float(MiddleFrame - frame) / float(MiddleFrame), -1.0f, 1.0f);
}

// One turn motion: frame 0 leans fully to the left, the middle frame is upright and twice
// the middle frame leans fully to the right. The pelvis and spine lean sideways, the head
// stays nearly level, the arms swing against the lean so the hands stay on the bars, and
// the inside elbow bends.
TMotMotion TurnMotion(int row, int column)
{
    TMotMotion motion;
    motion.FrameCount = AnimationFrames;
    motion.Duration = float(AnimationFrames) * FrameSeconds;
    for (const char* name : BoneNames)
        motion.Bones.push_back({name, {}, {}});
    const float fore = ForeLean[column];
    for (int f = 0; f < AnimationFrames; ++f)
    {
        const float lean = Lock(f) * SideLean[row];
        auto& b = motion.Bones;
        b[Pelvis].Positions.push_back({lean * 0.25f, row == 2 ? 0.05f : 0.0f, fore * 0.3f});
        b[Pelvis].Rotations.push_back(Rotation(fore * 0.3f, 0.0f, lean * 0.5f));
        b[Spine].Rotations.push_back(Rotation(fore, 0.0f, lean));
        b[Head].Rotations.push_back(Rotation(-fore * 0.5f, lean * 0.3f, -lean * 0.7f));
        b[ArmL].Rotations.push_back(Rotation(-fore * 0.6f, 0.0f, -lean * 0.6f));
        b[ArmR].Rotations.push_back(Rotation(-fore * 0.6f, 0.0f, -lean * 0.6f));
        const float elbow = -(0.3f + fore * 0.5f);
        b[ForearmL].Rotations.push_back(Rotation(elbow - lean * 0.4f, 0.0f, 0.0f));
        b[ForearmR].Rotations.push_back(Rotation(elbow + lean * 0.4f, 0.0f, 0.0f));
        // Stopped, the left foot goes down; riding, the knees grip into the turn.
        const float footDown = row == 0 ? 0.3f : 0.0f;
        const float grip = row == 2 ? lean * 0.3f : 0.0f;
        b[ThighL].Rotations.push_back(Rotation(-0.2f * float(row), 0.0f, footDown + grip));
        b[ThighR].Rotations.push_back(Rotation(-0.2f * float(row), 0.0f, grip));
        b[ShinL].Rotations.push_back(Rotation(row == 0 ? 0.1f : 0.15f * float(row), 0.0f, 0.0f));
        b[ShinR].Rotations.push_back(Rotation(0.15f * float(row), 0.0f, 0.0f));
    }
    return motion;
}

std::string MotionFileName(int row, int column)
{
    return std::string("ATV_rider_turn_") + Rows[row] + "_" + Columns[column] + ".mot";
}

// Steering turns the bars about y, 15 degrees to the left at the frame twice the middle
// one (full lock left) and to the right at frame 0. Each wheel's suspension node travels half
// a unit about its place in the model: the front wheels from the top of their travel (frame
// 0) down, the rear wheels from the bottom (frame 0) up, as the game plays the rear wheels'
// frames the other way round.
TSuspensionAnimation SuspensionAnimation()
{
    TSuspensionAnimation a;
    a.Duration = float(AnimationFrames) * FrameSeconds;
    const struct
    {
        const char* Name;
        int8_t Channel;
    } bones[] = {{"handlebars", 0},
                 {"suspleftfront", 1},
                 {"susprightfront", 2},
                 {"suspleftrear", 3},
                 {"susprightrear", 4}};
    for (const auto& bone : bones)
    {
        TSuspensionBone b{bone.Name, bone.Channel, {}};
        for (int f = 0; f < AnimationFrames; ++f)
        {
            const float t = float(f) / float(AnimationFrames - 1);
            const float travel = bone.Channel <= 2 ? 0.25f - 0.5f * t : 0.5f * t - 0.25f;
            b.Frames.push_back(bone.Channel == 0 ? MatrixRotationY(Lock(f) * 15.0f * Pi / 180.0f)
                                                 : MatrixTranslation(0.0f, travel, 0.0f));
        }
        a.Bones.push_back(std::move(b));
    }
    return a;
}

bool WriteMotionsList(const std::string& fileName)
{
    TKexIniFile list;
    list.Lines = {"[General info]", "NumberOfMotions=9"};
    int k = 1;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column, ++k)
        {
            const std::string keyword = std::string("turn_") + Rows[row] + "_" + Columns[column];
            list.Lines.push_back("[Motion " + std::to_string(k) + "]");
            list.Lines.push_back("name=ATV rider " + keyword);
            list.Lines.push_back("vue=" + MotionFileName(row, column));
        }
    list.SaveToFile(fileName);
    return true;
}
} // namespace

bool WriteSampleMotions(const std::string& programFolder, std::string& error)
{
    const std::string models = IncludeTrailingSlash(programFolder) + "models/";
    const std::string defaults = IncludeTrailingSlash(programFolder) + "defaults/";
    try
    {
        std::filesystem::create_directories(models);
        std::filesystem::create_directories(defaults);
        WriteMotionsList(models + RiderMotionsList);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
            {
                std::vector<uint8_t> bytes;
                const TResult written = WriteMotFile(TurnMotion(row, column), bytes);
                if (!written)
                {
                    error = MotionFileName(row, column) + ": " + written.Text();
                    return false;
                }
                WriteFileAtomically(models + MotionFileName(row, column), bytes.data(),
                                    bytes.size());
            }

        std::vector<uint8_t> spring;
        const TResult made = suspensionanim::Write(SuspensionAnimation(), spring);
        if (!made)
        {
            error = std::string(SuspensionBlock) + ": " + made.Text();
            return false;
        }
        TMemoryStream block(std::move(spring));
        TKexFileStream kex;
        kex.CreateForWrite(defaults + SuspensionFile);
        const int kAnimationData = 2;
        if (kex.WriteFileHeader(0, 1, 1) != 0 ||
            kex.WriteBlock(block, kAnimationData, 0, 0, SuspensionBlock) != 0 || kex.Close() != 0)
        {
            error = std::string(SuspensionFile) + ": " + TKexFileStream::ErrorText(kex.LastError());
            return false;
        }
    }
    catch (const std::exception& e)
    {
        error = e.what();
        return false;
    }
    return true;
}
} // namespace samples
