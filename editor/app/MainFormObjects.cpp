// The main window's Objects and Eco System pages, its views and mouse modes, the selection,
// the render panel's mouse and the editor keys.
#include "app/MainForm.h"
#include "app/OptionsPage.h"

#include "app/EditorKeys.h"
#include "app/KexNavigationForm.h"
#include "app/ManualPlacement.h"
#include "app/PageButton.h"
#include "app/TerrainPage.h"
#include "app/VellDXPanel.h"
#include "archive/KexResManager.h"
#include "core/StrUtils.h"
#include "platform/FileDialogService.h"
#include "platform/MessageBoxService.h"
#include "platform/PropertyRows.h"
#include "render/RideDisplay.h"
#include "render/TrackDrawing.h"
#include "ride/KexPlayer.h"
#include "scene/HovEsbFile.h"
#include "scene/HovScene.h"
#include "terrain/OstTerrain.h"
#include "track/HovTrackType.h"
#include "track/Services.h"
#include "track/TrackEdits.h"
#include "widgets/KexJoystick.h"
#include "widgets/NumInp.h"
#include "widgets/VellButton.h"
#include "widgets/VellPanel.h"
#include "widgets/VirtualPropertyTree.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace
{
// The camera's height in the top-down view. SetTopDown and GroundPoint both use it: the half width
// of ground in sight is the camera's TanHalfFov times this height, so a tangent of 1 shows 596
// units either side of the camera.
constexpr float kTopDownHeight = 596.0f;

// Drawn over the render panel: what the window itself shows there (the camera path). It
// takes no mouse input and follows the panel's size.
class TPanelOverlay : public QWidget
{
public:
    // The overlay is a child of the panel, so it is drawn on top of it. The paint callback is kept
    // and run on each paint.
    TPanelOverlay(QWidget* panel, std::function<void(QPainter&)> paint)
        : QWidget(panel), FPaint(std::move(paint))
    {
        setObjectName("PanelOverlay");
        // Mouse input passes through the overlay to the panel beneath it, so PanelMouseDown and
        // the other panel handlers still get every click.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        // The overlay watches its parent panel's events, so the panel's resizes reach eventFilter
        // below.
        panel->installEventFilter(this);
        // This matches the panel's size when the overlay is built. Later resizes come through
        // eventFilter.
        setGeometry(panel->rect());
    }

protected:
    // The overlay only follows resizes here and does not consume them.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter is installed on the panel alone, so only the parent's Resize events move the
        // overlay.
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        // Returning false lets the panel handle every event as well, its own resize included.
        return false;
    }
    // All drawing is delegated to the callback given at construction. The overlay paints nothing
    // of its own.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        FPaint(painter);
    }

private:
    // This is the paint callback supplied by MakePanelOverlay. It decides between the ride display
    // and the camera path.
    std::function<void(QPainter&)> FPaint;
};

// An entry of the selected-object list: the model's name, what tells the object apart from the
// others of its model (its number in the scene, the name the scene gives it) and where it is:
// "haybale #12 (1130, 55, 1210)".
std::string ObjectEntryText(const std::string& name, int index, const TSceneObject* object)
{
    // The scene index counts from 0, so index 11 is shown as "#12".
    std::string text = name + " #" + std::to_string(index + 1);
    // Without a scene object, the entry is only the name and number, for example "haybale #12".
    if (!object)
        return text;
    // The scene's reference name is quoted only when it has one.
    if (!object->RefName.empty())
        text += " '" + object->RefName + "'";
    // "%.0f" rounds to the nearest whole unit, so a position of (1129.6, 54.5, 1210.2) is shown as
    // (1130, 55, 1210), or (1130, 54, 1210) where the rounding of 54.5 goes down.
    const auto whole = [](float v)
    {
        char digits[64];
        std::snprintf(digits, sizeof digits, "%.0f", double(v));
        return std::string(digits);
    };
    return text + " (" + whole(object->Position.x) + ", " + whole(object->Position.y) + ", " +
           whole(object->Position.z) + ")";
}

// Shows the trees planted in the tree count box. Typing can only thin them out, so the box's
// range ends at the count.
void ShowTreeCount(TNumInp* box, int count)
{
    // The range runs from 0 to the current count, so the box can lower the count but never raise
    // it.
    box->SetRange(0, count);
    box->SetValue(count);
    box->ShowValue();
}
} // namespace

// Must run once FDXPanel exists, because the panel becomes the overlay's parent. The callback
// reads the document, the mouse mode and FCameraPath at each paint, so callers only need update()
// to show changes.
void TForm1::MakePanelOverlay()
{
    FOverlay = new TPanelOverlay(
        FDXPanel,
        [this](QPainter& painter)
        {
            // While a ride runs, the overlay shows only the ride display and never the camera
            // path.
            if (FDocument && FDocument->RideStarted())
            {
                if (FRideDisplay)
                    FRideDisplay->Paint(painter, *FDocument, FDXPanel->height(), font());
                return;
            }
            // The path is drawn only in the camera-path mouse mode and only when it has at least
            // one point.
            if (FMouseMode != MouseModes::CameraPath || FCameraPath.Count() == 0)
                return;
            // The path's points and the lines between them, green.
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(QColor(0, 255, 0), 1));
            // This holds the previous point's screen position. The first point has no line into
            // it.
            QPoint last;
            for (int i = 0; i < FCameraPath.Count(); ++i)
            {
                const TSplinePathPoint* p = FCameraPath.Point(i);
                int x = 0, y = 0;
                // A path point's A and B are taken as ground x and z and projected at height 0,
                // whatever the terrain height there.
                FDXPanel->ProjectPoint({p->A, 0.0f, p->B}, x, y);
                const QPoint at(x, y);
                if (i > 0)
                    painter.drawLine(last, at);
                // Each point is drawn as a circle of radius 4 pixels, with the lines joining
                // consecutive points.
                painter.drawEllipse(at, 4, 4);
                last = at;
            }
        });
    FOverlay->show();
}

// --- Objects page ---

