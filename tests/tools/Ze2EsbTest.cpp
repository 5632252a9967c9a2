// ze2 esb info|export on eco-system files made here, alone and inside a package.
#include "TestUtil.h"
#include "core/Paths.h"
#include "core/StrUtils.h"
#include "core/Streams.h"
#include "scene/HovEsbFile.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
// Two definitions and two trees: one at the origin, one at the far corner of the extent.
std::vector<uint8_t> SmallEcoSystem(float extent)
{
    // The bush is copied from the pine, then given its own model and sizeA. It keeps sizeB, which
    // is why both definitions print sizeB 2.000..8.000.
    THovEsbFile esb;
    TTreeDef pine;
    pine.ModelName = "pine.dxg";
    pine.BillboardName = "EcoBillboards.dxt";
    pine.SetSizeA(10, 5, 20);
    pine.SetSizeB(4, 2, 8);
    TTreeDef bush = pine;
    bush.ModelName = "bush.dxg";
    bush.SetSizeA(2, 1.5f, 2.25f);
    esb.AddDef(pine);
    esb.AddDef(bush);
    // One tree of definition 0 is placed at the origin, and one of definition 1 at (extent, 0,
    // extent).
    esb.AddTree({0, {0, 0, 0}, 1, 1});
    esb.AddTree({1, {extent, 0, extent}, 1, 1});
    TMemoryStream s;
    // The extent passed here, together with the one assumed at export, decides the far tree's
    // exported x. Saved at 4096, it exports as 4096 by default and as 2048 with --extent 2048.
    esb.SaveToStream(s, extent);
    return s.TakeBytes();
}

// The x of the export's last tree line.
double LastTreeX(const std::string& text)
{
    // The search for the line break starts three characters back, to skip the text's own trailing
    // "\r\n". The x is the field after the first comma, since the first field is the definition
    // index.
    const size_t line = text.rfind("\r\n", text.size() - 3);
    const size_t comma = text.find(',', line);
    return std::stod(text.substr(comma + 1));
}
} // namespace

TEST(Ze2Esb, InfoListsTheDefinitionsAndTheTreeCount)
{
    TTempDir dir;
    const std::string file = dir.Write("eco.esb", SmallEcoSystem(4096));
    const std::string expected =
        "def 0: model pine.dxg billboard EcoBillboards.dxt sizeA 5.000..20.000 sizeB 2.000..8.000\n"
        "def 1: model bush.dxg billboard EcoBillboards.dxt sizeA 1.500..2.250 sizeB 2.000..8.000\n"
        "trees: 2\n";
    TRunResult r = RunZe2({"esb", "info", file});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, expected);

    // Inside a package: the first entry ending in ".esb".
    const std::string other = dir.Write("other.txt", std::string("not trees"));
    const std::string pak = dir.File("track.pak");
    ASSERT_EQ(
        RunZe2({"pak", "create", pak, "Data\\eco.esb.txt=" + other, "Data\\trees\\eco.esb=" + file})
            .ExitCode,
        0);
    r = RunZe2({"esb", "info", pak});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, expected);
}

