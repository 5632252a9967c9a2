// The Objects page of the main window: placing models (the model to place, Place with the
// mouse in the top-down view, manual placement, the placement flags and the fence scale),
// the selected object (its list, locate, delete, swap, snap to the ground, the parts list, its
// sounds and vehicle paths), the object's property tree and the pads that move and turn it.
//
// The selection is the window's: the page reads it and changes it through its context, and
// shows it when the window says it changed. The view's clicks (placing, picking, the points of
// a vehicle path) reach the page through the window, as ground points or rays.
#pragma once

#include "app/MainPage.h"
#include "core/MatrixMaths.h"
#include "layout/KexSplinePath.h"

#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class TFileDialogService;
class THOVTrackType;
class TKexJoystick;
class TMessageBoxService;
class TVellButton;
class TVellDXPanel;
class TVirtualPropertyTree;
struct TPropertyRow;

// Placement flags: the latched placement buttons of the Objects page.
namespace PlaceFlag
{
constexpr int OrientToTerrain = 1;
constexpr int FaceLast = 2;
constexpr int LimitDistance = 4;
constexpr int QuarterTurn = 8;
constexpr int CentreOrigin = 16;
constexpr int RideThrough = 32;
} // namespace PlaceFlag

struct TObjectsPageContext
{
    THOVTrackType* Document = nullptr; // may be null: every command then does nothing
    TVellDXPanel* Panel = nullptr;     // redrawn after a change; may be null
    TMessageBoxService* MsgBox = nullptr;
    TFileDialogService* Dialogs = nullptr;
    // The window's selection: the selected object's id (-1 none), and the change of it, which
    // the window keeps and tells every page (SelectionChanged).
    std::function<int()> SelectedObject;
    std::function<void(int id)> SetSelectedObject;
    // The window's view: its mouse mode (MouseModes) and the top-down view.
    std::function<int()> MouseMode;
    std::function<void(int mode)> SetMouseMode;
    std::function<void(bool on)> SetTopDown;
    // An object pad pressed (kind: its tag, 1 to 3) or let go: the window's repeat timer then
    // runs the pad's steps (JoystickTick) or stops.
    std::function<void(int kind, bool held)> HoldRepeat;
};

class TObjectsPage : public QWidget, public TMainPage
{
    Q_OBJECT

public:
    explicit TObjectsPage(QWidget* parent = nullptr);
    ~TObjectsPage() override;

    void SetContext(const TObjectsPageContext& context);

    // The window's events.
    void TrackOpened(bool open) override;
    void SelectionChanged(int objectId) override;
    void TrackEdited(const TTrackChange& change) override;
    void MouseModeChanged(int mode) override;
    void EditingChanged(bool on) override;

    // The document says its objects changed: the list is filled again and the document's
    // selection becomes the window's.
    void ObjectsChanged();

    // --- placing ---
    // The model Place and Swap use: (folder, entry) of the resource manager.
    bool ChosenModel(int& folder, int& entry) const;
    int PlacementFlags() const { return FPlacementFlags; }
    float FenceScaleValue() const;
    // A click of the Place mode at a ground point: the chosen model goes there.
    void PlaceAt(const TVector3f& ground);
    // What the manual placement dialog's Place does with the model (folder, entry).
    void PlaceManually(int folder, int entry, TVector3f position, const TVector3f& look,
                       const TVector3f& up);

    // --- the selection ---
    // Selects the object with this id (-1 none), as choosing it in ModelSelectBox does; with
    // toggle it is added to or taken from the selection, with locate the camera goes to it.
    void ChooseObject(int id, bool toggle = false, bool locate = false);
    // A click of the select mode: the object the ray from the camera hits is chosen, unless
    // it is the selected one already (a toggle always acts).
    void PickRay(const TVector3f& origin, const TVector3f& direction, bool toggle, bool locate);
    void DeleteSelection();
    // Fills the property tree from the selected object (clears it without one) and enables
    // the buttons by what the object can do.
    void RefreshProperties();

    // --- moving the selection ---
    // A step of the repeat timer for the held pad (kind 1 move across the ground, 2 turn and
    // raise, 3 tilt and roll).
    void JoystickTick(int kind);
    // Raises (lowers for negative steps) the selection by steps of the nudge key.
    void NudgeHeight(float steps);