void TForm1::BuildObjectsPage(QWidget* page)
{
    // The page is built as three group boxes stacked top to bottom: placing models, moving them,
    // and the selected object with its property tree. That last box takes the spare height.
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);

    auto* place = new TVellGroupBox("Place models", page);
    auto* grid = new QGridLayout(place);
    // This combo's item data is a QPoint(folder, entry), filled by FillModelChoices and read back
    // by ChosenModel.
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
    // Each latching option button is paired with its bit of FPlacementFlags. The loop puts the
    // buttons in row 2, columns 0 to 4.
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
            // Only this button's bit changes. For example, latching Face sets FaceLast and leaves
            // the other bits as they were.
            FPlacementFlags = latched ? FPlacementFlags | tag : FPlacementFlags & ~tag;
            // Limit and the quarter turn only make sense relative to the last object placed, so
            // they are enabled only while Face is latched. The fence slider follows Limit.
            if (tag == PlaceFlag::FaceLast)
            {
                PlaceFenceBtn->setEnabled(latched);
                QtrTurnBtn->setEnabled(latched);
            }
            else if (tag == PlaceFlag::LimitDistance)
                FenceScale->setEnabled(latched);
        };
    }
    // This check box is read only by PlaceManually, which turns it into the RideThrough flag. It
    // is not part of FPlacementFlags.
    RideThruBtn = new QCheckBox("Ride through", place);
    RideThruBtn->setObjectName("RideThruBtn");
    RideThruBtn->setToolTip("Place the model without collision (manual placement)");
    grid->addWidget(RideThruBtn, 3, 0, 1, 3);
    FenceScale = new QSlider(Qt::Horizontal, place);
    FenceScale->setObjectName("FenceScale");
    FenceScale->setToolTip("The scaling factor for fence placing assistance.");
    // FenceScaleValue divides the slider by 10, giving 0.1 to 10.0. The start value of 10 gives
    // 1.0, which matches the label's first text.
    FenceScale->setRange(1, 100);
    FenceScale->setValue(10);
    ScaleValue = new QLabel("1.0", place);
    ScaleValue->setObjectName("ScaleValue");
    grid->addWidget(FenceScale, 4, 0, 1, 4);
    grid->addWidget(ScaleValue, 4, 4);
    // These stay disabled until their controlling buttons are latched by the handlers above.
    PlaceFenceBtn->setEnabled(false);
    QtrTurnBtn->setEnabled(false);
    FenceScale->setEnabled(false);
    layout->addWidget(place);

    auto* positioning = new TVellGroupBox("Object Placement && Positioning", page);
    auto* row = new QHBoxLayout(positioning);
    PositionJoystick = new TKexJoystick(1, 43, 43, positioning);
    PositionJoystick->setObjectName("PositionJoystick");
    HeightJoystick = new TKexJoystick(2, 43, 43, positioning);
    HeightJoystick->setObjectName("HeightJoystick");
    UpDownJoystick = new TKexJoystick(2, 17, 42, positioning);
    UpDownJoystick->setObjectName("UpDownJoystick");
    // The up-down joystick is hidden but still hooked. As a heightOnly joystick, its horizontal
    // movement is dropped.
    UpDownJoystick->hide();
    RotationJoystick = new TKexJoystick(3, 43, 43, positioning);
    RotationJoystick->setObjectName("RotationJoystick");
    for (TKexJoystick* joystick :
         {PositionJoystick, HeightJoystick, UpDownJoystick, RotationJoystick})
    {
        joystick->setToolTip("Click and drag to move the model");
        // Only UpDownJoystick is height-only. Every joystick reports through the same handlers and
        // is told apart by its Tag() in HookObjectJoystick.
        HookObjectJoystick(joystick, joystick == UpDownJoystick);
    }
    row->addWidget(PositionJoystick);
    row->addWidget(HeightJoystick);
    row->addWidget(UpDownJoystick);
    row->addWidget(RotationJoystick);
    NudgeBtn =
        MakePageButton(positioning, "NudgeBtn", "Nudge", "Set positioning to nudge mode", true);
    row->addWidget(NudgeBtn);
    layout->addWidget(positioning);

    auto* selected = new TVellGroupBox("Selected object", page);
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

    // Swap is enabled by ApplySelection once an object is selected and there is a model to swap
    // in.
    ManPlaceBtn->setEnabled(false);
    SwapSelectedBtn->setEnabled(false);
    connect(ManPlaceBtn, &QToolButton::clicked, this,
            [this]
            {
                // Nothing opens unless a track is open and the model box holds a usable folder and
                // entry.
                int folder = -1, entry = -1;
                if (!FDocument || !FTrackOpen || !ChosenModel(folder, entry))
                    return;
                TManualPlacement dialog(&MsgBox(), this);
                // The folder and entry are captured when the button is clicked, so the dialog
                // places that model even if the model box changes later.
                dialog.OnPlace = [this, folder, entry](const TVector3f& position,
                                                       const TVector3f& look, const TVector3f& up)
                { PlaceManually(folder, entry, position, look, up); };
                dialog.Open(ModelChoiceBox->currentText().toStdString(), false);
            });

    // The label shows the scale with one decimal, for example slider 25 as "2.5".
    connect(FenceScale, &QSlider::valueChanged, this,
            [this](int) { ScaleValue->setText(QString::number(FenceScaleValue(), 'f', 1)); });
    PlaceBtn->OnLatchChanged = [this](TVellButton*, bool& latched) { PlaceLatchChanged(latched); };
    NudgeBtn->OnLatchChanged = [this](TVellButton*, bool& latched)
    {
        // Nudge mode divides joystick steps more finely. A step of 8 moves 2 units normally and
        // 0.4 when nudging. A turn step of 8 gives 8π/288 ≈ 0.087 rad normally and 8π/1000 ≈ 0.025
        // rad when nudging.
        FPosDivisor = latched ? 20.0f : 4.0f;
        FRotDivisor = latched ? 1000.0f : 288.0f;
    };
    // Swap passes the chosen model, the fence scale and the current flags with no position. The
    // properties refresh even when no model was chosen.
    connect(SwapSelectedBtn, &QToolButton::clicked, this,
            [this]
            {
                int folder = -1, entry = -1;
                if (FDocument && ChosenModel(folder, entry))
                    FDocument->PlaceAt(9, folder, FenceScaleValue(), {}, FPlacementFlags, entry);
                RefreshProperties();
            });
    connect(PartListBtn, &QToolButton::clicked, this,
            [this]
            {
                if (FDocument && FTrackOpen)
                    FDocument->MakePartsList();
            });
    // The item data is the object's id as RefillObjectList stored it. ChooseObject turns an id not
    // in the list into no selection.
    connect(ModelSelectBox, &QComboBox::activated, this,
            [this](int index)
            {
                ChooseObject(ModelSelectBox->itemData(index).toInt());
                if (FDXPanel)
                    FDXPanel->Invalidate();
            });
    connect(PropsDeleteBtn, &QToolButton::clicked, this, &TForm1::DeleteSelection);
    connect(PropsLocateBtn, &QToolButton::clicked, this,
            [this]
            {
                // Locate needs a selected object. The document moves the view to it.
                if (FDocument && FSelectedObject >= 0)
                    FDocument->LocateObject(FSelectedObject);
            });
    connect(SnapGndBtn, &QToolButton::clicked, this,
            [this]
            {
                if (FDocument)
                    FDocument->SnapSelectionToGround();
                RefreshProperties();
            });
    // These two buttons do no more here than bring the property tree up to date.
    connect(PropsAddSndBtn, &QToolButton::clicked, this, &TForm1::RefreshProperties);
    connect(PropsDelSndBtn, &QToolButton::clicked, this, &TForm1::RefreshProperties);
    PropsShowAniPathBtn->OnLatchChanged = [this](TVellButton*, bool& latched)
    {
        // Showing a path needs the top-down view. Unlatching goes back to perspective only when
        // neither Place nor Edit path, which also use top-down, is still latched.
        if (latched)
            SetTopDown(true);
        else if (!PlaceBtn->Latched() && !PropsEditVehPathBtn->Latched())
            SetTopDown(false);
        if (FDXPanel)
            FDXPanel->Invalidate();
    };
    PropsEditVehPathBtn->OnLatchChanged = [this](TVellButton*, bool& latched)
    { EditPathLatchChanged(latched); };
    connect(PropsImportVueBtn, &QToolButton::clicked, this,
            [this]
            {
                if (!FDocument)
                    return;
                TFileDialogRequest r;
                r.Title = "Import Vue spline file";
                r.Filter = "Ostrel Vue file (*.vue)|*.vue";
                r.MustExist = true;
                std::string file;
                if (!FileDialogs().OpenFile(r, file))
                    return;
                // Yes loads the spline into the camera path for editing. No hands the file
                // straight to the document.
                if (MsgBox().ShowMessageBox("Would you like to edit the spline before saving it?",
                                            "Spline import", false, true))
                {
                    // Latching first lets EditPathLatchChanged clear the camera path and enter the
                    // path mode. The file's points then go into the empty path; loading first
                    // would have them cleared.
                    PropsEditVehPathBtn->SetLatched(true);
                    if (!FCameraPath.LoadVue(file))
                        MsgBox().ShowMessageBox("There was a problem loading the spline.",
                                                "Spline import error", false, false);
                    if (FDXPanel)
                        FDXPanel->Invalidate();
                }
                else
                    FDocument->ImportFile(8, file, 0, 0);
            });
    // Edits in the property tree go to the document; its choices come from the document.
    ObjectProperty->OnDataChanged = [this](TDataType, const TPropertyRow& row)
    { ObjectPropertyEdited(row); };
    // The list is cleared before it is filled, so an item left from an earlier property never
    // shows. Only the item texts reach the tree.
    ObjectProperty->OnFillComboList = [this](int tag, std::vector<std::string>& list)
    {
        TStringItems items;
        if (FDocument)
            FDocument->FillPickList(ObjectProperty, tag, items);
        list.clear();
        for (const TStringItem& item : items)
            list.push_back(item.Text);
    };

    // Delete removes the selection wherever the focus is, except in a text field.
    auto* deleteKey = new QAction("Delete the selection", this);
    // The key works across the whole window. It acts only while editing is on and the mouse is in
    // Select mode, so it does nothing during a ride or while placing.
    deleteKey->setObjectName("DeleteSelectionKey");
    deleteKey->setShortcut(QKeySequence::Delete);
    deleteKey->setShortcutContext(Qt::WindowShortcut);
    addAction(deleteKey);
    connect(deleteKey, &QAction::triggered, this,
            [this]
            {
                if (FEditingOn && FMouseMode == MouseModes::Select)
                    DeleteSelection();
            });
}

