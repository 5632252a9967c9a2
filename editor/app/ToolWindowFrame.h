// The one frame every tool window of the main window docks through. Each window registers once
// with its name, caption, docking key and default dock; the frame docks it, lists it in the
// View menu with a check mark, places it by its stored docking key, and saves and restores the
// whole arrangement (sizes, tabs, floating windows, the pages dock) in the options.
#pragma once

#include "platform/DocumentViews.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QDockWidget;
class QMainWindow;
class QMenu;
class TKexDockingForm;
class TWukOptions;

class TToolWindowFrame : public QObject
{
    Q_OBJECT

public:
    // The layout's stamp: a layout saved under another one is not restored. Raise it when the
    // windows change in a way an older layout would put wrong.
    static constexpr int LayoutVersion = 1;
    // The option (section "options") that holds the saved arrangement, as text.
    static constexpr const char* LayoutKey = "ToolWindowLayout";

    // Works in window and keeps its keys in options (none: nothing is read or written).
    TToolWindowFrame(QMainWindow& window, TWukOptions* options);
    ~TToolWindowFrame() override;

    // The options the keys and the layout are kept in (none: nothing is read or written).
    void SetOptions(TWukOptions* options) { FOptions = options; }

    // Makes a tool window the document asks for by name, parented to the main window.
    using TFactory = std::function<TKexDockingForm*(QMainWindow& window)>;
    void AddFactory(const std::string& name, TFactory factory);

    // Registers a tool window once: its object name becomes spec.Name, it docks at its
    // default place (hidden unless shown by default) and the View menu lists it. writeKey:
    // the frame writes its docking key (WriteDockingKeys); otherwise its owner does.
    void Register(TKexDockingForm* window, const TToolWindowSpec& spec, bool writeKey = true);
    // Makes the named window through its factory and registers it (its key written by its
    // owner); nullptr when no factory makes it. The same name twice gives the same window.
    TToolWindow* Create(const TToolWindowSpec& spec);
    // A dock that is part of the layout but no tool window (the pages): saved, restored and
    // reset with the rest at its area, never listed in the View menu.
    void AddFixedDock(QDockWidget* dock, int dockCode);

    // A dock area for the document, which makes its windows through it.
    TDockHost* Host(int dockCode);

    // Places every window whose key the frame writes by its stored docking key, as its spec's
    // codes say.
    void ApplyDockingKeys();
    // Writes where each of those windows is (DockCode) under its key.
    void WriteDockingKeys();

    // Saves the whole arrangement into the options.
    void SaveLayout();
    // Restores the saved arrangement over the one the docking keys gave. A layout of another
    // stamp, or a damaged one, is refused and the windows keep the places they had; windows
    // the layout does not know keep theirs, and windows it names that this build lacks are left
    // out. False when nothing was restored.
    bool RestoreLayout();
    // Every window back to its default dock and size, shown as its spec says.
    void ResetLayout();
    // Called after ResetLayout (the main window shows what it shows by its own settings).
    std::function<void()> OnLayoutReset;

    // The View menu: a check mark per tool window, then "Reset layout".
    QMenu* ViewMenu() const { return FMenu; }
    QAction* ResetAction() const { return FResetAction; }
    // The registered window of that name; nullptr when there is none.
    QDockWidget* Window(const std::string& name) const;
    // The registered windows in the order they registered.
    std::vector<QDockWidget*> Windows() const;

    // The text a saved arrangement is kept as, and back; empty when the text is no layout of
    // this stamp or is damaged.
    static QString EncodeLayout(const QByteArray& state);
    static QByteArray DecodeLayout(const QString& text);

private:
    struct TEntry
    {
        QDockWidget* Dock = nullptr;
        TToolWindow* Window = nullptr;
        TToolWindowSpec Spec;
        bool WriteKey = false;
        bool Fixed = false;
    };
    class THost;

    void Dock(const TEntry& entry, int code);

    QMainWindow& FWindow;
    TWukOptions* FOptions;
    std::vector<TEntry> FEntries;
    std::map<std::string, TFactory> FFactories;
    std::map<int, std::unique_ptr<THost>> FHosts;
    QMenu* FMenu = nullptr;
    QAction* FWindowsEnd = nullptr; // the separator above "Reset layout"
    QAction* FResetAction = nullptr;
};
