/*
 * Runs the Objects page of the editor. It lets the author choose a model and place it (by mouse,
 * by typed values, or by swapping the selection), move and turn the selection with joysticks, and
 * inspect the selected object in a list, a row of buttons and a property tree. The page holds no
 * track state of its own: every read and edit goes through FContext (the document, the panel and
 * the window's callbacks), which SetContext supplies, and each action does nothing while there is
 * no document or no open track. Selections the page makes go back to the window through
 * SetSelectedObject, and the window answers with SelectionChanged. While MouseModeChanged mirrors
 * the window's mode, FSyncing keeps the latch handlers from setting the mode again. In CameraPath
 * mode, FCameraPath is built point by point and then handed to the document.
 */
#include "app/ObjectsPage.h"

#include "app/BusyCursor.h"
#include "app/ManualPlacement.h"
#include "app/PageButton.h"
#include "app/VellDXPanel.h"
#include "archive/KexResManager.h"
#include "core/StrUtils.h"
#include "platform/FileDialogService.h"
#include "platform/MessageBoxService.h"
#include "platform/PropertyRows.h"
#include "scene/HovScene.h"
#include "terrain/OstTerrain.h"
#include "track/HovTrackType.h"
#include "widgets/KexJoystick.h"
#include "widgets/VellButton.h"
#include "widgets/VellPanel.h"
#include "widgets/VirtualPropertyTree.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QScopedValueRollback>
#include <QSlider>
#include <QVBoxLayout>

#include <cstdio>
#include <set>

namespace
{
// An entry of the selected-object list: the model's name, what tells the object apart from the
// others of its model (its number in the scene, the name the scene gives it) and where it is:
// "haybale #12 (1130, 55, 1210)".
std::string ObjectEntryText(const std::string& name, int index, const TSceneObject* object)
{
    // The scene index is zero-based, so index 11 is written as "#12".
    std::string text = name + " #" + std::to_string(index + 1);
    if (!object)
        return text;
    if (!object->RefName.empty())
        text += " '" + object->RefName + "'";
    // whole rounds to the nearest whole number with %.0f; for example, 55.6 becomes "56" and
    // 1130.2 becomes "1130".
    const auto whole = [](float v)
    {
        char digits[64];
        std::snprintf(digits, sizeof digits, "%.0f", double(v));
        return std::string(digits);
    };
    return text + " (" + whole(object->Position.x) + ", " + whole(object->Position.y) + ", " +
           whole(object->Position.z) + ")";
}

// Takes the rows a document fills, to bring a tree already shown up to date.
class TRowCollector : public TPropertyTreeView
{
public:
    // The rows are copied, so they are still there after the document's fill call returns.
    void SetRows(const TPropertyRows& rows) override { Rows = rows; }
    void ClearRows() override { Rows.Clear(); }
    TPropertyRows Rows;
};

} // namespace

TObjectsPage::TObjectsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("ObjectsPageView");
    BuildPage();
    ConnectPage();
    // No context has been given yet, so every track-dependent button starts disabled and the lists
    // start empty until the window sets a context and opens a track.
    TrackOpened(false);
}

TObjectsPage::~TObjectsPage() = default;

