/*
 * Builds the Tools page: a panel where each user tool gets a run button and a name label placed by
 * hand in rows, and a box below it to browse for a program, name it, add it or delete it. The page
 * shows and edits the list only through the user tool box in its context, and each handler returns
 * early while that box is null. The box's current tool links the steps: browsing or clicking a
 * label sets it, and Add and Delete act on its path. Controls find their tool through a "tag"
 * property that holds its list index, and RemoveUserToolControls renumbers these tags after a
 * delete.
 */
#include "app/ToolsPage.h"

#include "core/StrUtils.h"
#include "platform/FileDialogService.h"
#include "platform/WukUserToolBox.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
// Each tool takes a row of the panel: its button, and its label beside it (tag index + 256).
constexpr int RowHeight = 35;
// A label's tag is its index plus this offset, so masking a tag with 0xFF gives back the index;
// this holds only while indices stay below 256.
constexpr int LabelTag = 256;
} // namespace

TToolsPage::TToolsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("ToolsPage");
    auto* layout = new QVBoxLayout(this);
    UserToolsPanel = new QWidget(this);
    UserToolsPanel->setObjectName("UserToolsPanel");
    UserToolsPanel->setMinimumHeight(200);
    // The panel takes the page's spare height, and its children are placed by absolute geometry
    // rather than by a layout.
    layout->addWidget(UserToolsPanel, 1);

    auto* edit = new QGroupBox("User tool", this);
    auto* form = new QFormLayout(edit);
    ToolPathEdit = new QLineEdit(edit);
    ToolPathEdit->setObjectName("ToolPathEdit");
    ToolPathEdit->setReadOnly(true);
    ToolNameEdit = new QLineEdit(edit);
    ToolNameEdit->setObjectName("ToolNameEdit");
    ToolNameEdit->setMaxLength(32);
    form->addRow("Program", ToolPathEdit);
    form->addRow("Name", ToolNameEdit);
    auto* buttons = new QHBoxLayout;
    auto* browse = new QPushButton("Browse...", edit);
    browse->setObjectName("BrowseToolBtn");
    browse->setToolTip("Browse for tool path");
    auto* add = new QPushButton("Add", edit);
    add->setObjectName("AddUserTool");
    auto* del = new QPushButton("Delete", edit);
    del->setObjectName("DelToolBtn");
    buttons->addWidget(browse);
    buttons->addWidget(add);
    buttons->addWidget(del);
    form->addRow(buttons);
    layout->addWidget(edit);

    connect(browse, &QPushButton::clicked, this, &TToolsPage::BrowseClick);
    connect(add, &QPushButton::clicked, this, &TToolsPage::AddClick);
    connect(del, &QPushButton::clicked, this, &TToolsPage::DeleteClick);
}

void TToolsPage::SetContext(const TToolsPageContext& context)
{
    FContext = context;
}

void TToolsPage::BrowseClick()
{
    if (!FContext.UserTools || !FContext.Dialogs)
        return;
    TFileDialogRequest r;
    r.Title = "Browsing for User tools";
    r.Filter = "Programs|*";
    r.MustExist = true;
    std::string file;
    if (!FContext.Dialogs->OpenFile(r, file))
        return;
    ToolPathEdit->setText(QString::fromStdString(ExtractFileName(file)));
    ToolNameEdit->setText(QString::fromStdString(ChangeFileExt(ExtractFileName(file), "")));
    // The full path, not the file name shown in the edit, becomes the current tool, and Add and
    // Delete read it from there.
    FContext.UserTools->SetCurrent({file, 0, {}});
}

void TToolsPage::AddClick()
{
    if (!FContext.UserTools)
        return;
    // The path comes from the current tool set by the last browse or label click; the name is the
    // edit's text, at most 32 characters.
    FContext.UserTools->AddTool(FContext.UserTools->Current().Path,
                                ToolNameEdit->text().toStdString(), true, 0);
}

void TToolsPage::DeleteClick()
{
    // An empty path edit means that no tool has been browsed for or chosen since the last delete.
    if (!FContext.UserTools || ToolPathEdit->text().isEmpty())
        return;
    const int k = FContext.UserTools->RemoveTool(FContext.UserTools->Current().Path);
    // A negative index means the path was not in the list, so the controls are left as they are.
    if (k < 0)
        return;
    ToolPathEdit->clear();
    ToolNameEdit->clear();
    RemoveUserToolControls(k);
}

void TToolsPage::UserToolChanged(bool existed, int index)
{
    if (index < 0 || !FContext.UserTools)
        return;
    const TUserTool tool = FContext.UserTools->GetTool(index);
    const QString name = QString::fromStdString(tool.Name);
    if (existed)
    {
        // Only the labels are QPushButtons, because the run buttons are QToolButtons, so only the
        // label tagged index + 256 is renamed.
        for (QPushButton* label : UserToolsPanel->findChildren<QPushButton*>())
            if (label->property("tag").toInt() == index + LabelTag)
                label->setText(name);
        return;
    }
    auto* button = new QToolButton(UserToolsPanel);
    button->setProperty("tag", index);
    // Rows are 35 pixels apart: for index 2 the button's top is at 100 and its label's top is at
    // 110.
    button->setGeometry(6, RowHeight * index + 30, 34, 34);
    button->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    button->setToolTip(QString::fromStdString(tool.Path));
    connect(button, &QToolButton::clicked, this,
            [this, button]
            {
                // The tag is read at click time, so a button renumbered after a delete runs the
                // tool that now belongs to its row.
                if (FContext.UserTools)
                    FContext.UserTools->RunTool(button->property("tag").toInt());
            });
    button->show();
    auto* label = new QPushButton(name, UserToolsPanel);
    label->setFlat(true);
    label->setProperty("tag", index + LabelTag);
    label->move(42, RowHeight * index + 40);
    label->adjustSize();
    connect(label, &QPushButton::clicked, this,
            [this, label]
            {
                if (!FContext.UserTools)
                    return;
                // Masking removes the label offset, so tag 258 gives tool 2.
                const TUserTool t =
                    FContext.UserTools->GetTool(label->property("tag").toInt() & 0xFF);
                FContext.UserTools->SetCurrent(t);
                ToolPathEdit->setText(QString::fromStdString(ExtractFileName(t.Path)));
                ToolNameEdit->setText(QString::fromStdString(t.Name));
            });
    label->show();
}

void TToolsPage::RemoveUserToolControls(int index)
{
    for (QWidget* w : UserToolsPanel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    {
        const int tag = w->property("tag").toInt();
        // Both the button (tag index) and the label (tag index + 256) of a row match. For example,
        // deleting tool 1 of three turns tags 2 and 258 into 1 and 257 and lifts both controls by
        // 35 pixels.
        if ((tag & 0xFF) == index)
            w->deleteLater();
        else if ((tag & 0xFF) > index)
        {
            w->setProperty("tag", tag - 1);
            w->move(w->x(), w->y() - RowHeight);
        }
    }
}
