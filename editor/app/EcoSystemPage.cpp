/*
 * Runs the trees page. It chooses an eco-system from the document's resources, picks the tree type
 * to plant, and uses two exclusive latching buttons that put the view in tree mode. The view then
 * calls TreeAt for each click or drag step to plant or clear trees. The page also grounds trees,
 * thins them to a typed count, and imports and exports eco-system files. SetContext supplies the
 * document, services and callbacks, and TrackOpened must follow it before the group becomes
 * usable. FSyncing is raised while the page changes its own widgets, so the signals this produces
 * are not passed to the document as edits. TrackEdited and the commands call Refresh to rebuild
 * the lists and the count from the document.
 */
#include "app/EcoSystemPage.h"

#include "app/PageButton.h"
#include "app/VellDXPanel.h"
#include "archive/KexResManager.h"
#include "core/StrUtils.h"
#include "platform/FileDialogService.h"
#include "platform/MessageBoxService.h"
#include "scene/HovEsbFile.h"
#include "track/HovTrackType.h"
#include "track/TrackEdits.h"
#include "widgets/NumInp.h"
#include "widgets/VellButton.h"
#include "widgets/VellPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QScopedValueRollback>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

TEcoSystemPage::TEcoSystemPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("EcoSystemPageView");
    BuildPage();
    // Starts disabled; the group is enabled only by TrackOpened(true) with a document in the
    // context.
    TrackOpened(false);
}

TEcoSystemPage::~TEcoSystemPage() = default;