void TObjectsPage::BuildPage()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* place = new TVellGroupBox("Place models", this);
    auto* grid = new QGridLayout(place);
    ModelChoiceBox = new QComboBox(place);
    ModelChoiceBox->setObjectName("ModelChoiceBox");
    ModelChoiceBox->setToolTip("The model the Place and Swap buttons use");
    grid->addWidget(ModelChoiceBox, 0, 0, 1, 5);
    PlaceBtn = MakePageButton(place, "PlaceBtn", "Place", "Place the selected model", true);
    ManPlaceBtn = MakePageButton(place, "ManPlaceBtn", "Manual",
                                 "Place the selected model using manually input data");
    SwapSelectedBtn =
        MakePageButton(place, "SwapSelectedBtn", "Swap",
                       "Swap all selected models for the current object for placing.");
    PartListBtn = MakePageButton(place, "PartListBtn", "Parts",
                                 "Create a parts list for all the objects in the track");
    grid->addWidget(PlaceBtn, 1, 0, 1, 2);
    grid->addWidget(ManPlaceBtn, 1, 2);
    grid->addWidget(SwapSelectedBtn, 1, 3);
    grid->addWidget(PartListBtn, 1, 4);
    PlaceBaleBtn =
        MakePageButton(place, "PlaceBaleBtn", "Orient", "Orient the model to the terrain", true);
    PlaceBannerBtn =
        MakePageButton(place, "PlaceBannerBtn", "Face", "Face the last object placed", true);
    PlaceFenceBtn = MakePageButton(place, "PlaceFenceBtn", "Limit",
                                   "Limit the distance from the last object placed", true);
    QtrTurnBtn = MakePageButton(place, "QtrTurnBtn", "90", "Add a quarter turn", true);
    CenterOriginBtn = MakePageButton(place, "CenterOriginBtn", "Centre",
                                     "Use the model's centre as origin", true);
    // Each latching option carries one PlaceFlag bit. Latching sets that bit in FPlacementFlags
    // and unlatching clears it, and the combined flags go with every mouse placement, swap and
    // joystick nudge.
    const std::pair<TVellButton*, int> flags[] = {{PlaceBaleBtn, PlaceFlag::OrientToTerrain},
                                                  {PlaceBannerBtn, PlaceFlag::FaceLast},
                                                  {PlaceFenceBtn, PlaceFlag::LimitDistance},
                                                  {QtrTurnBtn, PlaceFlag::QuarterTurn},
                                                  {CenterOriginBtn, PlaceFlag::CentreOrigin}};
    int column = 0;
    for (const auto& [button, tag] : flags)
    {
        grid->addWidget(button, 2, column++);
        button->setProperty("tag", tag);
        button->OnLatchChanged = [this, tag](TVellButton*, bool& latched)
        {
            // For example, if the flags are 0 and the author latches Orient, the flags become just
            // the OrientToTerrain bit.
            FPlacementFlags = latched ? FPlacementFlags | tag : FPlacementFlags & ~tag;
            // Face enables the Limit and 90 buttons, and Limit enables the fence slider.
            if (tag == PlaceFlag::FaceLast)
            {
                PlaceFenceBtn->setEnabled(latched);
                QtrTurnBtn->setEnabled(latched);
            }
            else if (tag == PlaceFlag::LimitDistance)
                FenceScale->setEnabled(latched);
        };
    }
    RideThruBtn = new QCheckBox("Ride through", place);
    RideThruBtn->setObjectName("RideThruBtn");
    RideThruBtn->setToolTip("Place the model without collision (manual placement)");
    grid->addWidget(RideThruBtn, 3, 0, 1, 3);
    FenceScale = new QSlider(Qt::Horizontal, place);
    FenceScale->setObjectName("FenceScale");
    FenceScale->setToolTip("The scaling factor for fence placing assistance.");
    // The slider counts in tenths: 1..100 maps to a scale of 0.1..10.0 (see FenceScaleValue), and
    // the default of 10 means 1.0.
    FenceScale->setRange(1, 100);
    FenceScale->setValue(10);
    ScaleValue = new QLabel("1.0", place);
    ScaleValue->setObjectName("ScaleValue");
    grid->addWidget(FenceScale, 4, 0, 1, 4);
    grid->addWidget(ScaleValue, 4, 4);
    // These controls stay disabled until Face or Limit is latched.
    PlaceFenceBtn->setEnabled(false);
    QtrTurnBtn->setEnabled(false);
    FenceScale->setEnabled(false);
    layout->addWidget(place);

    auto* positioning = new TVellGroupBox("Object Placement && Positioning", this);
    auto* row = new QHBoxLayout(positioning);
    PositionJoystick = new TKexJoystick(1, 43, 43, positioning);
    PositionJoystick->setObjectName("PositionJoystick");
    HeightJoystick = new TKexJoystick(2, 43, 43, positioning);
    HeightJoystick->setObjectName("HeightJoystick");
    UpDownJoystick = new TKexJoystick(2, 17, 42, positioning);
    UpDownJoystick->setObjectName("UpDownJoystick");
    // The up-down joystick is hooked as height-only, so its sideways movement is ignored; it
    // starts hidden.
    UpDownJoystick->hide();
    RotationJoystick = new TKexJoystick(3, 43, 43, positioning);
    RotationJoystick->setObjectName("RotationJoystick");
    for (TKexJoystick* joystick :
         {PositionJoystick, HeightJoystick, UpDownJoystick, RotationJoystick})
    {
        joystick->setToolTip("Click and drag to move the model");
        // Only UpDownJoystick gets heightOnly, so FJoyDx stays 0 while it is dragged.
        HookJoystick(joystick, joystick == UpDownJoystick);
    }
    row->addWidget(PositionJoystick);
    row->addWidget(HeightJoystick);
    row->addWidget(UpDownJoystick);
    row->addWidget(RotationJoystick);
    NudgeBtn =
        MakePageButton(positioning, "NudgeBtn", "Nudge", "Set positioning to nudge mode", true);
    row->addWidget(NudgeBtn);
    layout->addWidget(positioning);

    auto* selected = new TVellGroupBox("Selected object", this);
    auto* sel = new QGridLayout(selected);
    ModelSelectBox = new QComboBox(selected);
    ModelSelectBox->setObjectName("ModelSelectBox");
    sel->addWidget(ModelSelectBox, 0, 0, 1, 5);
    PropsLocateBtn = MakePageButton(selected, "PropsLocateBtn", "Locate", "Locate this model");
    PropsDeleteBtn =
        MakePageButton(selected, "PropsDeleteBtn", "Delete", "Delete the selected model or sound");
    SnapGndBtn = MakePageButton(selected, "SnapGndBtn", "Ground", "Snap selected models to ground");
    PropsAddSndBtn = MakePageButton(selected, "PropsAddSndBtn", "+Snd", "Load a sound resource");
    PropsDelSndBtn =
        MakePageButton(selected, "PropsDelSndBtn", "-Snd", "Delete sound from this model");
    sel->addWidget(PropsLocateBtn, 1, 0);
    sel->addWidget(PropsDeleteBtn, 1, 1);
    sel->addWidget(SnapGndBtn, 1, 2);
    sel->addWidget(PropsAddSndBtn, 1, 3);
    sel->addWidget(PropsDelSndBtn, 1, 4);
    PropsShowAniPathBtn = MakePageButton(selected, "PropsShowAniPathBtn", "Path",
                                         "Show the current animated objects path", true);
    PropsEditVehPathBtn = MakePageButton(selected, "PropsEditVehPathBtn", "Edit path",
                                         "Create a motion path for this vehicle", true);
    PropsAddVehPathBtn = MakePageButton(selected, "PropsAddVehPathBtn", "Add path",
                                        "Add a motion path to this vehicle");
    PropsImportVueBtn =
        MakePageButton(selected, "PropsImportVueBtn", "VUE", "Import a spline VUE file");
    sel->addWidget(PropsShowAniPathBtn, 2, 0);
    sel->addWidget(PropsEditVehPathBtn, 2, 1, 1, 2);
    sel->addWidget(PropsAddVehPathBtn, 2, 3);
    sel->addWidget(PropsImportVueBtn, 2, 4);
    ObjectProperty = new TVirtualPropertyTree(selected);
    ObjectProperty->setObjectName("ObjectProperty");
    ObjectProperty->setMinimumHeight(180);
    sel->addWidget(ObjectProperty, 3, 0, 1, 5);
    layout->addWidget(selected, 1);

    DeleteSelectionKey = new QAction("Delete the selection", this);
    DeleteSelectionKey->setObjectName("DeleteSelectionKey");
    DeleteSelectionKey->setShortcut(QKeySequence::Delete);
    // As a window shortcut, Delete fires anywhere in the window, which is why its handler checks
    // that editing is on and that the mode is Select.
    DeleteSelectionKey->setShortcutContext(Qt::WindowShortcut);
}

