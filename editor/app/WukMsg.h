// The program's message box: every message, question and tip of the editor.
#pragma once

#include "platform/MessageBoxService.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TWukMsg : public QDialog, public TMessageBoxService
{
    Q_OBJECT

public:
    explicit TWukMsg(QWidget* mainWindow);

    bool ShowMessageBox(const std::string& text, const std::string& caption, bool withEdit,
                        bool question) override;
    bool ShowTip(const std::string& text, const std::string& caption, bool question) override;
    TAnswer AskYesNoCancel(const std::string& text, const std::string& caption) override;
    std::string GetEditText() const override;
    void SetEditText(const std::string& text) override;

    // The parts, for tests and screenshots.
    QLabel* MsgText = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr; // "No" for a question
    QPushButton* AbortBtn = nullptr;  // "Cancel", for the questions that have it
    QLineEdit* Edit = nullptr;

    // Prepares the box without showing it (ShowMessageBox = Prepare + exec).
    void Prepare(const std::string& text, const std::string& caption, bool withEdit, bool question);

protected:
    void changeEvent(QEvent* event) override;

private:
    void SetTextColor(int red);
    // Makes the label as high as its text at its fixed width, and the box as high as the
    // label and the rows around it.
    void FitToText();
    bool FShowing = false;
};
