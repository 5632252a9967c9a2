// What the track document sees of the windows around it. The main window implements these
// with Qt; tests implement them with fakes; ze2 passes none. The document works with any of
// them absent.
#pragma once

#include "core/MatrixMaths.h"
#include "platform/PropertyRows.h"

#include <functional>
#include <string>
#include <vector>

// The 3D view the document draws into and picks through.
class TDXCamera;

class TRenderView
{
public:
    virtual ~TRenderView() = default;
    virtual void Invalidate() = 0;
    virtual void SetKeyboardFocus() = 0;
    // The world-space ray under a point of the view (origin and normalised direction).
    virtual bool ScreenRay(int x, int y, TVector3f& origin, TVector3f& direction) = 0;
    virtual void SetCursorShape(int cursor) = 0;
    // Puts the camera at position looking at target (a view without a camera ignores it).
    virtual void PlaceViewCamera(const TVector3f& position, const TVector3f& target)
    {
        (void)position;
        (void)target;
    }
    // The view's camera, which a ride drives; nullptr for a view without one.
    virtual TDXCamera* ViewCamera() { return nullptr; }
    // Told when a ride starts and ends.
    virtual void SetRiding(bool riding) { (void)riding; }
};

// A button on a tool bar that the document created (tags 1 and 2 for the track buttons).
class TToolButton
{
public:
    virtual ~TToolButton() = default;
    virtual int Tag() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetLatched(bool latched) = 0; // fires the latch event when it changes
    virtual bool Latched() const = 0;

    std::function<void(TToolButton*)> OnClick;
    std::function<void(TToolButton*, bool& latched)> OnLatchChanged;
};

// A tool bar the document can add buttons to. The bar owns the buttons.
class TToolBarHost
{
public:
    virtual ~TToolBarHost() = default;
    // Adds a button with the glyph of the named bitmap resource; nothing (nullptr) when the
    // resource is missing or empty.
    virtual TToolButton* AddToolButton(const std::string& caption, int tag,
                                       const std::string& bitmapName, const std::string& hint,
                                       bool latching) = 0;
};

// Where a tool window is, as the options store it: 0 hidden, 1 floating, 2 docked in the
// right dock area, 3 in the left one, 4 in the bottom one.
namespace DockCode
{
constexpr int Hidden = 0;
constexpr int Floating = 1;
constexpr int Right = 2;
constexpr int Left = 3;
constexpr int Bottom = 4;
} // namespace DockCode

// What a tool window is registered with: its stable name (the saved layout knows the window by
// it), its caption, the option under "options" that stores where it docks, where it goes by
// default, and which stored codes it honours when read back (any other code gives the default
// place).
struct TToolWindowSpec
{
    std::string Name;
    std::string Caption;
    std::string DockingKey;
    int DefaultDock = DockCode::Right;
    std::vector<int> StoredCodes{DockCode::Right, DockCode::Left};
    // Shown when the layout is new or reset (a window that shows itself when needed is not).
    bool ShownByDefault = true;
};

// The place a stored docking code gives a window: the code itself when the window honours it,
// its default place otherwise (also for 0 and -1, the codes of a hidden window).
inline int DockPlacement(const TToolWindowSpec& spec, int storedCode)
{
    for (int code : spec.StoredCodes)
        if (code == storedCode)
            return code;
    return spec.DefaultDock;
}

// A tool window as the document sees one of its own windows. A window's own interface (the
// scene window's rows, the archive browser's package) is reached by a cast to it.
class TToolWindow
{
public:
    virtual ~TToolWindow() = default;
    // Makes the window visible where it is.
    virtual void ShowWindow() = 0;
    // Docks it by a docking code (DockCode), which also shows it; 0 hides it.
    virtual void DockAt(int code) = 0;
    // Where it is now (DockCode).
    virtual int CurrentDockCode() const = 0;
};

// A dock area of the main window that tool windows are docked into. The main window's frame
// makes the windows: the document names each of its windows once, and gets nothing back for a
// window this program does not build (it works without it).
class TDockHost
{
public:
    virtual ~TDockHost() = default;
    virtual TToolWindow* CreateToolWindow(const TToolWindowSpec& spec)
    {
        (void)spec;
        return nullptr;
    }
};

// A property tree the document fills with the rows of a part of the track (the selected
// object, the scene settings).
class TPropertyTreeView
{
public:
    virtual ~TPropertyTreeView() = default;
    // Shows these rows in place of any it showed.
    virtual void SetRows(const TPropertyRows& rows) = 0;
    // Shows no rows.
    virtual void ClearRows() = 0;
};

// One node of the resources window's model tree. Category nodes name no resource (folder
// -2, entry -1) and carry 0x8000 + the library category in Item; model nodes name their
// resource (folder and entry of the resource manager) and carry the model's library index
// in Item (-1 for a model the library does not know).
struct TModelTreeNode
{
    std::string Caption;
    int Folder = -2;
    int Entry = -1;
    int Item = -1;
    bool ReadOnly = false; // the resource's folder ships with the game
};

// The resources window's model tree, filled by the document.
class TModelTreeView
{
public:
    virtual ~TModelTreeView() = default;
    // Removes every node.
    virtual void Clear() = 0;
    // Adds a node under parent (-1: at the top) and returns its id, which is never -1.
    virtual int AddNode(int parent, const TModelTreeNode& node) = 0;
};

// Opaque to the document until their owners give them an interface.
struct TPropertyRecord;
class TRenderContext;
class TCanvasView;
class TGfxDevice;
