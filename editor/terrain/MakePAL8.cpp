/*
 * Reduces the colours of many images to one 256-entry palette. Pixels are first tallied per 24-bit
 * colour in saturating byte counters. MakePalette lists the tallied colours by count and, when
 * there are more than 256, lets TMerger fold the least frequent colour into its nearest live
 * colour until 256 remain. TMerger keeps the live entries in a set ordered by (count, sequence),
 * whose front is the next to be merged, and in a grid of colour cells that limits the nearest
 * search. TPal8Matcher then maps colours to the finished palette and caches each answer per
 * colour.
 */
#include "terrain/MakePAL8.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <tuple>

namespace
{
constexpr int ColourCount = 1 << 24;

// Alpha never takes part. Example: 0x102030 and 0x0F2232 are 1 + 2 + 2 = 5 apart; the range is 0
// to 765.
int Distance(uint32_t a, uint32_t b)
{
    return std::abs(int((a >> 16) & 255) - int((b >> 16) & 255)) +
           std::abs(int((a >> 8) & 255) - int((b >> 8) & 255)) +
           std::abs(int(a & 255) - int(b & 255));
}

// The merge works on a list ordered by (count, sequence); a grid of 8 x 8 x 8 colour cells
// finds the nearest live colour without scanning the whole list.
constexpr int CellBits = 3;
constexpr int CellsPerAxis = 256 >> CellBits;

struct TEntry
{
    uint32_t Colour;
    uint64_t Count;
    uint64_t Seq;
    int Cell;
    int SlotInCell;
};

// The top five bits of each channel pick the cell. Example: 0xFF0810 gives 31, 1 and 2 per
// channel, so the cell is (31 * 32 + 1) * 32 + 2 = 31778.
int CellOf(uint32_t colour)
{
    const int r = int((colour >> 16) & 255) >> CellBits;
    const int g = int((colour >> 8) & 255) >> CellBits;
    const int b = int(colour & 255) >> CellBits;
    return (r * CellsPerAxis + g) * CellsPerAxis + b;
}

// Entry indices stay fixed for the merger's life. A merged entry stays in FEntries but leaves
// FOrder and its cell, so only those two tell which entries are live.
class TMerger
{
public:
    // MakePalette hands in Seq 0 to n - 1, so FNextSeq starts past them and every grown entry
    // sorts after all entries of its new count.
    explicit TMerger(std::vector<TEntry> entries)
        : FEntries(std::move(entries)), FCells(size_t(CellsPerAxis) * CellsPerAxis * CellsPerAxis)
    {
        for (size_t i = 0; i < FEntries.size(); ++i)
        {
            TEntry& e = FEntries[i];
            e.Cell = CellOf(e.Colour);
            e.SlotInCell = int(FCells[size_t(e.Cell)].size());
            FCells[size_t(e.Cell)].push_back(int(i));
            FOrder.insert({e.Count, e.Seq, int(i)});
        }
        FNextSeq = FEntries.size();
    }

    // Each pass takes the front of FOrder (least count, then lowest Seq). It removes that entry
    // from its cell before the search, so Nearest cannot return it, and adds its count to the
    // nearest live entry, which keeps its own colour. The target's key changes, so it is erased
    // and reinserted with a fresh Seq. n entries take n - limit passes.
    void ReduceTo(size_t limit)
    {
        while (FOrder.size() > limit)
        {
            const int victim = std::get<2>(*FOrder.begin());
            FOrder.erase(FOrder.begin());
            RemoveFromCell(victim);
            const int target = Nearest(FEntries[size_t(victim)].Colour);
            TEntry& t = FEntries[size_t(target)];
            FOrder.erase({t.Count, t.Seq, target});
            t.Count += FEntries[size_t(victim)].Count;
            t.Seq = FNextSeq++;
            FOrder.insert({t.Count, t.Seq, target});
        }
    }

    std::vector<uint32_t> Colours() const
    {
        std::vector<uint32_t> out;
        for (const auto& o : FOrder)
            out.push_back(FEntries[size_t(std::get<2>(o))].Colour);
        return out;
    }

private:
    // Swap-with-last removal: the cell's last index fills the freed slot, and its SlotInCell is
    // updated to match.
    void RemoveFromCell(int index)
    {
        std::vector<int>& cell = FCells[size_t(FEntries[size_t(index)].Cell)];
        const int slot = FEntries[size_t(index)].SlotInCell;
        cell[size_t(slot)] = cell.back();
        FEntries[size_t(cell[size_t(slot)])].SlotInCell = slot;
        cell.pop_back();
    }

