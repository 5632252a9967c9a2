// What every fuzz target shares: a message box that answers without showing anything, so a
// reader's questions and warnings neither block nor pile up.
#pragma once

#include "platform/MessageBoxService.h"

#include <string>

namespace fuzzsupport
{
class TSilentMsgBox : public TMessageBoxService
{
public:
    bool ShowMessageBox(const std::string&, const std::string&, bool, bool) override
    {
        return true;
    }
    bool ShowTip(const std::string&, const std::string&, bool) override { return true; }
    std::string GetEditText() const override { return {}; }
    void SetEditText(const std::string&) override {}
};

// A message box that shows nothing, for the models under test.
inline TMessageBoxService* Silent()
{
    static TSilentMsgBox box;
    return &box;
}
} // namespace fuzzsupport
