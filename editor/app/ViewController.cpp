/*
 * Turns the render panel's mouse, the editor keys, the navigation window's pads and the repeat
 * timer into camera moves and calls to the callbacks named in the context. The mouse mode,
 * remembered per view, decides what a click does and whether the camera sits in the top-down view.
 * Camera moves made by anything other than the keys and pads reset the eye height kept above the
 * ground, which walking and leaving the top-down view then reuse. Held keys and pads share one
 * repeat timer, which runs while any input source in FInputSources holds it. The constructor wires
 * the panel's callbacks and the destructor clears them again.
 */
#include "app/ViewController.h"

#include "app/EditorKeys.h"
#include "app/KexNavigationForm.h"
#include "app/VellDXPanel.h"
#include "layout/KexSplinePath.h"
#include "render/TrackDrawing.h"
#include "terrain/OstTerrain.h"
#include "track/HovTrackType.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace
{
// The top-down camera's height; SetTopDown and GroundPoint derive the half width of the ground
// seen from it.
constexpr float kTopDownHeight = 596.0f;
// Turns divide by 72, so each step turns pi/72, which is 2.5 degrees.
constexpr float kPi = 3.14159265f;

// Drawn over the render panel: the camera path, or the ride's display. It takes no mouse
// input and follows the panel's size.
class TPanelOverlay : public QWidget
{
public:
    // As the panel's child it is deleted with the panel; it filters the panel's events to follow
    // resizes, and takes the panel's size at once because no resize comes for the current size.
    TPanelOverlay(QWidget* panel, std::function<void(QPainter&)> paint)
        : QWidget(panel), FPaint(std::move(paint))
    {
        setObjectName("PanelOverlay");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        panel->installEventFilter(this);
        setGeometry(panel->rect());
    }

protected:
    // Returning false lets the panel handle every event, its resizes included.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        FPaint(painter);
    }

private:
    std::function<void(QPainter&)> FPaint;
};

// Calls an optional callback only when it is set, so empty context callbacks are skipped.
template <class F, class... A> void Call(const F& f, A&&... args)
{
    if (f)
        f(std::forward<A>(args)...);
}
} // namespace

// C.Panel and C.RepeatTimer are used unchecked here and later; the QPointers record the panel and
// navigation window so the destructor can tell whether they are gone.
TViewController::TViewController(const TViewControllerContext& context, QObject* parent)
    : QObject(parent), C(context)
{
    TVellDXPanel* panel = C.Panel;
    FPanelAlive = panel;
    FNavigationAlive = C.Navigation;
    panel->OnPanelMouseDown = [this](int button, unsigned shift, int x, int y)
    { PanelMouseDown(button, shift, x, y); };
    panel->OnPanelMouseMove = [this](unsigned shift, int x, int y) { PanelMouseMove(shift, x, y); };
    panel->OnPanelMouseUp = [this](int button, unsigned shift, int x, int y)
    { PanelMouseUp(button, shift, x, y); };
    // In the top-down modes the buttons place and edit: the camera stays where it is.
    panel->CameraDragBlocked = [this] { return FTopDown && FMouseMode != MouseModes::Select; };
    panel->OnCameraMoved = [this] { CameraMoved(); };
    FOverlay = new TPanelOverlay(panel, [this](QPainter& painter) { PaintOverlay(painter); });
    FOverlay->show();

    if (C.Navigation)
        C.Navigation->OnJoystick = [this](TKexNavigationForm*, int dx, int dy, int flags)
        { NavigationJoystick(dx, dy, flags); };
    connect(C.RepeatTimer, &QTimer::timeout, this, &TViewController::RepeatTick);

    // The frame rate the navigation window shows: frames drawn in each second. (Not from the
    // window's frame signal: a new label text repaints the window, which signals again.)
    auto* rateTimer = new QTimer(this);
    rateTimer->setObjectName("FrameRateTimer");
    connect(rateTimer, &QTimer::timeout, this, &TViewController::MeasureFrameRate);
    rateTimer->start(1000);
}

TViewController::~TViewController()
{
    // The panel may outlive the controller: it calls nothing of it any more.
    if (FPanelAlive)
    {
        C.Panel->OnPanelMouseDown = nullptr;
        C.Panel->OnPanelMouseMove = nullptr;
        C.Panel->OnPanelMouseUp = nullptr;
        C.Panel->CameraDragBlocked = nullptr;
        C.Panel->OnCameraMoved = nullptr;
    }
    if (FNavigationAlive)
        C.Navigation->OnJoystick = nullptr;
}

