/*
 * Keeps a flat list of two-coordinate points that can be found by index or by nearness. It can
 * also fill that list from a VUE text export, where each transform line adds its translation as
 * one point.
 */
#include "layout/KexSplinePath.h"

#include "archive/KexIniFile.h"
#include "core/StrUtils.h"
#include "core/Streams.h"

#include <cmath>

int TKexSplinePath::AddPoint(float a, float b)
{
    TSplinePathPoint p;
    p.A = a;
    p.B = b;
    FPoints.push_back(p);
    return Count() - 1;
}

void TKexSplinePath::SetPoint(int index, float a, float b)
{
    if (TSplinePathPoint* p = Point(index))
    {
        p->A = a;
        p->B = b;
    }
}

int TKexSplinePath::FindPoint(float a, float b) const
{
    // The search runs from the end, so when several points lie within FindTolerance, the one added
    // last wins.
    for (int i = Count() - 1; i >= 0; --i)
    {
        const TSplinePathPoint& p = FPoints[size_t(i)];
        if (std::fabs(p.A - a) < FindTolerance && std::fabs(p.B - b) < FindTolerance)
            return i;
    }
    return -1;
}

void TKexSplinePath::Clear()
{
    FPoints.clear();
    Name.clear();
}

const TSplinePathPoint* TKexSplinePath::Point(int index) const
{
    return index >= 0 && index < Count() ? &FPoints[size_t(index)] : nullptr;
}

TSplinePathPoint* TKexSplinePath::Point(int index)
{
    return index >= 0 && index < Count() ? &FPoints[size_t(index)] : nullptr;
}

bool TKexSplinePath::LoadVue(const std::string& fileName)
{
    Clear();
    std::vector<uint8_t> bytes;
    try
    {
        // A read failure leaves the path empty and returns false.
        bytes = ReadWholeFile(fileName);
    }
    catch (const EStreamError&)
    {
        return false;
    }
    return LoadVueText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool TKexSplinePath::LoadVueText(std::string_view text)
{
    // The path is emptied first, so text with no transform line leaves nothing behind and returns
    // false.
    Clear();
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    // The next word of line from at (a quoted word without its quotes).
    auto nextWord = [&](std::string_view line, size_t& at)
    {
        while (at < line.size() && isBlank(line[at]))
            ++at;
        const size_t start = at;
        if (at < line.size() && line[at] == '"')
        {
            const size_t close = line.find('"', at + 1);
            // An unclosed quote takes the rest of the line as the word.
            at = close == std::string_view::npos ? line.size() : close + 1;
            return line.substr(start + 1,
                               (close == std::string_view::npos ? line.size() : close) - start - 1);
        }
        while (at < line.size() && !isBlank(line[at]))
            ++at;
        return line.substr(start, at - start);
    };
    // Frame lines ("frame N") only separate the frames; every transform line, whatever
    // object it moves, adds the translation of its matrix as the next point.
    for (const std::string& raw : SplitString(text, '\n'))
    {
        size_t at = 0;
        const std::string_view line(raw);
        const std::string_view keyword = nextWord(line, at);
        if (!SameText(keyword, "transform"))
            continue;
        // Each transform line replaces the name, so the path keeps the name from the last one.
        Name = AnsiToUtf8(nextWord(line, at));
        float matrix[12] = {};
        for (float& m : matrix)
            if (!IniTextToFloat(nextWord(line, at), m))
                m = 0.0f;
        // Entries 9 and 10 of the twelve are the first two values of the matrix's fourth row.
        AddPoint(matrix[9], matrix[10]);
    }
    return Count() > 0;
}
