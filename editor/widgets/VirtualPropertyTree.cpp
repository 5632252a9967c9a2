/*
 * Shows a flat list of typed property rows, each naming its parent by row number, as a two-column
 * tree of captions and values, and edits the values in place. TPropertyTreeModel builds child
 * lists from the parent numbers and keeps each row's number in its QModelIndex's internal id;
 * TPropertyDelegate builds an editor for the row's type that commits as it goes through the tree's
 * Commit methods, which parse, check, store and report through RowChanged and OnDataChanged. New
 * rows of the same shape only update the values; others replace the model, but while an edit or a
 * change of current row runs, a TBusyScope holds them until the last scope ends. A generation
 * counter, raised on each replace, makes editors built for older rows commit nothing.
 */
#include "widgets/VirtualPropertyTree.h"

#include "platform/FileDialogService.h"
#include "platform/MessageBoxService.h"
#include "widgets/NumInp.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
// Longest text a text value keeps; longer ones are cut on every store.
constexpr size_t MaxText = 255;

// A decimal row's number: the fewest digits that read back as the same float (the row holds a
// float; more digits would only show the float's binary noise), with at least 3 decimals.
std::string FloatText(float value)
{
    char text[64];
    // With no precision given, to_chars writes the shortest digits that read back as the same
    // float; value == 0 also holds for -0, which is written as plain 0.
    const auto r = std::to_chars(text, text + sizeof text, value == 0 ? 0.0f : value,
                                 std::chars_format::fixed);
    std::string s(text, r.ptr);
    // inf and nan come back as written, without added decimals.
    if (!std::isfinite(value))
        return s;
    size_t point = s.find('.');
    if (point == std::string::npos)
    {
        point = s.size();
        s += '.';
    }
    // 2 gives "2.000", 1.5 gives "1.500", 0.125 stays, and 0.0625 keeps its four decimals.
    if (s.size() - point - 1 < 3)
        s.append(3 - (s.size() - point - 1), '0');
    return s;
}

