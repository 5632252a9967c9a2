// The editor's roll-out panel: a textured panel with a header that rolls it up to the header
// and out again, and the page that stacks roll-outs and closes up behind them.
#pragma once

#include "widgets/VellPanel.h"

#include <QList>
#include <QPointer>
#include <functional>

// How the header glyph strip is laid out: frames one under the other.
enum THeaderGlyphImage
{
    hgiSingle, // one frame, always drawn
    hgiHalf,   // four: at rest, under the mouse, pressed, disabled
    hgiFull    // seven: those three rolled up, the same three rolled out, disabled
};

class TVellRollout : public TVellPanel
{
    Q_OBJECT

public:
    using TNotifyEvent = std::function<void(TVellRollout* sender)>;

    explicit TVellRollout(QWidget* parent = nullptr);
    explicit TVellRollout(const QString& caption, QWidget* parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);

    // The header glyph is a vertical strip of 1, 4 or 7 frames (HeaderImagetype). The header
    // is one frame, centred across the top. Without a glyph it is a bar across the whole
    // width, as high as a line of text and a little more, in HeaderColor framed in
    // HeaderBorderColor.
    const QPixmap& HeaderGlyph() const { return FHeaderGlyph; }
    void SetHeaderGlyph(const QPixmap& glyph);
    THeaderGlyphImage HeaderImagetype() const { return FHeaderImagetype; }
    void SetHeaderImagetype(THeaderGlyphImage type);
    // Room left of the caption in the header.
    int HeaderMargin() const { return FHeaderMargin; }
    void SetHeaderMargin(int margin);
    QColor HeaderColor() const; // the palette's button colour until set
    void SetHeaderColor(const QColor& color);
    QColor HeaderBorderColor() const { return FHeaderBorderColor; }
    void SetHeaderBorderColor(const QColor& color);

    QRect HeaderRect() const;
    int HeaderHeight() const { return HeaderRect().height(); }
    // The frame of the header glyph the next paint draws.
    int HeaderFrame() const;
    bool CursorOverHeader() const { return FOverHeader; }

    // Rolled out. Rolling up keeps the height to come back to, hides the children and leaves
    // the header; rolling out restores both. Each change tells OnExpanded and HeightChanged.
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool expanded);
    // The height the roll-out has when rolled out.
    int ExpandedHeight() const { return FExpanded ? height() : FStoredHeight; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    TNotifyEvent OnCursorOver;
    TNotifyEvent OnCursorLeft;
    TNotifyEvent OnExpanded;

Q_SIGNALS:
    void HeightChanged(int height);

protected:
    QRect BodyRect() const override;
    QMargins ChildMargins() const override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    int FrameCount() const;
    void UpdateHeader();
    void SetOverHeader(bool over);

    QString FCaption;
    QPixmap FHeaderGlyph;
    THeaderGlyphImage FHeaderImagetype = hgiSingle;
    int FHeaderMargin = 5;
    QColor FHeaderColor;
    QColor FHeaderBorderColor = QColor(0, 0, 0);
    bool FExpanded = true;

    int FStoredHeight = 0;
    QList<QPointer<QWidget>> FHiddenChildren;
    bool FOverHeader = false;
    bool FPressed = false;
};

// A page of roll-outs stacked from the top at their own heights, as wide as the page. When
// one rolls up or out (or changes height for any other reason) the ones below it move.
class TVellRolloutPage : public QWidget
{
    Q_OBJECT

public:
    explicit TVellRolloutPage(QWidget* parent = nullptr);

    // Puts rollout at the bottom of the page; the page becomes its parent. A roll-out that
    // was never given a height takes the height its contents ask for.
    void AddRollout(TVellRollout* rollout);
    QList<TVellRollout*> Rollouts() const;

    int Spacing() const { return FSpacing; }
    void SetSpacing(int spacing);

    // Places the roll-outs again (done by itself on every change).
    void Relayout();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QList<QPointer<TVellRollout>> FRollouts;
    int FSpacing = 2;
    int FContentHeight = 0;
    bool FPlacing = false;
};
