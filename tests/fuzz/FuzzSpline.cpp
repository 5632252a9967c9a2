// Fuzzes the spline reader: the input is a spline file. Whatever it keeps must hang together
// (sections numbered by position, their points one after another, every index naming a
// point), and is written again and must load again, hanging together as well. Point counts
// may differ after the round trip: writing divides by the scale, so points a rounding apart
// can meet and their sections join.
#include "FuzzSupport.h"
#include "core/Streams.h"
#include "layout/OstSpline.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
void CheckWellFormed(const TOstSpline& spline)
{
    int expectedFirst = 0;
    for (int k = 0; k < spline.SectionCount(); ++k)
    {
        const TSplineSection* s = spline.Section(k);
        if (s->Index != k)
            std::abort();
        if (s->FirstNode < 0)
        {
            if (s->LastNode != -1)
                std::abort();
            continue;
        }
        if (s->FirstNode != expectedFirst || s->LastNode < s->FirstNode)
            std::abort();
        for (int n = s->FirstNode; n <= s->LastNode; ++n)
            if (spline.Node(n)->SectionIndex != k)
                std::abort();
        expectedFirst = s->LastNode + 1;
    }
    if (expectedFirst != spline.NodeCount())
        std::abort();
    if (spline.SelectedNode < -1 || spline.SelectedNode >= spline.NodeCount())
        std::abort();
    for (int index : {spline.StartNode, spline.FinishNode, spline.LoopStartNode})
        if (spline.NodeCount() == 0 ? index > 0 : index < 0 || index >= spline.NodeCount())
            std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try
    {
        TOstSpline spline;
        spline.Messages = fuzzsupport::Silent();
        spline.LoadFromMemory(data, size);
        CheckWellFormed(spline);
        TMemoryStream out;
        // Nothing is written without a usable scale; then there is nothing to read back.
        if (!spline.SaveToStream(out, 0.0f))
            return 0;
        TOstSpline again;
        again.Messages = fuzzsupport::Silent();
        if (!again.LoadFromMemory(out.Bytes().data(), out.Bytes().size()))
            std::abort(); // what we wrote must read back
        CheckWellFormed(again);
    }
    catch (const EStreamError&)
    {
    }
    return 0;
}