std::string Trimmed(const std::string& s)
{
    // Only blanks and tabs count; an all-blank text gives an empty string.
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// A whole number, all of the text (blanks round it allowed).
bool ParseInt(const std::string& text, int32_t& value)
{
    const std::string t = Trimmed(text);
    if (t.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    // errno catches values past long long, *end must be the terminator so trailing text is
    // refused, and the value must fit int32_t: "42" passes, "42x" and "3000000000" are refused.
    const long long v = std::strtoll(t.c_str(), &end, 10);
    if (errno != 0 || *end != 0 || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = int32_t(v);
    return true;
}

bool ParseFloat(const std::string& text, float& value)
{
    long double v = 0;
    // Refused when ParseNumber refuses the text or its value as a float is not finite.
    if (!ParseNumber(text, v) || !std::isfinite(float(v)))
        return false;
    value = float(v);
    return true;
}
} // namespace

// ---- The rows as a Qt model ---------------------------------------------------------------

class TPropertyTreeModel : public QAbstractItemModel
{
public:
    explicit TPropertyTreeModel(TVirtualPropertyTree& tree) : FTree(tree) {}

    // The rows shown; the tree reads and writes them in place through this member.
    TPropertyRows Rows;

    void Reset(const TPropertyRows& rows)
    {
        beginResetModel();
        Rows = rows;
        // One child list per row plus one for the top level, slot 0.
        FChildren.assign(Rows.Rows.size() + 1, {});
        for (int i = 0; i < Rows.Count(); ++i)
        {
            const int parent = Rows.Rows[size_t(i)].Parent;
            // A parent must be an earlier row, anything else makes a top-level row: parents {-1,
            // 0, 0, -1, 7} give the top list {0, 3, 4} and row 0 the children {1, 2}, row 4's 7
            // not being earlier.
            const bool valid = parent >= 0 && parent < i;
            FChildren[valid ? size_t(parent) + 1 : 0].push_back(i);
        }
        endResetModel();
    }
    // Whether rows differ from those held only in their values.
    bool SameShape(const TPropertyRows& rows) const
    {
        // Values are left out, so a values-only update skips the reset and keeps the expansion and
        // any open editor.
        if (rows.Count() != Rows.Count())
            return false;
        for (size_t i = 0; i < rows.Rows.size(); ++i)
        {
            const TPropertyRow &a = Rows.Rows[i], &b = rows.Rows[i];
            if (a.Caption != b.Caption || a.DataType != b.DataType || a.Tag != b.Tag ||
                a.Parent != b.Parent)
                return false;
        }
        return true;
    }
    // Takes the values of rows of the same shape; the view and an open editor follow.
    void TakeValues(const TPropertyRows& rows)
    {
        // Same shape, so FChildren still fits; only value cells are reported.
        Rows = rows;
        for (int i = 0; i < Rows.Count(); ++i)
            dataChanged(RowIndex(i, 1), RowIndex(i, 1));
    }
    const std::vector<int>& ChildrenOf(int row) const
    {
        // A tree that was never given rows has no list at all, not even the top one.
        static const std::vector<int> none;
        // Row -1 stands for the top level.
        const auto at = size_t(row + 1);
        return at < FChildren.size() ? FChildren[at] : none;
    }
    int ParentOf(int row) const
    {
        const int p = Rows.Rows[size_t(row)].Parent;
        // The same rule as Reset, so a bad parent reads as top level everywhere.
        return p >= 0 && p < row ? p : -1;
    }
    // Walks up to the top, as a summary parent's text is built from its children's values.
    void Changed(int row)
    {
        // The value cell on its own, so that an editor open over it takes the new value.
        for (int r = row; r >= 0; r = ParentOf(r))
            dataChanged(RowIndex(r, 1), RowIndex(r, 1));
    }
    QModelIndex RowIndex(int row, int column) const
    {
        // Out-of-range rows, -1 among them, give an invalid index, which is how top-level rows
        // report their parent.
        if (row < 0 || row >= Rows.Count())
            return {};
        const auto& siblings = ChildrenOf(ParentOf(row));
        // A QModelIndex counts among siblings, so the row's place in its parent's list is found by
        // a linear search.
        const int at = int(std::find(siblings.begin(), siblings.end(), row) - siblings.begin());
        return createIndex(at, column, quintptr(row));
    }

    QModelIndex index(int row, int column, const QModelIndex& parent) const override
    {
        // The parent's internal id is its row number and picks the child list; the new index
        // carries the child's row number.
        const int p = parent.isValid() ? int(parent.internalId()) : -1;
        const auto& children = ChildrenOf(p);
        if (row < 0 || row >= int(children.size()) || column < 0 || column > 1)
            return {};
        return createIndex(row, column, quintptr(children[size_t(row)]));
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid())
            return {};
        // Parents are reported in column 0, the only column that has children.
        return RowIndex(ParentOf(int(child.internalId())), 0);
    }
    int rowCount(const QModelIndex& parent) const override
    {
        if (parent.isValid() && parent.column() != 0)
            return 0;
        return int(ChildrenOf(parent.isValid() ? int(parent.internalId()) : -1).size());
    }
    int columnCount(const QModelIndex&) const override { return 2; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return section == 0 ? QStringLiteral("Property") : QStringLiteral("Value");
        return {};
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        const int row = int(index.internalId());
        const TPropertyRow& r = Rows.Rows[size_t(row)];
        // Display and edit roles both give the caption in column 0 and ValueText in column 1.
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return index.column() == 0 ? QString::fromStdString(r.Caption)
                                       : QString::fromStdString(FTree.ValueText(row));
        if (role == Qt::ForegroundRole)
        {
            if (index.column() == 1)
                return FTree.EditColors[TVirtualPropertyTree::NormalColor];
            // Values in NormalColor; captions in HeadingColor at the top level and SubHeadingColor
            // below.
            return FTree.EditColors[ParentOf(row) < 0 ? TVirtualPropertyTree::HeadingColor
                                                      : TVirtualPropertyTree::SubHeadingColor];
        }
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const int row = int(index.internalId());
        const TPropertyRow& r = Rows.Rows[size_t(row)];
        // Only the value cell of a row without children, unless the row is static or a summary.
        if (index.column() == 1 && ChildrenOf(row).empty() && r.DataType != dtStatic &&
            r.DataType != dtSummary)
            f |= Qt::ItemIsEditable;
        return f;
    }

private:
    TVirtualPropertyTree& FTree;
    std::vector<std::vector<int>> FChildren; // [0]: top level; [i + 1]: children of row i
};

// ---- Editors ------------------------------------------------------------------------------

namespace
{
// A read-only text with a button at its right end.
class TVTPropertyDialog : public QWidget
{
public:
    explicit TVTPropertyDialog(QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        Text = new QLineEdit(this);
        Text->setReadOnly(true);
        Text->setFrame(false);
        Button = new QToolButton(this);
        Button->setText(QStringLiteral("…"));
        Button->setObjectName("PropertyDialogButton");
        layout->addWidget(Text, 1);
        layout->addWidget(Button);
        // Focus given to the editor goes to the text.
        setFocusProxy(Text);
    }
    QLineEdit* Text;
    QToolButton* Button;
};

// The keys of the text editor: Enter or Tab commits and gives the focus back to the tree,
// Escape puts the row's text back and gives the focus back; Up and Down move the caret as
// Left and Right do. Leaving the editor for another place in the window commits.
class TEditKeys : public QObject
{
public:
    TEditKeys(QLineEdit* edit, std::function<void()> commit, std::function<void()> cancel,
              QWidget* tree)
        : QObject(edit), FEdit(edit), FCommit(std::move(commit)), FCancel(std::move(cancel)),
          FTree(tree)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut)
        {
            if (LeavesWithinWindow(static_cast<QFocusEvent*>(event)->reason()))
                FCommit();
            // Returning false lets the edit handle the focus loss as usual.
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key())
        {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            FCommit();
            FTree->setFocus();
            // Tab and Backtab are taken too, so the view's own tab moving does not run.
            return true;
        case Qt::Key_Escape:
            FCancel();
            FTree->setFocus();
            return true;
        case Qt::Key_Up:
            FEdit->cursorBackward(false);
            return true;
        case Qt::Key_Down:
            FEdit->cursorForward(false);
            return true;
        default:
            return false;
        }
    }

private:
    QLineEdit* FEdit;
    std::function<void()> FCommit;
    std::function<void()> FCancel;
    QWidget* FTree;
};
} // namespace

