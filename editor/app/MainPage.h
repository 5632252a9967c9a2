// What the main window tells its pages, and the window's modes the pages name.
//
// The window (the shell) keeps the state the pages share: whether a track is open, the
// selected object, the active view and its mouse mode, and whether editing is on (it is off
// during a test ride). A page reads and changes that state only through the context the
// window gives it; whenever the state changes, the window tells every page through this
// interface. The track's own changes (every edit, undo and redo, with its owner) reach the
// pages the same way, from the one subscription the window holds on the document.
#pragma once

struct TTrackChange;

// Mouse modes of the render panel: what a click does there.
namespace MouseModes
{
constexpr int Select = 0;
constexpr int Place = 1;
constexpr int CameraPath = 2;
constexpr int Trees = 3;
constexpr int Splines = 4;
constexpr int None = 5;
} // namespace MouseModes

// View ids: the active page of the main window.
namespace ViewIds
{
constexpr int Objects = 0;
constexpr int Terrain = 1;
constexpr int Activities = 2;
constexpr int EcoSystem = 3;
constexpr int Text = 4;
constexpr int Tools = 5;
constexpr int Options = 6;
constexpr int Count = 11;
} // namespace ViewIds

class TMainPage
{
public:
    virtual ~TMainPage() = default;

    // A track was opened, created or imported anew (open), or none is open after an open
    // that failed (not open). The page fills itself from the document.
    virtual void TrackOpened(bool open) { (void)open; }
    // The selected object changed: its id, -1 for none.
    virtual void SelectionChanged(int objectId) { (void)objectId; }
    // An edit, its undo or its redo changed the track (or the document replaced an owner).
    virtual void TrackEdited(const TTrackChange& change) { (void)change; }
    // The view's mouse mode changed (MouseModes).
    virtual void MouseModeChanged(int mode) { (void)mode; }
    // Editing was switched off (a test ride started) or on again.
    virtual void EditingChanged(bool on) { (void)on; }
};
