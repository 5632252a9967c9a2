/*
 * Gives the main window's Qt implementation of the services the document asks for. Named bitmaps
 * are drawn in code, and a tool bar host turns a named strip into a button whose clicks and latch
 * changes go back to the document's handlers. Help pages open through an external opener process,
 * with Qt's URL opening as the fallback; failures reach OnCannotShow, either at once or when the
 * process ends. A console variant only logs help pages. File dialogs turn the
 * "description|patterns" filter text into Qt name filters and report the chosen filter back as a
 * 1-based index.
 */
#include "app/AppServices.h"

#include "core/Paths.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QStandardPaths>
#include <QToolBar>
#include <QUrl>
#include <cstdio>

namespace
{
// A glyph strip of two states (normal, latched), each size x size.
QPixmap GlyphStrip(int size, const std::function<void(QPainter&, const QRect&, bool)>& draw)
{
    // The strip is twice as wide as high: with size 32 it is 64 x 32, the normal state at x 0 and
    // the latched state at x 32.
    QPixmap pm(size * 2, size);
    // The transparent fill gives the strip an alpha channel, which SetResourceGlyph needs in order
    // to build its lit state.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    for (int state = 0; state < 2; ++state)
        draw(p, QRect(state * size, 0, size, size), state == 1);
    return pm;
}
} // namespace

QPixmap BitmapResource(const QString& name)
{
    // Names are compared upper-cased, so "playbtn" finds the same strip as "PLAYBTN".
    const QString n = name.toUpper();
    if (n == "PLAYBTN")
        return GlyphStrip(32,
                          [](QPainter& p, const QRect& r, bool on)
                          {
                              p.setPen(Qt::NoPen);
                              p.setBrush(on ? QColor(255, 170, 40) : QColor(70, 170, 70));
                              QPolygon tri;
                              // A right-pointing triangle inside each 32-pixel square, inset 9
                              // pixels from the left and about 5 from the top and bottom.
                              tri << QPoint(r.left() + 9, r.top() + 6)
                                  << QPoint(r.left() + 26, r.center().y())
                                  << QPoint(r.left() + 9, r.bottom() - 5);
                              p.drawPolygon(tri);
                          });
    if (n == "HELMETBTN")
        return GlyphStrip(32,
                          [](QPainter& p, const QRect& r, bool on)
                          {
                              p.setPen(QPen(QColor(30, 30, 30), 1.5));
                              p.setBrush(on ? QColor(255, 170, 40) : QColor(200, 40, 40));
                              // Chord angles are given in sixteenths of a degree, so 0 to 180*16
                              // draws the upper half of the ellipse.
                              p.drawChord(r.adjusted(5, 6, -5, 10), 0, 180 * 16);
                              p.setBrush(QColor(240, 240, 240));
                              p.drawRect(QRect(r.left() + 16, r.top() + 16, 11, 5));
                          });
    // Plain 64 x 64 fills with no states, unlike the button strips.
    if (n == "SELECTED")
    {
        QPixmap pm(64, 64);
        pm.fill(QColor(255, 220, 0));
        return pm;
    }
    if (n == "TABBKGRND")
    {
        QPixmap pm(64, 64);
        pm.fill(QColor(225, 228, 232));
        return pm;
    }
    if (n == "GEARS")
    {
        // Four frames of a turning gear, side by side.
        QPixmap pm(64 * 4, 64);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Each frame turns 11.25 degrees further; with eight teeth 45 degrees apart, the four
        // frames step through one full tooth, so the animation loops seamlessly.
        for (int f = 0; f < 4; ++f)
        {
            p.save();
            p.translate(64 * f + 32, 32);
            p.rotate(f * 11.25);
            p.setBrush(QColor(90, 100, 115));
            p.setPen(Qt::NoPen);
            for (int t = 0; t < 8; ++t)
            {
                p.drawRect(-5, -30, 10, 12);
                p.rotate(45);
            }
            p.drawEllipse(QPoint(0, 0), 21, 21);
            p.setBrush(QColor(240, 240, 240));
            p.drawEllipse(QPoint(0, 0), 8, 8);
            p.restore();
        }
        return pm;
    }
    // A null pixmap, which makes AddToolButton add no button.
    return {};
}

