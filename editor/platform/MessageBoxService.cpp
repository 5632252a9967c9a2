/*
 * Implements the message boxes without a window. The console box prints to stderr and gives a
 * fixed answer. The scripted box records every box and pops answers from queues. MessagesOr lends
 * one shared console box to callers that hold no service, so its remembered caption carries over
 * between those callers.
 */
#include "platform/MessageBoxService.h"

#include <cstdio>

TMessageBoxService& MessagesOr(TMessageBoxService* service)
{
    static TConsoleMsgBox console(false);
    return service ? *service : console;
}

bool TConsoleMsgBox::ShowMessageBox(const std::string& text, const std::string& caption,
                                    bool withEdit, bool question)
{
    if (!caption.empty())
        FCaption = caption;
    // Without any caption so far, a fixed program name is printed; a question's output ends in "
    // [Yes]" or " [No]".
    std::fprintf(stderr, "%s: %s%s\n", FCaption.empty() ? "BrakkenTiv" : FCaption.c_str(),
                 text.c_str(), question ? (FAnswerYes ? " [Yes]" : " [No]") : "");
    return question ? FAnswerYes : true;
}

bool TConsoleMsgBox::ShowTip(const std::string& text, const std::string& caption, bool question)
{
    return ShowMessageBox(text, caption, false, question);
}

bool TScriptedMsgBox::Answer(bool question)
{
    // Queued answers are used up by OK boxes too, so a script must list an answer for every box in
    // the order shown.
    if (!Answers.empty())
    {
        const bool a = Answers.front();
        Answers.pop_front();
        return a;
    }
    return question ? DefaultAnswer : true;
}

bool TScriptedMsgBox::ShowMessageBox(const std::string& text, const std::string& caption,
                                     bool withEdit, bool question)
{
    // Recorded before answering, so Shown keeps the box even when the script runs dry.
    Shown.push_back({text, caption, withEdit, question, false});
    if (withEdit && !EditAnswers.empty())
    {
        Edit = EditAnswers.front();
        EditAnswers.pop_front();
    }
    return Answer(question);
}

bool TScriptedMsgBox::ShowTip(const std::string& text, const std::string& caption, bool question)
{
    Shown.push_back({text, caption, false, question, true});
    return Answer(question);
}

TAnswer TScriptedMsgBox::AskYesNoCancel(const std::string& text, const std::string& caption)
{
    // Without Choices, the box is recorded and answered by ShowMessageBox, which uses up Answers;
    // with Choices, Answers is left alone.
    if (Choices.empty())
        return ShowMessageBox(text, caption, false, true) ? TAnswer::Yes : TAnswer::No;
    Shown.push_back({text, caption, false, true, false});
    const TAnswer a = Choices.front();
    Choices.pop_front();
    return a;
}
