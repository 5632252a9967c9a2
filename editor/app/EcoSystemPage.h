// The Eco System page of the main window: the track's eco-system (chosen among the
// resources, imported or exported), the kind of tree to plant, planting and clearing trees
// with the mouse in the top-down view, putting every tree back on the ground, and the tree
// count, which thins the trees out.
//
// The trees change through the track document's edit commands; the view's clicks in the tree
// mode reach the page through the window as ground points.
#pragma once

#include "app/MainPage.h"
#include "core/MatrixMaths.h"

#include <QPoint>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QSlider;
class TFileDialogService;
class THOVTrackType;
class TMessageBoxService;
class TNumInp;
class TVellButton;
class TVellDXPanel;

struct TEcoSystemPageContext
{
    THOVTrackType* Document = nullptr; // may be null: every command then does nothing
    TVellDXPanel* Panel = nullptr;     // redrawn after a change; may be null
    TMessageBoxService* MsgBox = nullptr;
    TFileDialogService* Dialogs = nullptr;
    // The window's mouse mode: the tree buttons switch the view to planting and back.
    std::function<void(int mode)> SetMouseMode;
    // The terrain tile an imported eco-system is given to (column, row); none: (0, 0).
    std::function<QPoint()> SelectedTile;
};

class TEcoSystemPage : public QWidget, public TMainPage
{
    Q_OBJECT

public:
    explicit TEcoSystemPage(QWidget* parent = nullptr);
    ~TEcoSystemPage() override;

    void SetContext(const TEcoSystemPageContext& context);

    // The window's events.
    void TrackOpened(bool open) override;
    void TrackEdited(const TTrackChange& change) override;
    void MouseModeChanged(int mode) override;

    // Lists the eco-systems among the resources, then shows the track's trees.
    void FillEcoSystemChoices();
    // Shows the track's tree types, its tree count and whether it has an eco-system yet
    // (cheap: no look through the resources).
    void Refresh();
    // A click (or a drag) of the tree mode at a ground point: plants a tree of the current
    // kind there, or clears the trees there, as the latched button says.
    void TreeAt(const TVector3f& ground, bool dragging);
    // Whether the tree mode plants (Add trees) or clears (Delete trees).
    bool Planting() const { return FPlanting; }
    bool TrackOpen() const { return FTrackOpen; }

    // The commands, as their buttons run them.
    void GroundTrees();
    void ImportEcoSystem();
    void ExportEcoSystem();
    // The count typed into TreeCountEdit was taken.
    void TreeCountEntered();

    // The controls, under the names the window and the tests know them by.
    QComboBox* EcoSystemFileBox = nullptr;
    QComboBox* EcoSystemList = nullptr;
    TVellButton* AddTreeBtn = nullptr;
    TVellButton* DeleteTreeBtn = nullptr;
    TVellButton* GroundTreesBtn = nullptr;
    QCheckBox* MatchTilesCheck = nullptr;
    QSlider* TreeSpacing = nullptr;
    TNumInp* TreeCountEdit = nullptr;
    TVellButton* ImportEcoBtn = nullptr;
    TVellButton* ExportEcoBtn = nullptr;

private:
    void BuildPage();
    void TreeLatchChanged(TVellButton* self, TVellButton* other, bool latched);
    void ShowTreeCount(int count);
    void Redraw();
    TMessageBoxService& MsgBox() const;
    TFileDialogService& Dialogs() const;

    TEcoSystemPageContext FContext;
    QWidget* FGroup = nullptr;
    bool FTrackOpen = false;
    bool FPlanting = true;
    TVector3f FLastTreeAt{};
    // Set while the page itself sets its lists and latches: their events do nothing.
    bool FSyncing = false;
};