void TViewController::PaintOverlay(QPainter& painter)
{
    // A running ride's display replaces the camera path drawing.
    if (C.Document && C.Document->RideStarted())
    {
        Call(C.PaintRide, painter);
        return;
    }
    const TKexSplinePath* path = C.CameraPath ? C.CameraPath() : nullptr;
    // The path is drawn only in CameraPath mode and only when it has at least one point.
    if (FMouseMode != MouseModes::CameraPath || !path || path->Count() == 0)
        return;
    // The path's points and the lines between them, green.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 255, 0), 1));
    QPoint last;
    for (int i = 0; i < path->Count(); ++i)
    {
        const TSplinePathPoint* p = path->Point(i);
        int x = 0, y = 0;
        // The point's A and B become x and z at height zero, not at the terrain's height.
        C.Panel->ProjectPoint({p->A, 0.0f, p->B}, x, y);
        const QPoint at(x, y);
        if (i > 0)
            painter.drawLine(last, at);
        painter.drawEllipse(at, 4, 4);
        last = at;
    }
}

void TViewController::UpdateOverlay()
{
    if (FOverlay)
        FOverlay->update();
}

// --- views and mouse modes ---

void TViewController::SetViewId(int view)
{
    // An out-of-range id changes nothing.
    if (view < 0 || view >= ViewIds::Count)
        return;
    FViewId = view;
    if (C.Document)
        C.Document->SetMode(view);
    Call(C.ViewShown, view);
    if (view == ViewIds::Objects || view == ViewIds::Terrain || view == ViewIds::EcoSystem)
    {
        // Memory starts at 0 for each view; SetMouseMode returns early when the mode is unchanged,
        // so the top-down view is left below as well.
        SetMouseMode(FModeMemory[view]);
        // Selecting is done in the perspective view, also when the mode was already on.
        if (FMouseMode == MouseModes::Select && view != ViewIds::Terrain &&
            !(C.ShowsAnimationPath && C.ShowsAnimationPath()))
            SetTopDown(false);
    }
    else if (view == ViewIds::Activities)
        SetMouseMode(MouseModes::Splines);
    else if (view == ViewIds::Text)
        SetMouseMode(MouseModes::None);
}

void TViewController::SetMouseMode(int mode)
{
    if (mode == FMouseMode)
        return;
    FMouseMode = mode;
    // Stored under the current view, so SetViewId brings it back.
    FModeMemory[FViewId] = mode;
    // The pages' latching buttons show the mode (leaving the Place mode unlatches Place).
    Call(C.MouseModeChanged, mode);
    switch (mode)
    {
    case MouseModes::Select:
        C.Panel->SetCursorShape(0);
        if (FViewId == ViewIds::Objects || FViewId == ViewIds::EcoSystem)
            SetTopDown(false);
        break;
    case MouseModes::Place:
    case MouseModes::CameraPath:
    case MouseModes::Trees:
        // The cursor shape is the mode's own value, except Trees, which uses shape 4.
        C.Panel->SetCursorShape(mode == MouseModes::Trees ? 4 : mode);
        SetTopDown(true);
        break;
    case MouseModes::Splines:
        C.Panel->SetCursorShape(0);
        SetTopDown(true);
        break;
    // Other modes leave the cursor and the camera as they are.
    default:
        break;
    }
}

void TViewController::SetTopDown(bool on)
{
    if (on == FTopDown)
        return;
    // Set before the camera moves, because CameraMoved reads it to decide whether to take a new
    // eye height.
    FTopDown = on;
    if (C.Navigation)
        C.Navigation->ShowOverhead(on);
    if (C.Drawing)
        C.Drawing->FogOff = on;
    TVellDXPanel& panel = *C.Panel;
    const TVector3f p = panel.CameraPosition();
    if (on)
    {
        // The camera keeps its x and z, rises to kTopDownHeight and looks straight down, with -z
        // as up.
        panel.PlaceCameraAxes({p.x, kTopDownHeight, p.z}, {0, -1, 0}, {0, 0, -1});
        FHalfWidth = panel.Camera.TanHalfFov() * kTopDownHeight;
    }
    else
    {
        // Eye at the ground plus the kept eye height, looking along +z: with ground 20 and eye
        // height 10 the camera goes to y 30.
        const TVector3f eye{p.x, GroundBelow(p.x, p.z) + FEyeHeight, p.z};
        panel.PlaceCamera(eye, eye + TVector3f{0, 0, 1});
    }
    panel.Invalidate();
}