// Each editor commits as it goes, through the tree, and gives the focus back to the tree
// itself; the view closes an editor only when the current row changes or the rows are
// replaced. An editor made for rows that have been replaced since commits nothing.
class TPropertyDelegate : public QStyledItemDelegate
{
public:
    // Parented to the tree, and deleted with it.
    explicit TPropertyDelegate(TVirtualPropertyTree& tree) : QStyledItemDelegate(&tree), FTree(tree)
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override
    {
        const int row = FTree.RowOf(index);
        // An index of another model gets no editor.
        if (row < 0)
            return nullptr;
        const TPropertyRow& r = FTree.Rows().Rows[size_t(row)];
        // Copied now; each callback compares it with the tree's generation at the time it runs.
        const int generation = FTree.FGeneration;
        // Whether the rows this editor was made for are still shown.
        const auto current = [this, generation] { return FTree.FGeneration == generation; };
        QWidget* editor = nullptr;
        switch (r.DataType)
        {
        case dtExtended:
        {
            // The number box, with the row's range.
            auto* number = new TVTPropertyNumInp(parent);
            number->setObjectName("PropertyNumInp");
            number->LoadRow(r);
            // CommitText can end with the owner's rows replacing these when its busy scope closes,
            // before it returns; hence the second check before reading the row.
            connect(number, &TVTPropertyNumInp::Committed, number,
                    [this, number, row, current]
                    {
                        if (!current())
                            return;
                        FTree.CommitText(row, number->text().toStdString());
                        // It shows what the row holds now, the old value when refused.
                        if (current())
                            number->LoadRow(FTree.Rows().Rows[size_t(row)]);
                        // The focus returns only when the box still has it, so a commit on leaving
                        // for another widget leaves the focus there.
                        if (number->hasFocus())
                            FTree.setFocus();
                    });
            connect(number, &TVTPropertyNumInp::Cancelled, number, [this] { FTree.setFocus(); });
            editor = number;
            break;
        }
        case dtInteger:
        case dtString:
        {
            auto* edit = new QLineEdit(parent);
            edit->setFrame(false);
            edit->setObjectName("PropertyEdit");
            edit->setText(QString::fromStdString(FTree.ValueText(row)));
            // Puts the row's current text back: Escape uses it, and a commit uses it to show what
            // was stored, the old text when refused.
            const auto shown = [this, edit, row, current]
            {
                if (current())
                    edit->setText(QString::fromStdString(FTree.ValueText(row)));
            };
            edit->installEventFilter(new TEditKeys(
                edit,
                [this, edit, row, current, shown]
                {
                    if (!current())
                        return;
                    FTree.CommitText(row, edit->text().toStdString());
                    shown();
                },
                shown, &FTree));
            editor = edit;
            break;
        }
        case dtCombo:
        case dtBool:
        {
            auto* combo = new QComboBox(parent);
            combo->setObjectName("PropertyCombo");
            std::vector<std::string> items;
            // Booleans always offer False and True; combos get their items by Tag from
            // OnFillComboList, none without it.
            if (r.DataType == dtBool)
                items = {"False", "True"};
            else if (FTree.OnFillComboList)
                FTree.OnFillComboList(r.Tag, items);
            for (const std::string& item : items)
                combo->addItem(QString::fromStdString(item));
            const int at = combo->findText(QString::fromStdString(FTree.ValueText(row)));
            // The item whose text matches the value; failing that, a combo's IntValue as the index
            // and, for a boolean, no item.
            combo->setCurrentIndex(at >= 0 ? at : (r.DataType == dtCombo ? r.IntValue : -1));
            // activated fires only on a user's choice, not on setCurrentIndex above, so opening
            // the editor commits nothing.
            connect(combo, &QComboBox::activated, combo,
                    [this, combo, row, current](int item)
                    {
                        if (current())
                            FTree.CommitChoice(row, item, combo->itemText(item).toStdString());
                    });
            editor = combo;
            break;
        }
        case dtChkList:
        {
            auto* list = new QListWidget(parent);
            list->setObjectName("PropertyCheckList");
            std::vector<TCheckListItem> items;
            if (FTree.OnFillCheckList)
                FTree.OnFillCheckList(r.Tag, items);
            // At most 256 items, the size of the row's check set.
            for (size_t i = 0; i < items.size() && i < 256; ++i)
            {
                auto* item = new QListWidgetItem(QString::fromStdString(items[i].Text), list);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(r.CheckSet[i] ? Qt::Checked : Qt::Unchecked);
            }
            // Connected after the items are checked, so filling the list commits nothing; each
            // toggle commits the whole set, with bits past the last item clear.
            connect(list, &QListWidget::itemChanged, list,
                    [this, list, row, current](QListWidgetItem*)
                    {
                        if (!current())
                            return;
                        std::bitset<256> set;
                        for (int i = 0; i < list->count() && i < 256; ++i)
                            set[size_t(i)] = list->item(i)->checkState() == Qt::Checked;
                        FTree.CommitCheckSet(row, set);
                    });
            editor = list;
            break;
        }
        case dtColor:
        case dtImage:
        case dtFile:
        {
            auto* dialog = new TVTPropertyDialog(parent);
            dialog->Text->setText(QString::fromStdString(FTree.ValueText(row)));
            connect(dialog->Button, &QToolButton::clicked, dialog,
                    [this, dialog, row, current]
                    {
                        if (!current())
                            return;
                        FTree.CommitDialog(row);
                        // Committing can end in the rows being replaced before CommitDialog
                        // returns, hence the second check.
                        if (current())
                            dialog->Text->setText(QString::fromStdString(FTree.ValueText(row)));
                    });
            editor = dialog;
            break;
        }
        default:
            return nullptr;
        }
        QPalette palette = editor->palette();
        // Every editor's text uses EditFontColor.
        palette.setColor(QPalette::Text, FTree.EditColors[TVirtualPropertyTree::EditFontColor]);
        editor->setPalette(palette);
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const int row = FTree.RowOf(index);
        if (row < 0)
            return;
        const QString text = QString::fromStdString(FTree.ValueText(row));
        // A box being typed into keeps the typing.
        if (auto* number = qobject_cast<TVTPropertyNumInp*>(editor); number && !number->hasFocus())
            number->LoadRow(FTree.Rows().Rows[size_t(row)]);
        else if (auto* edit = qobject_cast<QLineEdit*>(editor);
                 edit && !number && !edit->hasFocus())
            edit->setText(text);
        else if (auto* combo = qobject_cast<QComboBox*>(editor))
            combo->setCurrentIndex(combo->findText(text));
        else if (auto* dialog = dynamic_cast<TVTPropertyDialog*>(editor))
            dialog->Text->setText(text);
    }
    // Every editor commits as it goes: nothing is left to write back when it closes.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

