/*
 * Gives the file dialog service two hosts without windows: a scripted one that records each
 * request and answers from queues, and one shared instance that cancels everything. It also splits
 * a filter string into pairs. The scripted open, save and filtered save all go through one answer
 * step, so a single Answers queue is used up in call order, whichever dialog asks.
 */
#include "platform/FileDialogService.h"

#include "core/StrUtils.h"

#include <utility>

namespace
{

// Every dialog cancels and fileName is left untouched; the inherited filtered save reports the
// request's filter and then cancels.
class TNoDialogs : public TFileDialogService
{
public:
    bool OpenFile(const TFileDialogRequest&, std::string&) override { return false; }
    bool SaveFile(const TFileDialogRequest&, std::string&) override { return false; }
};
} // namespace

std::vector<std::pair<std::string, std::string>> SplitDialogFilter(const std::string& filter)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    const std::vector<std::string> parts = SplitString(filter, '|');
    // Consecutive parts make a pair, and a lone part left at the end is dropped: "A|*.a|B" gives
    // one pair.
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        pairs.emplace_back(parts[i], parts[i + 1]);
    return pairs;
}

bool TScriptedFileDialogs::Answer(const TFileDialogRequest& request, std::string& fileName)
{
    Requests.push_back(request);
    // An empty queue cancels. An empty name also cancels, but it is popped, so a script can put
    // cancels between file names.
    if (Answers.empty() || Answers.front().empty())
    {
        if (!Answers.empty())
            Answers.pop_front();
        return false;
    }
    fileName = Answers.front();
    Answers.pop_front();
    return true;
}

bool TScriptedFileDialogs::OpenFile(const TFileDialogRequest& request, std::string& fileName)
{
    return Answer(request, fileName);
}

bool TScriptedFileDialogs::SaveFile(const TFileDialogRequest& request, std::string& fileName)
{
    return Answer(request, fileName);
}

bool TScriptedFileDialogs::SaveFileFiltered(const TFileDialogRequest& request,
                                            std::string& fileName, int& filterIndex)
{
    // The filter answer is taken even when the name queue then cancels.
    filterIndex = request.FilterIndex;
    if (!FilterAnswers.empty())
    {
        filterIndex = FilterAnswers.front();
        FilterAnswers.pop_front();
    }
    return Answer(request, fileName);
}

TFileDialogService& NoFileDialogs()
{
    // One static instance serves every caller for the life of the program.
    static TNoDialogs none;
    return none;
}