// Everything is wired to the document through the eco-system and tree buttons. Planting itself
// runs through the Trees mouse mode in TreeAt.
void TForm1::BuildEcoSystemPage(QWidget* page)
{
    // Trees come with an eco-system: its tree types are planted with the mouse in the
    // top-down view, a click or a drag at a time.
    auto* layout = new QVBoxLayout(page);
    auto* group = new TVellGroupBox("Trees", page);
    group->setObjectName("EcoGroup");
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
    // Every control in the group is unusable until the group itself is enabled.
    group->setEnabled(false);
    layout->addWidget(group);
    layout->addStretch(1);

    connect(EcoSystemFileBox, &QComboBox::activated, this,
            [this](int index)
            {
                // Item 0 carries (-1, -1), so choosing it selects no resource and only refreshes
                // the page.
                const QPoint at = EcoSystemFileBox->itemData(index).toPoint();
                if (FDocument && FTrackOpen && at.x() >= 0)
                    FDocument->SelectResource(6, at.x(), at.y());
                // The page is refreshed either way. RefreshEcoSystemPage puts the box back on item
                // 0, which names what the track now has.
                RefreshEcoSystemPage();
            });
    connect(EcoSystemList, &QComboBox::activated, this,
            [this](int index)
            {
                // A folder of -1 with the list index selects one of the track's own tree types.
                // The index matches the order RefreshEcoSystemPage lists them in.
                if (FDocument)
                    FDocument->SelectResource(6, -1, index);
            });
    // Add and Delete exclude each other. Unlatching the other under FSyncingMode makes its handler
    // return at once. For example, with Add latched, latching Delete unlatches Add quietly, sets
    // FPlantingTrees to false, and leaves the Trees mode on.
    const auto latch = [this](TVellButton* self, TVellButton* other, bool latched)
    {
        // This is true while the other button is being unlatched here, or while SetMouseMode syncs
        // the buttons.
        if (FSyncingMode)
            return;
        if (latched)
        {
            FSyncingMode = true;
            other->SetLatched(false);
            FSyncingMode = false;
            FPlantingTrees = self == AddTreeBtn;
            SetMouseMode(MouseModes::Trees);
        }
        else if (!other->Latched())
            SetMouseMode(MouseModes::Select);
    };
    AddTreeBtn->OnLatchChanged = [this, latch](TVellButton*, bool& latched)
    { latch(AddTreeBtn, DeleteTreeBtn, latched); };
    DeleteTreeBtn->OnLatchChanged = [this, latch](TVellButton*, bool& latched)
    { latch(DeleteTreeBtn, AddTreeBtn, latched); };
    connect(GroundTreesBtn, &QToolButton::clicked, this,
            [this]
            {
                // The view is redrawn only when the document reports that the edit was carried
                // out.
                if (FDocument && FDocument->Execute(TrackEdits::SetTreesToGround()))
                    FDXPanel->Invalidate();
            });
    // A count typed and taken (by Enter or by leaving the box) thins the trees out to it; the
    // document asks first. Not on every key: on the way to 1500 the trees would be cut to 1.
    const auto treeCount = [this]
    {
        // With no track there is nothing to thin, so the box is reset to 0 and the user hears a
        // beep.
        if (!FDocument || !FTrackOpen)
        {
            ShowTreeCount(TreeCountEdit, 0);
            QApplication::beep();
            return;
        }
        const int count = TreeCountEdit->AsLongint();
        // The command runs only for a count that differs from the document's. When Changed and
        // Exited both fire for one value, the second does nothing.
        if (count != FDocument->GetTreeCount())
            FDocument->ExecuteCommand(nullptr, 0x8000, count);
        // The box then shows the count the document really has, which is the old one if the change
        // was declined.
        RefreshEcoSystemPage();
    };
    connect(TreeCountEdit, &TNumInp::Changed, this, treeCount);
    connect(TreeCountEdit, &TNumInp::Exited, this, treeCount);
    connect(
        ImportEcoBtn, &QToolButton::clicked, this,
        [this]
        {
            TFileDialogRequest request;
            request.Title = "Load Eco System";
            request.Filter = "HOV Eco system file (*.esb)|*.esb|HOV Eco System file (*.txt)|*.txt";
            request.MustExist = true;
            std::string file;
            if (!FDocument || !FileDialogs().OpenFile(request, file))
                return;
            // The import is given the terrain page's selected tile as floats, or 0 and 0 without
            // that page.
            FDocument->ImportFile(2, file, float(FTerrainPage ? FTerrainPage->SelectedTileX() : 0),
                                  float(FTerrainPage ? FTerrainPage->SelectedTileZ() : 0));
            RefreshEcoSystemPage();
        });
    connect(ExportEcoBtn, &QToolButton::clicked, this,
            [this]
            {
                TFileDialogRequest request;
                request.Title = "Save Eco System";
                request.Filter =
                    "HOV Eco System file (*.esb)|*.esb|HOV Eco System file (*.txt)|*.txt";
                std::string file;
                if (!FDocument || !FileDialogs().SaveFile(request, file))
                    return;
                // For example, "forest.txt" is written in kind 5, and "forest" becomes
                // "forest.esb" in kind 3.
                const bool text = SameText(ExtractFileExt(file), ".txt");
                if (!text && !SameText(ExtractFileExt(file), ".esb"))
                    file += ".esb";
                FDocument->ExportFile(text ? 5 : 3, file, 0, 0);
            });
}

