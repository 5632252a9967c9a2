// The open-track wizard shown at start-up: reopen the last track edited, or pick another one
// from the recently used tracks.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

class TOpenTrackWizard : public QDialog
{
    Q_OBJECT

public:
    explicit TOpenTrackWizard(QWidget* parent = nullptr);

    // recentFiles: full paths, most recent first. Shows the first as the last track and lists
    // the others, then runs the dialog; true for OK. SelectedFile holds the choice either way
    // (empty for an empty list, which answers false without showing).
    bool Execute(const std::vector<std::string>& recentFiles);
    // Execute's first step: fills the controls and checks the last-track choice.
    void Prepare(const std::vector<std::string>& recentFiles);
    // The full path the controls choose now.
    std::string Choice() const;

    // Answers in place of the modal loop when set (runs without showing): true for OK.
    std::function<bool(TOpenTrackWizard&)> Answer;

    QLabel* LastTrakName = nullptr;
    QRadioButton* LastTrakCheck = nullptr;
    QRadioButton* RecentTrakCheck = nullptr;
    QLabel* RecentTrakLabel = nullptr;
    QListWidget* RecentTrakBox = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    std::string SelectedFile;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<std::string> FFiles;
};
