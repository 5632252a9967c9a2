// The new track settings dialog: the maximum elevation, the grid strength, the number of tiles
// and the base level of a new flat track, each in a number box that refuses a value outside
// its range. The grey level the base has in the displacement map is shown beside them.
#pragma once

#include "platform/NewTrackDialog.h"

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QPushButton;
class TMessageBoxService;
class TNumInp;

class THovNewTrack : public QDialog, public TNewTrackDialog
{
    Q_OBJECT

public:
    // messages tells the author about a number box's refused text.
    explicit THovNewTrack(TMessageBoxService* messages, QWidget* parent = nullptr);

    // Resets the boxes to the default settings, refreshes the grey label and runs the dialog;
    // true for OK, with the boxes' values in settings. Already showing: false at once.
    bool Execute(TNewTrackSettings& settings) override;
    // Puts the default settings into the boxes and refreshes the grey label (Execute's first
    // step).
    void Reset();
    // Refreshes the grey label from what the base and maximum elevation boxes hold.
    void BaseEditChange();
    // The values the boxes hold now (the number of tiles rounded to a whole number).
    TNewTrackSettings Settings() const;
    // OK: every box checks its text (a refused one says why and keeps the dialog open), then
    // the dialog closes with result 1.
    void OKBtnClick();

    // The grey level of the base in the displacement map, "(g,g,g)" with
    // g = round(min(base, max) x 256 / max), at most 255.
    static std::string GrayText(double base, double maxElevation);

    // Answers in place of the modal loop when set (runs without showing): true for OK.
    std::function<bool(THovNewTrack&)> Answer;

    TNumInp* ScaledDispEdit = nullptr; // "Max. Elevation"
    TNumInp* GridSizeEdit = nullptr;   // "Grid Strength"
    TNumInp* TileCountEdit = nullptr;  // "Number of Tiles"
    TNumInp* BaseEdit = nullptr;       // "Base terrain level"
    QLabel* gray = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};
