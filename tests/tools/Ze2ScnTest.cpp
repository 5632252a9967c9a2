/*
 * Tests ze2 scn info and scn resave on a scene built with THOVScene and saved to memory. The info
 * report gives the name, object count, sky, ecosystem file and terrain size, then one line per
 * object with its position to three decimals. The report must be the same for the loose file and
 * for a package where the scene follows a text entry. Resave must reproduce the saved bytes
 * exactly.
 */
#include "TestUtil.h"
#include "archive/HovFolder.h"
#include "core/Streams.h"
#include "scene/HovScene.h"

#include <gtest/gtest.h>

namespace
{
std::string SampleScene()
{
    THOVScene scene;
    // The 3 passed here is what the report shows as terrain 3x3.
    scene.NewScene("Dust Bowl", "DustBowl", 4.5f, 3, "sky02.cub");
    scene.EcoSystemFile = "DustBowl.esb";
    TSceneObject o;
    o.Name = "fence01";
    o.Position = {1.25f, 2.5f, -3.0f};
    scene.AppendObject(o);
    o.Name = "banner02";
    o.Position = {100, 0, 200.125f};
    // The hidden flag does not appear in the info report.
    o.Hide = true;
    scene.AppendObject(o);
    TMemoryStream m;
    scene.Save(m, false, nullptr, nullptr);
    // The bytes are returned as a string so the tests can write them out and compare text
    // directly.
    return std::string(m.Bytes().begin(), m.Bytes().end());
}
} // namespace

TEST(Ze2Scn, InfoOfASceneFileAndOfAPackage)
{
    TTempDir dir;
    const std::string scn = dir.Write("DustBowl.scn", SampleScene());
    const std::string expected = "name\tDust Bowl\nobjects\t2\nsky\tsky02.cub\n"
                                 "ecosystem\tDustBowl.esb\nterrain\t3x3\n"
                                 "object\t0\tfence01\t1.250\t2.500\t-3.000\n"
                                 "object\t1\tbanner02\t100.000\t0.000\t200.125\n";
    TRunResult r = RunZe2({"scn", "info", scn});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, expected);

    {
        auto pak = THovFolder::CreateEmpty(dir.File("t.pak"));
        TMemoryStream text(std::vector<uint8_t>{'x'});
        // A text entry comes first, so the scene has to be found among other entries.
        pak->AddEntry("Data\\UserTracks\\DustBowl\\DustBowl.txt", &text);
        pak->AddFile("Data\\UserTracks\\DustBowl\\DustBowl.scn", scn);
        pak->SaveAs(dir.File("t.pak"));
    }
    r = RunZe2({"scn", "info", dir.File("t.pak")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, expected);

    {
        auto pak = THovFolder::CreateEmpty(dir.File("none.pak"));
        TMemoryStream text(std::vector<uint8_t>{'x'});
        pak->AddEntry("Data\\UserTracks\\T\\T.txt", &text);
        pak->SaveAs(dir.File("none.pak"));
    }
    r = RunZe2({"scn", "info", dir.File("none.pak")});
    EXPECT_EQ(r.ExitCode, 1);
    // A package with no scene entry exits with 1.
    EXPECT_NE(r.Err.find("no scene file in"), std::string::npos);
    EXPECT_EQ(RunZe2({"scn", "info", dir.File("missing.scn")}).ExitCode, 1);
    EXPECT_EQ(RunZe2({"scn", "info"}).ExitCode, 2);
}

TEST(Ze2Scn, ResaveKeepsTheScene)
{
    TTempDir dir;
    const std::string text = SampleScene();
    const std::string scn = dir.Write("in.scn", text);
    TRunResult r = RunZe2({"scn", "resave", scn, dir.File("out.scn")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // The output must be byte for byte equal to what THOVScene wrote.
    EXPECT_EQ(ReadFileText(dir.File("out.scn")), text);

    // A hand-written file with damaged values loads with defaults and resaves.
    dir.Write("hand.scn", "[SceneInfo]\nSceneName=Hand\n[StaticModels]\nNumberOfStaticModels=x\n");
    r = RunZe2({"scn", "resave", dir.File("hand.scn"), dir.File("hand2.scn")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    r = RunZe2({"scn", "info", dir.File("hand2.scn")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // The unparsable NumberOfStaticModels yields 0 objects; missing keys come out empty, and the
    // terrain as 0x0.
    EXPECT_EQ(r.Out, "name\tHand\nobjects\t0\nsky\t\necosystem\t\nterrain\t0x0\n");
}