    // --- the vehicle path edited in the view ---
    const TKexSplinePath& CameraPath() const { return FCameraPath; }
    // A left press of the path mode: the point near the ground point moves there, or a new
    // point is added.
    void PathPointAt(const TVector3f& ground);
    // A drag of the path mode moves the point pressed; true when there was one.
    bool DragPathPoint(const TVector3f& ground);
    void EndPathDrag() { FDragPoint = -1; }
    // Whether a point of the path lies at the ground point.
    bool PathPointNear(const TVector3f& ground) const;
    // A right press of the path mode: the path goes to the document and the mode ends.
    void SavePath();
    // Whether the animated objects' paths are shown (the view then stays top-down).
    bool ShowsAnimationPath() const;

    // The controls, under the names the window and the tests know them by.
    QComboBox* ModelChoiceBox = nullptr; // the model to place
    TVellButton* PlaceBtn = nullptr;
    TVellButton* ManPlaceBtn = nullptr;
    TVellButton* SwapSelectedBtn = nullptr;
    TVellButton* PartListBtn = nullptr;
    TVellButton* PlaceBaleBtn = nullptr;
    TVellButton* PlaceBannerBtn = nullptr;
    TVellButton* PlaceFenceBtn = nullptr;
    TVellButton* QtrTurnBtn = nullptr;
    TVellButton* CenterOriginBtn = nullptr;
    QCheckBox* RideThruBtn = nullptr;
    QSlider* FenceScale = nullptr;
    QLabel* ScaleValue = nullptr;
    TVellButton* NudgeBtn = nullptr;
    // The object pads of "Object Placement & Positioning": their tags are the repeat timer's
    // kinds (1 move across the ground, 2 turn and raise, 3 tilt and roll).
    TKexJoystick* PositionJoystick = nullptr;
    TKexJoystick* HeightJoystick = nullptr;
    TKexJoystick* UpDownJoystick = nullptr; // kept hidden
    TKexJoystick* RotationJoystick = nullptr;
    QComboBox* ModelSelectBox = nullptr;
    TVirtualPropertyTree* ObjectProperty = nullptr;
    TVellButton* PropsShowAniPathBtn = nullptr;
    TVellButton* PropsEditVehPathBtn = nullptr;
    TVellButton* PropsAddVehPathBtn = nullptr;
    TVellButton* PropsImportVueBtn = nullptr;
    TVellButton* PropsDeleteBtn = nullptr;
    TVellButton* PropsLocateBtn = nullptr;
    TVellButton* SnapGndBtn = nullptr;
    TVellButton* PropsAddSndBtn = nullptr;
    TVellButton* PropsDelSndBtn = nullptr;
    // The Delete key: deletes the selection wherever the focus is but in a text field. The
    // window adds it to itself.
    QAction* DeleteSelectionKey = nullptr;

private:
    void BuildPage();
    void ConnectPage();
    void HookJoystick(TKexJoystick* joystick, bool heightOnly);
    void FillModelChoices();
    void RefillObjectList();
    // Brings the entry of the object with that index (every entry for -1) up to date.
    void RefreshObjectEntries(int index);
    void ObjectPropertyEdited(const TPropertyRow& row);
    // The property tree's values brought up to date from the selected object.
    void ShowPropertyValues();
    void ManualPlacement();
    void ImportVue();
    void PlaceLatchChanged(bool latched);
    void EditPathLatchChanged(bool latched);
    void UpdateSwapButton();
    int Selected() const;
    void SetMode(int mode);
    void Redraw();
    TMessageBoxService& MsgBox() const;
    TFileDialogService& Dialogs() const;

    TObjectsPageContext FContext;
    bool FTrackOpen = false;
    bool FEditingOn = true;
    int FPlacementFlags = 0;
    float FPosDivisor = 4.0f;
    float FRotDivisor = 288.0f;
    int FJoyDx = 0;
    int FJoyDy = 0;
    TKexSplinePath FCameraPath;
    int FDragPoint = -1;
    // Set while the page itself sets its latches: their events do nothing.
    bool FSyncing = false;
};
