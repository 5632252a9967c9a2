// BrakkenTiv: the track editor.
#include "app/MainForm.h"
#include "app/StartupCheck.h"
#include "app/WidgetGallery.h"
#include "core/Paths.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QSurfaceFormat>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Qt aborts when its window-system plug-in finds no display. Without one (and without a
// platform of its own given to Qt), say so plainly instead.
bool DisplayMissing(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0)
            return false;
    const auto set = [](const char* name)
    {
        const char* value = std::getenv(name);
        return value && *value;
    };
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string p = platform ? platform : "";
    const bool needsDisplay = p.empty() || p.rfind("xcb", 0) == 0 || p.rfind("wayland", 0) == 0;
    return needsDisplay && !set("DISPLAY") && !set("WAYLAND_DISPLAY");
}
} // namespace

int main(int argc, char** argv)
{
    if (DisplayMissing(argc, argv))
    {
        std::fprintf(stderr, "BrakkenTiv: the editor needs a display. On a machine without one, "
                             "run it under xvfb-run, or use ze2 for work without a window.\n");
        return 2;
    }

    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    QSurfaceFormat::setDefaultFormat(format);

    QApplication app(argc, argv);
    QApplication::setApplicationName("Hovrax Brakken Editor Tiv");
    // The desktop matches the windows to the installed desktop entry (brakkentiv.desktop);
    // the icon comes from the program folder, where the build and the install put it.
    QGuiApplication::setDesktopFileName("brakkentiv");
    QApplication::setWindowIcon(QIcon(QString::fromStdString(ProgramFolder() + "brakkentiv.png")));
    // BrakkenTiv [--exit-after-start] [--widget-gallery] [TRACK]: TRACK (a ".pak" or
    // ".hovproject", as the desktop passes a file opened with the editor) is opened once the
    // window has come up, in place of the open-track wizard; --widget-gallery shows the
    // editor's own widgets instead of the main window. Qt has taken its own options out of
    // argv by now.
    bool exitAfterStart = false;
    bool gallery = false;
    std::string openFile;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--exit-after-start") == 0)
            exitAfterStart = true;
        else if (std::strcmp(argv[i], "--widget-gallery") == 0)
            gallery = true;
        else if (argv[i][0] != '-' && openFile.empty())
            // The recent list keeps it: a full path still finds it from another folder.
            openFile = QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath().toStdString();

    // Numbers in the game's text files use "." whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");

    if (gallery)
    {
        const std::unique_ptr<QWidget> window = CreateWidgetGallery();
        window->show();
        if (exitAfterStart)
            QTimer::singleShot(0, window.get(), &QWidget::close);
        return app.exec();
    }

    TMainStartOptions start;
    start.ExitAfterStart = exitAfterStart;
    start.OpenFile = openFile;
    std::string reason;
    start.OpenGLAvailable = ProbeOpenGL(&reason);
    if (!start.OpenGLAvailable)
        std::fprintf(stderr, "BrakkenTiv: no OpenGL 3.3: %s\n", reason.c_str());

    TForm1 form(start);
    if (form.CloseRequested())
        return 0;
    form.OnShown = [&form, exitAfterStart]
    {
        if (exitAfterStart)
            QTimer::singleShot(0, &form, &QWidget::close);
    };
    form.show();
    return app.exec();
}
