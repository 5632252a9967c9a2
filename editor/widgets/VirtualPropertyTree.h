// The two-column property grid ("Property", "Value") through which the editor shows and edits
// the values of the scene, its objects, the activities, the spline, the environment, the
// physics settings and the rider. It shows a TPropertyRows list as a tree; the owner answers
// three fill events (choices, check lists, file filters) and hears of every accepted edit
// through OnDataChanged with the row's tag and its new value.
//
// Editing happens in small editors placed over the value cell of the current row: a text
// edit for integers, texts and decimal numbers, a drop-down list for choices and truths, a
// check list, and a read-only text with a button for colours, pictures and files.
#pragma once

#include "platform/DocumentViews.h"
#include "platform/PropertyRows.h"

#include <QColor>
#include <QTreeView>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QStandardItemModel;
class TFileDialogService;
class TMessageBoxService;
class TPropertyDelegate;
class TPropertyTreeModel;

class TVirtualPropertyTree : public QTreeView, public TPropertyTreeView
{
    Q_OBJECT

public:
    // The colours of EditColors, by index.
    enum TVPTColors
    {
        NormalColor,
        HeadingColor,
        SubHeadingColor,
        EditFontColor,
        SelectedHeadingColor,
        SelectedValueColor,
        SelectedBackgroundColor,
        ColorCount
    };

    explicit TVirtualPropertyTree(QWidget* parent = nullptr);
    ~TVirtualPropertyTree() override;

    // --- rows ---
    // Shows these rows. Rows of the same shape as those shown (the same captions, kinds, tags
    // and parents: an owner showing its values again after an edit) only take the new
    // values, and the row being edited stays open; other rows replace the tree, which closes
    // the editor (after the edit under way has ended, when they come from its change event).
    void SetRows(const TPropertyRows& rows) override;
    // The document's name for Clear.
    void ClearRows() override { Clear(); }
    const TPropertyRows& Rows() const;
    // Removes every row and closes the editor.
    void Clear();
    // The first value row with that tag; nullptr when none.
    const TPropertyRow* FindRow(int tag) const;
    // Takes the value of from (by the row's own type; check lists are left alone) into the
    // row with that tag, refreshes its editor when it is the one shown, and repaints.
    void SetValue(int tag, const TPropertyRow& from);

    // The value cell's text of row index (a vector summary joins its children's).
    std::string ValueText(int index) const;

    // --- editing ---
    // Commits text typed into the editor of row index: a refused number shows why (title
    // "Error") and keeps the value. True when the row took a new value, which OnDataChanged
    // reports; the same text again changes nothing.
    bool CommitText(int index, const std::string& text);
    // A choice from the drop-down list of a dtCombo or dtBool row.
    bool CommitChoice(int index, int item, const std::string& text);
    // The checked items of a check list row.
    bool CommitCheckSet(int index, const std::bitset<256>& set);
    // A colour, picture or file chosen through the row's button.
    bool CommitDialog(int index);

    std::array<QColor, ColorCount> EditColors;
    void SetEditColor(TVPTColors which, const QColor& color);

    // --- the owner's answers ---
    std::function<void(int tag, std::vector<std::string>& list)> OnFillComboList;
    std::function<void(int tag, std::vector<TCheckListItem>& list)> OnFillCheckList;
    std::function<void(int tag, std::string& filter)> OnDialogFilter;
    std::function<void(TDataType dataType, const TPropertyRow& row)> OnDataChanged;
    // Where refused numbers are told and file names are asked for (none: stderr, and no
    // dialog).
    TMessageBoxService* Messages = nullptr;
    TFileDialogService* Dialogs = nullptr;
    // Asks for a colour, starting from color; false when cancelled. By default the
    // desktop's colour dialog.
    std::function<bool(QColor& color)> ChooseColor;

    // The row index of a model index; -1 for none.
    int RowOf(const QModelIndex& index) const;
    QModelIndex IndexOf(int row, int column) const;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    friend class TPropertyDelegate;
    class TBusyScope;

    void RowChanged(int index);
    void ReplaceRows(const TPropertyRows& rows);
    // Replaces the rows with those that came while an edit or a change of the current row
    // was under way.
    void ApplyPendingRows();

    TPropertyTreeModel* FModel;
    // Raised whenever the rows are replaced: an editor made for older rows commits nothing.
    int FGeneration = 0;
    // Depth of the edits and current row changes under way; rows that replace the tree wait
    // until it is 0 again.
    int FBusy = 0;
    bool FHasPending = false;
    TPropertyRows FPending;
};
