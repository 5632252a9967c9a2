/*
 * Keeps the loading and packing log as a list of lines. Each line is filtered by its own
 * categories together with the running log's category, and indented by nested groups. Window hooks
 * fire as lines change. A Begin call clears the list and writes the header; Log appends lines
 * until EndLog resets the category.
 */
#include "platform/KexLog.h"

#include <QDate>
#include <QLocale>

namespace
{
std::string TodayShortDate()
{
    // Uses the system locale's short date format.
    return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
}
} // namespace

void TKexLog::Begin(int category, const char* what)
{
    LogCategory = category;
    LogLines.clear();
    // The window is emptied before the header arrives through OnLineAdded.
    if (OnCleared)
        OnCleared();
    LogIndent = 0;
    const std::string date = DateText ? DateText() : TodayShortDate();
    // The header belongs to the running log and is kept whatever the mask says.
    for (const std::string& line :
         {std::string("===  Logging track ") + what + ": " + date + "  ===", std::string()})
    {
        LogLines.push_back(line);
        if (OnLineAdded)
            OnLineAdded(line);
    }
}

void TKexLog::BeginLoadLog()
{
    Begin(lcLoading, "loading");
}

void TKexLog::BeginPackLog()
{
    Begin(lcPacking, "packing");
}

void TKexLog::Log(const std::string& text, uint32_t flags)
{
    // With mask 5 (loading, models) and a loading log, a textures line gives 1|8 = 9, and 9 & ~5 =
    // 8, so it is dropped.
    const uint32_t categories = (flags & lfCategories) | uint32_t(LogCategory);
    if ((categories & ~LogMask) != 0)
        return; // a disabled category: dropped, nothing else happens
    // Lowered before the line is built, so a closing line sits at the outer level.
    if (flags & lfCloseGroup)
        LogIndent -= 2;
    std::string line(size_t(LogIndent > 0 ? LogIndent : 0), ' ');
    line += text;
    LogLines.push_back(line);
    if (OnLineAdded)
        OnLineAdded(line);
    // Raised after the line is stored, so an opening line keeps the current indent.
    if (flags & lfOpenGroup)
        LogIndent += 2;
    if (OnIdle)
        OnIdle();
}

void TKexLog::SetLogMask(uint32_t mask)
{
    LogMask = mask;
    if (OnMaskChanged)
        OnMaskChanged(mask);
}

void TKexLog::SetCategoryEnabled(uint32_t bit, bool enabled)
{
    // Goes through SetLogMask so that OnMaskChanged fires.
    SetLogMask(enabled ? (LogMask | bit) : (LogMask & ~bit));
}
