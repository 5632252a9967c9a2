// The 3D view's input: the views and mouse modes, the top-down view, the render panel's mouse
// (mapped onto the ground and handed to the page whose mode it is), the editor keys and the
// repeat timer they share with the Objects page's pads, the navigation window's pads, the eye
// height the camera keeps above the ground, and what is drawn over the panel.
//
// The controller knows no page and no window: what it may use is named in its context. The
// pages it hands clicks to and the settings it reads (the Options page's key codes and mouse
// mapping) are callbacks; the shell's state (a track open, editing on) is read through
// callbacks too. The view state it keeps (the view id, the mouse mode and the top-down view)
// is told back through MouseModeChanged and ViewShown, so the shell can tell its pages.
#pragma once

#include "app/MainPage.h"
#include "core/MatrixMaths.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QKeyEvent;
class QPainter;
class QTimer;
class QWidget;
class TKexNavigationForm;
class TKexSplinePath;
class THOVTrackType;
class TTrackDrawing;
class TVellDXPanel;

// What keeps the repeat timer running: an object joystick held, an editor key held.
namespace InputSource
{
constexpr int Joystick = 2;
constexpr int Keys = 4;
} // namespace InputSource

// The repeat timer's kind for the editor keys (1 to 3 are the object joysticks' tags).
constexpr int KeyTickKind = 4;

struct TViewControllerContext
{
    THOVTrackType* Document = nullptr;        // may be null: the mouse and the modes do nothing
    TVellDXPanel* Panel = nullptr;            // required
    TTrackDrawing* Drawing = nullptr;         // its fog goes off top-down; may be null
    TKexNavigationForm* Navigation = nullptr; // its pads move the camera; may be null
    QTimer* RepeatTimer = nullptr;            // ticks the held keys and pads; required

    // The shell's state: a track is open, editing is on (off during a ride), the window has
    // the keyboard (the keys do nothing otherwise).
    std::function<bool()> TrackOpen;
    std::function<bool()> EditingOn;
    std::function<bool()> WindowActive;
    // The shell shows the view's display (the panel, the terrain image or the text).
    std::function<void(int view)> ViewShown;
    // The mouse mode changed (the shell tells its pages).
    std::function<void(int mode)> MouseModeChanged;
    // Paints the ride's display over the panel while a ride runs.
    std::function<void(QPainter& painter)> PaintRide;

    // The Options page: the stored code of an editor key (EditorKeys' order), a key label
    // waiting for a key takes the code pressed (true: taken), and whether clicks map onto the
    // ground through the view (not the old linear top-down mapping).
    std::function<int(int key)> EditorKeyCode;
    std::function<bool(int code)> CaptureKey;
    std::function<bool()> NewUnproject;

    // The Objects page: a pick along a ray from the camera, a model placed at a ground point,
    // the camera path's points (added, dragged, near, saved), the pads' and the nudge keys'
    // steps, and whether the page shows an animation path (selecting then stays top-down).
    std::function<void(const TVector3f& origin, const TVector3f& direction, bool toggle,
                       bool locate)>
        PickRay;
    std::function<void(const TVector3f& ground)> PlaceAt;
    std::function<void(const TVector3f& ground)> PathPointAt;
    std::function<bool(const TVector3f& ground)> DragPathPoint;
    std::function<bool(const TVector3f& ground)> PathPointNear;
    std::function<void()> EndPathDrag;
    std::function<void()> SavePath;
    std::function<const TKexSplinePath*()> CameraPath;
    std::function<bool()> ShowsAnimationPath;
    std::function<void(int kind)> JoystickTick;
    std::function<void(float steps)> NudgeHeight;
    // The Eco System page: trees planted or cleared at a ground point.
    std::function<void(const TVector3f& ground, bool dragging)> TreeAt;
    // The Terrain page: the camera moved over the ground (its position marker).
    std::function<void(float x, float z)> CameraMoved;
};

class TViewController : public QObject
{
    Q_OBJECT

public:
    // Connects the panel's mouse and camera, the navigation window's pads and the repeat
    // timer, and puts the overlay over the panel.
    TViewController(const TViewControllerContext& context, QObject* parent = nullptr);
    ~TViewController() override;

    // --- views and mouse modes ---
    int ViewId() const { return FViewId; }
    // Shows a view (ViewIds) and takes the mouse mode it had last.
    void SetViewId(int view);
    int MouseMode() const { return FMouseMode; }
    void SetMouseMode(int mode);
    bool TopDown() const { return FTopDown; }
    void SetTopDown(bool on);
    float EyeHeight() const { return FEyeHeight; }
    // The ground point under a point of the render panel.
    bool GroundPoint(int x, int y, TVector3f& point) const;

    // --- the panel's mouse ---
    void PanelMouseDown(int button, unsigned shift, int x, int y);
    void PanelMouseMove(unsigned shift, int x, int y);
    void PanelMouseUp(int button, unsigned shift, int x, int y);
    // A mouse-mode-0 press at (x, y): picks the object there.
    void PickAt(int x, int y, bool toggle, bool locate);

    // --- the editor keys and the repeat timer ---
    // The window's key events; false when the key is none of the view's (the window handles
    // it then).
    bool KeyPress(const QKeyEvent& event);
    bool KeyRelease(const QKeyEvent& event);
    // The editor keys' accumulators: 0 forward, 1 strafe, 2 rise, 3 turn, 4 tilt, 5 nudge.
    int KeyAccumulator(int index) const { return FAccum[index]; }
    // What the repeat timer does (1..3 an object pad's tag, KeyTickKind the keys), and which
    // sources (InputSource) hold it running.
    int ActiveKind() const { return FActiveKind; }
    int InputSources() const { return FInputSources; }
    // An object pad (kind 1 to 3) pressed or let go.
    void HoldRepeat(int kind, bool held);

    // --- the navigation window and the overlay ---
    // The navigation window's tick: moves the camera by (dx, dy) as its flags say.
    void NavigationJoystick(int dx, int dy, int flags);
    // Tells the navigation window where the camera is and the frame rate.
    void UpdateNavigationDisplay();
    // Repaints what is drawn over the panel.
    void UpdateOverlay();
    QWidget* Overlay() const { return FOverlay; }

private:
    void PaintOverlay(QPainter& painter);
    void TreeAt(int x, int y, bool dragging);
    void RepeatTick();
    void KeyTick();
    void SetInputSource(int source, bool held);
    void CameraMoved();
    void MeasureFrameRate();
    float GroundBelow(float x, float z) const;
    bool KeysIgnored() const;
    bool Usable() const;

    TViewControllerContext C;
    int FViewId = 0;
    int FMouseMode = 0;
    int FModeMemory[ViewIds::Count] = {};
    bool FTopDown = false;
    float FEyeHeight = 10.0f;
    // Set while the editor keys or the navigation pads move the camera: only other moves
    // (Locate, a drag in the view, an open) set the eye height from where the camera is.
    bool FSteeringCamera = false;
    float FHalfWidth = 0.0f; // of the ground seen in the top-down view
    // The editor keys: pressed marks and the accumulators.
    bool FKeyDown[12] = {};
    int FAccum[6] = {};
    int FActiveKind = 0;
    int FInputSources = 0;
    // The frame rate: frames drawn since the last measure, and when that was.
    int FFramesAtRate = 0;
    qint64 FRateStart = 0;
    float FFrameRate = 0.0f;
    QWidget* FOverlay = nullptr; // the panel's child
    // Whether the panel and the navigation window are still there when the controller goes.
    QPointer<QWidget> FPanelAlive;
    QPointer<QWidget> FNavigationAlive;
};
