// The Options page of the main window: the editor's option check boxes, the view's sliders
// (repeat speed of the keys and pads, fog density, selection transparency), the render
// resolution, the controls (the ride's device and bindings, the editor's navigation keys),
// the vehicle's and rider's physics settings with their files, and the game's launcher.
//
// The page reads its options keys when the window is first shown and writes them when it
// goes; a few (the pink conversion, the launcher, the resolution) are kept the moment they
// change.
#pragma once

#include "app/MainPage.h"
#include <QWidget>

#include <array>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;
class TFileDialogService;
class TGameControls;
class THOVTrackType;
class TMessageBoxService;
class TTrackDrawing;
class TVellDXPanel;
class TVirtualPropertyTree;
class TWukOptions;

// The render resolutions offered, as "WIDTHxHEIGHT".
std::vector<std::string> RenderResolutions();

struct TOptionsPageContext
{
    // Object orientation, selection alpha, the physics settings; null: those do nothing.
    THOVTrackType* Document = nullptr;
    // Dual pass, fog density, the render resolution asked for; may be null.
    TVellDXPanel* Panel = nullptr;
    TTrackDrawing* Drawing = nullptr; // the effect previews; may be null
    TMessageBoxService* MsgBox = nullptr;
    TFileDialogService* Dialogs = nullptr;
    // Where the options written at once go (before the first read none are written).
    TWukOptions* Options = nullptr;
    TGameControls* RideControls = nullptr; // the ride's device and bindings; may be null
    // The shell's reactions: the log window shown or hidden with pack logging, the object
    // properties shown again for the expert setting, the repeat timers' interval in ms.
    std::function<void(bool visible)> ShowLogWindow;
    std::function<void()> ExpertUserChanged;
    std::function<void(int ms)> RepeatIntervalChanged;
};

class TOptionsPage : public QWidget, public TMainPage
{
    Q_OBJECT

public:
    explicit TOptionsPage(QWidget* parent = nullptr);

    // Takes the context; the controls page then lists the ride's devices and bindings, and
    // the physics tree shows the document's settings.
    void SetContext(const TOptionsPageContext& context);

    // Applies the page's stored options to its controls and the context (the window's first
    // show); every missing value takes its default. The resolutions are listed with the one
    // read chosen.
    void ReadOptions(TWukOptions& options);
    // Writes the page's options (and the ride's bindings) back.
    void WriteOptions(TWukOptions& options) const;

    // Flags the rest of the editor follows.
    bool ConvertPink() const;   // not "Don't convert Pink to alpha"
    bool NewUnproject() const;  // not "Uses older 2D to 3D mouse mapping"
    bool PackLogging() const;   // "Enable logging"
    bool ExpertUser() const;    // "Show advanced model properties"
    int RepeatInterval() const; // the keys' and pads' repeat time in ms
    // The render resolution read at start-up (640 x 480 when none was stored).
    int ResWidth() const { return FResWidth; }
    int ResHeight() const { return FResHeight; }

    // The editor keys: the stored code of each (see EditorKeys.h). While a label waits for
    // its key, CaptureKey takes the next key pressed for it and returns true.
    int EditorKeyCode(int key) const { return FEditorKeyCodes[size_t(key)]; }
    bool CapturingKey() const { return FKeyCapture >= 0; }
    bool CaptureKey(int code);
    void StartKeyCapture(int key);
    void EndKeyCapture();

    // A track was opened (its scene is new): it takes the settings that belong to the scene.
    void TrackOpened(bool open) override;
    // The physics settings were loaded or the player made: the tree shows them again.
    void PhysicsChanged();
    // Asks to save physics settings changed since they were loaded or saved (they are the
    // editor's, kept in their own file): Yes saves them, No goes on without, Cancel stays.
    // True to go on.
    bool OfferSavePhysics();

    QCheckBox* LogProgressCheck = nullptr;
    QCheckBox* StartShadowCheck = nullptr;
    QCheckBox* NoZoneCheck = nullptr;
    QCheckBox* PinkTo1555 = nullptr;
    QCheckBox* PackLogCheck = nullptr;
    QCheckBox* DualPassCheck = nullptr;
    QCheckBox* ObjOrientCheck = nullptr;
    QCheckBox* OldUnprojectChk = nullptr;
    QCheckBox* ExpertUsrCheck = nullptr;
    QCheckBox* EffectPreviewCheck = nullptr;
    QSlider* JoystickSense = nullptr;
    QSlider* FogDensityBar = nullptr;
    QSlider* SelAlpha = nullptr;
    QComboBox* ResSelectBox = nullptr;
    // The ride's controls: the device and a binding label per action (click to rebind).
    QComboBox* ControllerSelectBox = nullptr;
    QWidget* ControlBox = nullptr;
    std::vector<QPushButton*> BindingLabels;
    std::vector<QPushButton*> EditorKeyLabels;
    TVirtualPropertyTree* PhysicsProperties = nullptr;
    QLineEdit* GameLauncherEdit = nullptr;

private:
    void BuildControls(class QVBoxLayout* layout);
    void BuildPhysics(class QVBoxLayout* layout);
    void Connect();
    // Fills the controls with the game controls' devices and bindings.
    void FillControlsPage();
    void RefreshBindingLabels();
    void RebindAction(int action);
    void PhysicsFile(bool load);
    void ResolutionChosen(const QString& text);

    TOptionsPageContext FContext;
    // Set once the options were read: from then on a change is the author's.
    bool FRead = false;
    int FResWidth = 640, FResHeight = 480;
    std::array<int, 12> FEditorKeyCodes{87, 83, 65, 68, 81, 69, 90, 88, 70, 82, 107, 109};
    int FKeyCapture = -1;
    bool FRebinding = false;
};
