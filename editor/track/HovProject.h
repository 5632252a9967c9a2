// The game's level-editor project file, as far as the track document needs it: the sky file
// name and the land height grid, read so that a project can be matched with its package.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TOstTerrain;

class THOVProject
{
public:
    static constexpr int LandSize = 257;

    // Reads the whole file. Bad content never raises: it sets Status to -2 instead. A file that
    // cannot be read raises the stream error of the file layer.
    explicit THOVProject(const std::string& fileName);
    // Reads a project held in memory (the same rules as the file constructor).
    explicit THOVProject(const std::vector<uint8_t>& bytes);

    std::array<uint8_t, 8> Header{};
    std::string SkyFileName;
    // LandSize rows of LandSize heights, each a fraction of the full height range (1.0 is the
    // height value 65535). Zero when the project holds no land record.
    std::vector<float> LandHeights;
    float LandHeight(int row, int column) const
    {
        return LandHeights[size_t(row) * LandSize + column];
    }

    // 0 when the file read cleanly, -2 when it is damaged; StatusText says why.
    int Status = 0;
    std::string StatusText;

    // The records recognised, in the order met (lower-case names); for the log and the tests.
    std::vector<std::string> RecordsRead;

private:
    void Parse(const std::vector<uint8_t>& bytes);
};

// True when the project and the loaded track belong together: the same sky, and the middle
// section of the terrain within 256 differing samples of the project's land grid (compared at
// the high byte of each height value).
bool ProjectMatchesPackage(const THOVProject& project, const std::string& sceneSkyName,
                           const TOstTerrain& terrain);