    // The editors handle their keys and the focus themselves (above). The delegate's own
    // handling would commit and close an editor a second time, after the view had let it go
    // already; only the window's shortcuts are kept from taking Escape from an editor.
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Accepting the override makes Escape reach the editor as a key press instead of a window
        // shortcut; returning false lets every event through, and the base filter is never run.
        if (event->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel))
            event->accept();
        return false;
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override
    {
        QRect r = option.rect;
        const int row = FTree.RowOf(index);
        // A check list opens downwards, at most four rows high.
        if (row >= 0 && FTree.Rows().Rows[size_t(row)].DataType == dtChkList)
            if (auto* list = qobject_cast<QListWidget*>(editor))
                r.setHeight(std::max(
                    r.height(),
                    std::min(list->count(), 4) * std::max(11, list->sizeHintForRow(0)) + 4));
        editor->setGeometry(r);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const int row = FTree.RowOf(index);
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        if (selected && index.column() == 0)
        {
            // A selected caption cell gets its own background and text colour; a selected value
            // cell only its text colour.
            painter->fillRect(option.rect,
                              FTree.EditColors[TVirtualPropertyTree::SelectedBackgroundColor]);
            o.palette.setColor(QPalette::HighlightedText,
                               FTree.EditColors[TVirtualPropertyTree::SelectedHeadingColor]);
        }
        if (selected && index.column() == 1)
            o.palette.setColor(QPalette::HighlightedText,
                               FTree.EditColors[TVirtualPropertyTree::SelectedValueColor]);
        // A colour row below the top level: its swatch, then the text.
        if (row >= 0 && index.column() == 1)
        {
            const TPropertyRow& r = FTree.Rows().Rows[size_t(row)];
            if (r.DataType == dtColor && r.Parent >= 0)
            {
                // A 12-pixel square two pixels in, centred on the row; the text moves 18 pixels
                // right to clear it.
                const QRect swatch(o.rect.left() + 2, o.rect.center().y() - 6, 12, 12);
                // Color holds red in its low byte, then green, then blue: 0x00FF8040 is red 64,
                // green 128, blue 255.
                painter->fillRect(swatch, QColor(int(r.Color & 0xff), int(r.Color >> 8 & 0xff),
                                                 int(r.Color >> 16 & 0xff)));
                painter->setPen(Qt::black);
                painter->drawRect(swatch.adjusted(0, 0, -1, -1));
                o.rect.setLeft(o.rect.left() + 18);
            }
        }
        QStyledItemDelegate::paint(painter, o, index);
    }

