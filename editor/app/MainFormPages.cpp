// The main window's pages: it builds them into the dock's page tabs, gives each its context
// (what of the window and the document it may use) and tells all of them the window's events.
// The 3D view's controller gets its context here too: the pages' parts that take the view's
// clicks and keys.
#include "app/MainForm.h"

#include "app/EcoSystemPage.h"
#include "app/KexNavigationForm.h"
#include "app/ObjectsPage.h"
#include "app/OptionsPage.h"
#include "app/TerrainPage.h"
#include "app/ToolsPage.h"
#include "app/VellDXPanel.h"
#include "render/RideDisplay.h"
#include "render/TrackDrawing.h"
#include "track/HovTrackType.h"
#include "track/Services.h"

#include <QAction>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace
{
// Puts a page into its tab, margin pixels from the tab's edges (-1: the style's margins).
template <class TPageClass> TPageClass* AddPage(QWidget* tab, int margin)
{
    auto* layout = new QVBoxLayout(tab);
    if (margin >= 0)
        layout->setContentsMargins(margin, margin, margin, margin);
    auto* page = new TPageClass(tab);
    layout->addWidget(page);
    return page;
}
} // namespace

// Returns the inner page widget, not the scroll area; the caller lays its page into it. The tab
// itself is the scroll area, and that is where PageChanged reads the viewId property.
QWidget* TForm1::AddPageTab(const char* name, int viewId)
{
    // The tab scrolls, so its controls never force the window's height.
    auto* scroll = new QScrollArea;
    // With a resizable widget the inner page stretches to fill the viewport, and scroll bars
    // appear only when the page's minimum size is larger than the tab.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // PageChanged reads this tag back when the tab is chosen, and switches the view only for a
    // valid, non-negative id.
    scroll->setProperty("viewId", viewId);
    auto* page = new QWidget;
    // The object name is the tab's name without spaces: "Eco System" becomes "EcoSystemPage".
    page->setObjectName(QString(name).remove(' ') + "Page");
    scroll->setWidget(page);
    // Tabs are appended, so tab indexes follow the order of the calls in BuildPages.
    RightPages->addTab(scroll, name);
    return page;
}

void TForm1::BuildPages()
{
    // The margin argument differs per page: 4 pixels for Objects, none for Terrain, Options and
    // Tools, and the style's own margins for Eco System.
    FObjectsPage = AddPage<TObjectsPage>(AddPageTab("Objects", ViewIds::Objects), 4);
    FTerrainPage = AddPage<TTerrainPage>(AddPageTab("Terrain", ViewIds::Terrain), 0);
    FEcoSystemPage = AddPage<TEcoSystemPage>(AddPageTab("Eco System", ViewIds::EcoSystem), -1);
    FOptionsPage = AddPage<TOptionsPage>(AddPageTab("Options", ViewIds::Options), 0);
    // Read right after the Options tab is added and before Tools, so the last tab at this point is
    // the Options scroll area.
    FOptionsTab = RightPages->widget(RightPages->count() - 1);
    FToolsPage = AddPage<TToolsPage>(AddPageTab("Tools", ViewIds::Tools), 0);
    // Only these four pages are told the window's events through TellPages; the Tools page gets no
    // TrackEdited, SelectionChanged or MouseModeChanged calls.
    FPages = {FObjectsPage, FTerrainPage, FEcoSystemPage, FOptionsPage};
    // The Delete key deletes the selection wherever the focus is in the window.
    addAction(FObjectsPage->DeleteSelectionKey);
}