bool TViewController::GroundPoint(int x, int y, TVector3f& point) const
{
    // An unset NewUnproject means the view mapping below; only a false answer uses the linear one.
    if (C.NewUnproject && !C.NewUnproject())
    {
        // The linear mapping of the top-down view.
        const TVellDXPanel& panel = *C.Panel;
        // The size is clamped to 1 so a zero-size panel cannot divide by zero.
        const float w2 = float(std::max(1, panel.width())) / 2.0f;
        const float h2 = float(std::max(1, panel.height())) / 2.0f;
        // Before the first top-down view FHalfWidth is 0, so it is computed from the camera.
        const float half =
            FHalfWidth > 0.0f ? FHalfWidth : panel.Camera.TanHalfFov() * kTopDownHeight;
        const TVector3f c = panel.CameraPosition();
        // With a panel 800 wide, x 0 gives w2 400 and factor 1, so point.x = c.x + half * 0.87;
        // the centre pixel maps onto the camera's own x and z.
        point.x = c.x + ((w2 - float(x)) / w2) * half * 0.87f;
        point.z = c.z - ((h2 - float(y)) / h2) * half * 0.87f;
        point.y = GroundBelow(point.x, point.z);
        return true;
    }
    // Through the view onto the ground, as the document maps its own clicks.
    return C.Document && C.Document->GroundPoint(x, y, point);
}

float TViewController::GroundBelow(float x, float z) const
{
    const TOstTerrain* terrain = C.Document ? C.Document->Terrain() : nullptr;
    // Without a document, a terrain or its heights the ground is at 0.
    return terrain && terrain->HasHeights() ? terrain->GetHeight(x, z) : 0.0f;
}

// --- the render panel's mouse ---

bool TViewController::Usable() const
{
    // An unset TrackOpen counts as a track open.
    return C.Document && (!C.TrackOpen || C.TrackOpen());
}

void TViewController::PanelMouseDown(int button, unsigned shift, int x, int y)
{
    // Press and move also need editing on; release checks only Usable, so a release still reaches
    // the document and ends a path drag.
    if (!Usable() || (C.EditingOn && !C.EditingOn()))
        return;
    // The document sees every press first, in every mode.
    C.Document->MouseDown(button, shift, x, y);
    // The mode actions read the held buttons from the shift bits, not from button.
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
        if (left && GroundPoint(x, y, ground))
            Call(C.PlaceAt, ground);
        break;
    case MouseModes::Trees:
        if (left)
            TreeAt(x, y, false);
        break;
    case MouseModes::CameraPath:
        // Left adds a path point where the ground is found; right saves the path.
        if (left && GroundPoint(x, y, ground))
            Call(C.PathPointAt, ground);
        else if (right)
            Call(C.SavePath);
        break;
    default:
        break;
    }
    // Redrawn after every press, and the overlay with it for the path.
    C.Panel->Invalidate();
    UpdateOverlay();
}

void TViewController::PickAt(int x, int y, bool toggle, bool locate)
{
    // The ray from the camera through the point; the Objects page picks with it.
    TVector3f origin, direction;
    // When the panel finds no ray, nothing is picked.
    if (C.Panel->ScreenRay(x, y, origin, direction))
        Call(C.PickRay, origin, direction, toggle, locate);
}

void TViewController::TreeAt(int x, int y, bool dragging)
{
    TVector3f ground;
    if (GroundPoint(x, y, ground))
        Call(C.TreeAt, ground, dragging);
}

void TViewController::PanelMouseMove(unsigned shift, int x, int y)
{
    if (!Usable() || (C.EditingOn && !C.EditingOn()))
        return;
    C.Document->MouseMove(shift, x, y);
    // Dragging in Splines mode redraws, and dragging in Trees mode plants with dragging set.
    if (FMouseMode == MouseModes::Splines && (shift & TVellDXPanel::ssLeft))
        C.Panel->Invalidate();
    if (FMouseMode == MouseModes::Trees && (shift & TVellDXPanel::ssLeft))
        TreeAt(x, y, true);
    if (FMouseMode != MouseModes::CameraPath)
        return;
    TVector3f ground;
    if (!GroundPoint(x, y, ground))
        return;
    if ((shift & TVellDXPanel::ssLeft) && C.DragPathPoint && C.DragPathPoint(ground))
    {
        C.Panel->Invalidate();
        UpdateOverlay();
    }
    // Updated on every move in CameraPath mode once the ground is found, held button or not.
    C.Panel->SetCursorShape(C.PathPointNear && C.PathPointNear(ground) ? 5 : 2);
}

