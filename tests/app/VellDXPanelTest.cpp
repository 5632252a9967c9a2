// The render panel without drawing: scale factors, projection and picking through them, mouse
// control, the listed sizes and the device failure texts.
#include "app/VellDXPanel.h"
#include "platform/MessageBoxService.h"
#include "render/gfx/RecordingDevice.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QResizeEvent>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
void Mouse(QWidget& w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, int x,
           int y, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, QPointF(x, y), w.mapToGlobal(QPointF(x, y)), button, held, modifiers);
    QCoreApplication::sendEvent(&w, &event);
}

void Place(TSceneView& view)
{
    view.PlaceCamera({100, 50, 0}, {100, 0, 200});
}
} // namespace

TEST(VellDXPanel, ProjectionAndPickingScaleByPanelOverBackBufferSize)
{
    TVellDXPanel panel;
    panel.resize(1280, 960);
    EXPECT_EQ(panel.BackBufferWidth, 640u);
    EXPECT_EQ(panel.BackBufferHeight, 480u);
    EXPECT_FLOAT_EQ(panel.ScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(panel.ScaleY(), 2.0f);
    panel.resize(320, 720);
    EXPECT_FLOAT_EQ(panel.ScaleX(), 0.5f);
    EXPECT_FLOAT_EQ(panel.ScaleY(), 1.5f);

    // The same camera on a panel as big as its back buffer gives the unscaled pixel.
    TSceneView plain;
    plain.SetPanelSize(640, 480);
    Place(plain);
    Place(panel);
    const TVector3f point{130, 0, 150};
    int px = 0, py = 0, sx = 0, sy = 0;
    plain.ProjectPoint(point, px, py);
    panel.ProjectPoint(point, sx, sy);
    EXPECT_NEAR(sx, px * 0.5, 1.0);
    EXPECT_NEAR(sy, py * 1.5, 1.0);

    // Picking the projected pixel finds the point again.
    TVector3f world;
    ASSERT_TRUE(panel.PickOnPlane(sx, sy, world, 0.0f));
    EXPECT_NEAR(world.x, point.x, 2.0f);
    EXPECT_NEAR(world.z, point.z, 3.0f);
    TVector3f origin, direction;
    ASSERT_TRUE(panel.ScreenRay(sx, sy, origin, direction));
    const float t = -origin.y / direction.y;
    EXPECT_NEAR(origin.x + t * direction.x, point.x, 2.0f);
    // Above the horizon nothing of the ground lies under the pointer.
    EXPECT_FALSE(panel.PickOnPlane(160, 0, world, 0.0f));
}

TEST(VellDXPanel, MouseTurnsAndMovesTheCameraOnlyBeyondOnePixel)
{
    TVellDXPanel panel;
    panel.resize(640, 480);
    Place(panel);
    int moved = 0;
    panel.OnCameraMoved = [&] { ++moved; };

    // Without mouse control the panel leaves the camera alone.
    Mouse(panel, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, 100, 100);
    Mouse(panel, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, 130, 100);
    EXPECT_EQ(moved, 0);

    panel.MouseControl = true;
    Mouse(panel, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, 100, 100);
    Mouse(panel, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, 101, 101);
    EXPECT_EQ(moved, 0);
    const float yaw = panel.Yaw();
    Mouse(panel, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, 110, 100);
    EXPECT_EQ(moved, 1);
    EXPECT_NEAR(panel.Yaw() - yaw, -10 * M_PI / 60, 1e-5);

    // Right button: along the ground, or up and down with Shift.
    Mouse(panel, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, 200, 200);
    TVector3f before = panel.Camera.GetPosition();
    Mouse(panel, QEvent::MouseMove, Qt::NoButton, Qt::RightButton, 190, 220);
    TVector3f after = panel.Camera.GetPosition();
    EXPECT_NEAR(after.x - before.x, 1.0f, 1e-4);
    EXPECT_NEAR(after.z - before.z, 2.0f, 1e-4);
    EXPECT_NEAR(after.y, before.y, 1e-4);
    before = after;
    Mouse(panel, QEvent::MouseMove, Qt::NoButton, Qt::RightButton, 190, 250, Qt::ShiftModifier);
    after = panel.Camera.GetPosition();
    EXPECT_NEAR(after.y - before.y, -3.0f, 1e-4);
    EXPECT_NEAR(panel.CameraPosition().y, after.y, 1e-4);
    EXPECT_EQ(moved, 3);
}

TEST(VellDXPanel, ListsEachSizeOnceAndFindsTheBackBuffer)
{
    TSceneView view;
    view.BackBufferWidth = 800;
    view.BackBufferHeight = 600;
    std::vector<std::string> texts;
    EXPECT_EQ(view.ListModes({{640, 480}, {640, 480}, {800, 600}, {800, 600}, {1024, 768}}, texts),
              1);
    EXPECT_EQ(texts, (std::vector<std::string>{"640x480", "800x600", "1024x768"}));
    EXPECT_EQ(view.ListModes({{1024, 768}}, texts), -1);

    TVellDXPanel panel;
    QStringList sizes;
    panel.ListModes(sizes);
    EXPECT_TRUE(sizes.contains("640x480"));
    EXPECT_EQ(sizes.removeDuplicates(), 0);
}

TEST(VellDXPanel, DeviceFailuresAreReportedWithTheirTexts)
{
    EXPECT_EQ(TSceneView::InitFailureText(-3),
              "Error initializing 3D Hardware.\r\nYour card does not support Windowed mode.");
    EXPECT_EQ(TSceneView::InitFailureText(-2005530516),
              "Error initializing 3D Hardware.\r\n\r\nError number: -2005530516 [0x8876086C]");
    EXPECT_EQ(TSceneView::CreateErrorText(-9), "Can't find a suitable error message.");

    // A lost device reports once, through OnError when set, and draws no more frames.
    gfx::TRecordingDevice device;
    TSceneView view;
    std::vector<std::string> errors;
    view.OnError = [&](const std::string& text, int) { errors.push_back(text); };
    view.AttachDevice(&device);
    EXPECT_TRUE(view.Frame(10, 10));
    view.DeviceLost();
    view.DeviceLost();
    EXPECT_EQ(errors, std::vector<std::string>{TSceneView::DeviceLostText});
    EXPECT_FALSE(view.Active());
    EXPECT_FALSE(view.Frame(10, 10));
    // Without OnError an error goes to the view's message box.
    TScriptedMsgBox box;
    TSceneView boxed;
    boxed.Messages = &box;
    boxed.ReportError("Broken", 5);
    ASSERT_EQ(box.Shown.size(), 1u);
    EXPECT_EQ(box.Shown[0].Caption, "Error.");
}