void TObjectsPage::ConnectPage()
{
    connect(ManPlaceBtn, &QToolButton::clicked, this, &TObjectsPage::ManualPlacement);
    connect(FenceScale, &QSlider::valueChanged, this,
            [this](int) { ScaleValue->setText(QString::number(FenceScaleValue(), 'f', 1)); });
    PlaceBtn->OnLatchChanged = [this](TVellButton*, bool& latched) { PlaceLatchChanged(latched); };
    NudgeBtn->OnLatchChanged = [this](TVellButton*, bool& latched)
    {
        // Latching Nudge makes moves finer. Position steps are divided by 20 instead of 4 (five
        // times finer), and rotation steps by 1000 instead of 288.
        FPosDivisor = latched ? 20.0f : 4.0f;
        FRotDivisor = latched ? 1000.0f : 288.0f;
    };
    connect(SwapSelectedBtn, &QToolButton::clicked, this,
            [this]
            {
                int folder = -1, entry = -1;
                // Swap hands the chosen model to the document with no position. The property tree
                // is refreshed whether or not the swap ran.
                if (FContext.Document && FTrackOpen && ChosenModel(folder, entry))
                    FContext.Document->PlaceAt(9, folder, FenceScaleValue(), {}, FPlacementFlags,
                                               entry);
                RefreshProperties();
            });
    connect(PartListBtn, &QToolButton::clicked, this,
            [this]
            {
                if (FContext.Document && FTrackOpen)
                    FContext.Document->MakePartsList();
            });
    connect(ModelSelectBox, &QComboBox::activated, this,
            [this](int index)
            {
                // The item data is the object id stored by RefillObjectList, and ChooseObject
                // passes the choice on to the window.
                ChooseObject(ModelSelectBox->itemData(index).toInt());
                Redraw();
            });
    connect(PropsDeleteBtn, &QToolButton::clicked, this, &TObjectsPage::DeleteSelection);
    connect(PropsLocateBtn, &QToolButton::clicked, this,
            [this]
            {
                if (FContext.Document && Selected() >= 0)
                    FContext.Document->LocateObject(Selected());
            });
    connect(SnapGndBtn, &QToolButton::clicked, this,
            [this]
            {
                if (FContext.Document)
                    FContext.Document->SnapSelectionToGround();
                RefreshProperties();
            });
    connect(PropsAddSndBtn, &QToolButton::clicked, this, &TObjectsPage::RefreshProperties);
    connect(PropsDelSndBtn, &QToolButton::clicked, this, &TObjectsPage::RefreshProperties);
    PropsShowAniPathBtn->OnLatchChanged = [this](TVellButton*, bool& latched)
    {
        if (FContext.SetTopDown)
        {
            // Showing the animation path switches the view to top-down. Hiding it switches back
            // only when neither Place nor Edit path is still latched.
            if (latched)
                FContext.SetTopDown(true);
            else if (!PlaceBtn->Latched() && !PropsEditVehPathBtn->Latched())
                FContext.SetTopDown(false);
        }
        Redraw();
    };
    PropsEditVehPathBtn->OnLatchChanged = [this](TVellButton*, bool& latched)
    { EditPathLatchChanged(latched); };
    connect(PropsImportVueBtn, &QToolButton::clicked, this, &TObjectsPage::ImportVue);
    // Edits in the property tree go to the document; its choices come from the document.
    ObjectProperty->OnDataChanged = [this](TDataType, const TPropertyRow& row)
    { ObjectPropertyEdited(row); };
    // The document fills the pick list for the row's tag, and only the items' texts reach the
    // tree.
    ObjectProperty->OnFillComboList = [this](int tag, std::vector<std::string>& list)
    {
        TStringItems items;
        if (FContext.Document)
            FContext.Document->FillPickList(ObjectProperty, tag, items);
        list.clear();
        for (const TStringItem& item : items)
            list.push_back(item.Text);
    };
    connect(DeleteSelectionKey, &QAction::triggered, this,
            [this]
            {
                // When the window gives no way to ask for the mode, the mode counts as Select.
                const int mode = FContext.MouseMode ? FContext.MouseMode() : MouseModes::Select;
                if (FEditingOn && mode == MouseModes::Select)
                    DeleteSelection();
            });
}

