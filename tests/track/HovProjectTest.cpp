#include "track/HovProject.h"

#include "ProjectWriter.h"

#include "platform/MessageBoxService.h"
#include "terrain/OstTerrain.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstring>

namespace
{
std::vector<float> Grid(float (*f)(int row, int column))
{
    std::vector<float> g(size_t(THOVProject::LandSize) * THOVProject::LandSize);
    for (int r = 0; r < THOVProject::LandSize; ++r)
        for (int c = 0; c < THOVProject::LandSize; ++c)
            g[size_t(r) * THOVProject::LandSize + c] = f(r, c);
    return g;
}

TEST(HovProject, FindsRecordsByLengthAndNameInAnyCaseAndSkipsTheirPayloads)
{
    TProjectWriter w;
    w.Zeros(5);
    w.Name("CHOVLevel").Zeros(12).Str("a").Str("b").Str("c").Str("d").Zeros(20).Str("e").Zeros(5);
    w.Name("chovskybox", 4).Zeros(8).Str("wrong.cub").Zeros(60); // length does not match the name
    w.Name("chovtrack").Zeros(4);
    w.Bytes.insert(w.Bytes.end(), {3, 0, 0, 0, 'x', 'y', 'z'}); // three bytes of track data
    w.Sky("Data\\Sky\\Sky07.DX.CUB", "ChovSkyBox");
    w.Land(Grid([](int r, int) { return float(r) / 256.0f; }));
    w.Name("chovregion").Zeros(16);

    const THOVProject project(w.Bytes);
    EXPECT_EQ(project.Status, 0) << project.StatusText;
    EXPECT_EQ(project.SkyFileName, "Data\\Sky\\Sky07.DX.CUB");
    EXPECT_EQ(project.RecordsRead, (std::vector<std::string>{"chovlevel", "chovtrack", "chovskybox",
                                                             "chovland", "chovregion"}));
    EXPECT_FLOAT_EQ(project.LandHeight(128, 7), 0.5f);
    EXPECT_FLOAT_EQ(project.LandHeight(256, 256), 1.0f);
    EXPECT_EQ(project.Header[0], 0xEE);
}

TEST(HovProject, DamagedAndTruncatedFilesReadWhatIsThere)
{
    // A 255 length byte marks the project damaged, and reading goes on after it.
    TProjectWriter bad;
    bad.Name("chovactivityrace").Zeros(4);
    const size_t at = bad.Bytes.size();
    bad.Bytes.push_back(255);
    bad.Zeros(8).Sky("sky01.dx.cub");
    const THOVProject damaged(bad.Bytes);
    EXPECT_EQ(damaged.Status, -2);
    EXPECT_EQ(damaged.StatusText, "Bad string length at: " + std::to_string(at));
    EXPECT_EQ(damaged.SkyFileName, "sky01.dx.cub");

    // A land record cut short keeps the heights that are there and zeros the rest.
    TProjectWriter cut;
    cut.Land(Grid([](int, int) { return 0.25f; }), 4 * 300);
    const THOVProject truncated(cut.Bytes);
    EXPECT_EQ(truncated.Status, 0);
    EXPECT_FLOAT_EQ(truncated.LandHeight(0, 299 - 257), 0.25f);
    EXPECT_FLOAT_EQ(truncated.LandHeight(1, 43), 0.0f);

    // A string running past the end, a texture whose bitmap claims more than the file holds,
    // and a track record with a huge skip stay inside the bytes.
    for (TBytes tail : {TBytes{20, 'a', 'b'},
                        TBytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'B', 'M', 255, 255, 255, 127},
                        TBytes{1, 0, 0, 0, 255, 255, 255, 127}})
    {
        for (const char* name : {"chovskybox", "chovtexture", "chovtrack"})
        {
            TProjectWriter w;
            w.Name(name);
            w.Bytes.insert(w.Bytes.end(), tail.begin(), tail.end());
            const THOVProject p(w.Bytes);
            EXPECT_EQ(p.RecordsRead.size(), 1u) << name;
        }
    }

    // No recognisable record: a clean read with nothing in it; shorter than a header: damaged.
    EXPECT_EQ(THOVProject(TBytes(64, 'c')).Status, 0);
    EXPECT_EQ(THOVProject(TBytes(64, 'c')).SkyFileName, "");
    EXPECT_EQ(THOVProject(TBytes(3, 1)).Status, -2);
}

class ProjectMatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 3 x 3 sections; the middle one holds a ramp that rises with the image row, so a
        // project laid out the other way round cannot match.
        ASSERT_TRUE(Ground.CreateFlatTerrain(3, 20.0f, 100.0f, 4.0f));
        QImage ramp(257, 257, QImage::Format_RGB888);
        for (int y = 0; y < 257; ++y)
            for (int x = 0; x < 257; ++x)
            {
                const int g = std::min(y, 255);
                ramp.setPixel(x, y, qRgb(g, g, g));
            }
        ASSERT_TRUE(Ground.ImportDisplacementMap(1, 1, ramp));
    }

    static std::vector<float> Ramp(bool flipped)
    {
        if (flipped)
            return Grid([](int r, int) { return std::min(256 - r, 255) * 256 / 65535.0f; });
        return Grid([](int r, int) { return std::min(r, 255) * 256 / 65535.0f; });
    }

    TOstTerrain Ground;
};

TEST_F(ProjectMatch, SkyAndMiddleSectionMustAgree)
{
    TScriptedMsgBox box;
    Ground.Messages = &box;
    TProjectWriter w;
    w.Sky("C:\\Game\\Sky\\SKY01.dx.cub").Land(Ramp(false));
    const THOVProject project(w.Bytes);
    EXPECT_TRUE(ProjectMatchesPackage(project, "sky01.cub", Ground));
    EXPECT_FALSE(ProjectMatchesPackage(project, "sky02.cub", Ground));

    TProjectWriter flipped;
    flipped.Sky("sky01.dx.cub").Land(Ramp(true));
    EXPECT_FALSE(ProjectMatchesPackage(THOVProject(flipped.Bytes), "sky01.cub", Ground));

    TOstTerrain empty;
    empty.Messages = &box;
    EXPECT_FALSE(ProjectMatchesPackage(project, "sky01.cub", empty));
}

TEST_F(ProjectMatch, UpTo256DifferingSamplesStillMatch)
{
    for (const int differing : {256, 257})
    {
        std::vector<float> land = Ramp(false);
        for (int i = 0; i < differing; ++i)
            land[size_t(i)] = (i % 2) ? 0.99f : -1.0f; // wrong height, or out of range
        TProjectWriter w;
        w.Sky("sky01.dx.cub").Land(land);
        EXPECT_EQ(ProjectMatchesPackage(THOVProject(w.Bytes), "sky01.cub", Ground),
                  differing == 256);
    }
}

} // namespace