private:
    TVirtualPropertyTree& FTree;
};

// ---- The tree -----------------------------------------------------------------------------

TVirtualPropertyTree::TVirtualPropertyTree(QWidget* parent)
    : QTreeView(parent), FModel(new TPropertyTreeModel(*this))
{
    // Seven colours in the order of the tree's colour enumerators: four from the palette, three
    // fixed.
    EditColors = {palette().color(QPalette::WindowText),
                  QColor(0, 0, 128),
                  QColor(128, 0, 0),
                  QColor(255, 0, 0),
                  palette().color(QPalette::Window),
                  palette().color(QPalette::Window),
                  palette().color(QPalette::Highlight)};
    // A child of the tree, deleted with it.
    FModel->setParent(this);
    setModel(FModel);
    setItemDelegate(new TPropertyDelegate(*this));
    // With CurrentChanged, a value cell that becomes current opens its editor; currentChanged
    // below moves the current cell there.
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setUniformRowHeights(true);
    // The value column takes the rest of the width; the caption column is sized by ReplaceRows and
    // can be dragged.
    header()->setStretchLastSection(true);
    header()->setSectionResizeMode(0, QHeaderView::Interactive);
    // The default chooser: an invalid result means the dialog was cancelled, and color is left as
    // it was.
    ChooseColor = [this](QColor& color)
    {
        const QColor chosen = QColorDialog::getColor(color, this);
        if (!chosen.isValid())
            return false;
        color = chosen;
        return true;
    };
}

