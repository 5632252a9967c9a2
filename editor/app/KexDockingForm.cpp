/*
 * A dock window that can be moved, floated and closed, and that reports through OnActivate when
 * the keyboard focus enters it from outside, using the application's focusChanged signal. Commands
 * go out through OnCommand. The free functions read and apply docking codes against a main window,
 * and ShowWindow, DockAt and CurrentDockCode apply them to the window's own parent.
 */
#include "app/KexDockingForm.h"

#include <QApplication>
#include <QMainWindow>

TKexDockingForm::TKexDockingForm(const QString& caption, QWidget* parent)
    : QDockWidget(caption, parent)
{
    setProperty("tag", 7);
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable |
                QDockWidget::DockWidgetClosable);
    connect(qApp, &QApplication::focusChanged, this, &TKexDockingForm::FocusChanged);
}

TKexDockingForm::~TKexDockingForm()
{
    // Freeing the widgets below moves the focus; this object is no longer whole by then.
    disconnect(qApp, &QApplication::focusChanged, this, &TKexDockingForm::FocusChanged);
}

void TKexDockingForm::SendCommand(int code, int64_t value)
{
    if (OnCommand)
        OnCommand(this, code, value);
}

void TKexDockingForm::FocusChanged(QWidget* old, QWidget* now)
{
    // Activated: the focus moved into this window from outside it.
    const bool wasInside = old && isAncestorOf(old);
    // Focus moving between two of the window's own widgets counts as inside both before and after,
    // so it does not fire again.
    const bool isInside = now && (now == this || isAncestorOf(now));
    if (isInside && !wasInside && OnActivate)
        OnActivate(this, ViewId());
}

void TKexDockingForm::ShowWindow()
{
    show();
}

void TKexDockingForm::DockAt(int code)
{
    // A parent that is not a QMainWindow gives null here, and DockByCode then does nothing.
    DockByCode(qobject_cast<QMainWindow*>(parentWidget()), this, code);
}

int TKexDockingForm::CurrentDockCode() const
{
    return DockingCode(qobject_cast<const QMainWindow*>(parentWidget()), this);
}

int DockingCode(const QMainWindow* window, const QDockWidget* dock)
{
    // Hidden only when hidden itself: a window that is closed (and so hides every dock) still
    // says where each of them is.
    if (!dock || dock->isHidden())
        return DockCode::Hidden;
    if (dock->isFloating() || !window)
        return DockCode::Floating;
    switch (window->dockWidgetArea(const_cast<QDockWidget*>(dock)))
    {
    case Qt::RightDockWidgetArea:
        return DockCode::Right;
    case Qt::LeftDockWidgetArea:
        return DockCode::Left;
    case Qt::BottomDockWidgetArea:
        return DockCode::Bottom;
    // The top area is reported as Floating, because no code stands for it.
    default:
        return DockCode::Floating;
    }
}

void DockByCode(QMainWindow* window, QDockWidget* dock, int code)
{
    if (!window || !dock)
        return;
    // Code 2 and any unknown code fall through to the right area.
    switch (code)
    {
    case 0:
        dock->hide();
        return;
    case 1:
        dock->setFloating(true);
        dock->show();
        return;
    case 3:
        window->addDockWidget(Qt::LeftDockWidgetArea, dock);
        break;
    case 4:
        window->addDockWidget(Qt::BottomDockWidgetArea, dock);
        break;
    default:
        window->addDockWidget(Qt::RightDockWidgetArea, dock);
        break;
    }
    // The dock may have been floating or hidden by code 0 or 1 before, so it is undocked-state
    // cleared and shown again.
    dock->setFloating(false);
    dock->show();
}