void TForm1::FillEcoSystemChoices()
{
    if (!EcoSystemFileBox || !FDocument)
        return;
    // While the box is rebuilt, FSyncingMode is set, the same guard the page's latch handlers
    // test.
    FSyncingMode = true;
    // The eco-systems among the resources, the track's own file aside; the first item says
    // what the track has (RefreshEcoSystemPage).
    EcoSystemFileBox->clear();
    // This placeholder's text is set by RefreshEcoSystemPage.
    EcoSystemFileBox->addItem(QString(), QPoint(-1, -1));
    if (TKexResManager* res = FDocument->ResManager())
        for (int folder = 0; folder < res->Count(); ++folder)
            for (int entry = 0; entry < res->EntryCount(folder); ++entry)
            {
                const std::string name = res->EntryName(folder, entry);
                // The eco-system file named after the track is left out. For a track "canyon",
                // "canyon.esb" is not offered.
                if (SameText(ExtractFileExt(name), ".esb") &&
                    !SameText(ChangeFileExt(ExtractFileName(name), ""), FDocument->TrackFileName))
                    EcoSystemFileBox->addItem(QString::fromStdString(ExtractFileName(name)),
                                              QPoint(folder, entry));
            }
    FSyncingMode = false;
    // The refresh names item 0 and fills the tree list for the track as it now is.
    RefreshEcoSystemPage();
}

void TForm1::RefreshEcoSystemPage()
{
    if (!EcoSystemList || !FDocument)
        return;
    FSyncingMode = true;
    // The first item says what the track has now: its own definitions (once chosen, an
    // eco-system's definitions are the track's), or none yet.
    if (EcoSystemFileBox->count() > 0)
    {
        // Any tree types at all mean the track already has definitions of its own.
        EcoSystemFileBox->setItemText(0, FDocument->GetTreeTypeCount() > 0
                                             ? "(the track's eco-system)"
                                             : "(choose an eco-system)");
        EcoSystemFileBox->setCurrentIndex(0);
    }
    EcoSystemList->clear();
    // The list order is the tree type index, which the EcoSystemList handler passes back to
    // SelectResource.
    for (int i = 0; i < FDocument->GetTreeTypeCount(); ++i)
    {
        std::string name;
        FDocument->GetTreeTypeName(i, name);
        EcoSystemList->addItem(QString::fromStdString(name));
    }
    // CurrentDef is used only when it names an item in the list. Otherwise the list stays on its
    // first item.
    if (const THovEsbFile* eco = FDocument->EcoSystem();
        eco && eco->CurrentDef >= 0 && eco->CurrentDef < EcoSystemList->count())
        EcoSystemList->setCurrentIndex(eco->CurrentDef);
    // The count box's range is reset to the current count, so it can only thin the trees.
    ShowTreeCount(TreeCountEdit, FDocument->GetTreeCount());
    FSyncingMode = false;
}

// A click always plants or clears at the ground under the mouse. A drag does so only every
// TreeSpacing units.
void TForm1::TreeAt(int x, int y, bool dragging)
{
    TVector3f ground;
    if (!FDocument || !GroundPoint(x, y, ground))
        return;
    // A drag plants (or clears) again once it has moved the spacing from the last place.
    if (dragging)
    {
        // For example, with spacing 16 and the last tree at (100, 200), a drag at (110, 210) is
        // about 14.1 away and is skipped, while (112, 212) is about 17 away and plants. Height is
        // not counted.
        const float spacing = float(TreeSpacing->value());
        if (std::hypot(ground.x - FLastTreeAt.x, ground.z - FLastTreeAt.z) < spacing)
            return;
    }
    // A click also starts the spacing of the drag that follows from its own point.
    FLastTreeAt = ground;
    const int before = FDocument->GetTreeCount();
    // The third argument is 1 when every tile of this ground is to be planted. The fourth is 1 for
    // planting and 0 for clearing.
    FDocument->EditAt(EditKind::Tree, ground, MatchTilesCheck->isChecked() ? 1 : 0,
                      FPlantingTrees ? 1 : 0);
    // The message appears only for a click that planted nothing once the track holds MaxTrees. A
    // drag over the limit never raises a box at each step.
    if (FPlantingTrees && FDocument->GetTreeCount() == before && !dragging &&
        before >= THovEsbFile::MaxTrees)
        MsgBox().ShowMessageBox("The track has the recommended maximum of " +
                                    std::to_string(THovEsbFile::MaxTrees) + " trees already.",
                                THovEsbFile::TooManyTreesCaption, false, false);
    ShowTreeCount(TreeCountEdit, FDocument->GetTreeCount());
}

void TForm1::PlaceManually(int folder, int entry, TVector3f position, const TVector3f& look,
                           const TVector3f& up)
{
    if (!FDocument)
        return;
    // The flags come from the buttons rather than FPlacementFlags. Only Orient, Face and Ride
    // through apply to a manual placement.
    const bool bale = PlaceBaleBtn->Latched(), banner = PlaceBannerBtn->Latched();
    const int flags = (bale ? PlaceFlag::OrientToTerrain : 0) | (banner ? PlaceFlag::FaceLast : 0) |
                      (RideThruBtn->isChecked() ? PlaceFlag::RideThrough : 0);
    const TOstTerrain* terrain = FDocument->Terrain();
    // With Orient or Face latched and heights present, the typed height is replaced by the ground
    // height at the typed x and z.
    if ((bale || banner) && terrain && terrain->HasHeights())
        position.y = terrain->GetHeight(position.x, position.z);
    // The count before placing tells whether the document added an object, since only then is
    // there a new model to turn.
    const int before = FDocument->GetObjectCount();
    FDocument->PlaceAt(1, folder, FenceScaleValue(), position, flags, entry);
    // Without those flags the typed directions turn the model just placed (the only one
    // selected now).
    if (!bale && !banner && FDocument->GetObjectCount() > before)
    {
        FDocument->SetSelectionTransform(look, 1);
        FDocument->SetSelectionTransform(up, 2);
        // The tree then shows the model's new directions.
        RefreshProperties();
    }
    if (FDXPanel)
        FDXPanel->Invalidate();
}

float TForm1::FenceScaleValue() const
{
    // For example, a slider at 25 gives 2.5. Callers that pass int(FenceScaleValue()) get 2, and 0
    // for any scale under 1.0.
    return FenceScale ? float(FenceScale->value()) / 10.0f : 1.0f;
}

bool TForm1::ChosenModel(int& folder, int& entry) const
{
    // It fails when the box is missing or has no current item.
    if (!ModelChoiceBox || ModelChoiceBox->currentIndex() < 0)
        return false;
    const QPoint at = ModelChoiceBox->currentData().toPoint();
    folder = at.x();
    // The outputs are written even when they are negative. The return value is what tells the
    // caller the choice is usable.
    entry = at.y();
    return folder >= 0 && entry >= 0;
}

void TForm1::FillModelChoices()
{
    if (!ModelChoiceBox)
        return;
    // The current choice is kept by its text, so the same model stays chosen after the refill if
    // it is still offered.
    const QString current = ModelChoiceBox->currentText();
    ModelChoiceBox->clear();
    TKexResManager* res = FServices ? FServices->Resources() : nullptr;
    // Each model once: a model in several folders (the program's models and the track's
    // package) is the one found first by its name, as loading it by name finds it.
    std::set<std::string> listed;
    for (int f = 0; res && f < res->Count(); ++f)
        for (int e = 0; e < res->EntryCount(f); ++e)
        {
            const std::string file = ExtractFileName(res->EntryName(f, e));
            // Only ".dxg" files are listed, compared in lower case. The lower-cased name in the
            // set makes "Tree.DXG" and "tree.dxg" one model.
            if (LowerCase(ExtractFileExt(file)) != ".dxg" || !listed.insert(LowerCase(file)).second)
                continue;
            int folder = f, entry = e;
            // FindFile may move folder and entry to the first entry found under this name,
            // starting from the one where the name was met.
            res->FindFile(file, folder, entry);
            ModelChoiceBox->addItem(QString::fromStdString(res->EntryDisplayName(folder, entry)),
                                    QPoint(folder, entry));
        }
    // Sorting after the items are added keeps each item's folder and entry with its text.
    ModelChoiceBox->model()->sort(0);
    const int keep = ModelChoiceBox->findText(current);
    // If the previous model is gone, the first model in the sorted list is chosen.
    ModelChoiceBox->setCurrentIndex(keep >= 0 ? keep : 0);
}

