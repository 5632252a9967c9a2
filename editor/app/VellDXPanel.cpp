/*
 * Hosts the scene view in a Qt OpenGL widget. The constructor asks for a 3.3 core context with a
 * 24-bit depth buffer, and initializeGL checks the context Qt made, creates the GL device and
 * attaches it to the scene view, or reports why it could not. paintGL then sizes the device to the
 * widget in device pixels and draws a frame; while there is no usable device it only clears to the
 * panel's colour. Mouse events go first to the panel's optional callbacks, with a bit mask of
 * modifiers and held buttons, and then to the scene view's own handlers.
 */
#include <epoxy/gl.h>

#include "app/VellDXPanel.h"

#include "platform/DebugOutput.h"
#include "platform/MessageBoxService.h"
#include "render/gfx/GLDevice.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPainter>
#include <QPolygon>
#include <QScreen>
#include <QSurfaceFormat>

#include <cstdio>
#include <exception>
#include <utility>

TVellDXPanel::TVellDXPanel(QWidget* parent) : QOpenGLWidget(parent)
{
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    setFormat(format);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(64, 64);
}

TVellDXPanel::~TVellDXPanel()
{
    ReleaseDevice();
}

void TVellDXPanel::ReleaseDevice()
{
    // Returns at once when there is no device, so a later call, such as the destructor's after an
    // earlier release, does nothing.
    if (!FGLDevice)
        return;
    // GL names are freed with the context current.
    const bool current = context() && context()->isValid();
    // Without a valid context nothing is made current, and the objects are released as they are.
    if (current)
        makeCurrent();
    // Renderables and the shadow map are freed while the device still exists; only then is it
    // detached from the scene view and destroyed.
    Renderables.clear();
    FreeShadowMap();
    AttachDevice(nullptr);
    FGLDevice.reset();
    if (current)
        doneCurrent();
}

void TVellDXPanel::Invalidate()
{
    // While rendering is off no repaint is scheduled, and paintGL checks the same flag.
    if (RenderEnabled)
        update();
}

void TVellDXPanel::SetKeyboardFocus()
{
    setFocus(Qt::OtherFocusReason);
}

bool TVellDXPanel::ScreenRay(int x, int y, TVector3f& origin, TVector3f& direction)
{
    return TSceneView::ScreenRay(x, y, origin, direction);
}

namespace
{
// The program's own cursors: a cross hair outlined so that it shows on any ground, with a
// sign of what a click does beside it. 1 place a model, 2 add to a path, 3 add trees,
// 4 remove trees.
QCursor ProgramCursor(int cursor)
{
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // The white three-pixel pen is drawn first and the black one-pixel line over it, which gives
    // the outline.
    for (const QPen& pen : {QPen(Qt::white, 3), QPen(Qt::black, 1)})
    {
        p.setPen(pen);
        p.drawLine(15, 3, 15, 27);
        p.drawLine(3, 15, 27, 15);
    }
    p.setPen(QPen(Qt::black, 1));
    switch (cursor)
    {
    case 1:
        p.setBrush(QColor(230, 190, 60));
        p.drawRect(20, 20, 9, 9);
        break;
    case 2:
        p.setBrush(QColor(40, 200, 40));
        p.drawEllipse(QPoint(24, 24), 4, 4);
        break;
    case 3:
    case 4:
        p.setBrush(QColor(30, 140, 40));
        p.drawPolygon(QPolygon({QPoint(24, 17), QPoint(30, 29), QPoint(18, 29)}));
        if (cursor == 4)
        {
            p.setPen(QPen(QColor(220, 30, 30), 2));
            p.drawLine(18, 18, 30, 30);
            p.drawLine(30, 18, 18, 30);
        }
        break;
    // Any other code keeps only the cross.
    default:
        break;
    }
    p.end();
    // The hot spot is where the two lines cross, at (15, 15).
    return QCursor(picture, 15, 15);
}
} // namespace