TVirtualPropertyTree::~TVirtualPropertyTree() = default;

// Marks an edit or a change of the current row as under way; rows that came meanwhile
// replace the tree when the last one ends.
class TVirtualPropertyTree::TBusyScope
{
public:
    // Scopes nest: only the outermost one, when it ends, applies rows that came meanwhile.
    explicit TBusyScope(TVirtualPropertyTree& tree) : FTree(tree) { ++FTree.FBusy; }
    ~TBusyScope()
    {
        if (--FTree.FBusy == 0 && FTree.FHasPending)
            FTree.ApplyPendingRows();
    }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    TVirtualPropertyTree& FTree;
};

void TVirtualPropertyTree::SetRows(const TPropertyRows& rows)
{
    if (FHasPending)
    {
        // The rows waiting are outdated by these.
        FPending = rows;
        return;
    }
    // Same shape: the values are taken at once, even during an edit, as no index or editor goes
    // stale.
    if (FModel->SameShape(rows))
    {
        FModel->TakeValues(rows);
        return;
    }
    // A different shape waits while a busy scope is open, so the model is not reset under a
    // running commit or a change of current row.
    if (FBusy > 0)
    {
        FPending = rows;
        FHasPending = true;
        return;
    }
    ReplaceRows(rows);
}

void TVirtualPropertyTree::ApplyPendingRows()
{
    // Cleared first, so the SetRows below does not just store the rows again; FPending is cleared
    // after the move to leave it empty.
    FHasPending = false;
    TPropertyRows rows = std::move(FPending);
    FPending.Clear();
    SetRows(rows);
}

void TVirtualPropertyTree::ReplaceRows(const TPropertyRows& rows)
{
    // The open editor belongs to the old rows: it commits nothing more, and an editor with
    // the focus hands it to the tree before it goes, so that the focus stays here.
    ++FGeneration;
    if (QWidget* focus = QApplication::focusWidget(); focus && viewport()->isAncestorOf(focus))
        setFocus();
    FModel->Reset(rows);
    // The new rows open fully, and the caption column fits the new captions.
    expandAll();
    resizeColumnToContents(0);
}

const TPropertyRows& TVirtualPropertyTree::Rows() const
{
    return FModel->Rows;
}

void TVirtualPropertyTree::Clear()
{
    SetRows({});
}

const TPropertyRow* TVirtualPropertyTree::FindRow(int tag) const
{
    return FModel->Rows.FindRow(tag);
}

int TVirtualPropertyTree::RowOf(const QModelIndex& index) const
{
    // An index of another model gives -1.
    return index.isValid() && index.model() == FModel ? int(index.internalId()) : -1;
}

QModelIndex TVirtualPropertyTree::IndexOf(int row, int column) const
{
    return FModel->RowIndex(row, column);
}

void TVirtualPropertyTree::SetEditColor(TVPTColors which, const QColor& color)
{
    // Out-of-range colour numbers are ignored.
    if (which < 0 || which >= ColorCount)
        return;
    EditColors[size_t(which)] = color;
    viewport()->update();
}

std::string TVirtualPropertyTree::ValueText(int index) const
{
    const auto& rows = FModel->Rows.Rows;
    if (index < 0 || index >= int(rows.size()))
        return {};
    const TPropertyRow& r = rows[size_t(index)];
    // A summary with children shows their texts, each by this same rule, in brackets: children
    // holding 3 and True give "[3,True]"; a summary without children shows its Text.
    if (r.DataType == dtSummary)
    {
        const auto& children = FModel->ChildrenOf(index);
        if (!children.empty())
        {
            std::string text = "[";
            for (size_t i = 0; i < children.size(); ++i)
                text += (i ? "," : "") + ValueText(children[i]);
            return text + "]";
        }
    }
    switch (r.DataType)
    {
    case dtInteger:
        return std::to_string(r.IntValue);
    case dtColor:
        // 0x00FF8040 gives "64, 128, 255".
        return std::to_string(r.Color & 0xff) + ", " + std::to_string(r.Color >> 8 & 0xff) + ", " +
               std::to_string(r.Color >> 16 & 0xff);
    case dtExtended:
        return FloatText(r.FloatValue);
    case dtBool:
        return r.BoolValue ? "True" : "False";
    case dtChkList:
    {
        std::string text;
        // The numbers of the set bits: bits 0 and 3 give "0,3", an empty set "".
        for (size_t i = 0; i < r.CheckSet.size(); ++i)
            if (r.CheckSet[i])
                text += (text.empty() ? "" : ",") + std::to_string(i);
        return text;
    }
    default:
        return r.Text;
    }
}