// --- selection ---

void TForm1::RefillObjectList()
{
    if (!ModelSelectBox)
        return;
    ModelSelectBox->clear();
    if (!FDocument)
        return;
    TStringItems items;
    FDocument->FillObjectList(items);
    for (const TStringItem& item : items)
        ModelSelectBox->addItem(QString::fromStdString(item.Text), int(item.Object));
    // An argument of -1 rewrites every entry with its number, reference name and position.
    RefreshObjectEntries(-1);
}

void TForm1::RefreshObjectEntries(int index)
{
    const THOVScene* scene = FDocument ? FDocument->Scene() : nullptr;
    for (int i = 0; ModelSelectBox && scene && i < ModelSelectBox->count(); ++i)
    {
        // For example, an id of SceneObjectBase + 11 is scene object 11, shown as "#12".
        const int at = ModelSelectBox->itemData(i).toInt() - TrackIds::SceneObjectBase;
        // A non-negative index rewrites just that object's entry, so one moved object does not
        // rebuild the whole list.
        if (index >= 0 && at != index)
            continue;
        std::string name;
        FDocument->GetObjectName(at, name);
        ModelSelectBox->setItemText(
            i, QString::fromStdString(ObjectEntryText(name, at, scene->Object(at))));
    }
}

void TForm1::PickAt(int x, int y, bool toggle, bool locate)
{
    if (!FDocument || !FDXPanel)
        return;
    // The wait cursor covers only the ray pick and is put back right after it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TVector3f origin, direction;
    int id = 0;
    const bool hit = FDXPanel->ScreenRay(x, y, origin, direction) &&
                     FDocument->PickObject(id, origin, direction);
    QApplication::restoreOverrideCursor();
    // A hit counts only if its id is in the object list. Anything else deselects.
    const int picked = hit && ModelSelectBox->findData(id) >= 0 ? id : -1;
    // Picking the object already selected changes nothing and causes no redraw unless Ctrl toggles
    // it.
    if (picked == FSelectedObject && !toggle)
        return;
    FSelectedObject = picked;
    ApplySelection(toggle, locate, false);
    FDXPanel->Invalidate();
}

void TForm1::ChooseObject(int id, bool toggle, bool locate)
{
    // An id that is not in the list becomes -1, which means no selection.
    FSelectedObject = ModelSelectBox && ModelSelectBox->findData(id) >= 0 ? id : -1;
    ApplySelection(toggle, locate, false);
}

// The box, the document, and then the Swap button and the properties are brought into line with
// FSelectedObject, in that order.
void TForm1::ApplySelection(bool toggle, bool locate, bool unlatchPlace)
{
    const int index = ModelSelectBox ? ModelSelectBox->findData(FSelectedObject) : -1;
    if (ModelSelectBox)
        ModelSelectBox->setCurrentIndex(index);
    if (FDocument)
        FDocument->SelectObject(FSelectedObject >= 0 ? FSelectedObject : -1, toggle, locate, 0);
    // A toggle may have left another object selected, or none.
    if (FDocument && toggle)
    {
        const int now = FDocument->GetSelectedObject();
        // The document's answer wins after a toggle. A result of 0 or below means nothing is
        // selected.
        FSelectedObject = now > 0 ? now : -1;
        if (ModelSelectBox)
            ModelSelectBox->setCurrentIndex(ModelSelectBox->findData(FSelectedObject));
    }
    // Swap needs both a selected object and at least one model to swap in.
    SwapSelectedBtn->setEnabled(FSelectedObject >= 0 && ModelChoiceBox->count() > 0);
    // Only callers passing true unlatch Place, and every call shown here passes false.
    if (unlatchPlace && PlaceBtn->Latched())
        PlaceBtn->SetLatched(false);
    RefreshProperties();
}

void TForm1::RefreshProperties()
{
    // With no selection the capabilities stay 0, so every button below that tests a bit is
    // disabled.
    int caps = 0;
    if (FDocument && FSelectedObject >= 0)
    {
        int height = 0;
        FDocument->FillObjectProperties(FSelectedObject, ObjectProperty, height);
        caps = FDocument->ObjectCapabilities(FSelectedObject);
    }
    else if (ObjectProperty)
        ObjectProperty->ClearRows();
    // For example, capabilities of 96 (32 + 64) enable Locate, Delete and Ground, but neither
    // sound button nor the path buttons. Edit path and VUE depend only on an open track.
    PropsLocateBtn->setEnabled(caps & 32);
    PropsDeleteBtn->setEnabled(caps & 64);
    SnapGndBtn->setEnabled(caps & 64);
    PropsDelSndBtn->setEnabled(caps & 2);
    PropsAddSndBtn->setEnabled(caps & 1);
    PropsShowAniPathBtn->setEnabled(caps & 16);
    PropsAddVehPathBtn->setEnabled(caps & 4);
    PropsEditVehPathBtn->setEnabled(FDocument && FTrackOpen);
    PropsImportVueBtn->setEnabled(FDocument && FTrackOpen);
}

namespace
{
// Takes the rows a document fills, to bring a tree already shown up to date.
class TRowCollector : public TPropertyTreeView
{
public:
    // Unlike the shown tree, the collector only keeps the rows it is given.
    void SetRows(const TPropertyRows& rows) override { Rows = rows; }
    void ClearRows() override { Rows.Clear(); }
    TPropertyRows Rows;
};
} // namespace

void TForm1::ObjectPropertyEdited(const TPropertyRow& row)
{
    if (!FDocument || FSelectedObject < 0)
        return;
    // The edit goes to the document with the row's tag, and the document may accept or refuse it.
    FDocument->PropertyChanged({row.Tag, row});
    // The tree shows what the object holds now: the new value, or the old one again when
    // the edit was refused.
    TRowCollector now;
    int height = 0;
    FDocument->FillObjectProperties(FSelectedObject, &now, height);
    // Only rows with a tag that hold a value are written back, by tag, into the tree already
    // shown. Summaries and static rows stay as they are.
    for (const TPropertyRow& r : now.Rows.Rows)
        if (r.Tag != NoRowTag && r.DataType != dtSummary && r.DataType != dtStatic)
            ObjectProperty->SetValue(r.Tag, r);
    if (FDXPanel)
        FDXPanel->Invalidate();
}

void TForm1::DeleteSelection()
{
    if (!FDocument || FSelectedObject < 0)
        return;
    // Afterwards the document's own selection decides what the window shows.
    FDocument->ClickAt(1, {});
    // The list was refilled by the change; select what is selected now (nothing).
    const int now = FDocument->GetSelectedObject();
    FSelectedObject = now > 0 ? now : -1;
    // No toggle, no locate and no Place change. This only syncs the box, the buttons and the tree
    // to the new state.
    ApplySelection(false, false, false);
}

// --- views and mouse modes ---

void TForm1::PageChanged(int index)
{
    // Page switches made by the code itself, under FSyncingMode, do not re-enter SetViewId.
    if (!RightPages || index < 0 || FSyncingMode)
        return;
    const QVariant tag = RightPages->widget(index)->property("viewId");
    // Pages without a viewId, or with a negative one, leave the view as it is.
    if (tag.isValid() && tag.toInt() >= 0)
        SetViewId(tag.toInt());
}

