/*
 * Runs the start-up dialog that reopens the last track or one of the other recent tracks. The
 * first path of the list shown is the last track and every later path is one row of RecentTrakBox,
 * so row r stands for path r + 1. Execute calls Prepare, runs the modal loop or the Answer hook,
 * and then stores Choice() in SelectedFile. OK, Enter and a double click on a row end with result
 * 1; Cancel ends with result 2.
 */
#include "app/OpenTrackWizard.h"

#include "core/StrUtils.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TOpenTrackWizard::TOpenTrackWizard(QWidget* parent) : QDialog(parent)
{
    setObjectName("OpenTrackWizard");
    setWindowTitle("Select a Track to Open");
    LastTrakCheck = new QRadioButton("Start with the last track you edited", this);
    LastTrakCheck->setObjectName("LastTrakCheck");
    LastTrakCheck->setChecked(true);
    LastTrakName = new QLabel(this);
    LastTrakName->setObjectName("LastTrakName");
    RecentTrakCheck = new QRadioButton("Open a recently used track", this);
    RecentTrakCheck->setObjectName("RecentTrakCheck");
    RecentTrakLabel = new QLabel("Recently used tracks", this);
    RecentTrakLabel->setObjectName("RecentTrakLabel");
    // A click on the caption selects the recent-track choice through eventFilter.
    RecentTrakLabel->installEventFilter(this);
    RecentTrakBox = new QListWidget(this);
    RecentTrakBox->setObjectName("RecentTrakBox");
    RecentTrakBox->setSelectionMode(QAbstractItemView::SingleSelection);
    OkBtn = new QPushButton("OK", this);
    OkBtn->setObjectName("OkBtn");
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");

    auto* last = new QHBoxLayout;
    last->addSpacing(20);
    last->addWidget(LastTrakName, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LastTrakCheck);
    layout->addLayout(last);
    layout->addWidget(RecentTrakCheck);
    layout->addWidget(RecentTrakLabel);
    layout->addWidget(RecentTrakBox, 1);
    layout->addLayout(buttons);

    // Using the list means choosing from it; a double click opens the track at once.
    connect(RecentTrakBox, &QListWidget::itemPressed, this,
            [this] { RecentTrakCheck->setChecked(true); });
    connect(RecentTrakBox, &QListWidget::itemActivated, this,
            [this]
            {
                RecentTrakCheck->setChecked(true);
                done(1);
            });
    connect(OkBtn, &QPushButton::clicked, this, [this] { done(1); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
}

// A press on the recent-track caption acts like a click on its radio button, but only while that
// button is enabled, which Prepare allows only when at least two paths are given.
bool TOpenTrackWizard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == RecentTrakLabel && event->type() == QEvent::MouseButtonPress &&
        RecentTrakCheck->isEnabled())
        RecentTrakCheck->setChecked(true);
    return QDialog::eventFilter(watched, event);
}

void TOpenTrackWizard::Prepare(const std::vector<std::string>& recentFiles)
{
    FFiles = recentFiles;
    SelectedFile.clear();
    LastTrakName->setText(FFiles.empty() ? QString()
                                         : QString::fromStdString(ExtractFileName(FFiles[0])));
    RecentTrakBox->clear();
    // Starts at 1 because path 0 is shown as the last track and is never a row.
    for (size_t i = 1; i < FFiles.size(); ++i)
        RecentTrakBox->addItem(QString::fromStdString(ExtractFileName(FFiles[i])));
    // With a single path there is nothing else to choose, so the whole recent-track choice is
    // disabled.
    const bool others = RecentTrakBox->count() > 0;
    RecentTrakCheck->setEnabled(others);
    RecentTrakBox->setEnabled(others);
    RecentTrakLabel->setEnabled(others);
    if (others)
        RecentTrakBox->setCurrentRow(0);
    // Each Prepare starts with the last track checked, whatever the dialog showed before.
    LastTrakCheck->setChecked(true);
}

std::string TOpenTrackWizard::Choice() const
{
    if (FFiles.empty())
        return {};
    if (LastTrakCheck->isChecked())
        return FFiles[0];
    const int row = RecentTrakBox->currentRow();
    // Row r maps to path r + 1. With paths {A, B, C}, row 1 gives C, and no current row (-1) gives
    // A.
    const size_t index = size_t(row < 0 ? 0 : row + 1);
    // An index past the end falls back to the last track.
    return index < FFiles.size() ? FFiles[index] : FFiles[0];
}

bool TOpenTrackWizard::Execute(const std::vector<std::string>& recentFiles)
{
    Prepare(recentFiles);
    if (FFiles.empty())
        return false;
    // Clears any result from an earlier run, so only done(1) counts as OK.
    setResult(0);
    const bool ok = Answer ? Answer(*this) : exec() == 1;
    // Set even when the dialog was cancelled, so SelectedFile always shows what the controls last
    // held.
    SelectedFile = Choice();
    return ok;
}
