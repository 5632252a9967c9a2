/*
 * Builds and runs the manual placement dialog, which has nine number boxes for position, look and
 * up, the model's name, an animation check box, and the Place and Close buttons. Prepare resets
 * only the direction boxes and must run before each showing; Open calls it and then runs the
 * dialog modally. Place checks all nine boxes before it reads any of them, so OnPlace gets either
 * a complete set of values or nothing at all. Close only accepts the dialog, and the position
 * boxes keep their last values between openings.
 */
#include "app/ManualPlacement.h"

#include "widgets/NumInp.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
// Every box holds a single-precision number with three decimals, checks its own text against
// [-range, range], and starts at 0. For example, Box(this, "XLook", 1) accepts -1.000 to 1.000.
TNumInp* Box(QWidget* parent, const char* name, long double range)
{
    auto* box = new TNumInp(parent);
    box->setObjectName(name);
    box->SetDatatype(TNumDataType::dtSingle);
    box->SetDecimals(3);
    box->SetRange(-range, range);
    box->SetValidate(true);
    box->SetValue(0);
    return box;
}
} // namespace

TManualPlacement::TManualPlacement(TMessageBoxService* messages, QWidget* parent) : QDialog(parent)
{
    setObjectName("ManualPlacement");
    setWindowTitle("Manual object placement");
    ModelLabel = new QLabel(this);
    ModelLabel->setObjectName("ModelLabel");
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("X", this), 0, 1, Qt::AlignHCenter);
    grid->addWidget(new QLabel("Y", this), 0, 2, Qt::AlignHCenter);
    grid->addWidget(new QLabel("Z", this), 0, 3, Qt::AlignHCenter);
    const auto row = [&](int r, const char* caption, TNumInp* x, TNumInp* y, TNumInp* z)
    {
        grid->addWidget(new QLabel(caption, this), r, 0);
        grid->addWidget(x, r, 1);
        grid->addWidget(y, r, 2);
        grid->addWidget(z, r, 3);
    };
    // Position components may go up to ±10000, while each look and up component is held to ±1.
    XOffset = Box(this, "XOffset", 10000);
    YOffset = Box(this, "YOffset", 10000);
    ZOffset = Box(this, "ZOffset", 10000);
    XLook = Box(this, "XLook", 1);
    YLook = Box(this, "YLook", 1);
    ZLook = Box(this, "ZLook", 1);
    XUp = Box(this, "XUp", 1);
    YUp = Box(this, "YUp", 1);
    ZUp = Box(this, "ZUp", 1);
    row(1, "Position", XOffset, YOffset, ZOffset);
    row(2, "Look", XLook, YLook, ZLook);
    row(3, "Up", XUp, YUp, ZUp);
    KeepAnimationCheck = new QCheckBox("Don't adjust animations position", this);
    KeepAnimationCheck->setObjectName("KeepAnimationCheck");
    PlaceBtn = new QPushButton("Place", this);
    PlaceBtn->setObjectName("PlaceBtn");
    // As the default button, Place is pressed by Enter, so typing values and pressing Enter places
    // a model without closing the dialog.
    PlaceBtn->setDefault(true);
    CloseBtn = new QPushButton("Close", this);
    CloseBtn->setObjectName("CloseBtn");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(PlaceBtn);
    buttons->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ModelLabel);
    layout->addLayout(grid);
    layout->addWidget(KeepAnimationCheck);
    layout->addLayout(buttons);
    // All nine boxes report refused text through the same messages service that was passed to the
    // constructor.
    for (TNumInp* box : {XOffset, YOffset, ZOffset, XLook, YLook, ZLook, XUp, YUp, ZUp})
        box->Messages = messages;
    connect(PlaceBtn, &QPushButton::clicked, this, &TManualPlacement::Place);
    // Place is not connected to accept, so only Close ends the exec() started in Open.
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
}

void TManualPlacement::Prepare(const std::string& modelName, bool animated)
{
    ModelLabel->setText("You are placing model: " + QString::fromStdString(modelName));
    // The position boxes are not reset here, so the next opening offers the position typed last
    // time.
    XLook->SetValue(0);
    YLook->SetValue(0);
    ZLook->SetValue(1);
    XUp->SetValue(0);
    YUp->SetValue(1);
    ZUp->SetValue(0);
    KeepAnimationCheck->setVisible(animated);
}

void TManualPlacement::Open(const std::string& modelName, bool animated)
{
    Prepare(modelName, animated);
    exec();
}

bool TManualPlacement::Place()
{
    // Each box checks its own text and range, and says what is wrong.
    for (TNumInp* box : {XOffset, YOffset, ZOffset, XLook, YLook, ZLook, XUp, YUp, ZUp})
        if (!box->ValidateText())
            return false;
    // Values are read only after all nine boxes passed ValidateText, so a half-valid set never
    // reaches OnPlace.
    const TVector3f position{XOffset->AsSingle(), YOffset->AsSingle(), ZOffset->AsSingle()};
    const TVector3f look{XLook->AsSingle(), YLook->AsSingle(), ZLook->AsSingle()};
    const TVector3f up{XUp->AsSingle(), YUp->AsSingle(), ZUp->AsSingle()};
    // Without a callback, Place still returns true once the boxes are valid, and nothing is
    // placed.
    if (OnPlace)
        OnPlace(position, look, up);
    return true;
}
