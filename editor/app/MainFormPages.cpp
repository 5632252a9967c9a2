// The main window's pages: it builds them into the dock's page tabs, gives each its context
// (what of the window and the document it may use) and tells all of them the window's events.
#include "app/MainForm.h"

#include "app/EcoSystemPage.h"
#include "app/ObjectsPage.h"
#include "app/TerrainPage.h"
#include "app/VellDXPanel.h"
#include "render/TrackDrawing.h"
#include "track/HovTrackType.h"
#include "track/Services.h"

#include <QScrollArea>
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

QWidget* TForm1::AddPageTab(const char* name, int viewId)
{
    // The tab scrolls, so its controls never force the window's height.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setProperty("viewId", viewId);
    auto* page = new QWidget;
    page->setObjectName(QString(name).remove(' ') + "Page");
    scroll->setWidget(page);
    RightPages->addTab(scroll, name);
    return page;
}

void TForm1::BuildPages()
{
    FObjectsPage = AddPage<TObjectsPage>(AddPageTab("Objects", ViewIds::Objects), 4);
    FTerrainPage = AddPage<TTerrainPage>(AddPageTab("Terrain", ViewIds::Terrain), 0);
    FEcoSystemPage = AddPage<TEcoSystemPage>(AddPageTab("Eco System", ViewIds::EcoSystem), -1);
    FPages = {FObjectsPage, FTerrainPage, FEcoSystemPage};
    // The Delete key deletes the selection wherever the focus is in the window.
    addAction(FObjectsPage->DeleteSelectionKey);
}

void TForm1::ConnectPages()
{
    TObjectsPageContext objects;
    objects.Document = FDocument.get();
    objects.Panel = FDXPanel;
    objects.MsgBox = &MsgBox();
    objects.Dialogs = &FileDialogs();
    objects.SelectedObject = [this] { return FSelectedObject; };
    objects.SetSelectedObject = [this](int id) { SetSelectedObject(id); };
    objects.MouseMode = [this] { return FMouseMode; };
    objects.SetMouseMode = [this](int mode) { SetMouseMode(mode); };
    objects.SetTopDown = [this](bool on) { SetTopDown(on); };
    objects.HoldRepeat = [this](int kind, bool held)
    {
        if (held)
            FActiveKind = kind;
        SetInputSource(InputSource::Joystick, held);
    };
    FObjectsPage->SetContext(objects);

    TTerrainPageContext terrain;
    terrain.Document = FDocument.get();
    terrain.Panel = FDXPanel;
    terrain.MsgBox = &MsgBox();
    terrain.Dialogs = &FileDialogs();
    terrain.Progress = ProgressSink();
    terrain.EyeHeight = [this] { return FEyeHeight; };
    terrain.RefreshAfterOpen = [this] { RefreshAfterOpen(); };
    terrain.RenderMapImage = [this](QImage& bitmap, int flags, float x0, float z0)
    {
        if (!FDXPanel->Device() || !FDrawing)
            return false;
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
    eco.SetMouseMode = [this](int mode) { SetMouseMode(mode); };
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

void TForm1::TellPages(const std::function<void(TMainPage&)>& tell)
{
    for (TMainPage* page : FPages)
        tell(*page);
}

void TForm1::SetSelectedObject(int id)
{
    FSelectedObject = id;
    TellPages([id](TMainPage& page) { page.SelectionChanged(id); });
}