void TEcoSystemPage::BuildPage()
{
    // Trees come with an eco-system: its tree types are planted with the mouse in the
    // top-down view, a click or a drag at a time.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* group = new TVellGroupBox("Trees", this);
    group->setObjectName("EcoGroup");
    FGroup = group;
    auto* grid = new QGridLayout(group);
    EcoSystemFileBox = new QComboBox(group);
    EcoSystemFileBox->setObjectName("EcoSystemFileBox");
    EcoSystemFileBox->setToolTip("The eco-system: the kinds of tree the track can grow");
    grid->addWidget(new QLabel("Eco-system", group), 0, 0);
    grid->addWidget(EcoSystemFileBox, 0, 1, 1, 2);
    EcoSystemList = new QComboBox(group);
    EcoSystemList->setObjectName("EcoSystemList");
    EcoSystemList->setToolTip("The kind of tree to plant");
    grid->addWidget(new QLabel("Tree", group), 1, 0);
    grid->addWidget(EcoSystemList, 1, 1, 1, 2);
    AddTreeBtn = MakePageButton(group, "AddTreeBtn", "Add trees", "Add trees to the track", true);
    DeleteTreeBtn =
        MakePageButton(group, "DeleteTreeBtn", "Delete trees", "Remove trees from the track", true);
    GroundTreesBtn =
        MakePageButton(group, "GroundTreesBtn", "Ground", "Sets all the trees to ground level");
    grid->addWidget(AddTreeBtn, 2, 0);
    grid->addWidget(DeleteTreeBtn, 2, 1);
    grid->addWidget(GroundTreesBtn, 2, 2);
    MatchTilesCheck = new QCheckBox("Plant in every tile of this ground", group);
    MatchTilesCheck->setObjectName("MatchTilesCheck");
    grid->addWidget(MatchTilesCheck, 3, 0, 1, 3);
    TreeSpacing = new QSlider(Qt::Horizontal, group);
    TreeSpacing->setObjectName("TreeSpacing");
    // The slider gives the distance, in ground units, that a drag must cover before TreeAt plants
    // again.
    TreeSpacing->setRange(4, 60);
    TreeSpacing->setValue(16);
    TreeSpacing->setToolTip("How far apart a drag plants its trees");
    grid->addWidget(new QLabel("Spacing", group), 4, 0);
    grid->addWidget(TreeSpacing, 4, 1, 1, 2);
    TreeCountEdit = new TNumInp(group);
    TreeCountEdit->setObjectName("TreeCountEdit");
    TreeCountEdit->SetDatatype(TNumDataType::dtLongint);
    TreeCountEdit->SetValidate(true);
    TreeCountEdit->setToolTip("The trees planted; a smaller number keeps those nearest the middle");
    grid->addWidget(new QLabel("Trees", group), 5, 0);
    grid->addWidget(TreeCountEdit, 5, 1, 1, 2);
    ImportEcoBtn = MakePageButton(group, "ImportEcoBtn", "Import", "Import a new ESB file");
    ExportEcoBtn = MakePageButton(group, "ExportEcoBtn", "Export", "Export ESB file");
    grid->addWidget(ImportEcoBtn, 6, 0);
    grid->addWidget(ExportEcoBtn, 6, 1);
    layout->addWidget(group);
    layout->addStretch(1);

    connect(EcoSystemFileBox, &QComboBox::activated, this,
            [this](int index)
            {
                if (FSyncing)
                    return;
                // The item data holds (folder, entry) in the resource manager; the first item
                // holds (-1, -1) and selects nothing.
                const QPoint at = EcoSystemFileBox->itemData(index).toPoint();
                if (FContext.Document && FTrackOpen && at.x() >= 0)
                    FContext.Document->SelectResource(6, at.x(), at.y());
                // Refresh puts the first item back as the current one, so the chosen file does not
                // stay shown.
                Refresh();
            });
    connect(EcoSystemList, &QComboBox::activated, this,
            [this](int index)
            {
                if (!FSyncing && FContext.Document)
                    FContext.Document->SelectResource(6, -1, index);
            });
    // Each handler is given the other button as well, which keeps adding and deleting exclusive.
    AddTreeBtn->OnLatchChanged = [this](TVellButton*, bool& latched)
    { TreeLatchChanged(AddTreeBtn, DeleteTreeBtn, latched); };
    DeleteTreeBtn->OnLatchChanged = [this](TVellButton*, bool& latched)
    { TreeLatchChanged(DeleteTreeBtn, AddTreeBtn, latched); };
    connect(GroundTreesBtn, &QToolButton::clicked, this, &TEcoSystemPage::GroundTrees);
    // A count typed and taken (by Enter or by leaving the box) thins the trees out to it; the
    // document asks first. Not on every key: on the way to 1500 the trees would be cut to 1.
    connect(TreeCountEdit, &TNumInp::Changed, this, &TEcoSystemPage::TreeCountEntered);
    connect(TreeCountEdit, &TNumInp::Exited, this, &TEcoSystemPage::TreeCountEntered);
    connect(ImportEcoBtn, &QToolButton::clicked, this, &TEcoSystemPage::ImportEcoSystem);
    connect(ExportEcoBtn, &QToolButton::clicked, this, &TEcoSystemPage::ExportEcoSystem);
}

void TEcoSystemPage::SetContext(const TEcoSystemPageContext& context)
{
    FContext = context;
    // The count box reports its messages through the same service as the page.
    TreeCountEdit->Messages = context.MsgBox;
}

TMessageBoxService& TEcoSystemPage::MsgBox() const
{
    return MessagesOr(FContext.MsgBox);
}

TFileDialogService& TEcoSystemPage::Dialogs() const
{
    return FContext.Dialogs ? *FContext.Dialogs : NoFileDialogs();
}

void TEcoSystemPage::Redraw()
{
    if (FContext.Panel)
        FContext.Panel->Invalidate();
}

// --- the window's events ---

void TEcoSystemPage::TrackOpened(bool open)
{
    // An open track counts only when there is a document to edit.
    FTrackOpen = open && FContext.Document;
    FGroup->setEnabled(FTrackOpen);
    if (FContext.Document)
        FillEcoSystemChoices();
    else
    {
        // The rollback restores FSyncing when the block ends.
        const QScopedValueRollback<bool> syncing(FSyncing, true);
        EcoSystemFileBox->clear();
        EcoSystemList->clear();
        ShowTreeCount(0);
    }
}

