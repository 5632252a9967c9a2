// The 3D view of the main window: an OpenGL 3.3 core widget around the scene view. It makes
// the device when its context is ready, draws a frame whenever it is invalidated, and moves
// the camera with the mouse when MouseControl is set. It is created only when the start-up
// check found that such a context can be made.
#pragma once

#include "platform/DocumentViews.h"
#include "render/SceneView.h"

#include <QOpenGLWidget>
#include <QStringList>
#include <functional>
#include <memory>

namespace gfx
{
class TGLDevice;
}

class TVellDXPanel : public QOpenGLWidget, public TRenderView, public TSceneView
{
    Q_OBJECT

public:
    static constexpr const char* SoftwareQuestion =
        "3D Hardware can't be used,\r\n\r\ndo you want to try the software rasterizer?";
    static constexpr const char* SoftwareCaption = "3D Hardware support";

    explicit TVellDXPanel(QWidget* parent = nullptr);
    ~TVellDXPanel() override;

    // TRenderView
    void Invalidate() override;
    void SetKeyboardFocus() override;
    bool ScreenRay(int x, int y, TVector3f& origin, TVector3f& direction) override;
    void SetCursorShape(int cursor) override;
    void PlaceViewCamera(const TVector3f& position, const TVector3f& target) override
    {
        PlaceCamera(position, target);
    }
    TDXCamera* ViewCamera() override { return &Camera; }
    void SetRiding(bool riding) override { Riding = riding; }
    // A ride runs: the document drives the camera.
    bool Riding = false;

    // TSceneView: the widget's own size, shown or not.
    int PanelWidth() const override { return width(); }
    int PanelHeight() const override { return height(); }

    // While false, paint requests draw nothing new (long operations stop the view).
    bool RenderEnabled = true;
    int FramesDrawn() const { return FFrames; }

    // The mouse over the panel, with the shift state: 1 Shift, 2 Alt, 4 Ctrl, 8 left button,
    // 16 right button, 32 middle button; button 1 left, 2 right, 3 middle. They run before the
    // panel's own camera control.
    enum TShiftBits : unsigned
    {
        ssShift = 1,
        ssAlt = 2,
        ssCtrl = 4,
        ssLeft = 8,
        ssRight = 16,
        ssMiddle = 32
    };
    static unsigned ShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
    std::function<void(int button, unsigned shift, int x, int y)> OnPanelMouseDown;
    std::function<void(unsigned shift, int x, int y)> OnPanelMouseMove;
    std::function<void(int button, unsigned shift, int x, int y)> OnPanelMouseUp;
    // While set, a drag does not move the camera (a mouse mode uses the buttons).
    std::function<bool()> CameraDragBlocked;

    // The sizes the window can take, as "WxH"; the index of the back buffer's size or -1.
    int ListModes(QStringList& strings) const;

protected:
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void InitDevice();
    void ReleaseDevice();

    std::unique_ptr<gfx::TGLDevice> FGLDevice;
    int FFrames = 0;
};

// Stops the panel from drawing for its lifetime (long operations process window events
// while they run), then lets it draw again as it was and asks for a frame. A null panel is
// left alone.
class TPanelPause
{
public:
    explicit TPanelPause(TVellDXPanel* panel) : FPanel(panel)
    {
        if (FPanel)
        {
            FWas = FPanel->RenderEnabled;
            FPanel->RenderEnabled = false;
        }
    }
    ~TPanelPause()
    {
        if (FPanel)
        {
            FPanel->RenderEnabled = FWas;
            FPanel->Invalidate();
        }
    }
    TPanelPause(const TPanelPause&) = delete;
    TPanelPause& operator=(const TPanelPause&) = delete;

private:
    TVellDXPanel* FPanel;
    bool FWas = true;
};
