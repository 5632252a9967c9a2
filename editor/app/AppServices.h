// The main window's side of the services the document and the shell use: bitmap resources,
// tool bar buttons, dock areas and help pages.
#pragma once

#include "platform/DocumentViews.h"
#include "platform/HelpService.h"
#include "widgets/VellButton.h"

#include <QMainWindow>
#include <QPixmap>
#include <QToolButton>
#include <memory>
#include <vector>

class QToolBar;

// The program's bitmap resources by name ("PLAYBTN", "HELMETBTN", "SELECTED", "TABBKGRND",
// "GEARS", ...). A button glyph strip holds its states side by side, each as wide as high.
// An unknown name gives a null pixmap.
QPixmap BitmapResource(const QString& name);

// A tool bar button the document created: an image button that latches when the document
// asks for a latching one, and keeps the state the document's latch handler answers.
class TVellToolButton : public TVellButton, public TToolButton
{
    Q_OBJECT

public:
    TVellToolButton(QWidget* parent, int tag, bool latching);

    int Tag() const override { return FTag; }
    void SetEnabled(bool enabled) override { setEnabled(enabled); }
    bool Enabled() const override { return isEnabled(); }
    void SetLatched(bool latched) override;
    bool Latched() const override { return TVellButton::Latched(); }

    // The glyph from a resource strip of square states: the first at rest, the second (when
    // there is one) latched. The button lights the first under the mouse.
    void SetResourceGlyph(const QPixmap& strip);

private:
    int FTag;
};

class TQtToolBarHost : public TToolBarHost
{
public:
    explicit TQtToolBarHost(QToolBar* bar) : FBar(bar) {}
    TToolButton* AddToolButton(const std::string& caption, int tag, const std::string& bitmapName,
                               const std::string& hint, bool latching) override;

private:
    QToolBar* FBar;
};

// Opens help pages in the desktop's browser through the desktop's opener (xdg-open). A
// page that is missing, or that the opener cannot show (it fails to start or ends with an
// error, as it does when no browser is installed), goes to OnCannotShow.
class TDesktopHelp : public THelpService
{
public:
    TDesktopHelp();
    ~TDesktopHelp() override;
    int OpenHelpPage(const std::string& page) override;
    // The opener program, looked up on the PATH; when it is not there, Qt's own way to open
    // a URL is tried.
    std::string Opener = "xdg-open";

private:
    // The openers still running (parent of their processes).
    std::unique_ptr<QObject> FRunning;
};

// Writes the help pages asked for to stderr and opens nothing (automated runs).
class TConsoleHelp : public THelpService
{
public:
    int OpenHelpPage(const std::string& page) override;
    std::vector<std::string> Opened;
};

#include "platform/FileDialogService.h"

// Qt's file dialogs, parented to the main window.
class TQtFileDialogs : public TFileDialogService
{
public:
    explicit TQtFileDialogs(QWidget* parent) : FParent(parent) {}
    bool OpenFile(const TFileDialogRequest& request, std::string& fileName) override;
    bool SaveFile(const TFileDialogRequest& request, std::string& fileName) override;
    bool SaveFileFiltered(const TFileDialogRequest& request, std::string& fileName,
                          int& filterIndex) override;

private:
    QWidget* FParent;
};
