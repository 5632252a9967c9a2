// The spline creation parameters dialog: how a path becomes a motion (closed or open, smoothed,
// following the ground at a height), and its frames, either as a count or from an approximate
// speed at one frame per interval. Asked for each time the motion converter runs.
#pragma once

#include "ride/MotConverter.h"

#include <QDialog>

#include <functional>
#include <map>

class QCheckBox;
class QLabel;
class QPushButton;
class TMessageBoxService;
class TNumInp;

class THovSplineParamsForm : public QDialog
{
    Q_OBJECT

public:
    // Kilometres per hour to miles per hour, the unit the converter takes.
    static constexpr float KphToMph = 0.621371f;

    // messages tells the author about a number box's refused text.
    explicit THovSplineParamsForm(TMessageBoxService* messages, QWidget* parent = nullptr);

    // Runs the dialog; true for Create, with its values in params (a speed in mph). The values
    // stay in the dialog for its next opening. Already showing: false at once.
    bool Execute(TMotConvertParams& params);
    // The values the dialog holds, as the converter takes them.
    TMotConvertParams Params() const;
    // Whether the speed is in kilometres per hour.
    bool Kph() const { return FKph; }
    // Switches the speed's unit between "mph" and "kph" (a click on the unit label).
    void UnitClick();
    // Create: the boxes in use check their texts (a refused one says why and keeps the dialog
    // open), then the dialog closes with result 1.
    void CreateBtnClick();

    // Answers in place of the modal loop when set (runs without showing): true for Create.
    std::function<bool(THovSplineParamsForm&)> Answer;

    QCheckBox* ClosedLoopChkBox = nullptr;
    QCheckBox* SmoothingChkBox = nullptr;
    QCheckBox* FollowTerrainChk = nullptr;
    TNumInp* HeightEdit = nullptr;
    TNumInp* IntervalEdit = nullptr;
    QCheckBox* UseFramesChk = nullptr;
    TNumInp* FramesEdit = nullptr;
    QCheckBox* UseSpeedChk = nullptr;
    TNumInp* SpeedEdit = nullptr;
    QLabel* SpeedUnitLabel = nullptr;
    QPushButton* CreateBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* EditBtn = nullptr;
    // Each check box's caption label; a click on it toggles the box.
    std::map<QCheckBox*, QLabel*> Labels;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Enables the frame count or the speed, whichever is in use.
    void ModeChanged();

    bool FKph = false;
};