void TVirtualPropertyTree::RowChanged(int index)
{
    // The view first, then the owner through OnDataChanged.
    FModel->Changed(index);
    const TPropertyRow& r = FModel->Rows.Rows[size_t(index)];
    if (OnDataChanged)
        OnDataChanged(r.DataType, r);
}

bool TVirtualPropertyTree::CommitText(int index, const std::string& text)
{
    // Opened before anything else, so rows the owner hands over from OnDataChanged wait until this
    // commit is done.
    const TBusyScope busy(*this);
    auto& rows = FModel->Rows.Rows;
    // Text equal to what the row shows changes nothing and raises no message.
    if (index < 0 || index >= int(rows.size()) || text == ValueText(index))
        return false;
    TPropertyRow& r = rows[size_t(index)];
    TMessageBoxService& box = MessagesOr(Messages);
    switch (r.DataType)
    {
    case dtInteger:
    {
        int32_t v = 0;
        if (!ParseInt(text, v))
        {
            box.ShowMessageBox(text + " is not a valid number", "Error");
            return false;
        }
        // A value equal to the stored one, such as "007" against 7, changes nothing; the bounds
        // below are inclusive.
        if (v == r.IntValue)
            return false;
        if (v < r.IntMin || v > r.IntMax)
        {
            box.ShowMessageBox("Value must be between " + std::to_string(r.IntMin) + " and " +
                                   std::to_string(r.IntMax),
                               "Error");
            return false;
        }
        r.IntValue = v;
        break;
    }
    case dtExtended:
    {
        float v = 0;
        if (!ParseFloat(text, v))
        {
            box.ShowMessageBox(text + " is not a valid number", "Error");
            return false;
        }
        // As for integers: an equal value is no change, and the bounds are inclusive.
        if (v == r.FloatValue)
            return false;
        if (v < r.FloatMin || v > r.FloatMax)
        {
            box.ShowMessageBox("Value must be between " + FloatText(r.FloatMin) + " and " +
                                   FloatText(r.FloatMax),
                               "Error");
            return false;
        }
        r.FloatValue = v;
        break;
    }
    case dtColor:
    {
        int red = 0, green = 0, blue = 0;
        char rest = 0;
        // The %c catches anything after the third number, so only exactly three matches pass: "10,
        // 20, 30" does, "10,20,30x" gives four and "10,20" two. Each part must lie in 0 to 255.
        if (std::sscanf(text.c_str(), " %d , %d , %d %c", &red, &green, &blue, &rest) != 3 ||
            std::min({red, green, blue}) < 0 || std::max({red, green, blue}) > 255)
        {
            box.ShowMessageBox(text + " is not a valid colour (red, green, blue)", "Error");
            return false;
        }
        r.Color = uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16;
        break;
    }
    case dtBool:
        // Anything other than "True", blanks aside, is false.
        r.BoolValue = Trimmed(text) == "True";
        break;
    case dtString:
    case dtCombo:
    case dtImage:
    case dtFile:
        r.Text = text.substr(0, MaxText);
        break;
    // Static, summary and check-list rows cannot be set from text.
    default:
        return false;
    }
    RowChanged(index);
    return true;
}

bool TVirtualPropertyTree::CommitChoice(int index, int item, const std::string& text)
{
    const TBusyScope busy(*this);
    auto& rows = FModel->Rows.Rows;
    if (index < 0 || index >= int(rows.size()))
        return false;
    TPropertyRow& r = rows[size_t(index)];
    if (r.DataType == dtBool)
    {
        // A boolean follows the chosen text, not the item number.
        const bool value = text == "True";
        if (value == r.BoolValue)
            return false;
        r.BoolValue = value;
    }
    else if (r.DataType == dtCombo)
    {
        // A combo row holds both the item number and its text and changes when either does.
        if (item == r.IntValue && text == r.Text)
            return false;
        r.IntValue = item;
        r.Text = text.substr(0, MaxText);
    }
    else
        return false;
    RowChanged(index);
    return true;
}

