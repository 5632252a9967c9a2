/*
 * Builds and runs the spline creation parameters dialog. It has check boxes for a closed loop,
 * smoothing and following the ground, number boxes for height, interval, frames and speed, and a
 * clickable unit label for the speed. An event filter makes each check box's caption and the unit
 * label respond to left clicks. The frames and speed check boxes are kept opposite, and
 * ModeChanged enables only the value box of the ticked one. Execute resets nothing, so each run
 * starts from what the last one left; on Create, Params reads the accepted values and converts a
 * kph speed to mph.
 */
#include "app/HovSplineParams.h"

#include "widgets/NumInp.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
TNumInp* Box(QWidget* parent, const char* name, TNumDataType type, long double min, long double max,
             long double value, TMessageBoxService* messages)
{
    // Each box uses the general number format with its range and a starting value; its text is
    // checked against the range, and refusals go through messages.
    auto* box = new TNumInp(parent);
    box->setObjectName(name);
    box->SetDatatype(type);
    box->SetNumericType(TNumericType::ntGeneral);
    box->SetRange(min, max);
    box->SetValidate(true);
    box->Messages = messages;
    box->SetValue(value);
    return box;
}

QCheckBox* Check(QWidget* parent, const char* name, bool checked)
{
    auto* box = new QCheckBox(parent);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}
} // namespace

