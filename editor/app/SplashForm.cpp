/*
 * Builds a frameless splash dialog with the program's title, its version, a hidden Demo label, an
 * animated gears picture and a hidden Help button, centres it on its screen and shows it at once
 * without blocking. A timer steps the gears every 120 ms, each step cutting the next 64-pixel
 * square out of one strip bitmap. ShowAbout reuses the same window as a modal box: it makes it
 * taller, reveals Help, centres it on the main window and runs exec until it is closed.
 */
#include "app/SplashForm.h"

#include "core/Version.h"

#include "app/AppServices.h"
#include "core/Paths.h"
#include "platform/HelpService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

TSplashForm::TSplashForm(THelpService* helpService)
    : QDialog(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), FHelp(helpService)
{
    setObjectName("SplashForm");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(32, 38, 48));
    pal.setColor(QPalette::WindowText, QColor(235, 235, 235));
    setPalette(pal);

    auto* title = new QLabel("Hovrax Brakken Editor Tiv", this);
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    title->setFont(big);
    auto* version = new QLabel(QString("Track editor  -  version ") + BrakkenTivVersion, this);
    DemoLabel = new QLabel("Demo", this);
    QFont demoFont = DemoLabel->font();
    demoFont.setPointSize(demoFont.pointSize() + 4);
    demoFont.setBold(true);
    DemoLabel->setFont(demoFont);
    DemoLabel->setStyleSheet("color: rgb(255, 170, 40);");
    DemoLabel->hide();
    FGears = new QLabel(this);
    FGears->setFixedSize(64, 64);
    FFrames = BitmapResource("GEARS");

    auto* help = new QPushButton("Help", this);
    help->setObjectName("HelpBtn");
    help->hide();
    connect(help, &QPushButton::clicked, this,
            [this]
            {
                if (FHelp)
                    FHelp->OpenHelpPage("");
                // Help opens the help page and also closes the dialog, which ends the exec in
                // ShowAbout.
                accept();
            });

    auto* text = new QVBoxLayout;
    text->addWidget(title);
    text->addWidget(version);
    text->addWidget(DemoLabel);
    text->addStretch(1);
    text->addWidget(help, 0, Qt::AlignRight);
    auto* row = new QHBoxLayout(this);
    row->addWidget(FGears, 0, Qt::AlignTop);
    row->addLayout(text, 1);
    row->setContentsMargins(24, 24, 24, 24);
    resize(480, 200);

    FTimer = new QTimer(this);
    connect(FTimer, &QTimer::timeout, this, &TSplashForm::NextFrame);
    FTimer->start(120);
    // Called once by hand so that a picture shows before the first tick.
    NextFrame();
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    show();
}

void TSplashForm::NextFrame()
{
    // Frames 1 to 4, endlessly.
    FGears->setPixmap(FFrames.copy(64 * FFrame, 0, 64, 64));
    // Wraps after four slices, so the frames are cut from x 0, 64, 128 and 192 in turn.
    FFrame = (FFrame + 1) % 4;
}

void TSplashForm::ShowDemoLabel()
{
    DemoLabel->show();
}

void TSplashForm::ShowAbout(QWidget* mainWindow)
{
    resize(width(), 477);
    // Found by its object name because the constructor keeps no field for the button.
    if (auto* help = findChild<QPushButton*>("HelpBtn"))
        help->show();
    if (mainWindow)
        move(mainWindow->frameGeometry().center() - rect().center());
    exec();
}