TVellToolButton::TVellToolButton(QWidget* parent, int tag, bool latching)
    : TVellButton(parent), FTag(tag)
{
    SetCanLatch(latching);
    // Clicks reach the document as the TToolButton side of this object, and only when a handler is
    // set.
    connect(this, &QAbstractButton::clicked, this,
            [this]
            {
                if (TToolButton::OnClick)
                    TToolButton::OnClick(this);
            });
    // The document may refuse a latch (a ride that could not start) by answering false.
    TVellButton::OnLatchChanged = [this](TVellButton*, bool& latch)
    {
        if (TToolButton::OnLatchChanged)
            TToolButton::OnLatchChanged(this, latch);
    };
}

void TVellToolButton::SetLatched(bool latched)
{
    // A non-latching button ignores requests to latch or unlatch.
    if (CanLatch())
        TVellButton::SetLatched(latched);
}

void TVellToolButton::SetResourceGlyph(const QPixmap& strip)
{
    const int h = strip.height();
    // A null, empty or opaque strip is handed on unchanged, without the three-state rebuild.
    if (strip.isNull() || h == 0 || !strip.hasAlphaChannel())
    {
        SetGlyphStrip(strip);
        return;
    }
    // Three states for the button: at rest, under the mouse (lit), down (the latched state).
    const QPixmap rest = strip.copy(0, 0, h, h);
    // A strip narrower than two squares reuses the rest image for the down state.
    const QPixmap down = strip.width() >= 2 * h ? strip.copy(h, 0, h, h) : rest;
    QPixmap states(3 * h, h);
    states.fill(Qt::transparent);
    QPainter p(&states);
    p.drawPixmap(0, 0, rest);
    p.drawPixmap(h, 0, rest);
    p.drawPixmap(2 * h, 0, down);
    // SourceAtop paints the white only where the glyph is already opaque, so the lit frame
    // brightens the glyph and leaves its background clear.
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(QRect(h, 0, h, h), QColor(255, 255, 255, 80));
    p.end();
    // Carrying over the pixel ratio keeps the states at the scale the strip was made for.
    states.setDevicePixelRatio(strip.devicePixelRatio());
    SetGlyph(states);
    SetNumGlyphs(3);
}

TToolButton* TQtToolBarHost::AddToolButton(const std::string& caption, int tag,
                                           const std::string& bitmapName, const std::string& hint,
                                           bool latching)
{
    const QPixmap strip = BitmapResource(QString::fromStdString(bitmapName));
    // An unknown bitmap name adds nothing and returns nullptr.
    if (strip.isNull() || strip.height() == 0)
        return nullptr;
    // Parented to the bar, which then owns the button.
    auto* button = new TVellToolButton(FBar, tag, latching);
    button->SetResourceGlyph(strip);
    if (!caption.empty())
        button->setText(QString::fromStdString(caption));
    if (!hint.empty())
        button->setToolTip(QString::fromStdString(hint));
    // Naming the button after its bitmap lets it be found by that name.
    button->setObjectName(QString::fromStdString(bitmapName));
    FBar->addWidget(button);
    return button;
}

// FRunning is the parent of every opener process, so ending it would end them too.
TDesktopHelp::TDesktopHelp() : FRunning(std::make_unique<QObject>()) {}

TDesktopHelp::~TDesktopHelp()
{
    // An opener still running has started the browser: it is left alone, not killed.
    for (QProcess* process : FRunning->findChildren<QProcess*>())
    {
        // Disconnecting stops the finished and error handlers, which capture this, from running
        // after destruction.
        process->disconnect();
        // Detaching the process keeps it from being deleted with FRunning, since deleting a
        // running QProcess kills it.
        process->setParent(nullptr);
    }
}