void TEcoSystemPage::TrackEdited(const TTrackChange& change)
{
    // Trees planted, cleared, thinned out, grounded, or their edits taken back.
    if (change.Owner == TEditOwner::EcoSystem)
        Refresh();
}

void TEcoSystemPage::MouseModeChanged(int mode)
{
    // The tree buttons show the tree mode: any other mode lets go of them.
    if (mode == MouseModes::Trees)
        return;
    // Releasing the buttons while syncing makes TreeLatchChanged return early, so it cannot switch
    // back to Select over the mode just chosen.
    const QScopedValueRollback<bool> syncing(FSyncing, true);
    AddTreeBtn->SetLatched(false);
    DeleteTreeBtn->SetLatched(false);
}

// --- the lists ---

void TEcoSystemPage::FillEcoSystemChoices()
{
    THOVTrackType* document = FContext.Document;
    if (!document)
        return;
    {
        const QScopedValueRollback<bool> syncing(FSyncing, true);
        // The eco-systems among the resources, the track's own file aside; the first item
        // says what the track has (Refresh).
        EcoSystemFileBox->clear();
        // A placeholder first item whose text Refresh sets.
        EcoSystemFileBox->addItem(QString(), QPoint(-1, -1));
        if (TKexResManager* res = document->ResManager())
            for (int folder = 0; folder < res->Count(); ++folder)
                for (int entry = 0; entry < res->EntryCount(folder); ++entry)
                {
                    const std::string name = res->EntryName(folder, entry);
                    // Skips the eco-system named after the track; for a track named "oval",
                    // "oval.esb" is left out.
                    if (SameText(ExtractFileExt(name), ".esb") &&
                        !SameText(ChangeFileExt(ExtractFileName(name), ""),
                                  document->TrackFileName))
                        EcoSystemFileBox->addItem(QString::fromStdString(ExtractFileName(name)),
                                                  QPoint(folder, entry));
                }
    }
    Refresh();
}

void TEcoSystemPage::Refresh()
{
    THOVTrackType* document = FContext.Document;
    if (!document)
        return;
    const QScopedValueRollback<bool> syncing(FSyncing, true);
    // The first item says what the track has now: its own definitions (once chosen, an
    // eco-system's definitions are the track's), or none yet.
    if (EcoSystemFileBox->count() > 0)
    {
        // The label depends only on whether the track already has tree types.
        EcoSystemFileBox->setItemText(0, document->GetTreeTypeCount() > 0
                                             ? "(the track's eco-system)"
                                             : "(choose an eco-system)");
        EcoSystemFileBox->setCurrentIndex(0);
    }
    EcoSystemList->clear();
    for (int i = 0; i < document->GetTreeTypeCount(); ++i)
    {
        std::string name;
        document->GetTreeTypeName(i, name);
        EcoSystemList->addItem(QString::fromStdString(name));
    }
    // CurrentDef is used only when it indexes an existing item.
    if (const THovEsbFile* eco = document->EcoSystem();
        eco && eco->CurrentDef >= 0 && eco->CurrentDef < EcoSystemList->count())
        EcoSystemList->setCurrentIndex(eco->CurrentDef);
    ShowTreeCount(document->GetTreeCount());
}

void TEcoSystemPage::ShowTreeCount(int count)
{
    // Typing can only thin the trees out, so the box's range ends at the count.
    TreeCountEdit->SetRange(0, count);
    // Shows the count after the range is set, so the value always lies within it.
    TreeCountEdit->SetValue(count);
    TreeCountEdit->ShowValue();
}

// --- planting ---

void TEcoSystemPage::TreeLatchChanged(TVellButton* self, TVellButton* other, bool latched)
{
    if (FSyncing)
        return;
    if (latched)
    {
        {
            const QScopedValueRollback<bool> syncing(FSyncing, true);
            // Unlatched while syncing, so the other button's handler does nothing and does not set
            // Select mode.
            other->SetLatched(false);
        }
        // True for the add button, false for the delete button.
        FPlanting = self == AddTreeBtn;
        if (FContext.SetMouseMode)
            FContext.SetMouseMode(MouseModes::Trees);
    }
    else if (!other->Latched() && FContext.SetMouseMode)
        FContext.SetMouseMode(MouseModes::Select);
}

