/*
 * Builds the log window from two parts: a check box for each log category, tied to one bit of the
 * log's mask, and a read-only text view. It hooks the log's mask, clear and new-line callbacks so
 * that the view follows the log. While the view is detached, clears and new lines are ignored, and
 * attaching it again reloads every line the log holds.
 */
#include "app/KexLogForm.h"

#include "platform/KexLog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TKexLogForm::TKexLogForm(TKexLog& log, QWidget* parent) : TKexDockingForm("Logs", parent), FLog(log)
{
    setObjectName("LogForm");
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    auto* rollout = new QGroupBox("  Logs", body);
    auto* options = new QVBoxLayout(rollout);
    options->addWidget(new QLabel("Logging options", rollout));
    // Each box keeps its bit in the "tag" property, which ShowMask reads back, and a click sets
    // that bit in the log.
    auto check = [&](const char* name, const char* caption, uint32_t bit)
    {
        auto* box = new QCheckBox(caption, rollout);
        box->setObjectName(name);
        box->setProperty("tag", bit);
        options->addWidget(box);
        connect(box, &QCheckBox::clicked, this,
                [this, bit](bool on) { FLog.SetCategoryEnabled(bit, on); });
        return box;
    };
    LoadCheck = check("LoadCheck", "Track loading", TKexLog::lfLoading);
    SaveCheck = check("SaveCheck", "Track saving", TKexLog::lfSaving);
    ModelsCheck = check("ModelsCheck", "Model activity", TKexLog::lfModels);
    TexturesCheck = check("TexturesCheck", "Texture activity", TKexLog::lfTextures);
    FilesCheck = check("FilesCheck", "Files activity", TKexLog::lfFiles);
    // It is hidden but still follows the mask in ShowMask.
    FilesCheck->hide();
    layout->addWidget(rollout);

    TextView = new QPlainTextEdit(body);
    TextView->setObjectName("LogText");
    TextView->setReadOnly(true);
    TextView->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono("Monospace");
    // The TypeWriter hint lets Qt fall back to a fixed-width font when no family has this name.
    mono.setStyleHint(QFont::TypeWriter);
    TextView->setFont(mono);
    layout->addWidget(TextView, 1);
    setWidget(body);

    ShowMask(FLog.LogMask);
    // Fills the view with the lines the log already holds before any new ones arrive through the
    // callbacks.
    TextViewAttached();
    FLog.OnMaskChanged = [this](uint32_t mask) { ShowMask(mask); };
    FLog.OnCleared = [this]
    {
        if (FAttached)
            TextView->clear();
    };
    FLog.OnLineAdded = [this](const std::string& line)
    {
        if (FAttached)
            TextView->appendPlainText(QString::fromStdString(line));
    };
}

TKexLogForm::~TKexLogForm()
{
    // The callbacks capture this form, so they are cleared here before the log can call them
    // again.
    FLog.OnMaskChanged = nullptr;
    FLog.OnCleared = nullptr;
    FLog.OnLineAdded = nullptr;
}

void TKexLogForm::ShowMask(uint32_t mask)
{
    for (QCheckBox* box : {LoadCheck, SaveCheck, ModelsCheck, TexturesCheck, FilesCheck})
        box->setChecked((mask & box->property("tag").toUInt()) != 0);
}

void TKexLogForm::TextViewAttached()
{
    FAttached = true;
    TextView->clear();
    for (const std::string& line : FLog.LogLines)
        TextView->appendPlainText(QString::fromStdString(line));
    TextView->document()->setModified(false);
}

void TKexLogForm::TextViewDetached()
{
    FAttached = false;
}

void TKexLogForm::ShowPartsList(const std::vector<std::string>& names)
{
    QStringList lines;
    // Three names, for example, give the count line "Models used by the track's objects: 3" and
    // then one name on each of the next three lines.
    lines << QString("Models used by the track's objects: %1").arg(names.size());
    for (const std::string& name : names)
        lines << QString::fromStdString(name);
    // The list replaces the view's text. FAttached stays true, so new log lines are appended below
    // the list, and a clear of the log erases it.
    TextView->setPlainText(lines.join('\n'));
    TextView->document()->setModified(false);
}