THovSplineParamsForm::THovSplineParamsForm(TMessageBoxService* messages, QWidget* parent)
    : QDialog(parent)
{
    setObjectName("HovSplineParamsForm");
    setWindowTitle("Spline creation parameters");
    // The defaults seed the controls once, here; Execute never puts them back.
    const TMotConvertParams defaults;
    ClosedLoopChkBox = Check(this, "ClosedLoopChkBox", defaults.Closed);
    SmoothingChkBox = Check(this, "SmoothingChkBox", defaults.Smooth);
    FollowTerrainChk = Check(this, "FollowTerrainChk", defaults.FollowGround);
    HeightEdit =
        Box(this, "HeightEdit", TNumDataType::dtDouble, 0, 5000, defaults.Height, messages);
    // The defaults as the author reads them (0.143, not the float nearest to it).
    IntervalEdit = Box(this, "IntervalEdit", TNumDataType::dtDouble, 0.0001L, 30, 0.143L, messages);
    UseFramesChk = Check(this, "UseFramesChk", defaults.ByFrames);
    FramesEdit =
        Box(this, "FramesEdit", TNumDataType::dtLongint, 1, 10000, defaults.Frames, messages);
    // The speed box starts as the opposite of the frames box, so exactly one of them is ticked
    // before the pairing below takes over.
    UseSpeedChk = Check(this, "UseSpeedChk", !defaults.ByFrames);
    SpeedEdit = Box(this, "SpeedEdit", TNumDataType::dtDouble, 1, 900, defaults.SpeedMph, messages);
    SpeedUnitLabel = new QLabel("mph", this);
    SpeedUnitLabel->setObjectName("SpeedUnitLabel");
    SpeedUnitLabel->setCursor(Qt::PointingHandCursor);
    SpeedUnitLabel->setToolTip("Click to switch between mph and kph");
    // The filter installed here is what makes the unit label clickable, since QLabel has no click
    // signal of its own.
    SpeedUnitLabel->installEventFilter(this);

    auto* grid = new QGridLayout;
    int row = 0;
    // checkRow puts the box in column 0 and its caption in column 1, leaving column 2 for the
    // row's value box. The caption is stored against its box in Labels and filtered for clicks.
    const auto checkRow = [&](QCheckBox* box, const char* caption, int column)
    {
        auto* label = new QLabel(caption, this);
        label->setObjectName(box->objectName() + "Label");
        label->installEventFilter(this);
        Labels[box] = label;
        grid->addWidget(box, row, column);
        grid->addWidget(label, row, column + 1);
    };
    checkRow(ClosedLoopChkBox, "Closed Loop Spline", 0);
    ++row;
    checkRow(SmoothingChkBox, "Smooth path", 0);
    ++row;
    checkRow(FollowTerrainChk, "Follow the ground", 0);
    ++row;
    grid->addWidget(new QLabel("Feet off the ground", this), row, 1);
    grid->addWidget(HeightEdit, row, 2);
    ++row;
    grid->addWidget(new QLabel("Interval", this), row, 1);
    grid->addWidget(IntervalEdit, row, 2);
    grid->addWidget(new QLabel("seconds", this), row, 3);
    ++row;
    checkRow(UseFramesChk, "Frames", 0);
    grid->addWidget(FramesEdit, row, 2);
    ++row;
    checkRow(UseSpeedChk, "Approx. speed", 0);
    grid->addWidget(SpeedEdit, row, 2);
    grid->addWidget(SpeedUnitLabel, row, 3);

    CreateBtn = new QPushButton("Create", this);
    CreateBtn->setObjectName("CreateBtn");
    CreateBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    EditBtn = new QPushButton("Edit", this);
    EditBtn->setObjectName("EditBtn");
    EditBtn->setVisible(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(EditBtn);
    buttons->addWidget(CreateBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // The frame count or the speed: ticking one box unticks the other, and the other way.
    connect(UseFramesChk, &QCheckBox::toggled, this,
            [this](bool on)
            {
                // Ticking frames unticks speed. The speed box's handler then sets frames to the
                // state it already has, and setChecked with an unchanged state emits no toggled
                // signal, so the pair settles after one exchange.
                UseSpeedChk->setChecked(!on);
                ModeChanged();
            });
    connect(UseSpeedChk, &QCheckBox::toggled, this,
            [this](bool on)
            {
                UseFramesChk->setChecked(!on);
                ModeChanged();
            });
    connect(CreateBtn, &QPushButton::clicked, this, &THovSplineParamsForm::CreateBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    // Sets the enabled states to match the starting ticks.
    ModeChanged();
}

void THovSplineParamsForm::ModeChanged()
{
    FramesEdit->setEnabled(UseFramesChk->isChecked());
    SpeedEdit->setEnabled(UseSpeedChk->isChecked());
    // The unit label follows the speed tick, so a unit click is ignored while frames are in use.
    SpeedUnitLabel->setEnabled(UseSpeedChk->isChecked());
}

bool THovSplineParamsForm::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button release counts as a click; presses and other buttons go to the default
    // handling.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    {
        if (watched == SpeedUnitLabel)
        {
            if (SpeedUnitLabel->isEnabled())
                UnitClick();
            // The click is consumed even when the label is disabled, so nothing else reacts to it.
            return true;
        }
        // Labels is searched for the clicked caption. A click toggles the caption's box only while
        // that box is enabled, which fires the same toggled handlers a direct click would.
        for (const auto& [box, label] : Labels)
            if (watched == label)
            {
                if (box->isEnabled())
                    box->toggle();
                return true;
            }
    }
    return QDialog::eventFilter(watched, event);
}

void THovSplineParamsForm::UnitClick()
{
    // Only the unit flips: the number in SpeedEdit stays as typed, so 60 mph becomes 60 kph.
    FKph = !FKph;
    SpeedUnitLabel->setText(FKph ? "kph" : "mph");
}

TMotConvertParams THovSplineParamsForm::Params() const
{
    TMotConvertParams p;
    p.Closed = ClosedLoopChkBox->isChecked();
    p.Smooth = SmoothingChkBox->isChecked();
    p.FollowGround = FollowTerrainChk->isChecked();
    p.Height = float(HeightEdit->StoredValue());
    p.Interval = float(IntervalEdit->StoredValue());
    p.ByFrames = UseFramesChk->isChecked();
    p.Frames = int(FramesEdit->StoredValue());
    // The speed is read as typed in the current unit and is always returned in mph, scaled by
    // KphToMph when the label says kph.
    const float speed = float(SpeedEdit->StoredValue());
    p.SpeedMph = FKph ? speed * KphToMph : speed;
    return p;
}

void THovSplineParamsForm::CreateBtnClick()
{
    // A box not in use keeps its last accepted value: what was typed there is dropped.
    for (TNumInp* box : {FramesEdit, SpeedEdit})
        if (!box->isEnabled())
            box->ShowValue();
    // Disabled boxes are skipped, having just been put back to their stored values; the first
    // enabled box that refuses its text keeps the dialog open.
    for (TNumInp* box : {HeightEdit, IntervalEdit, FramesEdit, SpeedEdit})
        if (box->isEnabled() && !box->ValidateText())
            return;
    done(1);
}

bool THovSplineParamsForm::Execute(TMotConvertParams& params)
{
    // Declines while the dialog is already on screen.
    if (isVisible())
        return false;
    // Clears the last result. Cancel closes with 2 and Create with 1, and only 1 counts as OK.
    setResult(0);
    // Answer, when set, stands in for the modal loop and decides the outcome without showing the
    // dialog.
    const bool ok = Answer ? Answer(*this) : exec() == 1;
    if (ok)
        params = Params();
    return ok;
}
