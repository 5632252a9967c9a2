/*
 * Keeps the list of the main window's dockable tool windows and the fixed docks, and builds a View
 * menu that ticks each tool window on or off above a "Reset layout" item. Tool windows come either
 * from Register or from a named factory that Create calls when a THost asks for one. Each window's
 * dock code can be written to and read back from the options. The whole arrangement can also be
 * saved as one versioned, checksummed string. ResetLayout puts every entry back at its default
 * place and visibility, in the order the entries were added.
 */
#include "app/ToolWindowFrame.h"

#include "app/KexDockingForm.h"
#include "platform/WukOptions.h"

#include <QAction>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QStringList>

namespace
{
// The options section that holds both the per-window docking keys and the layout string.
const char* const kOptions = "options";

// Any code other than Left or Bottom goes to the right area, including Floating and unknown codes.
Qt::DockWidgetArea AreaOf(int code)
{
    switch (code)
    {
    case DockCode::Left:
        return Qt::LeftDockWidgetArea;
    case DockCode::Bottom:
        return Qt::BottomDockWidgetArea;
    default:
        return Qt::RightDockWidgetArea;
    }
}

// The checksum kept beside a saved arrangement: Qt takes many damaged layouts without a word.
quint16 Checksum(const QByteArray& data)
{
    return qChecksum(QByteArrayView(data));
}
} // namespace

// Hands every tool-window request from the docking system back to the frame's Create, whatever
// dock code the host was made for.
class TToolWindowFrame::THost : public TDockHost
{
public:
    explicit THost(TToolWindowFrame& frame) : FFrame(frame) {}
    TToolWindow* CreateToolWindow(const TToolWindowSpec& spec) override
    {
        return FFrame.Create(spec);
    }

private:
    TToolWindowFrame& FFrame;
};

// The frame is a child of the window and is deleted with it. Toggles are later inserted before
// FWindowsEnd, so they stay above the separator and "Reset layout".
TToolWindowFrame::TToolWindowFrame(QMainWindow& window, TWukOptions* options)
    : QObject(&window), FWindow(window), FOptions(options)
{
    FMenu = new QMenu("&View", &window);
    FMenu->setObjectName("ViewMenu");
    FWindowsEnd = FMenu->addSeparator();
    FResetAction = FMenu->addAction("Reset layout");
    FResetAction->setObjectName("ResetLayoutAction");
    connect(FResetAction, &QAction::triggered, this, [this] { ResetLayout(); });
}

TToolWindowFrame::~TToolWindowFrame() = default;

void TToolWindowFrame::AddFactory(const std::string& name, TFactory factory)
{
    // A second factory under the same name replaces the first.
    FFactories[name] = std::move(factory);
}

void TToolWindowFrame::Register(TKexDockingForm* window, const TToolWindowSpec& spec, bool writeKey)
{
    // A null window or an already registered tool-window name is ignored. Window skips fixed
    // entries, so a fixed dock of the same name does not block this.
    if (!window || Window(spec.Name))
        return;
    window->setObjectName(QString::fromStdString(spec.Name));
    if (!spec.Caption.empty())
        window->setWindowTitle(QString::fromStdString(spec.Caption));
    TEntry entry;
    entry.Dock = window;
    entry.Window = window;
    entry.Spec = spec;
    entry.WriteKey = writeKey;
    FEntries.push_back(entry);
    Dock(entry, spec.DefaultDock);
    window->setVisible(spec.ShownByDefault);
    // The title bar's close button hides the window, which unticks it here; a tick brings it
    // back where it was. Every window listed can be closed (the tick works only then).
    window->setFeatures(window->features() | QDockWidget::DockWidgetClosable);
    QAction* toggle = window->toggleViewAction();
    toggle->setObjectName(QString::fromStdString(spec.Name) + "Action");
    FMenu->insertAction(FWindowsEnd, toggle);
}

TToolWindow* TToolWindowFrame::Create(const TToolWindowSpec& spec)
{
    // A name already in the list returns that entry's window instead of making a second one.
    for (const TEntry& entry : FEntries)
        if (entry.Spec.Name == spec.Name)
            return entry.Window;
    const auto factory = FFactories.find(spec.Name);
    if (factory == FFactories.end() || !factory->second)
        return nullptr;
    // Windows made here get writeKey false, so ApplyDockingKeys and WriteDockingKeys never touch
    // them.
    TKexDockingForm* window = factory->second(FWindow);
    if (!window)
        return nullptr;
    Register(window, spec, false);
    return window;
}

void TToolWindowFrame::AddFixedDock(QDockWidget* dock, int dockCode)
{
    if (!dock)
        return;
    TEntry entry;
    entry.Dock = dock;
    entry.Spec.Name = dock->objectName().toStdString();
    entry.Spec.DefaultDock = dockCode;
    // Shown after a reset when it is shown now.
    entry.Spec.ShownByDefault = !dock->isHidden();
    // Fixed entries are skipped when reading or writing docking keys and are left out of Window
    // and Windows, but ResetLayout still puts them back.
    entry.Fixed = true;
    FEntries.push_back(entry);
}

TDockHost* TToolWindowFrame::Host(int dockCode)
{
    // One host per dock code, made on first request and owned by FHosts.
    auto& host = FHosts[dockCode];
    if (!host)
        host = std::make_unique<THost>(*this);
    return host.get();
}