void TViewController::PanelMouseUp(int button, unsigned shift, int x, int y)
{
    if (!Usable())
        return;
    C.Document->MouseUp(button, shift, x, y);
    // Ends a path drag on every release, in any mode.
    Call(C.EndPathDrag);
    if (FMouseMode == MouseModes::Splines)
        C.Panel->Invalidate();
}

// --- the camera ---

void TViewController::CameraMoved()
{
    // A camera put somewhere else than the keys and pads took it (Locate, a drag in the
    // view, an open) keeps its height above the ground from then on: their next step goes on
    // from there instead of jumping back to an older eye height.
    const TVector3f p = C.Panel->Camera.GetPosition();
    // Example: a camera at y 35 over ground 20 keeps an eye height of 15.
    if (!FSteeringCamera && !FTopDown && !C.Panel->Riding)
        FEyeHeight = p.y - GroundBelow(p.x, p.z);
    UpdateOverlay();
    const TVector3f at = C.Panel->CameraPosition();
    Call(C.CameraMoved, at.x, at.z);
    UpdateNavigationDisplay();
}

void TViewController::MeasureFrameRate()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const int frames = C.Panel->FramesDrawn();
    // The first tick only sets the baseline; now > FRateStart avoids a zero or negative interval.
    // 90 frames in 1500 ms gives 60.
    if (FRateStart > 0 && now > FRateStart)
        FFrameRate = float(frames - FFramesAtRate) * 1000.0f / float(now - FRateStart);
    FRateStart = now;
    FFramesAtRate = frames;
    UpdateNavigationDisplay();
}

void TViewController::UpdateNavigationDisplay()
{
    if (!C.Navigation)
        return;
    const TVector3f p = C.Panel->CameraPosition();
    C.Navigation->ShowCamera(p.x, p.y, p.z, FFrameRate);
}

void TViewController::NavigationJoystick(int dx, int dy, int flags)
{
    TVellDXPanel& panel = *C.Panel;
    if (panel.Riding)
        return;
    // True for this call only and restored on every return, the early one included.
    const QScopedValueRollback<bool> steering(FSteeringCamera, true);
    // Any of the low 8 flag bits selects the tagged moves.
    const bool tagged = (flags & 0xFF) != 0;
    if (FTopDown)
    {
        if (tagged)
            panel.MoveCamera(0, float(dy), 0);
        else
            panel.MoveCamera(float(-dx), 0, float(-dy));
    }
    else if (tagged)
    {
        if (flags & 1)
        {
            panel.MoveCamera(0, float(dy), 0);
            // The eye height follows the rise so the next walk keeps it.
            FEyeHeight += float(dy);
        }
        if (flags & 2)
            panel.TurnCamera(0, float(dx) * kPi / 72.0f);
    }
    else
    {
        if (flags & TKexNavigationForm::ObjectLockFlag)
            return;
        const TVector3f p = panel.CameraPosition();
        // The walk keeps the camera at the ground below plus the eye height.
        panel.WalkCamera(float(dy), GroundBelow(p.x, p.z) + FEyeHeight);
        panel.TurnCamera(float(dx) * kPi / 72.0f, 0);
    }
    panel.Invalidate();
}

// --- the editor keys ---

bool TViewController::KeysIgnored() const
{
    if ((C.Document && C.Document->Riding) || (C.WindowActive && !C.WindowActive()))
        return true;
    const QWidget* focus = QApplication::focusWidget();
    // Typing in a line edit, combo box or text box never moves the camera.
    return focus &&
           (qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QComboBox*>(focus) ||
            qobject_cast<const QPlainTextEdit*>(focus));
}

bool TViewController::KeyPress(const QKeyEvent& event)
{
    // Escape returns any mode but Select and None to Select.
    if (event.key() == Qt::Key_Escape && FMouseMode != MouseModes::Select &&
        FMouseMode != MouseModes::None && !KeysIgnored())
    {
        // Escape leaves the mouse mode of the page.
        SetMouseMode(MouseModes::Select);
        return true;
    }
    const int code = VirtualKeyOf(event);
    // A key label of the Options page waiting for its key takes the key pressed.
    if (!event.isAutoRepeat() && C.CaptureKey && C.CaptureKey(code))
        return true;
    if (code == 0 || KeysIgnored() || !C.EditorKeyCode)
        return false;
    for (int k = 0; k < EditorKeyCount; ++k)
    {
        if (C.EditorKeyCode(k) != code)
            continue;
        // A repeating key is not added again, so each held key adds its step once.
        if (FKeyDown[k])
            return true; // the key repeating
        FAccum[EditorKeys[k].Accumulator] += EditorKeys[k].Step;
        FKeyDown[k] = true;
        FActiveKind = KeyTickKind;
        // Read before SetInputSource starts the timer: when keys or pads already run it, the first
        // step waits for the next tick.
        const bool running = C.RepeatTimer->isActive();
        SetInputSource(InputSource::Keys, true);
        if (!running)
            KeyTick(); // the first step at once
        return true;
    }
    return false;
}