    // The live entry nearest to colour; among equals the one first in list order.
    int Nearest(uint32_t colour) const
    {
        const int hr = int((colour >> 16) & 255) >> CellBits;
        const int hg = int((colour >> 8) & 255) >> CellBits;
        const int hb = int(colour & 255) >> CellBits;
        int best = -1;
        int bestDist = 0;
        // Ring counts cells outward from the colour's own cell along the farthest channel, and 32
        // rings cover the grid. Example: a best distance of 12 is not final after ring 1 (limit 8)
        // but is after ring 2 (limit 16).
        for (int ring = 0; ring < CellsPerAxis; ++ring)
        {
            for (int r = std::max(0, hr - ring); r <= std::min(CellsPerAxis - 1, hr + ring); ++r)
                for (int g = std::max(0, hg - ring); g <= std::min(CellsPerAxis - 1, hg + ring);
                     ++g)
                {
                    // Inside the ring's shell only the two end cells of a line belong to it.
                    const bool edgeRG = std::abs(r - hr) == ring || std::abs(g - hg) == ring;
                    // On an inner (r, g) line only b = hb - ring and hb + ring lie on the shell.
                    // Ring 0 has one cell and steps by 1.
                    const int step = edgeRG || ring == 0 ? 1 : 2 * ring;
                    for (int b = hb - ring; b <= hb + ring; b += step)
                    {
                        if (b < 0 || b >= CellsPerAxis)
                            continue;
                        const int cell = (r * CellsPerAxis + g) * CellsPerAxis + b;
                        for (const int i : FCells[size_t(cell)])
                        {
                            const TEntry& e = FEntries[size_t(i)];
                            const int d = Distance(colour, e.Colour);
                            // A tie goes to the smaller (Count, Seq), which is the entry earlier
                            // in list order.
                            if (best < 0 || d < bestDist ||
                                (d == bestDist &&
                                 std::tie(e.Count, e.Seq) < std::tie(FEntries[size_t(best)].Count,
                                                                     FEntries[size_t(best)].Seq)))
                            {
                                best = i;
                                bestDist = d;
                            }
                        }
                    }
                }
            // Every colour in the next ring is at least ring * 8 + 1 away.
            if (best >= 0 && bestDist <= ring * (1 << CellBits))
                break;
        }
        return best;
    }

    std::vector<TEntry> FEntries;
    std::vector<std::vector<int>> FCells;
    std::set<std::tuple<uint64_t, uint64_t, int>> FOrder;
    uint64_t FNextSeq = 0;
};
} // namespace

TMakePAL8::TMakePAL8() : FCounts(ColourCount, 0) {}
TMakePAL8::~TMakePAL8() = default;

// Only the low 24 bits pick the counter. A counter stuck at 255 makes all colours seen that often
// rank alike.
void TMakePAL8::AddPixels(const TColorARGB* pixels, size_t count)
{
    uint8_t* counts = FCounts.data();
    for (size_t i = 0; i < count; ++i)
    {
        uint8_t& c = counts[pixels[i] & 0xFFFFFF];
        if (c != 255)
            ++c;
    }
}

// A null image adds nothing. Formats other than the two 32-bit ones are counted through a 32-bit
// copy.
void TMakePAL8::AddImage(const QImage& image)
{
    if (image.isNull())
        return;
    const QImage img =
        image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32
            ? image
            : image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        AddPixels(reinterpret_cast<const TColorARGB*>(img.constScanLine(y)), size_t(img.width()));
}

// The counters are scanned in colour order and then sorted stably by count, which gives the list
// order the merge needs. Example: counts 5, 2 and 2 for colours 0x10, 0x30 and 0x20 list as 0x20,
// 0x30, 0x10 with Seq 0, 1, 2.
TPalette256 TMakePAL8::MakePalette(int* colourCount) const
{
    std::vector<TEntry> entries;
    for (uint32_t c = 0; c < uint32_t(ColourCount); ++c)
        if (FCounts[c])
            entries.push_back({c, FCounts[c], 0, 0, 0});
    // By count, then by colour (the order of the scan above).
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TEntry& a, const TEntry& b) { return a.Count < b.Count; });
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].Seq = i;

    std::vector<uint32_t> colours;
    if (entries.size() <= 256)
    {
        for (const TEntry& e : entries)
            colours.push_back(e.Colour);
    }
    else
    {
        TMerger merger(std::move(entries));
        merger.ReduceTo(256);
        colours = merger.Colours();
    }
    TPalette256 palette;
    palette.fill(0xFF000000u);
    for (size_t i = 0; i < colours.size(); ++i)
        palette[i] = 0xFF000000u | colours[i];
    // The count is 0 when nothing was counted, which leaves an all-black palette.
    if (colourCount)
        *colourCount = int(colours.size());
    return palette;
}

TPal8Matcher::TPal8Matcher(const TPalette256& palette)
    : FPalette(palette), FCache(ColourCount, int16_t(-1))
{
}

// Alpha is ignored on both sides. Only a strictly smaller distance replaces the best, so the
// lowest index wins a tie, and an exact match ends the scan early. The answer is cached, so each
// colour is searched only once.
uint8_t TPal8Matcher::Match(TColorARGB colour)
{
    const uint32_t rgb = colour & 0xFFFFFF;
    int16_t& cached = FCache[rgb];
    if (cached >= 0)
        return uint8_t(cached);
    int best = 0;
    int bestDist = Distance(rgb, FPalette[0]);
    for (int i = 1; i < 256 && bestDist > 0; ++i)
    {
        const int d = Distance(rgb, FPalette[size_t(i)]);
        if (d < bestDist)
        {
            best = i;
            bestDist = d;
        }
    }
    cached = int16_t(best);
    return uint8_t(best);
}

// out needs room for width * height bytes. Formats other than the two 32-bit ones go through a
// 32-bit copy.
void TPal8Matcher::MapImage(const QImage& image, uint8_t* out)
{
    const QImage img =
        image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32
            ? image
            : image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
    {
        const TColorARGB* row = reinterpret_cast<const TColorARGB*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            *out++ = Match(row[x]);
    }
}