void TToolWindowFrame::Dock(const TEntry& entry, int code)
{
    if (code == DockCode::Floating)
    {
        // A floating window still needs a place in the layout to dock back to.
        if (FWindow.dockWidgetArea(entry.Dock) == Qt::NoDockWidgetArea)
            FWindow.addDockWidget(Qt::RightDockWidgetArea, entry.Dock);
        entry.Dock->setFloating(true);
        return;
    }
    // Clearing floating first makes addDockWidget actually re-dock a window that was floating.
    entry.Dock->setFloating(false);
    FWindow.addDockWidget(AreaOf(code), entry.Dock);
}

void TToolWindowFrame::ApplyDockingKeys()
{
    if (!FOptions)
        return;
    for (const TEntry& entry : FEntries)
    {
        if (!entry.WriteKey || entry.Fixed)
            continue;
        // A missing key reads as 0. DockPlacement turns the spec and the stored value into the
        // code used, and visibility then goes back to the spec's default.
        const int stored = FOptions->ReadIntegerDef(entry.Spec.DockingKey, kOptions, 0);
        Dock(entry, DockPlacement(entry.Spec, stored));
        entry.Dock->setVisible(entry.Spec.ShownByDefault);
    }
}

void TToolWindowFrame::WriteDockingKeys()
{
    if (!FOptions)
        return;
    for (const TEntry& entry : FEntries)
        if (entry.WriteKey && !entry.Fixed)
            FOptions->WriteInteger(entry.Spec.DockingKey, kOptions,
                                   DockingCode(&FWindow, entry.Dock));
}

QString TToolWindowFrame::EncodeLayout(const QByteArray& state)
{
    // The result reads "version:checksum:base64". For the two bytes 0x61 0x62, the last part is
    // YWI=.
    return QString("%1:%2:%3")
        .arg(LayoutVersion)
        .arg(Checksum(state))
        .arg(QString::fromLatin1(state.toBase64()));
}

QByteArray TToolWindowFrame::DecodeLayout(const QString& text)
{
    // Splitting on ':' is sound because base64 text never contains a colon, so a well-formed
    // string has exactly three parts.
    const QStringList parts = text.split(':');
    if (parts.size() != 3)
        return {};
    bool ok = false;
    if (parts[0].toInt(&ok) != LayoutVersion || !ok)
        return {};
    const uint sum = parts[1].toUInt(&ok);
    if (!ok)
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(parts[2].toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // A base64 error, empty data or a checksum that does not match all give an empty array, which
    // RestoreLayout takes as nothing to restore.
    if (!decoded || decoded.decoded.isEmpty() || Checksum(decoded.decoded) != sum)
        return {};
    return decoded.decoded;
}

void TToolWindowFrame::SaveLayout()
{
    // The state carries the same LayoutVersion stamp that restoreState checks later.
    if (FOptions)
        FOptions->WriteString(LayoutKey, kOptions,
                              EncodeLayout(FWindow.saveState(LayoutVersion)).toStdString());
}

bool TToolWindowFrame::RestoreLayout()
{
    if (!FOptions)
        return false;
    const QByteArray state =
        DecodeLayout(QString::fromStdString(FOptions->ReadString(LayoutKey, kOptions)));
    // Qt refuses a layout of another stamp or one it cannot read, and keeps the one there was.
    // A floating window it would put off every screen comes back on one (Qt keeps them on).
    return !state.isEmpty() && FWindow.restoreState(state, LayoutVersion);
}

void TToolWindowFrame::ResetLayout()
{
    // Every dock out of the layout, then back in the order they registered: the same
    // arrangement as a first start.
    for (const TEntry& entry : FEntries)
    {
        entry.Dock->setFloating(false);
        FWindow.removeDockWidget(entry.Dock);
    }
    // For each area, the visible docked windows and their preferred extents: height in the bottom
    // area, width at the sides. resizeDocks then gives each dock its size hint rather than Qt's
    // own split.
    std::map<Qt::DockWidgetArea, std::pair<QList<QDockWidget*>, QList<int>>> sizes;
    for (const TEntry& entry : FEntries)
    {
        Dock(entry, entry.Spec.DefaultDock);
        entry.Dock->setVisible(entry.Spec.ShownByDefault);
        if (!entry.Spec.ShownByDefault || entry.Dock->isFloating())
            continue;
        const Qt::DockWidgetArea area = FWindow.dockWidgetArea(entry.Dock);
        const QSize hint = entry.Dock->sizeHint();
        sizes[area].first.push_back(entry.Dock);
        sizes[area].second.push_back(area == Qt::BottomDockWidgetArea ? hint.height()
                                                                      : hint.width());
    }
    for (const auto& [area, docks] : sizes)
        FWindow.resizeDocks(docks.first, docks.second,
                            area == Qt::BottomDockWidgetArea ? Qt::Vertical : Qt::Horizontal);
    // Runs only after every dock is back and resized.
    if (OnLayoutReset)
        OnLayoutReset();
}

QDockWidget* TToolWindowFrame::Window(const std::string& name) const
{
    for (const TEntry& entry : FEntries)
        if (!entry.Fixed && entry.Spec.Name == name)
            return entry.Dock;
    return nullptr;
}

std::vector<QDockWidget*> TToolWindowFrame::Windows() const
{
    std::vector<QDockWidget*> windows;
    for (const TEntry& entry : FEntries)
        if (!entry.Fixed)
            windows.push_back(entry.Dock);
    return windows;
}
