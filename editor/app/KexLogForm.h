// The log window: shows the lines of the program's log (TKexLog) and the categories that are
// logged.
#pragma once

#include "app/KexDockingForm.h"

#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QPlainTextEdit;
class TKexLog;

class TKexLogForm : public TKexDockingForm
{
    Q_OBJECT

public:
    explicit TKexLogForm(TKexLog& log, QWidget* parent = nullptr);
    ~TKexLogForm() override;

    int ViewId() const override { return 4; }
    std::string DockingKey() const override { return "LogsDocking"; }
    // How the frame knows it: left as stored, else right; shown while logging packs or when
    // asked for.
    static TToolWindowSpec WindowSpec()
    {
        return {"LogForm", "Logs", "LogsDocking", DockCode::Right, {DockCode::Left}, false};
    }
    void TextViewAttached() override;
    void TextViewDetached() override;
    // Shows the names (the parts list of the track's models) in the text view under a line
    // that counts them, one a line, in place of the log lines; the log keeps its lines and shows
    // them again when the view is attached again.
    void ShowPartsList(const std::vector<std::string>& names);

    QCheckBox* LoadCheck = nullptr;
    QCheckBox* SaveCheck = nullptr;
    QCheckBox* ModelsCheck = nullptr;
    QCheckBox* TexturesCheck = nullptr;
    QCheckBox* FilesCheck = nullptr; // never shown
    QPlainTextEdit* TextView = nullptr;

private:
    void ShowMask(uint32_t mask);

    TKexLog& FLog;
    bool FAttached = true;
};
