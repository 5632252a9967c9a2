// The Tools page of the main window: the author's own programs (user tools), each a button
// that starts it and a label that chooses it for renaming or removal, and the box where a
// program is browsed for, named and added.
#pragma once

#include <QWidget>

class QLineEdit;
class TFileDialogService;
class TWukUserToolBox;

struct TToolsPageContext
{
    TWukUserToolBox* UserTools = nullptr;  // the list the page shows; null: it does nothing
    TFileDialogService* Dialogs = nullptr; // "Browsing for User tools"; null: no dialogs
};

class TToolsPage : public QWidget
{
    Q_OBJECT

public:
    explicit TToolsPage(QWidget* parent = nullptr);

    void SetContext(const TToolsPageContext& context);
    // The list's tool at index was added (existed false: a button and a label for it) or
    // renamed (existed true: its label shows the new name).
    void UserToolChanged(bool existed, int index);

    QWidget* UserToolsPanel = nullptr;
    QLineEdit* ToolPathEdit = nullptr;
    QLineEdit* ToolNameEdit = nullptr;

private:
    void BrowseClick();
    void AddClick();
    void DeleteClick();
    // Takes the controls of the tool at index away and moves the ones below it up a row.
    void RemoveUserToolControls(int index);

    TToolsPageContext FContext;
};
