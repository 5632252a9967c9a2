// The buttons of the main window's pages: the editor's image button with a caption, raised at
// rest and lowered (chequered when it latches) while down.
#pragma once

#include "widgets/VellButton.h"

#include <QString>

inline TVellButton* MakePageButton(QWidget* parent, const char* name, const QString& caption,
                                   const char* hint, bool latching = false)
{
    auto* button = new TVellButton(parent);
    button->setObjectName(name);
    button->SetCaption(caption);
    button->setToolTip(hint);
    button->SetCanLatch(latching);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(24);
    TButtonStyle raised;
    raised.Bevel = bvRaised;
    TButtonStyle down;
    down.Bevel = bvLowered;
    down.Chequered = latching;
    button->SetNotOverStyle(raised);
    button->SetOverStyle(raised);
    button->SetDownStyle(down);
    return button;
}
