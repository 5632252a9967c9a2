#include "app/ProgressFrm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>
#include <QWindow>

namespace
{
// How long the window system may take to show the window before it is drawn anyway.
constexpr qint64 kExposeWaitMs = 1000;
} // namespace

TProgressFrm::TProgressFrm(QWidget* mainWindow) : QDialog(mainWindow)
{
    setObjectName("ProgressFrm");
    setWindowTitle("Progress");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setFixedSize(330, 110);
    Display = new QLabel(this);
    Display->setGeometry(38, 14, 254, 20);
    Slider = new QLabel(this);
    Slider->setGeometry(38, 44, 255, 22);
    Slider->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Slider->setStyleSheet("background: rgb(40, 44, 52);");
    BlueBar = new QLabel(this);
    BlueBar->setGeometry(40, 46, 0, 18);
    BlueBar->setStyleSheet("background: rgb(50, 110, 220);");
}

void TProgressFrm::ShowProgress()
{
    BlueBar->resize(0, BlueBar->height());
    Display->clear();
    if (parentWidget())
        move(parentWidget()->frameGeometry().center() - rect().center());
    show();
    raise();
    // The work that follows keeps the event loop busy. Wait (briefly) until the window system
    // shows the window, and draw it then, or it keeps what was on the screen before (the
    // dialog that has just closed) until the work lets events run.
    QElapsedTimer waited;
    waited.start();
    while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < kExposeWaitMs)
    {
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(2);
    }
    QApplication::processEvents();
    if (isVisible())
        repaint();
}

void TProgressFrm::SetProgressCaption(const std::string& text)
{
    Display->setText(QString::fromStdString(text));
    // Drawn now: the work may not let the window draw for a while.
    if (isVisible())
        Display->repaint();
}

void TProgressFrm::SetProgressPosition(int position)
{
    BlueBar->resize(ProgressBarWidth(position), BlueBar->height());
    if (isVisible())
        repaint(Slider->geometry());
}

void TProgressFrm::HideProgress()
{
    hide();
}

void TProgressFrm::Report(const std::string& text, int position)
{
    TProgressSink::Report(text, position);
    QApplication::processEvents();
}
