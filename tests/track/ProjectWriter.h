// Project files made by the tests, laid out the way the game's level editor writes them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using TBytes = std::vector<uint8_t>;

// Writes project files the way the game's level editor lays them out: an 8-byte header, then
// records, each a 16-bit name length, the name and its payload.
class TProjectWriter
{
public:
    TProjectWriter() { Bytes.assign(8, 0xEE); }

    TProjectWriter& Name(const std::string& name, int lengthField = -1)
    {
        const int len = lengthField < 0 ? int(name.size()) : lengthField;
        Bytes.push_back(uint8_t(len));
        Bytes.push_back(uint8_t(len >> 8));
        Bytes.insert(Bytes.end(), name.begin(), name.end());
        return *this;
    }
    TProjectWriter& Zeros(size_t n)
    {
        Bytes.insert(Bytes.end(), n, 0);
        return *this;
    }
    TProjectWriter& Str(const std::string& s)
    {
        Bytes.push_back(uint8_t(s.size()));
        Bytes.insert(Bytes.end(), s.begin(), s.end());
        return *this;
    }
    TProjectWriter& Sky(const std::string& name, const std::string& recordName = "chovskybox")
    {
        return Name(recordName).Zeros(8).Str(name).Zeros(60);
    }
    TProjectWriter& Land(const std::vector<float>& heights, size_t keep = SIZE_MAX)
    {
        Name("chovland").Zeros(8);
        TBytes data(heights.size() * 4);
        std::memcpy(data.data(), heights.data(), data.size());
        data.resize(std::min(keep, data.size()));
        Bytes.insert(Bytes.end(), data.begin(), data.end());
        if (keep == SIZE_MAX)
            Zeros(4);
        return *this;
    }

    TBytes Bytes;
};
} // namespace