TEST(Ze2Esb, BadFilesFailWithAReason)
{
    TTempDir dir;
    // A truncated file is reported as damaged. A file whose first byte is set to 3 is refused with
    // a message naming version 2.
    std::vector<uint8_t> cut = SmallEcoSystem(4096);
    cut.resize(100);
    std::vector<uint8_t> version3 = SmallEcoSystem(4096);
    version3[0] = 3;
    struct TCase
    {
        std::vector<std::string> Args;
        int Exit;
        const char* Says;
    };
    const std::vector<TCase> cases = {
        {{"esb", "info", dir.Write("cut.esb", cut)}, 1, "damaged"},
        {{"esb", "info", dir.Write("v3.esb", version3)}, 1, "version 2"},
        {{"esb", "info", dir.File("missing.esb")}, 1, "cannot read"},
        {{"esb", "export", dir.Write("v3b.esb", version3), dir.File("out.txt")}, 1, "version 2"},
        {{"esb", "info", dir.Write("ok.esb", SmallEcoSystem(4096)), "--extent", "0"},
         2,
         "--extent"},
        {{"esb", "info"}, 2, ""},
    };
    for (const TCase& c : cases)
    {
        const TRunResult r = RunZe2(c.Args);
        EXPECT_EQ(r.ExitCode, c.Exit) << c.Args.back();
        EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    }
    // The failed export of the version 3 file left no output file behind.
    EXPECT_FALSE(FileExists(dir.File("out.txt")));
    const std::string noTrees = dir.File("none.pak");
    // The package's only entry is a .txt, so no eco-system file is found and the tool exits 1.
    ASSERT_EQ(RunZe2({"pak", "create", noTrees, "Data\\a.txt=" + dir.File("cut.esb")}).ExitCode, 0);
    const TRunResult r = RunZe2({"esb", "info", noTrees});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("no eco-system file"), std::string::npos) << r.Err;
}

TEST(Ze2Esb, ExportWritesTheTextOverTheExtentOfTheTrack)
{
    TTempDir dir;
    const std::string file = dir.Write("eco.esb", SmallEcoSystem(4096));
    // trees.csv is asked for, but the text is then read from trees.txt, where the tool writes it.
    TRunResult r = RunZe2({"esb", "export", file, dir.File("trees.csv")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const std::string text = ReadFileText(dir.File("trees.txt"));
    // The text starts with the tree count on its own line, then one line per tree, all ending in
    // "\r\n".
    EXPECT_EQ(text.substr(0, text.find("\r\n", 3) + 2),
              "2\r\n0,0.0000000,0.0000000,0.0000000,4.0000000,10.0000000\r\n");
    EXPECT_DOUBLE_EQ(LastTreeX(text), 4096);
    ASSERT_EQ(RunZe2({"esb", "export", file, dir.File("half.txt"), "--extent", "2048"}).ExitCode,
              0);
    EXPECT_DOUBLE_EQ(LastTreeX(ReadFileText(dir.File("half.txt"))), 2048);

    // In a package with a terrain and a scene, the extent is the terrain's width and the
    // scene's border on both sides.
    const std::string trn = dir.File("flat.trn");
    ASSERT_EQ(
        RunZe2({"trn", "flat", trn, "--tiles", "2", "--base", "0", "--max", "10", "--grid", "2"})
            .ExitCode,
        0);
    r = RunZe2({"trn", "info", trn});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // Sections and spacing are read from trn info's tab-separated lines, because the extent is
    // derived from the terrain width.
    double sectionsX = 0, spacing = 0;
    std::istringstream in(r.Out);
    for (std::string line; std::getline(in, line);)
    {
        const std::vector<std::string> f = SplitString(line, '\t');
        if (f.size() >= 2 && f[0] == "sections")
            sectionsX = std::stod(f[1]);
        if (f.size() >= 2 && f[0] == "spacing")
            spacing = std::stod(f[1]);
    }
    ASSERT_GT(sectionsX * spacing, 0) << r.Out;
    // A border width of 100 is set in the scene, which adds 200 to the extent since it applies on
    // both sides.
    const std::string scn =
        dir.Write("t.scn", std::string("[Environment]\r\nTerrainBorderWidth=100\r\n"));
    const std::string pak = dir.File("track.pak");
    ASSERT_EQ(RunZe2({"pak", "create", pak, "Data\\t.trn=" + trn, "Data\\t.scn=" + scn,
                      "Data\\t.esb=" + file})
                  .ExitCode,
              0);
    r = RunZe2({"esb", "export", pak, dir.File("pak.txt")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // The far tree's x is the package's derived extent: the terrain's sections times 256 times its
    // spacing, plus twice the border.
    EXPECT_NEAR(LastTreeX(ReadFileText(dir.File("pak.txt"))), sectionsX * 256 * spacing + 200,
                1e-3);
}