// Needs the pages from BuildPages and the document to exist. The callbacks read FView only when
// they run, so the view controller may be built later, but it must exist before a page calls them.
void TForm1::ConnectPages()
{
    // Each context holds pointers and callbacks into the window, which is how a page reaches the
    // document, the render panel and the view without holding the window itself.
    TObjectsPageContext objects;
    objects.Document = FDocument.get();
    objects.Panel = FDXPanel;
    objects.MsgBox = &MsgBox();
    objects.Dialogs = &FileDialogs();
    objects.SelectedObject = [this] { return FSelectedObject; };
    // Selection goes through the window's SetSelectedObject, so a page's own change is also told
    // back to every page, itself included.
    objects.SetSelectedObject = [this](int id) { SetSelectedObject(id); };
    objects.MouseMode = [this] { return FView->MouseMode(); };
    objects.SetMouseMode = [this](int mode) { FView->SetMouseMode(mode); };
    objects.SetTopDown = [this](bool on) { FView->SetTopDown(on); };
    objects.HoldRepeat = [this](int kind, bool held) { FView->HoldRepeat(kind, held); };
    FObjectsPage->SetContext(objects);

    TTerrainPageContext terrain;
    terrain.Document = FDocument.get();
    terrain.Panel = FDXPanel;
    terrain.MsgBox = &MsgBox();
    terrain.Dialogs = &FileDialogs();
    terrain.Progress = ProgressSink();
    terrain.EyeHeight = [this] { return FView->EyeHeight(); };
    terrain.RefreshAfterOpen = [this] { RefreshAfterOpen(); };
    // Returns false and leaves the bitmap untouched while the panel has no device or there is no
    // drawing yet.
    terrain.RenderMapImage = [this](QImage& bitmap, int flags, float x0, float z0)
    {
        if (!FDXPanel->Device() || !FDrawing)
            return false;
        // The panel's rendering context is made current only for the draw and released afterwards,
        // whatever the draw returns.
        FDXPanel->makeCurrent();
        const bool drawn = FDrawing->RenderMapImage(bitmap, flags, x0, z0);
        FDXPanel->doneCurrent();
        return drawn;
    };
    FTerrainPage->SetContext(terrain);

    TEcoSystemPageContext eco;
    eco.Document = FDocument.get();
    eco.Panel = FDXPanel;
    eco.MsgBox = &MsgBox();
    eco.Dialogs = &FileDialogs();
    eco.SetMouseMode = [this](int mode) { FView->SetMouseMode(mode); };
    // The eco system page works on the tile selected in the terrain page, read at each call.
    eco.SelectedTile = [this]
    { return QPoint(FTerrainPage->SelectedTileX(), FTerrainPage->SelectedTileZ()); };
    FEcoSystemPage->SetContext(eco);

    // Every edit of the track, its undo and its redo reach the pages from here. The document
    // goes before the pages when the window closes; what it says while it closes the track
    // is no news to them.
    FDocument->SubscribeChanges(
        [this](const TTrackChange& change)
        {
            if (!FDestroyed)
                TellPages([&change](TMainPage& page) { page.TrackEdited(change); });
        });
}

// Calls tell once for each page in FPages order: Objects, Terrain, Eco System, Options.
void TForm1::TellPages(const std::function<void(TMainPage&)>& tell)
{
    for (TMainPage* page : FPages)
        tell(*page);
}

void TForm1::SetSelectedObject(int id)
{
    // Stored before the pages are told, so a page that asks SelectedObject inside SelectionChanged
    // already gets the new id. The same id set twice is told twice.
    FSelectedObject = id;
    TellPages([id](TMainPage& page) { page.SelectionChanged(id); });
}

// --- the 3D view ---