// Codes outside 0 to 5, negative ones included, give the plain cross cursor.
void TVellDXPanel::SetCursorShape(int cursor)
{
    // 5: over a point that can be dragged.
    if (cursor == 0)
        setCursor(Qt::ArrowCursor);
    else if (cursor == 5)
        setCursor(Qt::SizeAllCursor);
    else if (cursor >= 1 && cursor <= 4)
    {
        // Made once, when first asked for (the application exists by then).
        static const QCursor made[4] = {ProgramCursor(1), ProgramCursor(2), ProgramCursor(3),
                                        ProgramCursor(4)};
        // Code 3, for example, takes made[2], the plain tree sign.
        setCursor(made[cursor - 1]);
    }
    else
        setCursor(Qt::CrossCursor);
}

int TVellDXPanel::ListModes(QStringList& strings) const
{
    // The window sizes the screen can hold, from the common ones up to the screen itself.
    static const std::pair<int, int> common[] = {
        {640, 480},   {800, 600},   {1024, 768},  {1152, 864}, {1280, 720},  {1280, 800},
        {1280, 1024}, {1366, 768},  {1440, 900},  {1600, 900}, {1600, 1200}, {1680, 1050},
        {1920, 1080}, {1920, 1200}, {2560, 1440}, {3840, 2160}};
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, the sizes are capped at 1920x1080.
    const QSize limit = screen ? screen->size() : QSize(1920, 1080);
    std::vector<std::pair<int, int>> modes;
    for (const auto& mode : common)
        if (mode.first <= limit.width() && mode.second <= limit.height())
            modes.push_back(mode);
    // The screen's own size always comes last. For example, a 1366x768 screen keeps 640x480,
    // 800x600, 1024x768, 1280x720 and 1366x768 from the table, and then 1366x768 is appended.
    modes.emplace_back(limit.width(), limit.height());
    std::vector<std::string> texts;
    // The scene view turns the sizes into texts, and its return value is passed back unchanged.
    const int current = TSceneView::ListModes(modes, texts);
    strings.clear();
    for (const std::string& text : texts)
        strings << QString::fromStdString(text);
    return current;
}

void TVellDXPanel::InitDevice()
{
    const QOpenGLContext* gl = context();
    int code = 0;
    if (!gl || !gl->isValid())
        code = ceWrongVersion;
    else
    {
        const QSurfaceFormat f = gl->format();
        // A 3.2 or 2.1 context fails here; 3.3, 4.0 and later pass.
        if (f.majorVersion() < 3 || (f.majorVersion() == 3 && f.minorVersion() < 3))
            code = ceWrongVersion;
    }
    if (code == 0)
    {
        try
        {
            FGLDevice = std::make_unique<gfx::TGLDevice>();
        }
        catch (const std::exception& e)
        {
            DebugOutput(std::string("CreateDevice failed: ") + e.what(), TDebugLevel::Error);
            // A device constructor that throws is logged and reported under this code instead of
            // the version code.
            code = gfx::ErrNotAvailable;
        }
    }
    if (code != 0)
    {
        // No second device to fall back on: the context Qt made is the only one the window
        // system offers, so a yes ends in the second report.
        TMessageBoxService& box = MessagesOr(Messages);
        box.ShowMessageBox(InitFailureText(code), "", false, false);
        if (box.ShowMessageBox(SoftwareQuestion, SoftwareCaption, false, true))
            ReportError(SecondFailureText(code), code);
        // On failure no device is attached, so paintGL only clears.
        return;
    }
    DebugOutput(std::string("CreateDevice - HWvp: ") +
                    reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                TDebugLevel::Debug);
    // The shader versions in the form of the version tokens: pixel 0xFFFF, vertex 0xFFFE.
    const QSurfaceFormat f = context()->format();
    // For a 3.3 context the version is 0x0303, so the pixel line shows 0xFFFF0303 and the vertex
    // line shows 0xFFFE0303.
    const unsigned version = unsigned(f.majorVersion()) << 8 | unsigned(f.minorVersion());
    char line[96];
    for (const auto& [name, tag] :
         {std::pair{"Pixel Shader:", 0xffff0000u}, std::pair{"Vertex shader:", 0xfffe0000u}})
    {
        std::snprintf(line, sizeof line, "%s[0x%08X]%d.%d", name, tag | version, f.majorVersion(),
                      f.minorVersion());
        DebugOutput(line, TDebugLevel::Debug);
    }
    AttachDevice(FGLDevice.get());
}

