// The main window's view: the views and mouse modes, the top-down view, the render panel's
// mouse (which the window maps onto the ground and hands to the page whose mode it is), what
// the window draws over the panel, the editor keys and the repeat timer they share with the
// Objects page's pads.
#include "app/MainForm.h"

#include "app/EcoSystemPage.h"
#include "app/EditorKeys.h"
#include "app/KexNavigationForm.h"
#include "app/ObjectsPage.h"
#include "app/TerrainPage.h"
#include "app/VellDXPanel.h"
#include "render/RideDisplay.h"
#include "render/TrackDrawing.h"
#include "terrain/OstTerrain.h"
#include "track/HovTrackType.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace
{
// Camera height of the top-down view. GroundPoint also uses it for the view's half width until
// FHalfWidth is set.
constexpr float kTopDownHeight = 596.0f;

// Drawn over the render panel: what the window itself shows there (the camera path). It
// takes no mouse input and follows the panel's size.
class TPanelOverlay : public QWidget
{
public:
    // A child of the panel, so it is drawn above the panel and deleted with it. The event filter
    // on the panel keeps its size in step.
    TPanelOverlay(QWidget* panel, std::function<void(QPainter&)> paint)
        : QWidget(panel), FPaint(std::move(paint))
    {
        setObjectName("PanelOverlay");
        // Clicks pass through to the panel below, which does all the picking.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // No background is filled, so the panel shows through wherever the overlay draws nothing.
        setAttribute(Qt::WA_NoSystemBackground);
        panel->installEventFilter(this);
        setGeometry(panel->rect());
    }

protected:
    // Returns false so the panel still handles its own resize and every other event.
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
} // namespace

// The paint function reads the mode and the path each time it paints, so whoever changes them
// calls FOverlay->update(), as the mouse handlers do.
void TForm1::MakePanelOverlay()
{
    FOverlay = new TPanelOverlay(FDXPanel,
                                 [this](QPainter& painter)
                                 {
                                     // During a ride only the ride display is drawn; the camera
                                     // path never is.
                                     if (FDocument && FDocument->RideStarted())
                                     {
                                         if (FRideDisplay)
                                             FRideDisplay->Paint(painter, *FDocument,
                                                                 FDXPanel->height(), font());
                                         return;
                                     }
                                     const TKexSplinePath& path = FObjectsPage->CameraPath();
                                     if (FMouseMode != MouseModes::CameraPath || path.Count() == 0)
                                         return;
                                     // The path's points and the lines between them, green.
                                     painter.setRenderHint(QPainter::Antialiasing);
                                     painter.setPen(QPen(QColor(0, 255, 0), 1));
                                     QPoint last;
                                     for (int i = 0; i < path.Count(); ++i)
                                     {
                                         const TSplinePathPoint* p = path.Point(i);
                                         int x = 0, y = 0;
                                         // Each point is projected at height 0, with A as x and B
                                         // as z, so the path is drawn on the zero plane whatever
                                         // the terrain.
                                         FDXPanel->ProjectPoint({p->A, 0.0f, p->B}, x, y);
                                         const QPoint at(x, y);
                                         // One line joins each point to the one before: 3 points
                                         // give 3 circles of radius 4 and 2 lines.
                                         if (i > 0)
                                             painter.drawLine(last, at);
                                         painter.drawEllipse(at, 4, 4);
                                         last = at;
                                     }
                                 });
    FOverlay->show();
}

// --- the selection ---

void TForm1::PickAt(int x, int y, bool toggle, bool locate)
{
    // The ray from the camera through the point; the Objects page picks with it.
    TVector3f origin, direction;
    // Nothing is picked when the panel cannot make a ray for the point.
    if (FDXPanel && FDXPanel->ScreenRay(x, y, origin, direction))
        FObjectsPage->PickRay(origin, direction, toggle, locate);
}

// --- views and mouse modes ---

void TForm1::PageChanged(int index)
{
    if (!RightPages || index < 0 || FSyncingMode)
        return;
    const QVariant tag = RightPages->widget(index)->property("viewId");
    if (tag.isValid() && tag.toInt() >= 0)
        SetViewId(tag.toInt());
}

void TForm1::SetViewId(int view)
{
    // An out-of-range view is ignored before any state changes.
    if (view < 0 || view >= ViewIds::Count)
        return;
    FViewId = view;
    if (FDocument)
        FDocument->SetMode(view);
    if (DisplayArea)
    {
        QWidget* shown =
            view == ViewIds::Text ? static_cast<QWidget*>(Scene)
            : view == ViewIds::Objects || view == ViewIds::Activities || view == ViewIds::EcoSystem
                ? static_cast<QWidget*>(FDXPanel)
            : FTerrainPage ? FTerrainPage->TextureView()
                           : nullptr;
        if (shown && DisplayArea->indexOf(shown) >= 0)
            DisplayArea->setCurrentWidget(shown);
    }
    if (PhotoBtn)
        PhotoBtn->setEnabled(FDXPanel && DisplayArea && DisplayArea->currentWidget() == FDXPanel);
    if (view == ViewIds::Terrain && FTerrainPage)
        FTerrainPage->RefreshImage();
    if (view == ViewIds::Objects || view == ViewIds::Terrain || view == ViewIds::EcoSystem)
    {
        // Each of these three views gets back the mode it last had. Activities always gets Splines
        // and Text gets None, whatever they held before.
        SetMouseMode(FModeMemory[view]);
        // Selecting is done in the perspective view, also when the mode was already on.
        if (FMouseMode == MouseModes::Select && view != ViewIds::Terrain &&
            !FObjectsPage->ShowsAnimationPath())
            SetTopDown(false);
    }
    else if (view == ViewIds::Activities)
        SetMouseMode(MouseModes::Splines);
    else if (view == ViewIds::Text)
        SetMouseMode(MouseModes::None);
}

void TForm1::SetMouseMode(int mode)
{
    // Setting the current mode again returns at once: the pages are not told, and neither the
    // cursor nor the camera changes.
    if (mode == FMouseMode)
        return;
    FMouseMode = mode;
    // Remembered under the current view, so SetViewId restores it when that view is shown again.
    FModeMemory[FViewId] = mode;
    // The pages' latching buttons show the mode (leaving the Place mode unlatches Place).
    TellPages([mode](TMainPage& page) { page.MouseModeChanged(mode); });
    switch (mode)
    {
    case MouseModes::Select:
        if (FDXPanel)
            FDXPanel->SetCursorShape(0);
        // Select brings back the perspective view only in Objects and Eco System; Terrain keeps
        // whatever view it has.
        if (FViewId == ViewIds::Objects || FViewId == ViewIds::EcoSystem)
            SetTopDown(false);
        break;
    case MouseModes::Place:
    case MouseModes::CameraPath:
    case MouseModes::Trees:
        if (FDXPanel)
            FDXPanel->SetCursorShape(mode == MouseModes::Trees ? 4 : mode);
        // Placing, camera paths and trees are worked in the top-down view.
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

void TForm1::SetTopDown(bool on)
{
    // No-op without a panel or when the view is already in the requested state; fog is off in the
    // top-down view.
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
        // The camera keeps its x and z, sits at kTopDownHeight and looks straight down (-y), with
        // -z as its up direction.
        FDXPanel->PlaceCameraAxes({p.x, kTopDownHeight, p.z}, {0, -1, 0}, {0, 0, -1});
        // The half width of the ground seen at that height: with a tan(half fov) of 0.5 it is 298
        // units.
        FHalfWidth = FDXPanel->Camera.TanHalfFov() * kTopDownHeight;
    }
    else
    {
        // Leaving the top-down view puts the eye FEyeHeight above the ground below the camera,
        // looking along +z; the earlier heading is not kept.
        const TOstTerrain* terrain = FDocument ? FDocument->Terrain() : nullptr;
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
    // Unless NewUnproject is set, a linear mapping of the top-down view is used, not the camera's
    // projection.
    if (!NewUnproject)
    {
        // The linear mapping of the top-down view.
        const float w2 = float(std::max(1, FDXPanel->width())) / 2.0f;
        const float h2 = float(std::max(1, FDXPanel->height())) / 2.0f;
        const float half =
            FHalfWidth > 0.0f ? FHalfWidth : FDXPanel->Camera.TanHalfFov() * kTopDownHeight;
        const TVector3f c = FDXPanel->CameraPosition();
        // Panel 800 wide: x = 0 gives (400-0)/400 = 1, so c.x + half*0.87; x = 400 gives c.x. The
        // left edge maps to larger x, and likewise the top edge (y = 0) maps to c.z - half*0.87.
        point.x = c.x + ((w2 - float(x)) / w2) * half * 0.87f;
        point.z = c.z - ((h2 - float(y)) / h2) * half * 0.87f;
        // The point's height comes from the terrain, or 0 when there are no heights.
        point.y = heightAt(point.x, point.z);
        return true;
    }
    // Through the view onto the ground, as the document maps its own clicks.
    return FDocument && FDocument->GroundPoint(x, y, point);
}

// --- the render panel's mouse ---

void TForm1::PanelMouseDown(int button, unsigned shift, int x, int y)
{
    // Only with an open track and editing on. The document gets the press first, then the page
    // that owns the current mouse mode.
    if (!FDocument || !FTrackOpen || !FEditingOn)
        return;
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
        if (left && GroundPoint(x, y, ground))
            FObjectsPage->PlaceAt(ground);
        break;
    case MouseModes::Trees:
        if (left)
            TreeAt(x, y, false);
        break;
    case MouseModes::CameraPath:
        // A left click adds a path point on the ground. A right click saves the path whenever the
        // left branch did not add a point.
        if (left && GroundPoint(x, y, ground))
            FObjectsPage->PathPointAt(ground);
        else if (right)
            FObjectsPage->SavePath();
        break;
    default:
        break;
    }
    // Both are redrawn after every press, so a new point or selection shows at once.
    if (FDXPanel)
        FDXPanel->Invalidate();
    if (FOverlay)
        FOverlay->update();
}

void TForm1::TreeAt(int x, int y, bool dragging)
{
    TVector3f ground;
    // A click that misses the ground places no tree.
    if (GroundPoint(x, y, ground))
        FEcoSystemPage->TreeAt(ground, dragging);
}

void TForm1::PanelMouseMove(unsigned shift, int x, int y)
{
    // Same guards as a press; a left-button drag redraws splines, and in Trees mode it places
    // trees with dragging set.
    if (!FDocument || !FTrackOpen || !FEditingOn)
        return;
    FDocument->MouseMove(shift, x, y);
    if (FMouseMode == MouseModes::Splines && (shift & TVellDXPanel::ssLeft))
        FDXPanel->Invalidate();
    if (FMouseMode == MouseModes::Trees && (shift & TVellDXPanel::ssLeft))
        TreeAt(x, y, true);
    if (FMouseMode != MouseModes::CameraPath)
        return;
    TVector3f ground;
    if (!GroundPoint(x, y, ground))
        return;
    // A path point moves only while the left button is held; the panel and overlay redraw only
    // when DragPathPoint reports a move.
    if ((shift & TVellDXPanel::ssLeft) && FObjectsPage->DragPathPoint(ground))
    {
        FDXPanel->Invalidate();
        FOverlay->update();
    }
    // On every move in camera path mode the cursor switches between shape 5 near a path point and
    // 2 elsewhere.
    FDXPanel->SetCursorShape(FObjectsPage->PathPointNear(ground) ? 5 : 2);
}

void TForm1::PanelMouseUp(int button, unsigned shift, int x, int y)
{
    // Not gated on FEditingOn, so a release after editing was turned off still reaches the
    // document and ends any path drag.
    if (!FDocument || !FTrackOpen)
        return;
    FDocument->MouseUp(button, shift, x, y);
    // Any path drag ends on every release, whatever the mode.
    FObjectsPage->EndPathDrag();
    if (FMouseMode == MouseModes::Splines && FDXPanel)
        FDXPanel->Invalidate();
}

// --- the editor keys ---

bool TForm1::KeysIgnored() const
{
    // Keys are ignored during a ride, when the window is not active, and while a line edit, combo
    // box or text editor has the focus.
    if ((FDocument && FDocument->Riding) || !isActiveWindow())
        return true;
    const QWidget* focus = QApplication::focusWidget();
    return focus &&
           (qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QComboBox*>(focus) ||
            qobject_cast<const QPlainTextEdit*>(focus));
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    // Escape goes back to Select from any mode other than Select or None.
    if (event->key() == Qt::Key_Escape && FMouseMode != MouseModes::Select &&
        FMouseMode != MouseModes::None && !KeysIgnored())
    {
        // Escape leaves the mouse mode of the page.
        SetMouseMode(MouseModes::Select);
        return;
    }
    // VirtualKeyOf returns 0 for a key it has no code for.
    const int code = VirtualKeyOf(*event);
    // A pending capture takes the next non-repeating key before the ignore check, so it also works
    // while a text field has the focus.
    if (code != 0 && FKeyCapture >= 0 && !event->isAutoRepeat())
    {
        // The key pressed becomes the captured label's.
        FEditorKeyCodes[size_t(FKeyCapture)] = code;
        EndKeyCapture();
        return;
    }
    if (code == 0 || KeysIgnored())
    {
        QMainWindow::keyPressEvent(event);
        return;
    }
    for (int k = 0; k < EditorKeyCount; ++k)
    {
        if (FEditorKeyCodes[size_t(k)] != code)
            continue;
        // FKeyDown makes each press count once, even when the system sends repeated presses.
        if (FKeyDown[k])
            return; // the key repeating
        // A held key adds its Step to its accumulator; steps of +1 and -1 held on the same
        // accumulator sum to 0, and KeyTick does not move along that axis.
        FAccum[EditorKeys[k].Accumulator] += EditorKeys[k].Step;
        FKeyDown[k] = true;
        // The keys take the timer's ticks over from the pads.
        FActiveKind = KeyTickKind;
        // Read before SetInputSource starts the timer, so the first step is taken here only when
        // the timer was not already running.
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
    // Auto-repeated releases are skipped, so a held key stays down.
    if (event->isAutoRepeat())
        return;
    if (KeysIgnored())
    {
        // While keys are ignored, every key state and accumulator is cleared, so a key released in
        // a text field or in another window cannot stay stuck down.
        std::fill(std::begin(FKeyDown), std::end(FKeyDown), false);
        std::fill(std::begin(FAccum), std::end(FAccum), 0);
        SetInputSource(InputSource::Keys, false);
        return;
    }
    const int code = VirtualKeyOf(*event);
    for (int k = 0; k < EditorKeyCount && code != 0; ++k)
        if (FEditorKeyCodes[size_t(k)] == code && FKeyDown[k])
        {
            FKeyDown[k] = false;
            // Subtracts exactly what the press added, so the accumulator returns to its earlier
            // value.
            FAccum[EditorKeys[k].Accumulator] -= EditorKeys[k].Step;
            break;
        }
    // The key bit is dropped only when no editor key is down; other sources keep the timer
    // running.
    if (std::none_of(std::begin(FKeyDown), std::end(FKeyDown), [](bool d) { return d; }))
        SetInputSource(InputSource::Keys, false);
}

void TForm1::SetInputSource(int source, bool held)
{
    // Each source is one bit: with both the keys and a pad held, releasing the keys clears only
    // their bit and the timer keeps running.
    FInputSources = held ? FInputSources | source : FInputSources & ~source;
    if (FInputSources == 0)
        JoystickTimer->stop();
    else if (!JoystickTimer->isActive())
        JoystickTimer->start();
}

void TForm1::JoystickTimerTimer()
{
    // Each tick goes to the kind started last: editor keys, or pad kinds 1 to 3; any other kind
    // does nothing.
    if (FActiveKind == KeyTickKind)
        KeyTick();
    else if (FActiveKind >= 1 && FActiveKind <= 3)
        FObjectsPage->JoystickTick(FActiveKind);
    // The position marker follows the camera through the panel's camera-moved event.
}

void TForm1::NavigationJoystick(int dx, int dy, int flags)
{
    // Nothing moves while the panel is riding.
    if (!FDXPanel || FDXPanel->Riding)
        return;
    // FSteeringCamera stays true for the whole call and is restored on every return, including the
    // object-lock return.
    const QScopedValueRollback<bool> steering(FSteeringCamera, true);
    constexpr float pi = 3.14159265f;
    // Tagged means any of the low eight flag bits is set.
    const bool tagged = (flags & 0xFF) != 0;
    if (FTopDown)
    {
        // In the top-down view a tagged move raises or lowers the camera by dy, and an untagged
        // one pans by -dx along x and -dy along z.
        if (tagged)
            FDXPanel->MoveCamera(0, float(dy), 0);
        else
            FDXPanel->MoveCamera(float(-dx), 0, float(-dy));
    }
    else if (tagged)
    {
        // Flag 1 raises the camera and the eye height together, so later walks keep the new
        // height.
        if (flags & 1)
        {
            FDXPanel->MoveCamera(0, float(dy), 0);
            FEyeHeight += float(dy);
        }
        // Flag 2 tilts the camera by dx*pi/72, that is 2.5 degrees per unit.
        if (flags & 2)
            FDXPanel->TurnCamera(0, float(dx) * pi / 72.0f);
    }
    else
    {
        // While the object lock is set, untagged moves are dropped.
        if (flags & TKexNavigationForm::ObjectLockFlag)
            return;
        const TVector3f p = FDXPanel->CameraPosition();
        // Walks dy forward at FEyeHeight above the ground below the camera before the walk, then
        // turns by 2.5 degrees per unit of dx.
        FDXPanel->WalkCamera(float(dy), GroundBelow(p.x, p.z) + FEyeHeight);
        FDXPanel->TurnCamera(float(dx) * pi / 72.0f, 0);
    }
    FDXPanel->Invalidate();
}

float TForm1::GroundBelow(float x, float z) const
{
    const TOstTerrain* terrain = FDocument ? FDocument->Terrain() : nullptr;
    // 0 without a terrain or without heights.
    return terrain && terrain->HasHeights() ? terrain->GetHeight(x, z) : 0.0f;
}

void TForm1::UpdateNavigationDisplay()
{
    if (!FNavForm || !FDXPanel)
        return;
    const TVector3f p = FDXPanel->CameraPosition();
    // Shows the camera's position and FFrameRate in the navigation form.
    FNavForm->ShowCamera(p.x, p.y, p.z, FFrameRate);
}

void TForm1::KeyTick()
{
    if (!FDXPanel)
        return;
    // The accumulators are read by index: forward, strafe, rise, turn, tilt and nudge.
    const float forward = float(FAccum[0]), strafe = float(FAccum[1]), rise = float(FAccum[2]);
    const float turn = float(FAccum[3]), tilt = float(FAccum[4]), nudge = float(FAccum[5]);
    if (forward != 0 || strafe != 0 || rise != 0 || turn != 0 || tilt != 0)
    {
        // In the top-down view rise moves the camera up, forward and strafe pan over the ground
        // plane, and turn and tilt are ignored.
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
            // The eye height changes by rise on every tick, before the walk uses it.
            FEyeHeight += rise;
            const TVector3f p = FDXPanel->CameraPosition();
            FDXPanel->WalkCamera(forward, GroundBelow(p.x, p.z) + FEyeHeight);
            if (strafe != 0)
            {
                const float yaw = FDXPanel->Yaw();
                // Strafes sideways from the yaw: at yaw 0 the camera moves strafe along x, at pi/2
                // it moves -strafe along z.
                FDXPanel->MoveCamera(strafe * std::cos(yaw), 0, -strafe * std::sin(yaw));
            }
            if (turn != 0 || tilt != 0)
                FDXPanel->TurnCamera(turn * 3.14159265f / 72.0f, tilt * 3.14159265f / 72.0f);
        }
    }
    // The nudge goes to the Objects page in either view.
    if (nudge != 0)
        FObjectsPage->NudgeHeight(nudge);
    // The panel is redrawn on every tick, even when nothing moved.
    FDXPanel->Invalidate();
}