void TObjectsPage::HookJoystick(TKexJoystick* joystick, bool heightOnly)
{
    // Pressing a joystick starts the window's hold repeat for that joystick's tag, and releasing
    // stops it. The page itself only keeps the latest offsets in FJoyDx and FJoyDy, which
    // JoystickTick reads.
    joystick->OnDown = [this](TKexJoystick* sender, int, int)
    {
        if (FContext.HoldRepeat)
            FContext.HoldRepeat(sender->Tag(), true);
    };
    joystick->OnMove = [this, heightOnly](TKexJoystick*, int x, int y)
    {
        // The x offset is negated before it is stored, and a height-only joystick leaves it at 0.
        FJoyDx = heightOnly ? 0 : -JoystickStep(x);
        FJoyDy = JoystickStep(y);
    };
    joystick->OnUp = [this](TKexJoystick* sender)
    {
        // The offsets are cleared before the repeat stops, so a tick that arrives after the
        // release moves nothing.
        FJoyDx = FJoyDy = 0;
        if (FContext.HoldRepeat)
            FContext.HoldRepeat(sender->Tag(), false);
    };
}

void TObjectsPage::SetContext(const TObjectsPageContext& context)
{
    // The property tree reports refused values and opens dialogs through the same services as the
    // new context.
    FContext = context;
    ObjectProperty->Messages = context.MsgBox;
    ObjectProperty->Dialogs = context.Dialogs;
}

TMessageBoxService& TObjectsPage::MsgBox() const
{
    return MessagesOr(FContext.MsgBox);
}

TFileDialogService& TObjectsPage::Dialogs() const
{
    // Without a dialog service, the page falls back to NoFileDialogs() instead of using a null
    // pointer.
    return FContext.Dialogs ? *FContext.Dialogs : NoFileDialogs();
}

int TObjectsPage::Selected() const
{
    // With no selection callback, the page treats nothing as selected.
    return FContext.SelectedObject ? FContext.SelectedObject() : -1;
}

void TObjectsPage::SetMode(int mode)
{
    if (FContext.SetMouseMode)
        FContext.SetMouseMode(mode);
}

void TObjectsPage::Redraw()
{
    if (FContext.Panel)
        FContext.Panel->Invalidate();
}

// --- the window's events ---

void TObjectsPage::TrackOpened(bool open)
{
    // A track counts as open only when there is also a document, so open == true without a
    // document still disables placing.
    FTrackOpen = open && FContext.Document;
    PlaceBtn->setEnabled(FTrackOpen);
    ManPlaceBtn->setEnabled(FTrackOpen);
    PartListBtn->setEnabled(FTrackOpen);
    // Swap is enabled later by UpdateSwapButton, which SelectionChanged calls once there is a
    // selection.
    SwapSelectedBtn->setEnabled(false);
    FillModelChoices();
    RefillObjectList();
    // The first object of the list is selected, none when the scene has none.
    if (FContext.Document)
        ChooseObject(ModelSelectBox->count() > 0 ? ModelSelectBox->itemData(0).toInt() : -1);
    else
        RefreshProperties();
}