void TVellDXPanel::initializeGL()
{
    InitDevice();
}

void TVellDXPanel::paintGL()
{
    if (!RenderEnabled)
        return;
    const qreal ratio = devicePixelRatioF();
    // Sizes are in device pixels: an 800x600 widget at ratio 1.5 gives 1200x900.
    const auto w = uint32_t(width() * ratio), h = uint32_t(height() * ratio);
    if (!FGLDevice || !Active() || Rendering())
    {
        // A plain panel in its colour.
        glClearColor(ColorR(Color) / 255.0f, ColorG(Color) / 255.0f, ColorB(Color) / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    FGLDevice->SetTargetSize(w, h);
    // Only frames that Frame reports as drawn are counted.
    if (Frame(w, h))
        ++FFrames;
}

unsigned TVellDXPanel::ShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    unsigned shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= ssShift;
    if (modifiers & Qt::AltModifier)
        shift |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        shift |= ssCtrl;
    if (buttons & Qt::LeftButton)
        shift |= ssLeft;
    if (buttons & Qt::RightButton)
        shift |= ssRight;
    if (buttons & Qt::MiddleButton)
        shift |= ssMiddle;
    return shift;
}

namespace
{
int ButtonNumber(Qt::MouseButton button)
{
    // Left, and any button other than right and middle, counts as 1.
    return button == Qt::RightButton ? 2 : button == Qt::MiddleButton ? 3 : 1;
}
} // namespace

void TVellDXPanel::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    setFocus(Qt::MouseFocusReason);
    if (OnPanelMouseDown)
        OnPanelMouseDown(ButtonNumber(event->button()),
                         ShiftState(event->modifiers(), event->buttons()), p.x(), p.y());
    // The scene view gets 2 for right and 1 for every other button, middle included, whereas the
    // callback gets 3 for middle.
    MouseDown(event->button() == Qt::RightButton ? 2 : 1, p.x(), p.y());
    QOpenGLWidget::mousePressEvent(event);
}

void TVellDXPanel::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (OnPanelMouseMove)
        OnPanelMouseMove(ShiftState(event->modifiers(), event->buttons()), p.x(), p.y());
    // Bit 1 means left is held and bit 2 means right is held.
    const int buttons =
        (event->buttons() & Qt::LeftButton ? 1 : 0) | (event->buttons() & Qt::RightButton ? 2 : 0);
    // Camera movement is skipped only when the check is set and returns true; the callback above
    // still gets every move.
    if (!CameraDragBlocked || !CameraDragBlocked())
        MouseMove(buttons, event->modifiers() & Qt::ShiftModifier, p.x(), p.y());
    QOpenGLWidget::mouseMoveEvent(event);
}

void TVellDXPanel::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // A release no longer lists its own button among those held, so a left or right button is
    // added back to the mask; a middle release adds nothing.
    if (OnPanelMouseUp)
        OnPanelMouseUp(ButtonNumber(event->button()),
                       ShiftState(event->modifiers(), event->buttons()) |
                           (event->button() == Qt::LeftButton    ? ssLeft
                            : event->button() == Qt::RightButton ? ssRight
                                                                 : 0u),
                       p.x(), p.y());
    // The scene view gets no release call here.
    QOpenGLWidget::mouseReleaseEvent(event);
}