void TForm1::SetViewId(int view)
{
    // View numbers outside the known range are ignored entirely, without even telling the
    // document.
    if (view < 0 || view >= ViewIds::Count)
        return;
    FViewId = view;
    if (FDocument)
        FDocument->SetMode(view);
    if (DisplayArea)
    {
        // The Text view shows Scene. Objects, Activities and EcoSystem show the render panel.
        // Other views show the terrain page's texture view, or nothing without that page.
        QWidget* shown =
            view == ViewIds::Text ? static_cast<QWidget*>(Scene)
            : view == ViewIds::Objects || view == ViewIds::Activities || view == ViewIds::EcoSystem
                ? static_cast<QWidget*>(FDXPanel)
            : FTerrainPage ? FTerrainPage->TextureView()
                           : nullptr;
        // The display switches only to a widget that is one of its own pages.
        if (shown && DisplayArea->indexOf(shown) >= 0)
            DisplayArea->setCurrentWidget(shown);
    }
    // Snap is possible only while the render panel is the widget on show.
    if (PhotoBtn)
        PhotoBtn->setEnabled(FDXPanel && DisplayArea && DisplayArea->currentWidget() == FDXPanel);
    if (view == ViewIds::Terrain && FTerrainPage)
        FTerrainPage->RefreshImage();
    if (view == ViewIds::Objects || view == ViewIds::Terrain || view == ViewIds::EcoSystem)
    {
        // Each view gets back the mouse mode it had last, which SetMouseMode records in
        // FModeMemory.
        SetMouseMode(FModeMemory[view]);
        // Selecting is done in the perspective view, also when the mode was already on.
        if (FMouseMode == MouseModes::Select && view != ViewIds::Terrain &&
            !(PropsShowAniPathBtn && PropsShowAniPathBtn->Latched()))
            SetTopDown(false);
    }
    else if (view == ViewIds::Activities)
        SetMouseMode(MouseModes::Splines);
    else if (view == ViewIds::Text)
        SetMouseMode(MouseModes::None);
}

void TForm1::SetMouseMode(int mode)
{
    // Setting the mode already on does nothing: no cursor change and no view switch.
    if (mode == FMouseMode)
        return;
    FMouseMode = mode;
    // The mode is remembered for the view now shown, so SetViewId can restore it.
    FModeMemory[FViewId] = mode;
    // The latching buttons show the mode (leaving mode 1 unlatches Place).
    FSyncingMode = true;
    if (PlaceBtn && PlaceBtn->Latched() != (mode == MouseModes::Place))
        PlaceBtn->SetLatched(mode == MouseModes::Place);
    if (PropsEditVehPathBtn && PropsEditVehPathBtn->Latched() != (mode == MouseModes::CameraPath))
        PropsEditVehPathBtn->SetLatched(mode == MouseModes::CameraPath);
    // Any mode but Trees unlatches both tree buttons.
    if (mode != MouseModes::Trees && AddTreeBtn)
    {
        AddTreeBtn->SetLatched(false);
        DeleteTreeBtn->SetLatched(false);
    }
    FSyncingMode = false;
    switch (mode)
    {
    case MouseModes::Select:
        if (FDXPanel)
            FDXPanel->SetCursorShape(0);
        // In the Terrain view, Select keeps the top-down view. In Objects and EcoSystem it returns
        // to perspective.
        if (FViewId == ViewIds::Objects || FViewId == ViewIds::EcoSystem)
            SetTopDown(false);
        break;
    case MouseModes::Place:
    case MouseModes::CameraPath:
    case MouseModes::Trees:
        if (FDXPanel)
            FDXPanel->SetCursorShape(mode == MouseModes::Trees ? 4 : mode);
        SetTopDown(true);
        break;
    case MouseModes::Splines:
        if (FDXPanel)
            FDXPanel->SetCursorShape(0);
        SetTopDown(true);
        break;
    default:
        break;
    }
}

void TForm1::PlaceLatchChanged(bool latched)
{
    // A latch set by SetMouseMode itself is ignored here.
    if (FSyncingMode)
        return;
    SetMouseMode(latched ? MouseModes::Place : MouseModes::Select);
}

void TForm1::EditPathLatchChanged(bool latched)
{
    if (FSyncingMode)
        return;
    // Latching starts from an empty path. Unlatching goes back to Place while its button is still
    // latched, and to Select otherwise.
    if (latched)
    {
        FCameraPath.Clear();
        SetMouseMode(MouseModes::CameraPath);
    }
    else
        SetMouseMode(PlaceBtn->Latched() ? MouseModes::Place : MouseModes::Select);
}

// This does nothing without a panel or when the view is already in the wanted state. In both cases
// the camera keeps its ground x and z.
void TForm1::SetTopDown(bool on)
{
    if (!FDXPanel || on == FTopDown)
        return;
    FTopDown = on;
    if (FNavForm)
        FNavForm->ShowOverhead(on);
    if (FDrawing)
        FDrawing->FogOff = on;
    const TVector3f p = FDXPanel->CameraPosition();
    if (on)
    {
        // The camera looks straight down from kTopDownHeight, with -z as the screen's up.
        FDXPanel->PlaceCameraAxes({p.x, kTopDownHeight, p.z}, {0, -1, 0}, {0, 0, -1});
        // This half width is kept for GroundPoint's linear mapping.
        FHalfWidth = FDXPanel->Camera.TanHalfFov() * kTopDownHeight;
    }
    else
    {
        const TOstTerrain* terrain = FDocument ? FDocument->Terrain() : nullptr;
        // Without heights, the ground is taken as 0. The camera comes back at the ground plus
        // FEyeHeight, looking along +z.
        const float ground = terrain && terrain->HasHeights() ? terrain->GetHeight(p.x, p.z) : 0.0f;
        const TVector3f eye{p.x, ground + FEyeHeight, p.z};
        FDXPanel->PlaceCamera(eye, eye + TVector3f{0, 0, 1});
    }
    FDXPanel->Invalidate();
}

bool TForm1::GroundPoint(int x, int y, TVector3f& point) const
{
    if (!FDXPanel)
        return false;
    const TOstTerrain* terrain = FDocument ? FDocument->Terrain() : nullptr;
    const auto heightAt = [terrain](float gx, float gz)
    { return terrain && terrain->HasHeights() ? terrain->GetHeight(gx, gz) : 0.0f; };
    // The Options page chooses between a linear mapping of the top-down view and the document's
    // own projection.
    if (!FOptionsPage->NewUnproject())
    {
        // The linear mapping of the top-down view.
        const float w2 = float(std::max(1, FDXPanel->width())) / 2.0f;
        const float h2 = float(std::max(1, FDXPanel->height())) / 2.0f;
        // FHalfWidth comes from the last switch to top-down and is worked out the same way if that
        // switch has not happened yet.
        const float half =
            FHalfWidth > 0.0f ? FHalfWidth : FDXPanel->Camera.TanHalfFov() * kTopDownHeight;
        const TVector3f c = FDXPanel->CameraPosition();
        // For example, on an 800×600 panel with half 596 and the camera at (1000, 2000), a click
        // at (200, 150) gives x = 1000 + 0.5·596·0.87 ≈ 1259.3 and z = 2000 − 0.5·596·0.87 ≈
        // 1740.7.
        point.x = c.x + ((w2 - float(x)) / w2) * half * 0.87f;
        point.z = c.z - ((h2 - float(y)) / h2) * half * 0.87f;
        point.y = heightAt(point.x, point.z);
        return true;
    }
    // Through the view onto the ground, as the document maps its own clicks.
    return FDocument && FDocument->GroundPoint(x, y, point);
}