void TObjectsPage::SelectionChanged(int objectId)
{
    // For id -1, or an id that is not in the list, findData gives -1 and the combo shows no
    // current item.
    ModelSelectBox->setCurrentIndex(ModelSelectBox->findData(objectId));
    UpdateSwapButton();
    RefreshProperties();
}

void TObjectsPage::TrackEdited(const TTrackChange& change)
{
    // Only scene changes concern this page; changes with any other owner are ignored.
    if (change.Owner != TEditOwner::Scene)
        return;
    // An object moved or changed: its entry says where it is now, and the property tree
    // shows its values when it is the selected one. Objects added or removed (also by an undo
    // or a redo) fill the list again.
    if (change.Kind == TChangeKind::Edited)
    {
        // A Part of -1 rewrites every entry, as RefreshObjectEntries does for index -1.
        RefreshObjectEntries(change.Part);
        const int selected = Selected();
        // The selection is an id, while Part is a scene index, so the two are compared after
        // subtracting SceneObjectBase from the id.
        if (selected >= 0 &&
            (change.Part < 0 || change.Part == selected - TrackIds::SceneObjectBase))
            ShowPropertyValues();
    }
    else
        ObjectsChanged();
}

void TObjectsPage::MouseModeChanged(int mode)
{
    // The latching buttons show the mode (leaving the Place mode unlatches Place).
    const QScopedValueRollback<bool> syncing(FSyncing, true);
    // A latch is set only when it differs from the mode, and FSyncing stops PlaceLatchChanged and
    // EditPathLatchChanged from calling SetMode back to the window.
    if (PlaceBtn->Latched() != (mode == MouseModes::Place))
        PlaceBtn->SetLatched(mode == MouseModes::Place);
    if (PropsEditVehPathBtn->Latched() != (mode == MouseModes::CameraPath))
        PropsEditVehPathBtn->SetLatched(mode == MouseModes::CameraPath);
}

void TObjectsPage::EditingChanged(bool on)
{
    // In this file, only the Delete shortcut reads this flag.
    FEditingOn = on;
}

void TObjectsPage::ObjectsChanged()
{
    RefillObjectList();
    const int selected = FContext.Document ? FContext.Document->GetSelectedObject() : -1;
    // Only a positive id from the document counts as a selection; 0 or below becomes -1.
    const int id = selected > 0 ? selected : -1;
    // Going through the window lets every page hear of the new selection; without the callback,
    // only this page updates.
    if (FContext.SetSelectedObject)
        FContext.SetSelectedObject(id);
    else
        SelectionChanged(id);
}

// --- the lists ---

void TObjectsPage::FillModelChoices()
{
    // The current text is kept so the same model can be reselected after the list is cleared and
    // sorted.
    const QString current = ModelChoiceBox->currentText();
    ModelChoiceBox->clear();
    TKexResManager* res = FContext.Document ? FContext.Document->ResManager() : nullptr;
    // Each model once: a model in several folders (the program's models and the track's
    // package) is the one found first by its name, as loading it by name finds it.
    std::set<std::string> listed;
    // Only .dxg entries are listed, compared without regard to case, so "Bale.DXG" and "bale.dxg"
    // in two folders give a single item.
    for (int f = 0; res && f < res->Count(); ++f)
        for (int e = 0; e < res->EntryCount(f); ++e)
        {
            const std::string file = ExtractFileName(res->EntryName(f, e));
            if (LowerCase(ExtractFileExt(file)) != ".dxg" || !listed.insert(LowerCase(file)).second)
                continue;
            int folder = f, entry = e;
            // FindFile may move folder and entry to the place a lookup by name finds. That pair is
            // stored as the item's QPoint, and ChosenModel returns it.
            res->FindFile(file, folder, entry);
            ModelChoiceBox->addItem(QString::fromStdString(res->EntryDisplayName(folder, entry)),
                                    QPoint(folder, entry));
        }
    // The list is sorted by display name. If the earlier choice is gone, the first item is chosen,
    // or none when the list is empty.
    ModelChoiceBox->model()->sort(0);
    const int keep = ModelChoiceBox->findText(current);
    ModelChoiceBox->setCurrentIndex(keep >= 0 ? keep : 0);
}