bool TVirtualPropertyTree::CommitCheckSet(int index, const std::bitset<256>& set)
{
    const TBusyScope busy(*this);
    auto& rows = FModel->Rows.Rows;
    // Only a check-list row, and only when the set differs.
    if (index < 0 || index >= int(rows.size()) || rows[size_t(index)].DataType != dtChkList ||
        rows[size_t(index)].CheckSet == set)
        return false;
    rows[size_t(index)].CheckSet = set;
    RowChanged(index);
    return true;
}

bool TVirtualPropertyTree::CommitDialog(int index)
{
    const TBusyScope busy(*this);
    auto& rows = FModel->Rows.Rows;
    if (index < 0 || index >= int(rows.size()))
        return false;
    TPropertyRow& r = rows[size_t(index)];
    if (r.DataType == dtColor)
    {
        QColor color(int(r.Color & 0xff), int(r.Color >> 8 & 0xff), int(r.Color >> 16 & 0xff));
        // A missing or cancelled chooser commits nothing.
        if (!ChooseColor || !ChooseColor(color))
            return false;
        const uint32_t value =
            uint32_t(color.red()) | uint32_t(color.green()) << 8 | uint32_t(color.blue()) << 16;
        if (value == r.Color)
            return false;
        r.Color = value;
        RowChanged(index);
        return true;
    }
    if (r.DataType != dtImage && r.DataType != dtFile)
        return false;
    TFileDialogRequest request;
    request.Title = r.DataType == dtImage ? "Open picture" : "Open";
    request.FileName = r.Text;
    request.MustExist = true;
    if (OnDialogFilter)
        OnDialogFilter(r.Tag, request.Filter);
    // Without a filter from OnDialogFilter, all files are offered.
    if (request.Filter.empty())
        request.Filter = "All files (*.*)|*.*";
    std::string chosen;
    // No file dialog service, or a cancelled dialog, commits nothing.
    if (!Dialogs || !Dialogs->OpenFile(request, chosen))
        return false;
    // The chosen file goes the way of typed text, so an unchanged name is no change and a long one
    // is cut.
    return CommitText(index, chosen);
}

void TVirtualPropertyTree::SetValue(int tag, const TPropertyRow& from)
{
    TPropertyRow* r = FModel->Rows.FindRow(tag);
    if (!r)
        return;
    // Only the value fields of the row's own type are copied; an unknown tag or a static, summary
    // or check-list row is left as it is.
    switch (r->DataType)
    {
    case dtInteger:
        r->IntValue = from.IntValue;
        break;
    case dtExtended:
        r->FloatValue = from.FloatValue;
        break;
    case dtColor:
        r->Color = from.Color;
        break;
    case dtBool:
        r->BoolValue = from.BoolValue;
        break;
    case dtCombo:
        r->IntValue = from.IntValue;
        r->Text = from.Text.substr(0, MaxText);
        break;
    case dtString:
    case dtImage:
    case dtFile:
        r->Text = from.Text.substr(0, MaxText);
        break;
    default:
        return;
    }
    // The row's number is its offset in the vector FindRow pointed into. Unlike a commit,
    // OnDataChanged is not called, so a value set by the owner is not reported back to it.
    FModel->Changed(int(r - FModel->Rows.Rows.data()));
    viewport()->update();
}

void TVirtualPropertyTree::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // Closing the editor of the row before may commit it, and its owner may then replace the
    // rows: that waits until the view is done with both indexes.
    const TBusyScope busy(*this);
    QTreeView::currentChanged(current, previous);
    // A row that gets the focus opens the editor of its value: the value cell becomes the
    // current one, which closes the editor of the row before.
    const int row = RowOf(current);
    // Only column 0 redirects: setCurrentIndex runs this method again with column 1, which does
    // not redirect, and the CurrentChanged trigger opens the editor. Rows that cannot be edited
    // stay on column 0.
    if (row >= 0 && current.column() == 0)
    {
        const QModelIndex value = IndexOf(row, 1);
        if (FModel->flags(value) & Qt::ItemIsEditable)
            setCurrentIndex(value);
    }
}