// --- the render panel's mouse ---

void TForm1::PanelMouseDown(int button, unsigned shift, int x, int y)
{
    // Clicks do nothing without an open track, or while editing is off, for example during a ride.
    if (!FDocument || !FTrackOpen || !FEditingOn)
        return;
    // The document sees every press first, whatever the window's mouse mode.
    FDocument->MouseDown(button, shift, x, y);
    const bool left = shift & TVellDXPanel::ssLeft;
    const bool right = shift & TVellDXPanel::ssRight;
    TVector3f ground;
    switch (FMouseMode)
    {
    case MouseModes::Select:
        if (left)
            PickAt(x, y, shift & TVellDXPanel::ssCtrl, shift & TVellDXPanel::ssAlt);
        break;
    case MouseModes::Place:
    {
        int folder = -1, entry = -1;
        if (left && ChosenModel(folder, entry) && GroundPoint(x, y, ground))
            FDocument->PlaceAt(1, folder, FenceScaleValue(), ground, FPlacementFlags, entry);
        break;
    }
    case MouseModes::Trees:
        if (left)
            TreeAt(x, y, false);
        break;
    case MouseModes::CameraPath:
        if (left && GroundPoint(x, y, ground))
        {
            // Pressing on an existing point drags that point. Pressing elsewhere adds a point and
            // drags the new one. The index is kept until the button is released.
            FDragPathPoint = FCameraPath.FindPoint(ground.x, ground.z);
            if (FDragPathPoint >= 0)
                FCameraPath.SetPoint(FDragPathPoint, ground.x, ground.z);
            else
                FDragPathPoint = FCameraPath.AddPoint(ground.x, ground.z);
        }
        else if (right)
        {
            // A right press saves the path to the document. Unlatching Edit path then returns to
            // Place or Select.
            FDocument->SaveCameraPath(&FCameraPath);
            PropsEditVehPathBtn->SetLatched(false);
        }
        break;
    default:
        break;
    }
    // The path is drawn on the overlay, so both the panel and the overlay are redrawn.
    if (FDXPanel)
        FDXPanel->Invalidate();
    if (FOverlay)
        FOverlay->update();
}

void TForm1::PanelMouseMove(unsigned shift, int x, int y)
{
    if (!FDocument || !FTrackOpen || !FEditingOn)
        return;
    FDocument->MouseMove(shift, x, y);
    // The Splines mode is edited by the document itself, and the window only redraws while the
    // left button drags.
    if (FMouseMode == MouseModes::Splines && (shift & TVellDXPanel::ssLeft))
        FDXPanel->Invalidate();
    // Dragging with the left button plants or clears along the way, spaced by TreeAt.
    if (FMouseMode == MouseModes::Trees && (shift & TVellDXPanel::ssLeft))
        TreeAt(x, y, true);
    if (FMouseMode != MouseModes::CameraPath)
        return;
    TVector3f ground;
    if (!GroundPoint(x, y, ground))
        return;
    // A left drag moves the point that was grabbed when the button went down.
    if ((shift & TVellDXPanel::ssLeft) && FDragPathPoint >= 0)
    {
        FCameraPath.SetPoint(FDragPathPoint, ground.x, ground.z);
        FDXPanel->Invalidate();
        FOverlay->update();
    }
    // The cursor shows whether the mouse is over a path point, shape 5, or not, shape 2.
    FDXPanel->SetCursorShape(FCameraPath.FindPoint(ground.x, ground.z) >= 0 ? 5 : 2);
}

void TForm1::PanelMouseUp(int button, unsigned shift, int x, int y)
{
    // Unlike down and move, a release is passed on even with editing off, so a drag always ends in
    // the document and FDragPathPoint is cleared.
    if (!FDocument || !FTrackOpen)
        return;
    FDocument->MouseUp(button, shift, x, y);
    FDragPathPoint = -1;
    if (FMouseMode == MouseModes::Splines && FDXPanel)
        FDXPanel->Invalidate();
}

// --- the editor keys ---