void TForm1::BuildViewController()
{
    // Must follow BuildPages: the page pointers, the drawing, the navigation form and the timer
    // are copied into the context now, while the window state behind TrackOpen, EditingOn and the
    // others is read at each call.
    TViewControllerContext view;
    view.Document = FDocument.get();
    view.Panel = FDXPanel;
    view.Drawing = FDrawing;
    view.Navigation = FNavForm;
    view.RepeatTimer = JoystickTimer;
    view.TrackOpen = [this] { return FTrackOpen; };
    view.EditingOn = [this] { return FEditingOn; };
    view.WindowActive = [this] { return isActiveWindow(); };
    view.ViewShown = [this](int id) { ShowView(id); };
    view.MouseModeChanged = [this](int mode)
    { TellPages([mode](TMainPage& page) { page.MouseModeChanged(mode); }); };
    view.PaintRide = [this](QPainter& painter)
    {
        if (FRideDisplay && FDocument)
            FRideDisplay->Paint(painter, *FDocument, FDXPanel->height(), font());
    };

    // The page callbacks capture the page pointers rather than the window, so they call the pages
    // directly.
    TOptionsPage* options = FOptionsPage;
    view.EditorKeyCode = [options](int key) { return options->EditorKeyCode(key); };
    view.CaptureKey = [options](int code) { return options->CaptureKey(code); };
    view.NewUnproject = [options] { return options->NewUnproject(); };

    TObjectsPage* objects = FObjectsPage;
    view.PickRay = [objects](const TVector3f& origin, const TVector3f& direction, bool toggle,
                             bool locate) { objects->PickRay(origin, direction, toggle, locate); };
    view.PlaceAt = [objects](const TVector3f& ground) { objects->PlaceAt(ground); };
    view.PathPointAt = [objects](const TVector3f& ground) { objects->PathPointAt(ground); };
    view.DragPathPoint = [objects](const TVector3f& ground)
    { return objects->DragPathPoint(ground); };
    view.PathPointNear = [objects](const TVector3f& ground)
    { return objects->PathPointNear(ground); };
    view.EndPathDrag = [objects] { objects->EndPathDrag(); };
    view.SavePath = [objects] { objects->SavePath(); };
    view.CameraPath = [objects] { return &objects->CameraPath(); };
    view.ShowsAnimationPath = [objects] { return objects->ShowsAnimationPath(); };
    view.JoystickTick = [objects](int kind) { objects->JoystickTick(kind); };
    view.NudgeHeight = [objects](float steps) { objects->NudgeHeight(steps); };

    TEcoSystemPage* eco = FEcoSystemPage;
    view.TreeAt = [eco](const TVector3f& ground, bool dragging) { eco->TreeAt(ground, dragging); };
    TTerrainPage* terrain = FTerrainPage;
    view.CameraMoved = [terrain](float x, float z) { terrain->UpdatePositionMarker(x, z); };

    // Replaces any earlier controller.
    FView = std::make_unique<TViewController>(view);
}

void TForm1::PageChanged(int index)
{
    // Ignored while the mouse mode is being synchronised, so switching tabs from code does not
    // switch the view back.
    if (!FView || !RightPages || index < 0 || FSyncingMode)
        return;
    const QVariant tag = RightPages->widget(index)->property("viewId");
    if (tag.isValid() && tag.toInt() >= 0)
        FView->SetViewId(tag.toInt());
}

void TForm1::ShowView(int view)
{
    if (DisplayArea)
    {
        // Text shows the Scene editor; Objects, Activities and Eco System show the render panel;
        // any other view, Terrain for one, shows the terrain page's texture view.
        QWidget* shown =
            view == ViewIds::Text ? static_cast<QWidget*>(Scene)
            : view == ViewIds::Objects || view == ViewIds::Activities || view == ViewIds::EcoSystem
                ? static_cast<QWidget*>(FDXPanel)
            : FTerrainPage ? FTerrainPage->TextureView()
                           : nullptr;
        // Only a widget already in the stack is shown; otherwise the stack keeps its current
        // widget.
        if (shown && DisplayArea->indexOf(shown) >= 0)
            DisplayArea->setCurrentWidget(shown);
    }
    // The photo button is enabled only while the render panel is the widget shown.
    if (PhotoBtn)
        PhotoBtn->setEnabled(FDXPanel && DisplayArea && DisplayArea->currentWidget() == FDXPanel);
    // The terrain image is refreshed each time the Terrain view is shown.
    if (view == ViewIds::Terrain && FTerrainPage)
        FTerrainPage->RefreshImage();
}