bool TViewController::KeyRelease(const QKeyEvent& event)
{
    // An auto-repeat release means the key is still held.
    if (event.isAutoRepeat())
        return true;
    if (KeysIgnored())
    {
        // Everything held is dropped, so a key held while focus moves to an edit box stops moving
        // the camera.
        std::fill(std::begin(FKeyDown), std::end(FKeyDown), false);
        std::fill(std::begin(FAccum), std::end(FAccum), 0);
        SetInputSource(InputSource::Keys, false);
        return true;
    }
    const int code = VirtualKeyOf(event);
    for (int k = 0; k < EditorKeyCount && code != 0 && C.EditorKeyCode; ++k)
        if (C.EditorKeyCode(k) == code && FKeyDown[k])
        {
            FKeyDown[k] = false;
            FAccum[EditorKeys[k].Accumulator] -= EditorKeys[k].Step;
            break;
        }
    if (std::none_of(std::begin(FKeyDown), std::end(FKeyDown), [](bool d) { return d; }))
        SetInputSource(InputSource::Keys, false);
    return true;
}

void TViewController::HoldRepeat(int kind, bool held)
{
    if (held)
        FActiveKind = kind;
    // A press makes the pad's kind the timer's action; a release only drops the Joystick source.
    SetInputSource(InputSource::Joystick, held);
}

void TViewController::SetInputSource(int source, bool held)
{
    // A bit mask: keys and pads together give 4 | 2 = 6; releasing the keys leaves 2 and the timer
    // runs on.
    FInputSources = held ? FInputSources | source : FInputSources & ~source;
    if (FInputSources == 0)
        C.RepeatTimer->stop();
    else if (!C.RepeatTimer->isActive())
        C.RepeatTimer->start();
}

void TViewController::RepeatTick()
{
    // Kind 0, set before anything is held, does nothing.
    if (FActiveKind == KeyTickKind)
        KeyTick();
    else if (FActiveKind >= 1 && FActiveKind <= 3)
        Call(C.JoystickTick, FActiveKind);
    // The position marker follows the camera through the panel's camera-moved event.
}

void TViewController::KeyTick()
{
    TVellDXPanel& panel = *C.Panel;
    // The accumulators are the steps applied on each tick.
    const float forward = float(FAccum[0]), strafe = float(FAccum[1]), rise = float(FAccum[2]);
    const float turn = float(FAccum[3]), tilt = float(FAccum[4]), nudge = float(FAccum[5]);
    if (forward != 0 || strafe != 0 || rise != 0 || turn != 0 || tilt != 0)
    {
        // Turn and tilt are ignored in the top-down view.
        if (FTopDown)
        {
            if (rise != 0)
                panel.MoveCamera(0, rise, 0);
            if (strafe != 0 || forward != 0)
                panel.MoveCamera(-strafe, 0, -forward);
        }
        else
        {
            const QScopedValueRollback<bool> steering(FSteeringCamera, true);
            FEyeHeight += rise;
            const TVector3f p = panel.CameraPosition();
            // Called even with no forward step, so a rise takes effect by placing the camera at
            // the ground plus the new eye height.
            panel.WalkCamera(forward, GroundBelow(p.x, p.z) + FEyeHeight);
            if (strafe != 0)
            {
                const float yaw = panel.Yaw();
                // At yaw 0 a strafe of 1 moves the camera +1 along x.
                panel.MoveCamera(strafe * std::cos(yaw), 0, -strafe * std::sin(yaw));
            }
            if (turn != 0 || tilt != 0)
                panel.TurnCamera(turn * kPi / 72.0f, tilt * kPi / 72.0f);
        }
    }
    // The nudge applies in both views and goes to the Objects page, not to the camera.
    if (nudge != 0)
        Call(C.NudgeHeight, nudge);
    panel.Invalidate();
}
