// The manual placement dialog: the position and the orientation (look and up directions) of
// the model being placed, typed in. "Place" hands them to the placement callback; the dialog
// stays open for the next one until "Close".
#pragma once

#include "core/MatrixMaths.h"

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class TMessageBoxService;
class TNumInp;

class TManualPlacement : public QDialog
{
    Q_OBJECT

public:
    // messages tells the author about a number box's refused text.
    explicit TManualPlacement(TMessageBoxService* messages, QWidget* parent = nullptr);

    // Shows the model's name, sets Look to (0, 0, 1) and Up to (0, 1, 0), and runs the
    // dialog; the check box for animations shows only for an animated model.
    void Open(const std::string& modelName, bool animated);
    // Open without running the dialog.
    void Prepare(const std::string& modelName, bool animated);
    // What "Place" does: the values go to OnPlace (false when a box holds no valid number:
    // the box says so and nothing is placed).
    bool Place();

    std::function<void(const TVector3f& position, const TVector3f& look, const TVector3f& up)>
        OnPlace;

    QLabel* ModelLabel = nullptr;
    TNumInp* XOffset = nullptr;
    TNumInp* YOffset = nullptr;
    TNumInp* ZOffset = nullptr;
    TNumInp* XLook = nullptr;
    TNumInp* YLook = nullptr;
    TNumInp* ZLook = nullptr;
    TNumInp* XUp = nullptr;
    TNumInp* YUp = nullptr;
    TNumInp* ZUp = nullptr;
    QCheckBox* KeepAnimationCheck = nullptr;
    QPushButton* PlaceBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
};