int TDesktopHelp::OpenHelpPage(const std::string& page)
{
    const std::string file = HelpPageFile(page);
    // Captured by value, so the asynchronous handlers below still have the file name after this
    // call returns.
    const auto cannotShow = [this, file]
    {
        if (OnCannotShow)
            OnCannotShow(file);
    };
    if (!FileExists(file))
    {
        cannotShow();
        return 0;
    }
    const QString opener = QStandardPaths::findExecutable(QString::fromStdString(Opener));
    if (opener.isEmpty())
    {
        // With no opener found on the PATH, Qt's own URL opening decides the result.
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file))))
            return 1;
        cannotShow();
        return 0;
    }
    // The opener answers by its exit: an error means nothing showed the page.
    auto* process = new QProcess(FRunning.get());
    // The opener's output goes straight to this program's stdout and stderr.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // FRunning is the connection context, so these handlers are dropped with it.
    QObject::connect(process, &QProcess::finished, FRunning.get(),
                     [process, cannotShow](int code, QProcess::ExitStatus status)
                     {
                         if (status != QProcess::NormalExit || code != 0)
                             cannotShow();
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, FRunning.get(),
                     [process, cannotShow](QProcess::ProcessError error)
                     {
                         // Only a failed start is handled here, because Qt emits no finished
                         // signal in that case; other errors end in finished, which reports and
                         // deletes the process.
                         if (error != QProcess::FailedToStart)
                             return;
                         cannotShow();
                         process->deleteLater();
                     });
    process->start(opener, {QString::fromStdString(file)});
    // Returns 1 as soon as the opener starts; a later failure arrives through OnCannotShow.
    return 1;
}

int TConsoleHelp::OpenHelpPage(const std::string& page)
{
    // The result counts the pages asked for so far: 1 after the first page, 2 after the second.
    Opened.push_back(page);
    std::fprintf(stderr, "help: %s\n", HelpPageFile(page).c_str());
    return int(Opened.size());
}

namespace
{
// "Description|*.a;*.b" pairs become Qt's "Description (*.a *.b)" filters.
QStringList QtFilters(const std::string& filter)
{
    QStringList list;
    // For example, "Text|*.txt;*.log" becomes "Text (*.txt *.log)"; a description that already has
    // a parenthesis, such as "HOV Eco system file (*.esb)", is kept as it is.
    for (const auto& [description, patterns] : SplitDialogFilter(filter))
    {
        QString p = QString::fromStdString(patterns);
        p.replace(';', ' ');
        QString d = QString::fromStdString(description);
        if (!d.contains('('))
            d += " (" + p + ")";
        list << d;
    }
    return list;
}

bool RunDialog(QWidget* parent, const TFileDialogRequest& r, std::string& fileName, bool save,
               int* filterIndex = nullptr)
{
    QFileDialog dialog(parent, QString::fromStdString(r.Title),
                       QString::fromStdString(r.InitialDir));
    const QStringList filters = QtFilters(r.Filter);
    dialog.setNameFilters(filters);
    // FilterIndex is 1-based; zero or an index past the end leaves Qt's default filter.
    if (r.FilterIndex >= 1 && r.FilterIndex <= filters.size())
        dialog.selectNameFilter(filters[r.FilterIndex - 1]);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving, or opening without MustExist, accepts a file name that does not exist.
    dialog.setFileMode(save || !r.MustExist ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!r.FileName.empty())
        dialog.selectFile(QString::fromStdString(r.FileName));
    // When the dialog is cancelled or nothing is selected, fileName is left unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = dialog.selectedFiles().front().toStdString();
    // indexOf returns -1 for a filter not in the list, which gives 0, and then the index is left
    // as it was.
    if (const int chosen = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
        filterIndex && chosen > 0)
        *filterIndex = chosen;
    return true;
}
} // namespace

bool TQtFileDialogs::OpenFile(const TFileDialogRequest& request, std::string& fileName)
{
    return RunDialog(FParent, request, fileName, false);
}

bool TQtFileDialogs::SaveFile(const TFileDialogRequest& request, std::string& fileName)
{
    return RunDialog(FParent, request, fileName, true);
}

bool TQtFileDialogs::SaveFileFiltered(const TFileDialogRequest& request, std::string& fileName,
                                      int& filterIndex)
{
    // Set before the dialog runs, so a cancelled dialog or an unknown filter still returns the
    // request's index.
    filterIndex = request.FilterIndex;
    return RunDialog(FParent, request, fileName, true, &filterIndex);
}