bool TForm1::KeysIgnored() const
{
    // Keys are ignored during a ride and while another window is active.
    if ((FDocument && FDocument->Riding) || !isActiveWindow())
        return true;
    const QWidget* focus = QApplication::focusWidget();
    // Text fields and combo boxes keep their own keys.
    return focus &&
           (qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QComboBox*>(focus) ||
            qobject_cast<const QPlainTextEdit*>(focus));
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    // Escape ends any mouse mode but Select and None. The camera path is left through its button,
    // so the latch handler also picks Place or Select.
    if (event->key() == Qt::Key_Escape && FMouseMode != MouseModes::Select &&
        FMouseMode != MouseModes::None && !KeysIgnored())
    {
        // Escape leaves the mouse mode of the page.
        if (FMouseMode == MouseModes::CameraPath)
            PropsEditVehPathBtn->SetLatched(false);
        else
            SetMouseMode(MouseModes::Select);
        return;
    }
    const int code = VirtualKeyOf(*event);
    // A key label of the Options page waiting for its key takes the key pressed.
    if (!event->isAutoRepeat() && FOptionsPage->CaptureKey(code))
        return;
    if (code == 0 || KeysIgnored())
    {
        QMainWindow::keyPressEvent(event);
        return;
    }
    // Each editor key is looked up by the code the Options page binds it to. The first binding
    // that matches handles the key.
    for (int k = 0; k < EditorKeyCount; ++k)
    {
        if (FOptionsPage->EditorKeyCode(k) != code)
            continue;
        if (FKeyDown[k])
            return; // the key repeating
        // Holding a key adds its step to its accumulator once. For example, two keys on one
        // accumulator with steps +1 and −1 cancel while both are held.
        FAccum[EditorKeys[k].Accumulator] += EditorKeys[k].Step;
        FKeyDown[k] = true;
        // KeyTickKind makes the timer run KeyTick, so a key pressed takes over from an object
        // joystick.
        FActiveKind = KeyTickKind;
        // The timer's state is read before SetInputSource starts it. The immediate step happens
        // only when the timer was not already running.
        const bool running = JoystickTimer->isActive();
        SetInputSource(InputSource::Keys, true);
        if (!running)
            KeyTick(); // the first step at once
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TForm1::keyReleaseEvent(QKeyEvent* event)
{
    if (event->isAutoRepeat())
        return;
    if (KeysIgnored())
    {
        // With keys ignored, all key states and steps are cleared, so no movement stays stuck
        // after the focus moves to a text field.
        std::fill(std::begin(FKeyDown), std::end(FKeyDown), false);
        std::fill(std::begin(FAccum), std::end(FAccum), 0);
        SetInputSource(InputSource::Keys, false);
        return;
    }
    const int code = VirtualKeyOf(*event);
    // A release undoes only a press that was counted, and takes back its step from the
    // accumulator.
    for (int k = 0; k < EditorKeyCount && code != 0; ++k)
        if (FOptionsPage->EditorKeyCode(k) == code && FKeyDown[k])
        {
            FKeyDown[k] = false;
            FAccum[EditorKeys[k].Accumulator] -= EditorKeys[k].Step;
            break;
        }
    // The keys' hold on the timer ends only when no editor key is down. A joystick held at the
    // same time keeps it running.
    if (std::none_of(std::begin(FKeyDown), std::end(FKeyDown), [](bool d) { return d; }))
        SetInputSource(InputSource::Keys, false);
}

void TForm1::SetInputSource(int source, bool held)
{
    // FInputSources is a mask of Keys and Joystick. For example, releasing the joystick while a
    // key is held clears only the Joystick bit, and the timer keeps running.
    FInputSources = held ? FInputSources | source : FInputSources & ~source;
    if (FInputSources == 0)
        JoystickTimer->stop();
    else if (!JoystickTimer->isActive())
        JoystickTimer->start();
}

void TForm1::HookObjectJoystick(TKexJoystick* joystick, bool heightOnly)
{
    joystick->OnDown = [this](TKexJoystick* sender, int, int)
    {
        // The joystick's Tag() becomes the kind that JoystickTimerTimer uses to send ticks to
        // JoystickTick, which handles kinds 1 to 3.
        FActiveKind = sender->Tag();
        SetInputSource(InputSource::Joystick, true);
    };
    joystick->OnMove = [this, heightOnly](TKexJoystick*, int x, int y)
    {
        // The x step is negated, and a height-only joystick has none.
        FJoyDx = heightOnly ? 0 : -JoystickStep(x);
        FJoyDy = JoystickStep(y);
    };
    joystick->OnUp = [this](TKexJoystick*)
    {
        // Zeroing the steps means a tick after release moves nothing.
        FJoyDx = FJoyDy = 0;
        SetInputSource(InputSource::Joystick, false);
    };
}

void TForm1::JoystickTimerTimer()
{
    // Whichever source started last decides the tick. The keys and the object joysticks share the
    // one timer.
    if (FActiveKind == KeyTickKind)
        KeyTick();
    else if (FActiveKind >= 1 && FActiveKind <= 3)
        JoystickTick();
    // The position marker follows the camera through the panel's camera-moved event.
}

void TForm1::JoystickTick()
{
    if (!FDocument || !FTrackOpen || !FDXPanel)
        return;
    constexpr float pi = 3.14159265f;
    const float dx = float(FJoyDx), dy = float(FJoyDy);
    // Both the nudges and KeyTick pass the fence scale as a whole number.
    const int fence = int(FenceScaleValue());
    switch (FActiveKind)
    {
    case 1:
        // Kind 1 moves across the ground. For example, dx = 8 moves x by −8/4 = −2, or by −0.4
        // when nudging.
        if (dx != 0 || dy != 0)
            FDocument->NudgeSelection({-dx / FPosDivisor, 0, -dy / FPosDivisor}, FPlacementFlags,
                                      fence);
        break;
    case 2:
        if (dx != 0)
            FDocument->SetSelectionTransform({0, -dx * pi / FRotDivisor, 0}, 0);
        if (dy != 0)
            FDocument->NudgeSelection({0, dy / FPosDivisor, 0}, FPlacementFlags, fence);
        break;
    case 3:
        if (dx != 0 || dy != 0)
            FDocument->SetSelectionTransform({dy * pi / FRotDivisor, 0, dx * pi / FRotDivisor}, 0);
        break;
    default:
        // Any other kind does nothing and skips the refresh and redraw.
        return;
    }
    RefreshProperties();
    FDXPanel->Invalidate();
}

void TForm1::NavigationJoystick(int dx, int dy, int flags)
{
    if (!FDXPanel || FDXPanel->Riding)
        return;
    // FSteeringCamera is true for this call only, and is set back when the function returns.
    const QScopedValueRollback<bool> steering(FSteeringCamera, true);
    constexpr float pi = 3.14159265f;
    // Any bit in the low byte marks the call as tagged.
    const bool tagged = (flags & 0xFF) != 0;
    // From above, a tagged move raises or lowers the camera, and an untagged one pans it.
    if (FTopDown)
    {
        if (tagged)
            FDXPanel->MoveCamera(0, float(dy), 0);
        else
            FDXPanel->MoveCamera(float(-dx), 0, float(-dy));
    }
    else if (tagged)
    {
        if (flags & 1)
        {
            // Flag bit 1 also raises the eye height, so later walks keep the camera at the new
            // height above the ground.
            FDXPanel->MoveCamera(0, float(dy), 0);
            FEyeHeight += float(dy);
        }
        if (flags & 2)
            FDXPanel->TurnCamera(0, float(dx) * pi / 72.0f);
    }
    else
    {
        // With the object lock flag, untagged steering leaves the camera where it is.
        if (flags & TKexNavigationForm::ObjectLockFlag)
            return;
        const TVector3f p = FDXPanel->CameraPosition();
        // Walking keeps the eye at FEyeHeight above the ground under the camera's current
        // position.
        FDXPanel->WalkCamera(float(dy), GroundBelow(p.x, p.z) + FEyeHeight);
        FDXPanel->TurnCamera(float(dx) * pi / 72.0f, 0);
    }
    FDXPanel->Invalidate();
}

float TForm1::GroundBelow(float x, float z) const
{
    const TOstTerrain* terrain = FDocument ? FDocument->Terrain() : nullptr;
    // Without heights, the ground counts as level at 0.
    return terrain && terrain->HasHeights() ? terrain->GetHeight(x, z) : 0.0f;
}

void TForm1::UpdateNavigationDisplay()
{
    if (!FNavForm || !FDXPanel)
        return;
    const TVector3f p = FDXPanel->CameraPosition();
    // The navigation form shows the camera's position and the frame rate.
    FNavForm->ShowCamera(p.x, p.y, p.z, FFrameRate);
}

void TForm1::KeyTick()
{
    if (!FDXPanel)
        return;
    // Accumulators 0 to 5 hold forward, strafe, rise, turn, tilt and nudge, each the sum of the
    // held keys' steps.
    const float forward = float(FAccum[0]), strafe = float(FAccum[1]), rise = float(FAccum[2]);
    const float turn = float(FAccum[3]), tilt = float(FAccum[4]), nudge = float(FAccum[5]);
    if (forward != 0 || strafe != 0 || rise != 0 || turn != 0 || tilt != 0)
    {
        // From above, only rise and panning apply. Turn and tilt are ignored.
        if (FTopDown)
        {
            if (rise != 0)
                FDXPanel->MoveCamera(0, rise, 0);
            if (strafe != 0 || forward != 0)
                FDXPanel->MoveCamera(-strafe, 0, -forward);
        }
        else
        {
            const QScopedValueRollback<bool> steering(FSteeringCamera, true);
            // Rise builds up in FEyeHeight tick by tick, so the camera keeps the height it has
            // gained.
            FEyeHeight += rise;
            const TVector3f p = FDXPanel->CameraPosition();
            FDXPanel->WalkCamera(forward, GroundBelow(p.x, p.z) + FEyeHeight);
            if (strafe != 0)
            {
                const float yaw = FDXPanel->Yaw();
                // Strafing moves sideways to the heading. At yaw 0 it moves along x by the strafe
                // amount.
                FDXPanel->MoveCamera(strafe * std::cos(yaw), 0, -strafe * std::sin(yaw));
            }
            if (turn != 0 || tilt != 0)
                FDXPanel->TurnCamera(turn * 3.14159265f / 72.0f, tilt * 3.14159265f / 72.0f);
        }
    }
    if (nudge != 0 && FDocument && FSelectedObject >= 0)
    {
        // The nudge key moves the selection up or down with no placement flags, and only when an
        // object is selected.
        FDocument->NudgeSelection({0, nudge / FPosDivisor, 0}, 0, int(FenceScaleValue()));
        RefreshProperties();
    }
    FDXPanel->Invalidate();
}