void TObjectsPage::RefillObjectList()
{
    ModelSelectBox->clear();
    if (!FContext.Document)
        return;
    TStringItems items;
    FContext.Document->FillObjectList(items);
    for (const TStringItem& item : items)
        ModelSelectBox->addItem(QString::fromStdString(item.Text), int(item.Object));
    // The document's texts are replaced at once by the ObjectEntryText form, which includes the
    // position.
    RefreshObjectEntries(-1);
}

void TObjectsPage::RefreshObjectEntries(int index)
{
    const THOVScene* scene = FContext.Document ? FContext.Document->Scene() : nullptr;
    for (int i = 0; scene && i < ModelSelectBox->count(); ++i)
    {
        // Each item's data is an object id, and subtracting SceneObjectBase gives the scene index
        // that the document and the scene use. An index of 0 or above rewrites only that one
        // entry.
        const int at = ModelSelectBox->itemData(i).toInt() - TrackIds::SceneObjectBase;
        if (index >= 0 && at != index)
            continue;
        std::string name;
        FContext.Document->GetObjectName(at, name);
        ModelSelectBox->setItemText(
            i, QString::fromStdString(ObjectEntryText(name, at, scene->Object(at))));
    }
}

// --- placing ---

float TObjectsPage::FenceScaleValue() const
{
    // For example, slider value 1 gives 0.1 and slider value 100 gives 10.0.
    return float(FenceScale->value()) / 10.0f;
}

bool TObjectsPage::ChosenModel(int& folder, int& entry) const
{
    if (ModelChoiceBox->currentIndex() < 0)
        return false;
    const QPoint at = ModelChoiceBox->currentData().toPoint();
    folder = at.x();
    entry = at.y();
    // With no current item, or a negative folder or entry, no model counts as chosen.
    return folder >= 0 && entry >= 0;
}

void TObjectsPage::PlaceAt(const TVector3f& ground)
{
    int folder = -1, entry = -1;
    // Nothing is placed without a document, an open track and a chosen model; the position is
    // passed to the document unchanged.
    if (FContext.Document && FTrackOpen && ChosenModel(folder, entry))
        FContext.Document->PlaceAt(1, folder, FenceScaleValue(), ground, FPlacementFlags, entry);
}

void TObjectsPage::PlaceManually(int folder, int entry, TVector3f position, const TVector3f& look,
                                 const TVector3f& up)
{
    THOVTrackType* document = FContext.Document;
    if (!document || !FTrackOpen)
        return;
    const bool bale = PlaceBaleBtn->Latched(), banner = PlaceBannerBtn->Latched();
    // The flags are built from the buttons, not from FPlacementFlags. Only Orient, Face and Ride
    // through count here, and Limit, 90 and Centre are not passed.
    const int flags = (bale ? PlaceFlag::OrientToTerrain : 0) | (banner ? PlaceFlag::FaceLast : 0) |
                      (RideThruBtn->isChecked() ? PlaceFlag::RideThrough : 0);
    const TOstTerrain* terrain = document->Terrain();
    // With Orient or Face latched on a terrain with heights, the typed Y is replaced by the ground
    // height at (x, z). For example, typing (100, 5, 200) where the ground is at 12 places the
    // model at y 12.
    if ((bale || banner) && terrain && terrain->HasHeights())
        position.y = terrain->GetHeight(position.x, position.z);
    // Comparing the object count before and after tells whether the placement actually added an
    // object.
    const int before = document->GetObjectCount();
    document->PlaceAt(1, folder, FenceScaleValue(), position, flags, entry);
    // Without those flags the typed directions turn the model just placed (the only one
    // selected now).
    if (!bale && !banner && document->GetObjectCount() > before)
    {
        // Look goes to the document as transform 1 and up as transform 2, applied to the selection
        // that the placement just made.
        document->SetSelectionTransform(look, 1);
        document->SetSelectionTransform(up, 2);
        RefreshProperties();
    }
    Redraw();
}

void TObjectsPage::ManualPlacement()
{
    int folder = -1, entry = -1;
    if (!FContext.Document || !FTrackOpen || !ChosenModel(folder, entry))
        return;
    // The dialog lives on the stack only while Open's exec() runs. The folder and entry captured
    // when it opens are used for every Place during that session.
    TManualPlacement dialog(&MsgBox(), this);
    dialog.OnPlace =
        [this, folder, entry](const TVector3f& position, const TVector3f& look, const TVector3f& up)
    { PlaceManually(folder, entry, position, look, up); };
    // The dialog is opened as not animated, so the animation check box stays hidden.
    dialog.Open(ModelChoiceBox->currentText().toStdString(), false);
}

void TObjectsPage::PlaceLatchChanged(bool latched)
{
    // While the page is mirroring the window's mode, a latch change does not set the mode again.
    if (!FSyncing)
        SetMode(latched ? MouseModes::Place : MouseModes::Select);
}

