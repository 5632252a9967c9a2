/*
 * Builds and runs the new-track settings dialog: four range-checked number boxes and a label
 * showing the grey level of the base. The base and maximum-elevation boxes refresh the label on
 * every edit. They use the typed text where it parses and the last accepted value where it does
 * not. Execute puts the defaults back, runs the modal loop or the Answer hook, and on OK reads the
 * boxes' accepted values. OK closes the dialog only once every box has accepted its text.
 */
#include "app/HovNewTrack.h"

#include "widgets/NumInp.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace
{
// The limits as the author reads them (0.1, not the float nearest to it).
long double Limit(float value)
{
    // Rounds to two decimals in long double. The float 0.1f, stored as 0.100000001..., times 100
    // is 10.0000001, which rounds to 10 and comes back as 0.1 at long double precision.
    return std::round(static_cast<long double>(value) * 100) / 100;
}

TNumInp* Box(QWidget* parent, const char* name, float min, float max, TMessageBoxService* messages)
{
    // Each box is a fixed two-decimal double whose text is checked against the rounded range, and
    // refusals are reported through messages.
    auto* box = new TNumInp(parent);
    box->setObjectName(name);
    box->SetDatatype(TNumDataType::dtDouble);
    box->SetNumericType(TNumericType::ntFixed);
    box->SetDecimals(2);
    box->SetRange(Limit(min), Limit(max));
    box->SetValidate(true);
    box->Messages = messages;
    return box;
}

// Shows value in the box whatever it holds now (a text refused earlier included).
void Show(TNumInp* box, long double value)
{
    // ShowValue rewrites the text from the value, replacing whatever was typed, refused or not.
    box->SetValue(value);
    box->ShowValue();
}

// The number typed in the box; the last accepted one while the text is no number.
double Typed(TNumInp* box)
{
    // A parse that succeeds but gives infinity or NaN counts as no number, so the label never
    // works from a non-finite base or maximum.
    long double value = 0;
    if (ParseNumber(box->text().toStdString(), value) && std::isfinite(double(value)))
        return double(value);
    return double(box->StoredValue());
}
} // namespace

THovNewTrack::THovNewTrack(TMessageBoxService* messages, QWidget* parent) : QDialog(parent)
{
    setObjectName("HovNewTrack");
    setWindowTitle("New Track Settings");
    using S = TNewTrackSettings;
    ScaledDispEdit = Box(this, "ScaledDispEdit", S::MinElevation, S::MaxElevationLimit, messages);
    GridSizeEdit = Box(this, "GridSizeEdit", S::MinGrid, S::MaxGrid, messages);
    TileCountEdit = Box(this, "TileCountEdit", S::MinTiles, S::MaxTiles, messages);
    // A count: a whole number, shown without decimals.
    TileCountEdit->SetDatatype(TNumDataType::dtInteger);
    BaseEdit = Box(this, "BaseEdit", S::MinBase, S::MaxBase, messages);
    gray = new QLabel(this);
    gray->setObjectName("gray");

    auto* grid = new QGridLayout;
    const auto row = [&](int r, const char* caption, TNumInp* box)
    {
        grid->addWidget(new QLabel(caption, this), r, 0);
        grid->addWidget(box, r, 1);
    };
    row(0, "Max. Elevation", ScaledDispEdit);
    row(1, "Grid Strength", GridSizeEdit);
    row(2, "Number of Tiles", TileCountEdit);
    row(3, "Base terrain level", BaseEdit);
    grid->addWidget(new QLabel("gray", this), 3, 2);
    grid->addWidget(gray, 3, 3);

    OKBtn = new QPushButton("OK", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // All three signals are needed so that the grey label follows each keystroke, each change made
    // through the box, and leaving the box.
    for (TNumInp* box : {ScaledDispEdit, BaseEdit})
    {
        connect(box, &QLineEdit::textChanged, this, &THovNewTrack::BaseEditChange);
        connect(box, &TNumInp::Changed, this, &THovNewTrack::BaseEditChange);
        connect(box, &TNumInp::Exited, this, &THovNewTrack::BaseEditChange);
    }
    connect(OKBtn, &QPushButton::clicked, this, &THovNewTrack::OKBtnClick);
    // Cancel closes with 2 and OK with 1. Execute counts only 1 as OK, so Cancel and closing the
    // window (result left at 0) both decline.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    Reset();
}

std::string THovNewTrack::GrayText(double base, double maxElevation)
{
    int g = 0;
    // A zero, negative or non-finite maximum, or a non-finite base, gives black (g = 0) without
    // dividing.
    if (maxElevation > 0.0 && std::isfinite(maxElevation) && std::isfinite(base))
    {
        // Worked example: base 50 with max 100 gives 50 × 256 / 100 = 128, so "(128,128,128)".
        // Base 100 gives 256, capped to 255. A negative base clamps to 0.
        const double used = std::clamp(base, 0.0, maxElevation);
        // The top of the range is the brightest grey, not a wrap-around to black.
        g = std::min(255, int(std::lround(used * 256.0 / maxElevation)));
    }
    const std::string s = std::to_string(g);
    return "(" + s + "," + s + "," + s + ")";
}

void THovNewTrack::BaseEditChange()
{
    gray->setText(QString::fromStdString(GrayText(Typed(BaseEdit), Typed(ScaledDispEdit))));
}

void THovNewTrack::Reset()
{
    const TNewTrackSettings defaults;
    Show(ScaledDispEdit, Limit(defaults.MaxElevation));
    Show(GridSizeEdit, Limit(defaults.GridStrength));
    Show(TileCountEdit, defaults.Tiles);
    Show(BaseEdit, Limit(defaults.BaseLevel));
    BaseEditChange();
}

TNewTrackSettings THovNewTrack::Settings() const
{
    TNewTrackSettings s;
    // These are the boxes' accepted values, not their text, so text that has not passed validation
    // is ignored; OKBtnClick validates first.
    s.MaxElevation = float(ScaledDispEdit->StoredValue());
    s.GridStrength = float(GridSizeEdit->StoredValue());
    // lround turns the stored count into the nearest whole number, so 7.5 becomes 8.
    s.Tiles = int(std::lround(double(TileCountEdit->StoredValue())));
    s.BaseLevel = float(BaseEdit->StoredValue());
    return s;
}

void THovNewTrack::OKBtnClick()
{
    // Stops at the first box that refuses its text and leaves the dialog open; the boxes after it
    // are not checked.
    for (TNumInp* box : {ScaledDispEdit, GridSizeEdit, TileCountEdit, BaseEdit})
        if (!box->ValidateText())
            return;
    BaseEditChange();
    done(1);
}

bool THovNewTrack::Execute(TNewTrackSettings& settings)
{
    // Declines rather than running the dialog again while it is on screen.
    if (isVisible())
        return false;
    Reset();
    CancelBtn->setVisible(true);
    // Clears the previous run's result so it cannot be taken for this run's.
    setResult(0);
    const bool ok = Answer ? Answer(*this) : exec() == 1;
    if (ok)
        settings = Settings();
    return ok;
}
