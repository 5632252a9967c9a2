// The particle system: definitions read into effects (with their emitter files), the array
// of at most 255 live particles, and ageing: rising, growing, fading and expiring.
#include "ride/KexParticleSystem.h"
#include "SampleParticles.h"
#include "TestUtil.h"
#include "archive/KexIniFile.h"
#include "core/Streams.h"
#include "model/KexCustomModel.h"
#include "model/ModelFixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
class ParticleSystem : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(samples::WriteSampleParticles(Dir.Path() + "/", error)) << error;
        ASSERT_EQ(R.Res.AddFolder(Dir.Path() + "/", 0, "particles"), 0);
        System.Resources = &R.Res;
        System.Graphics = &R.Gfx;
    }
    bool Read(const std::string& text, bool append = false)
    {
        TMemoryStream stream(std::vector<uint8_t>(text.begin(), text.end()));
        return System.ReadEffects(stream, append);
    }

    TTempDir Dir;
    modelfixture::TModelResources R;
    TKexParticleSystem System;
};

// A definition of four frames and the given groups, on the sample atlas.
std::string Definition(const std::vector<std::string>& groups)
{
    std::string text = "[General Info]\nTextureMap=kexparticles.tga\nNumFrames=8\nNumGroups=" +
                       std::to_string(groups.size()) + "\n";
    for (int i = 0; i < 8; ++i)
        text += "[Frame" + std::to_string(i) + "]\nuvleft=" + std::to_string(i % 4 * 32) +
                "\nuvtop=" + std::to_string(i / 4 * 32) +
                "\nuvright=" + std::to_string(i % 4 * 32 + 32) +
                "\nuvbottom=" + std::to_string(i / 4 * 32 + 32) + "\n";
    for (size_t g = 0; g < groups.size(); ++g)
        text += "[Group" + std::to_string(g) + "]\n" + groups[g] + "\n";
    return text;
}
} // namespace

TEST_F(ParticleSystem, TheSampleDefinitionGivesTheDustEffectSizedByItsEmitterFile)
{
    ASSERT_TRUE(System.LoadEffects(samples::ParticleEffects, false));
    // Both effects, each with its emitter file, and both previews.
    ASSERT_EQ(System.EffectCount(), 2);
    EXPECT_EQ(System.EffectName(0), "Dust 1");
    EXPECT_EQ(System.IndexOfEffect("DUST 1"), 0);
    EXPECT_EQ(System.DustPreview, 0);
    EXPECT_EQ(System.GrassPreview, 1);
    EXPECT_EQ(System.Effect(1)->FirstFrame, 4);
    EXPECT_FLOAT_EQ(System.Effect(1)->InitialSize.x, 0.4f);
    const TParticleEffect& dust = *System.Effect(0);
    EXPECT_EQ(dust.Flags, 59u);
    EXPECT_FLOAT_EQ(dust.InitialSize.x, 0.6f);
    EXPECT_EQ(dust.FirstFrame, 0);
    EXPECT_EQ(dust.FrameCount, 4);
    ASSERT_NE(dust.Billboard, nullptr);
    EXPECT_EQ(dust.Billboard->QuadCount(), 8);
    // Frame 5 is the second of the second row: u from 0.25 to 0.5, v from 0.5 to 1.
    EXPECT_FLOAT_EQ(dust.Billboard->Vertices[5 * 4].U, 0.25f);
    EXPECT_FLOAT_EQ(dust.Billboard->Vertices[5 * 4 + 2].U, 0.5f);
    EXPECT_FLOAT_EQ(dust.Billboard->Vertices[5 * 4 + 1].V, 0.5f);

    // A missing file changes nothing and still counts as loaded.
    EXPECT_TRUE(System.LoadEffects("nothing", false));
    EXPECT_EQ(System.EffectCount(), 2);
}