void TObjectsPage::UpdateSwapButton()
{
    // Swap needs an open track, a selection, and at least one model in the choice list.
    SwapSelectedBtn->setEnabled(FTrackOpen && Selected() >= 0 && ModelChoiceBox->count() > 0);
}

// --- the selection ---

void TObjectsPage::ChooseObject(int id, bool toggle, bool locate)
{
    THOVTrackType* document = FContext.Document;
    // An id that is not in the list is treated as none.
    int chosen = ModelSelectBox->findData(id) >= 0 ? id : -1;
    ModelSelectBox->setCurrentIndex(ModelSelectBox->findData(chosen));
    if (document)
    {
        document->SelectObject(chosen >= 0 ? chosen : -1, toggle, locate, 0);
        // A toggle may have left another object selected, or none.
        if (toggle)
        {
            const int now = document->GetSelectedObject();
            // After a toggle, the document's selection is used: a positive id stays, and 0 or
            // below means none.
            chosen = now > 0 ? now : -1;
        }
    }
    if (FContext.SetSelectedObject)
        FContext.SetSelectedObject(chosen);
    else
        SelectionChanged(chosen);
}

void TObjectsPage::PickRay(const TVector3f& origin, const TVector3f& direction, bool toggle,
                           bool locate)
{
    if (!FContext.Document || !FTrackOpen)
        return;
    int id = 0;
    bool hit = false;
    {
        // The busy cursor is shown only for the duration of the pick.
        const TBusyCursor busy;
        hit = FContext.Document->PickObject(id, origin, direction);
    }
    // A hit on an object that is not in the list counts as a miss, so clicking empty ground
    // deselects.
    const int picked = hit && ModelSelectBox->findData(id) >= 0 ? id : -1;
    // Picking the object that is already selected, or missing while nothing is selected, does
    // nothing unless toggling.
    if (picked == Selected() && !toggle)
        return;
    ChooseObject(picked, toggle, locate);
    Redraw();
}

void TObjectsPage::DeleteSelection()
{
    if (!FContext.Document || Selected() < 0)
        return;
    FContext.Document->ClickAt(1, {});
    // The list was refilled by the change; select what is selected now (nothing).
    const int now = FContext.Document->GetSelectedObject();
    // A positive id from the document is kept; anything else selects nothing.
    ChooseObject(now > 0 ? now : -1);
}

void TObjectsPage::RefreshProperties()
{
    // Capability bits enable the buttons as follows: 32 Locate, 64 Delete and Ground, 2 -Snd, 1
    // +Snd, 16 Path, 4 Add path. With no selection, caps stay 0 and all of these are disabled,
    // while Edit path and VUE depend only on an open track.
    int caps = 0;
    const int selected = Selected();
    if (FContext.Document && selected >= 0)
    {
        int height = 0;
        FContext.Document->FillObjectProperties(selected, ObjectProperty, height);
        caps = FContext.Document->ObjectCapabilities(selected);
    }
    else
        ObjectProperty->ClearRows();
    PropsLocateBtn->setEnabled(caps & 32);
    PropsDeleteBtn->setEnabled(caps & 64);
    SnapGndBtn->setEnabled(caps & 64);
    PropsDelSndBtn->setEnabled(caps & 2);
    PropsAddSndBtn->setEnabled(caps & 1);
    PropsShowAniPathBtn->setEnabled(caps & 16);
    PropsAddVehPathBtn->setEnabled(caps & 4);
    PropsEditVehPathBtn->setEnabled(FContext.Document && FTrackOpen);
    PropsImportVueBtn->setEnabled(FContext.Document && FTrackOpen);
}

void TObjectsPage::ObjectPropertyEdited(const TPropertyRow& row)
{
    const int selected = Selected();
    if (!FContext.Document || selected < 0)
        return;
    // The document receives the row together with its tag, which says which property the edit is
    // for.
    FContext.Document->PropertyChanged({row.Tag, row});
    // The tree shows what the object holds now: the new value, or the old one again when
    // the edit was refused.
    ShowPropertyValues();
    Redraw();
}

void TObjectsPage::ShowPropertyValues()
{
    const int selected = Selected();
    if (!FContext.Document || selected < 0)
        return;
    // The rows stay as they are (and the row being edited with them): only their values
    // follow the object.
    TRowCollector now;
    int height = 0;
    // The document fills a throwaway collector instead of the shown tree, so the tree is not
    // rebuilt and an edit in progress keeps its row.
    FContext.Document->FillObjectProperties(selected, &now, height);
    for (const TPropertyRow& r : now.Rows.Rows)
        if (r.Tag != NoRowTag && r.DataType != dtSummary && r.DataType != dtStatic)
            ObjectProperty->SetValue(r.Tag, r);
}

// --- moving the selection ---

