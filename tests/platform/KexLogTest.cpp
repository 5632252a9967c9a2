/*
 * Tests the track log's filtering, grouping and headers, and the progress scope. A line is kept
 * only if every category it names is enabled in the mask. While a loading or packing log runs, its
 * own category must also be enabled. Kept lines reach OnLineAdded and OnIdle. Begin clears earlier
 * lines and writes a dated header, and the progress scope shows its sink until it is destroyed.
 */
#include "platform/KexLog.h"
#include "platform/ProgressSink.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(KexLog, LinesAreKeptOnlyWhenAllTheirCategoriesAreEnabled)
{
    const struct
    {
        uint32_t Mask;
        int Running; // 0 none, 1 loading, 2 packing
        uint32_t Flags;
        bool Kept;
    } cases[] = {
        {0, 0, 0, true}, // no category at all: always kept
        {0, 0, TKexLog::lfOpenGroup | TKexLog::lfCloseGroup, true},
        {0, 0, TKexLog::lfModels, false},
        {0, 1, 0, false}, // a running loading log needs "Track loading"
        {1, 1, 0, true},
        {1, 1, TKexLog::lfLoading, true},
        {2, 1, 0, false},
        {2, 2, 260, false}, // packing a model needs "Track saving" and "Model activity"
        {4, 2, 260, false},
        {6, 2, 260, true},
        {31, 0, TKexLog::lfTextures | TKexLog::lfFiles, true},
        {8, 0, TKexLog::lfTextures | TKexLog::lfFiles, false},
    };
    for (const auto& c : cases)
    {
        // A fresh log for each case, so one case's Begin or mask cannot leak into the next.
        TKexLog log;
        // A fixed date source keeps the header lines predictable.
        log.DateText = [] { return "1/2/03"; };
        if (c.Running == 1)
            log.BeginLoadLog();
        if (c.Running == 2)
            log.BeginPackLog();
        log.SetLogMask(c.Mask);
        int idles = 0;
        log.OnIdle = [&] { ++idles; };
        // Taken after Begin, because beginning a log writes its own header lines; the difference
        // then counts only the one Log call.
        const size_t before = log.LogLines.size();
        log.Log("line", c.Flags);
        EXPECT_EQ(log.LogLines.size() - before, c.Kept ? 1u : 0u)
            << "mask " << c.Mask << " log " << c.Running << " flags " << c.Flags;
        // OnIdle fires once for each kept line and never for a dropped one.
        EXPECT_EQ(idles, c.Kept ? 1 : 0);
    }
}

TEST(KexLog, GroupsIndentAndBeginStartsAFreshLog)
{
    TKexLog log;
    log.DateText = [] { return "24.12.05"; };
    std::vector<std::string> shown;
    log.OnLineAdded = [&](const std::string& line) { shown.push_back(line); };
    log.OnCleared = [&] { shown.clear(); };
    log.SetLogMask(TKexLog::lfLoading);

    log.Log("before");
    // "before" was kept with no category, but Begin clears it (OnCleared empties shown) and writes
    // the header and a blank line.
    log.BeginLoadLog();
    // An opening line is written at the current indent, and the lines after it get two more
    // spaces, as "object" shows.
    log.Log("Loading scene", 1 | TKexLog::lfOpenGroup);
    log.Log("object", 1);
    log.Log("texture", TKexLog::lfTextures | TKexLog::lfOpenGroup); // dropped: no indent
    // Closing takes effect before the line is written, so "Scene done" is back at the outer level.
    log.Log("Scene done", 1 | TKexLog::lfCloseGroup);
    log.Log("closing again", TKexLog::lfCloseGroup);
    log.Log("and again", TKexLog::lfCloseGroup); // indent below 0: no blanks
    // The indent has reached -2 here; the line is written unindented, and opening only brings the
    // indent to -1.
    log.Log("after", TKexLog::lfOpenGroup);
    // EndLog sets the category back to lcNone but does not reset the indent.
    log.EndLog();
    log.Log("no category needed", 0);

    const std::vector<std::string> expected = {
        "===  Logging track loading: 24.12.05  ===",
        "",
        "Loading scene",
        "  object",
        "Scene done",
        "closing again",
        "and again",
        "after",
        "no category needed", // the indent is still below 0
    };
    EXPECT_EQ(log.LogLines, expected);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(log.LogCategory, TKexLog::lcNone);

    // Begin resets the indent to 0 and replaces all lines with the new header.
    log.BeginPackLog();
    EXPECT_EQ(log.LogIndent, 0);
    EXPECT_EQ(log.LogCategory, TKexLog::lcPacking);
    EXPECT_EQ(log.LogLines,
              (std::vector<std::string>{"===  Logging track packing: 24.12.05  ===", ""}));
}

TEST(KexLog, MaskChangesReachTheWindowAndTheGlobalLogIsOptional)
{
    TKexLog log;
    uint32_t shownMask = 99;
    log.OnMaskChanged = [&](uint32_t mask) { shownMask = mask; };
    log.SetLogMask(5);
    EXPECT_EQ(shownMask, 5u);
    // Each SetCategoryEnabled call reports through OnMaskChanged, so the window ends up holding
    // the final mask.
    log.SetCategoryEnabled(TKexLog::lfSaving, true);
    log.SetCategoryEnabled(TKexLog::lfLoading, false);
    EXPECT_EQ(log.LogMask, 6u);
    EXPECT_EQ(shownMask, 6u);

    // Today's date in the header when no date source is set.
    log.BeginLoadLog();
    EXPECT_EQ(log.LogLines[0].rfind("===  Logging track loading: ", 0), 0u);
    // Longer than the header with an empty date, so the current date was filled in.
    EXPECT_GT(log.LogLines[0].size(), std::string("===  Logging track loading:   ===").size());
}

TEST(Progress, ScopeShowsAndHidesEvenOnAnException)
{
    TRecordingProgress progress;
    try
    {
        TProgressScope scope(&progress);
        EXPECT_TRUE(progress.Visible);
        scope.Report("Packing terrain", 40);
        EXPECT_EQ(progress.Caption, "Packing terrain");
        // Positions above 100 are clamped to 100.
        scope.Report("Beyond", 130);
        EXPECT_EQ(progress.Position, 100);
        throw std::runtime_error("pack failed");
    }
    catch (const std::runtime_error&)
    {
    }
    // The scope's destructor hides the sink during unwinding.
    EXPECT_FALSE(progress.Visible);
    EXPECT_EQ(progress.Events.front().Kind, TRecordingProgress::TEvent::TKind::Show);
    EXPECT_EQ(progress.Events.back().Kind, TRecordingProgress::TEvent::TKind::Hide);
    TProgressScope nothing(nullptr); // no sink: nothing to show
    nothing.Report("x", 1);

    // The width is 2.5 per percent, clamped to 0..250: 40 gives 100, and 1000 gives 250.
    EXPECT_EQ(ProgressBarWidth(0), 0);
    EXPECT_EQ(ProgressBarWidth(40), 100);
    EXPECT_EQ(ProgressBarWidth(100), 250);
    EXPECT_EQ(ProgressBarWidth(-5), 0);
    EXPECT_EQ(ProgressBarWidth(1000), 250);
}