TEST_F(ParticleSystem, GroupsNeedAKnownNameWithItsLetterCaseAndAppendKeepsWhatWasRead)
{
    ASSERT_TRUE(Read(Definition({"Name=\"dust 1\"\nFirstFrame=0\nLastFrame=3",
                                 "Name=\"Dust 1\"\nFirstFrame=4\nLastFrame=6",
                                 "Name=Dust 1\nFirstFrame=0\nLastFrame=1"})));
    ASSERT_EQ(System.EffectCount(), 1); // the lower-case name is not in the table
    EXPECT_EQ(System.Effect(0)->FirstFrame, 4);
    // 4, 6, 5, 4, ... by ((frame + 1) mod count) + first
    const TParticleEffect& e = *System.Effect(0);
    EXPECT_EQ(e.NextFrame(4), 6);
    EXPECT_EQ(e.NextFrame(6), 5);
    EXPECT_EQ(e.NextFrame(5), 4);

    // A definition without a texture, groups or frames reads nothing and keeps the effects.
    for (const std::string& bad : {std::string("[General Info]\nNumGroups=1\nNumFrames=1\n"),
                                   std::string("[General Info]\nTextureMap=a.tga\nNumFrames=1\n"),
                                   std::string("[General Info]\nTextureMap=a.tga\nNumGroups=1\n"),
                                   std::string("not a definition")})
    {
        EXPECT_FALSE(Read(bad));
        EXPECT_EQ(System.EffectCount(), 1);
    }
    // A file that only exists for the dirt: appended to the dust.
    std::ofstream(Dir.File("ATVtireDirtspray.emt")) << "[General Info]\nMinimumInitialSize=2\n";
    ASSERT_EQ(R.Res.AddFolder(Dir.Path() + "/", 0, "again"), 0);
    ASSERT_TRUE(Read(Definition({"Name=\"Dirt 1\"\nFirstFrame=0\nLastFrame=3",
                                 "Name=\"Dust 1\"\nFirstFrame=0\nLastFrame=3"}),
                     true));
    ASSERT_EQ(System.EffectCount(), 2);
    EXPECT_EQ(System.EffectName(1), "Dirt 1");
    EXPECT_EQ(System.Effect(0)->FirstFrame, 4); // the dust read before stays
    ASSERT_TRUE(Read(Definition({"Name=\"Dirt 1\"\nFirstFrame=0\nLastFrame=3"})));
    EXPECT_EQ(System.EffectCount(), 1); // without append the old effects go
}

TEST_F(ParticleSystem, TheArrayKeepsTheNewest255AndAgeingRemovesWithoutSkipping)
{
    ASSERT_TRUE(System.LoadEffects(samples::ParticleEffects, false));
    System.EmitParticle("Mud", {0, 0, 0}); // not loaded: nothing
    EXPECT_EQ(System.ParticleCount(), 0);
    for (int i = 0; i < 300; ++i)
        System.EmitParticle("Dust 1", {float(i), 0, 0});
    EXPECT_EQ(System.ParticleCount(), 255);
    EXPECT_FLOAT_EQ(System.GetParticle(0).Position.x, 299.0f);  // the newest first
    EXPECT_FLOAT_EQ(System.GetParticle(254).Position.x, 45.0f); // the oldest kept
    EXPECT_EQ(System.GetParticle(255).Effect, nullptr);         // out of range: empty
    EXPECT_FLOAT_EQ(System.GetParticle(0).Alpha, 1.0f);

    // A particle rises at 0.4 a second, grows 2.5 t - 0.0625 t^2, fades to nothing in 2.5
    // seconds and goes at 2.9.
    System.ClearParticles();
    System.EmitParticle("Dust 1", {0, 0, 0});
    for (int step = 0; step < 10; ++step)
        System.UpdateParticles(0.1f);
    TParticle p = System.GetParticle(0);
    EXPECT_NEAR(p.Position.y, 0.4f, 1e-4f);
    EXPECT_NEAR(p.Alpha, 0.6f, 1e-4f);
    // Growth changes after each step's growth: sum over k of (2.5 - 0.0125 k) x 0.1.
    EXPECT_NEAR(p.Size.x, 0.6f + 2.5f - 0.05625f, 1e-3f);
    EXPECT_EQ(p.Frame, 10 % 4); // a frame a pass

    // Two old particles between two young ones: the old ones expire in the same pass, and
    // the young one that moves into the first's place is still aged.
    System.ClearParticles();
    System.EmitParticle("Dust 1", {1, 0, 0});
    System.EmitParticle("Dust 1", {2, 0, 0});
    System.UpdateParticles(2.0f); // these two are now 2 seconds old
    System.EmitParticle("Dust 1", {3, 0, 0});
    System.EmitParticle("Dust 1", {4, 0, 0});
    System.UpdateParticles(1.0f);
    ASSERT_EQ(System.ParticleCount(), 2);
    EXPECT_FLOAT_EQ(System.GetParticle(0).Age, 1.0f);
    EXPECT_FLOAT_EQ(System.GetParticle(1).Age, 1.0f);

    // A fading particle 2.7 seconds old has no alpha left.
    System.ClearParticles();
    System.EmitParticle("Dust 1", {0, 0, 0});
    System.UpdateParticles(2.7f);
    EXPECT_LE(System.GetParticle(0).Alpha, 0.0f);
    // Closing the track frees the effects and their particles.
    System.ClearEffects();
    EXPECT_EQ(System.ParticleCount(), 0);
    EXPECT_EQ(System.IndexOfEffect("Dust 1"), -1);
}