void TObjectsPage::JoystickTick(int kind)
{
    THOVTrackType* document = FContext.Document;
    if (!document || !FTrackOpen)
        return;
    constexpr float pi = 3.14159265f;
    const float dx = float(FJoyDx), dy = float(FJoyDy);
    // The fence scale is cut to a whole number before it is passed; for example, 2.5 becomes 2 and
    // 0.5 becomes 0.
    const int fence = int(FenceScaleValue());
    switch (kind)
    {
    // Kind 1 moves the selection in x and z. For example, with FJoyDx 8, FJoyDy -4 and FPosDivisor
    // 4, the nudge is (-2, 0, 1).
    case 1:
        if (dx != 0 || dy != 0)
            document->NudgeSelection({-dx / FPosDivisor, 0, -dy / FPosDivisor}, FPlacementFlags,
                                     fence);
        break;
    // Kind 2 turns the selection about y by -dx·pi/FRotDivisor and lifts it by dy/FPosDivisor. For
    // example, dx 144 at divisor 288 turns it by -pi/2.
    case 2:
        if (dx != 0)
            document->SetSelectionTransform({0, -dx * pi / FRotDivisor, 0}, 0);
        if (dy != 0)
            document->NudgeSelection({0, dy / FPosDivisor, 0}, FPlacementFlags, fence);
        break;
    // Kind 3 turns the selection about x by dy and about z by dx, both scaled by pi/FRotDivisor.
    case 3:
        if (dx != 0 || dy != 0)
            document->SetSelectionTransform({dy * pi / FRotDivisor, 0, dx * pi / FRotDivisor}, 0);
        break;
    default:
        // An unknown kind returns without redrawing.
        return;
    }
    // The property tree follows the moves through their changes (TrackEdited).
    Redraw();
}

void TObjectsPage::NudgeHeight(float steps)
{
    // The height nudge passes no placement flags. For example, steps 4 at FPosDivisor 4 raises the
    // selection by 1.
    if (steps == 0 || !FContext.Document || !FTrackOpen || Selected() < 0)
        return;
    FContext.Document->NudgeSelection({0, steps / FPosDivisor, 0}, 0, int(FenceScaleValue()));
}

// --- the vehicle path ---

void TObjectsPage::EditPathLatchChanged(bool latched)
{
    if (FSyncing)
        return;
    if (latched)
    {
        // Each new edit starts from an empty path.
        FCameraPath.Clear();
        SetMode(MouseModes::CameraPath);
    }
    else
        SetMode(PlaceBtn->Latched() ? MouseModes::Place : MouseModes::Select);
}

void TObjectsPage::PathPointAt(const TVector3f& ground)
{
    // A press near an existing point grabs that point and moves it to the cursor. Otherwise a new
    // point is added, and it becomes the point being dragged.
    FDragPoint = FCameraPath.FindPoint(ground.x, ground.z);
    if (FDragPoint >= 0)
        FCameraPath.SetPoint(FDragPoint, ground.x, ground.z);
    else
        FDragPoint = FCameraPath.AddPoint(ground.x, ground.z);
}

bool TObjectsPage::DragPathPoint(const TVector3f& ground)
{
    // Dragging works only after PathPointAt has found or added a point.
    if (FDragPoint < 0)
        return false;
    FCameraPath.SetPoint(FDragPoint, ground.x, ground.z);
    return true;
}

bool TObjectsPage::PathPointNear(const TVector3f& ground) const
{
    return FCameraPath.FindPoint(ground.x, ground.z) >= 0;
}

void TObjectsPage::SavePath()
{
    if (FContext.Document)
        FContext.Document->SaveCameraPath(&FCameraPath);
    // Unlatching Edit path runs EditPathLatchChanged, which leaves CameraPath mode.
    PropsEditVehPathBtn->SetLatched(false);
}

bool TObjectsPage::ShowsAnimationPath() const
{
    return PropsShowAniPathBtn->Latched();
}

void TObjectsPage::ImportVue()
{
    if (!FContext.Document || !FTrackOpen)
        return;
    TFileDialogRequest r;
    r.Title = "Import Vue spline file";
    r.Filter = "Ostrel Vue file (*.vue)|*.vue";
    r.MustExist = true;
    std::string file;
    if (!Dialogs().OpenFile(r, file))
        return;
    if (MsgBox().ShowMessageBox("Would you like to edit the spline before saving it?",
                                "Spline import", false, true))
    {
        // Latching Edit path first clears FCameraPath and enters CameraPath mode, so the loaded
        // spline is not mixed with an earlier path.
        PropsEditVehPathBtn->SetLatched(true);
        if (!FCameraPath.LoadVue(file))
            MsgBox().ShowMessageBox("There was a problem loading the spline.",
                                    "Spline import error", false, false);
        Redraw();
    }
    else
        FContext.Document->ImportFile(8, file, 0, 0);
}
