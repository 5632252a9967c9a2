// The on-screen joystick: a small pad that is pressed and dragged. Its owner turns the mouse
// position inside the pad into a step with JoystickStep and repeats that step on a timer
// while the pad is held, so holding the mouse off centre keeps things moving.
#pragma once

#include <QWidget>
#include <functional>

// The step for a mouse coordinate p inside a joystick, p taken as unsigned so that places
// left of or above the pad count as very large: 0..14 give 14 down to 0, 15..26 are the
// dead zone, 27..41 give 0 down to -14, anything beyond gives 0.
int JoystickStep(int p);

class TKexJoystick : public QWidget
{
    Q_OBJECT

public:
    // tag identifies the pad to its owner; a vertical pad draws as a slider.
    TKexJoystick(int tag, int width, int height, QWidget* parent = nullptr);

    int Tag() const { return FTag; }
    bool Held() const { return FHeld; }
    // The mouse position within the pad of the last press or move (the centre at rest).
    QPoint Position() const { return FPosition; }

    std::function<void(TKexJoystick* sender, int x, int y)> OnDown;
    std::function<void(TKexJoystick* sender, int x, int y)> OnMove;
    std::function<void(TKexJoystick* sender)> OnUp;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int FTag;
    bool FHeld = false;
    QPoint FPosition;
};