void TEcoSystemPage::TreeAt(const TVector3f& ground, bool dragging)
{
    THOVTrackType* document = FContext.Document;
    if (!document || !FTrackOpen)
        return;
    // A drag plants (or clears) again once it has moved the spacing from the last place.
    if (dragging)
    {
        const float spacing = float(TreeSpacing->value());
        // Distance is measured on x and z only; with spacing 16, a move of 10 does nothing and the
        // anchor stays put.
        if (std::hypot(ground.x - FLastTreeAt.x, ground.z - FLastTreeAt.z) < spacing)
            return;
    }
    // A click always acts and resets the anchor for the drag that follows.
    FLastTreeAt = ground;
    const int before = document->GetTreeCount();
    document->EditAt(EditKind::Tree, ground, MatchTilesCheck->isChecked() ? 1 : 0,
                     FPlanting ? 1 : 0);
    // The warning appears only for a click that added nothing at the limit; a drag stays silent,
    // avoiding a box on every mouse move.
    if (FPlanting && document->GetTreeCount() == before && !dragging &&
        before >= THovEsbFile::MaxTrees)
        MsgBox().ShowMessageBox("The track has the recommended maximum of " +
                                    std::to_string(THovEsbFile::MaxTrees) + " trees already.",
                                THovEsbFile::TooManyTreesCaption, false, false);
    ShowTreeCount(document->GetTreeCount());
}

// --- the commands ---

void TEcoSystemPage::GroundTrees()
{
    if (FContext.Document && FTrackOpen &&
        FContext.Document->Execute(TrackEdits::SetTreesToGround()))
        Redraw();
}

void TEcoSystemPage::TreeCountEntered()
{
    // Ignores values the page set itself.
    if (FSyncing)
        return;
    if (!FContext.Document || !FTrackOpen)
    {
        const QScopedValueRollback<bool> syncing(FSyncing, true);
        // With no open track, the box goes back to 0 and the program beeps.
        ShowTreeCount(0);
        QApplication::beep();
        return;
    }
    const int count = TreeCountEdit->AsLongint();
    // A command is sent only when the count differs from the document's.
    if (count != FContext.Document->GetTreeCount())
        FContext.Document->ExecuteCommand(nullptr, 0x8000, count);
    // Shows the count the document ends with, whichever way it answered.
    Refresh();
}

void TEcoSystemPage::ImportEcoSystem()
{
    TFileDialogRequest request;
    request.Title = "Load Eco System";
    request.Filter = "HOV Eco system file (*.esb)|*.esb|HOV Eco System file (*.txt)|*.txt";
    request.MustExist = true;
    std::string file;
    // The dialog opens only when a track is open, because the checks come first.
    if (!FContext.Document || !FTrackOpen || !Dialogs().OpenFile(request, file))
        return;
    // Without a selected-tile callback, the import uses position (0, 0).
    const QPoint tile = FContext.SelectedTile ? FContext.SelectedTile() : QPoint(0, 0);
    FContext.Document->ImportFile(2, file, float(tile.x()), float(tile.y()));
    Refresh();
}

void TEcoSystemPage::ExportEcoSystem()
{
    TFileDialogRequest request;
    request.Title = "Save Eco System";
    request.Filter = "HOV Eco System file (*.esb)|*.esb|HOV Eco System file (*.txt)|*.txt";
    std::string file;
    if (!FContext.Document || !FTrackOpen || !Dialogs().SaveFile(request, file))
        return;
    const bool text = SameText(ExtractFileExt(file), ".txt");
    // A name with neither extension gets ".esb" appended: "trees" becomes "trees.esb".
    if (!text && !SameText(ExtractFileExt(file), ".esb"))
        file += ".esb";
    FContext.Document->ExportFile(text ? 5 : 3, file, 0, 0);
}
