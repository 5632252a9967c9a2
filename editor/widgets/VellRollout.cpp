/*
 * A textured panel whose header rolls it up to the header alone and out again, and a page that
 * stacks such panels from the top. The roll-out paints its header either as a coloured bar with a
 * direction arrow or as one frame of a vertical glyph strip, picked from hover, press, enabled and
 * rolled state. A left click released over the header, or Space or Enter, flips the state. Rolling
 * up hides the visible direct children, remembers the height and shrinks to the header; rolling
 * out restores both and emits HeightChanged. The page answers that signal, and each roll-out's
 * resize, show and hide events, by placing every visible roll-out again, while FPlacing keeps its
 * own setGeometry calls from starting a nested pass.
 */
#include "widgets/VellRollout.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

TVellRollout::TVellRollout(QWidget* parent) : TVellRollout(QString(), parent) {}

TVellRollout::TVellRollout(const QString& caption, QWidget* parent)
    : TVellPanel(parent), FCaption(caption)
{
    // Needed so mouseMoveEvent arrives with no button held, which keeps the hover state and the
    // hover frame up to date.
    setMouseTracking(true);
    // Lets the header take the focus by click or Tab, which keyPressEvent needs to roll the panel
    // from the keyboard.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Nothing is resized here, as a new roll-out starts rolled out; margins and geometry pick up
    // the header of the initial font.
    UpdateHeader();
}

void TVellRollout::SetCaption(const QString& caption)
{
    if (caption == FCaption)
        return;
    FCaption = caption;
    // A caption changes only the width the size hint asks for and the painted text, not the
    // header's height, so the header is not rebuilt.
    updateGeometry();
    update();
}

void TVellRollout::SetHeaderGlyph(const QPixmap& glyph)
{
    FHeaderGlyph = glyph;
    UpdateHeader();
}

void TVellRollout::SetHeaderImagetype(THeaderGlyphImage type)
{
    if (type == FHeaderImagetype)
        return;
    FHeaderImagetype = type;
    // The type sets how many frames the strip is cut into, so the header height follows: a
    // 140-pixel strip gives 140 as hgiSingle, 35 as hgiHalf and 20 as hgiFull.
    UpdateHeader();
}

void TVellRollout::SetHeaderMargin(int margin)
{
    if (margin == FHeaderMargin)
        return;
    FHeaderMargin = margin;
    updateGeometry();
    update();
}

QColor TVellRollout::HeaderColor() const
{
    // An invalid colour, the default, means unset.
    return FHeaderColor.isValid() ? FHeaderColor : palette().color(QPalette::Button);
}

void TVellRollout::SetHeaderColor(const QColor& color)
{
    if (color == FHeaderColor)
        return;
    FHeaderColor = color;
    update();
}

void TVellRollout::SetHeaderBorderColor(const QColor& color)
{
    if (color == FHeaderBorderColor)
        return;
    FHeaderBorderColor = color;
    update();
}

int TVellRollout::FrameCount() const
{
    switch (FHeaderImagetype)
    {
    case hgiHalf:
        return 4;
    case hgiFull:
        return 7;
    case hgiSingle:
        break;
    }
    return 1;
}

QRect TVellRollout::HeaderRect() const
{
    // Without a glyph the header is a bar across the full width, six pixels higher than a line of
    // the current font.
    if (FHeaderGlyph.isNull())
        return QRect(0, 0, width(), fontMetrics().height() + 6);
    const QSize strip = LogicalSize(FHeaderGlyph);
    // A 100 by 140 strip as hgiFull on a 300-wide roll-out gives a 100 by 20 header at x 100; on a
    // roll-out narrower than the strip, x turns negative.
    const int h = strip.height() / FrameCount();
    return QRect((width() - strip.width()) / 2, 0, strip.width(), h);
}

int TVellRollout::HeaderFrame() const
{
    if (FHeaderImagetype == hgiSingle)
        return 0;
    // The disabled frame is the strip's last: 3 for hgiHalf, 6 for hgiFull.
    if (!isEnabled())
        return FrameCount() - 1;
    // Rest 0, hover 1, pressed 2, pressed counting only while the cursor is over the header;
    // hgiFull adds 3 rolled out, so pressing a rolled-out header picks frame 5.
    int frame = FOverHeader ? (FPressed ? 2 : 1) : 0;
    if (FHeaderImagetype == hgiFull && FExpanded)
        frame += 3;
    return frame;
}

void TVellRollout::UpdateHeader()
{
    UpdateChildMargins();
    updateGeometry();
    update();
    // Rolled up, the roll-out is exactly its header.
    if (!FExpanded && height() != HeaderHeight())
    {
        resize(width(), HeaderHeight());
        // The page listens for this to move the roll-outs below.
        Q_EMIT HeightChanged(height());
    }
}

QRect TVellRollout::BodyRect() const
{
    // A 20-pixel header leaves the body from y 10, so the header sits across the body's top frame.
    return rect().adjusted(0, HeaderHeight() / 2, 0, 0);
}

QMargins TVellRollout::ChildMargins() const
{
    // The body's frame runs through the middle of the header; the children start below it.
    QMargins m = TVellPanel::ChildMargins();
    const int header = HeaderHeight();
    // A 20-pixel header with a panel top margin of 4 gives max(20, 14) + 2 = 22; with a margin of
    // 15 it gives max(20, 25) + 2 = 27.
    m.setTop(std::max(header, header / 2 + m.top()) + 2);
    return m;
}

void TVellRollout::SetExpanded(bool expanded)
{
    if (expanded == FExpanded)
        return;
    FExpanded = expanded;
    // A press under way does not outlive the change, so a later release cannot flip the state
    // back.
    FPressed = false;
    if (!expanded)
    {
        // The focus leaves the children for the header before they go.
        if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
            setFocus(Qt::OtherFocusReason);
        FStoredHeight = height();
        FHiddenChildren.clear();
        // Only visible, non-window children are recorded, so one hidden on purpose stays hidden on
        // rolling out; QPointer skips one deleted meanwhile.
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!child->isHidden() && !child->isWindow())
            {
                FHiddenChildren.append(child);
                child->hide();
            }
        resize(width(), HeaderHeight());
    }
    else
    {
        // The height comes back before the children show.
        resize(width(), FStoredHeight);
        for (const QPointer<QWidget>& child : FHiddenChildren)
            if (child)
                child->show();
        FHiddenChildren.clear();
    }
    updateGeometry();
    update();
    Q_EMIT HeightChanged(height());
    if (OnExpanded)
        OnExpanded(this);
}

QSize TVellRollout::sizeHint() const
{
    const QSize contents = TVellPanel::sizeHint();
    int w = contents.isValid() ? contents.width() : 0;
    if (!FHeaderGlyph.isNull())
        w = std::max(w, LogicalSize(FHeaderGlyph).width());
    else
        w = std::max(w, fontMetrics().horizontalAdvance(FCaption) + 2 * FHeaderMargin +
                            HeaderHeight());
    if (!FExpanded)
        return {w, HeaderHeight()};
    // Once given a height it keeps it; before that its contents decide.
    if (testAttribute(Qt::WA_Resized) || !contents.isValid())
        return {w, height()};
    return {w, std::max(contents.height(), HeaderHeight())};
}

QSize TVellRollout::minimumSizeHint() const
{
    return {sizeHint().width(), HeaderHeight()};
}

void TVellRollout::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The body first, so the header is drawn over its top frame.
    PaintBody(p, BodyRect());

    const QRect header = HeaderRect();
    if (FHeaderGlyph.isNull())
    {
        p.fillRect(header, HeaderColor());
        p.setPen(FHeaderBorderColor);
        p.drawRect(header.adjusted(0, 0, -1, -1));
        // Which way the header turns: right rolled up, down rolled out.
        const int size = std::max(4, header.height() - 10);
        QStyleOption arrow;
        arrow.initFrom(this);
        arrow.rect = QRect(header.right() - FHeaderMargin - size,
                           header.top() + (header.height() - size) / 2, size, size);
        style()->drawPrimitive(FExpanded ? QStyle::PE_IndicatorArrowDown
                                         : QStyle::PE_IndicatorArrowRight,
                               &arrow, &p, this);
    }
    else
        p.drawPixmap(header.topLeft(),
                     GlyphFrame(FHeaderGlyph, FrameCount(), HeaderFrame(), Qt::Vertical));

    if (!FCaption.isEmpty())
    {
        const QFontMetrics fm = fontMetrics();
        const int shift = FPressed ? 1 : 0;
        // A 200 by 20 bar with margin 5 leaves 170 pixels for the text; a longer caption is elided
        // at the right. Pressed, the text moves one pixel right and down.
        const QRect text(header.left() + FHeaderMargin + shift,
                         header.top() + (header.height() - fm.height()) / 2 + shift,
                         std::max(0, header.width() - 2 * FHeaderMargin -
                                         (FHeaderGlyph.isNull() ? header.height() : 0)),
                         fm.height());
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   fm.elidedText(FCaption, Qt::ElideRight, text.width()));
    }

    if (hasFocus())
    {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = header.adjusted(2, 2, -2, -2);
        focus.backgroundColor = HeaderColor();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

void TVellRollout::resizeEvent(QResizeEvent* e)
{
    // The header stays centred.
    update();
    TVellPanel::resizeEvent(e);
}

void TVellRollout::changeEvent(QEvent* e)
{
    switch (e->type())
    {
    case QEvent::FontChange:
    case QEvent::StyleChange:
        // Both can change the font's height and so a bar header's height.
        UpdateHeader();
        break;
    case QEvent::EnabledChange:
        if (!isEnabled())
        {
            // A disabled header shows neither press nor hover; OnCursorLeft fires if the cursor
            // was over it.
            FPressed = false;
            SetOverHeader(false);
        }
        update();
        break;
    default:
        break;
    }
    TVellPanel::changeEvent(e);
}

void TVellRollout::SetOverHeader(bool over)
{
    if (over == FOverHeader)
        return;
    FOverHeader = over;
    update();
    if (over && OnCursorOver)
        OnCursorOver(this);
    else if (!over && OnCursorLeft)
        OnCursorLeft(this);
}

void TVellRollout::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && HeaderRect().contains(e->position().toPoint()))
    {
        FPressed = true;
        update();
        e->accept();
        return;
    }
    TVellPanel::mousePressEvent(e);
}

void TVellRollout::mouseMoveEvent(QMouseEvent* e)
{
    SetOverHeader(HeaderRect().contains(e->position().toPoint()));
    TVellPanel::mouseMoveEvent(e);
}

void TVellRollout::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !FPressed)
    {
        TVellPanel::mouseReleaseEvent(e);
        return;
    }
    FPressed = false;
    update();
    // Releasing off the header drops the press without rolling, so dragging away cancels the
    // click.
    if (HeaderRect().contains(e->position().toPoint()))
        SetExpanded(!FExpanded);
    e->accept();
}

void TVellRollout::leaveEvent(QEvent* e)
{
    SetOverHeader(false);
    TVellPanel::leaveEvent(e);
}

void TVellRollout::keyPressEvent(QKeyEvent* e)
{
    switch (e->key())
    {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Holding the key does not roll repeatedly; repeats are still taken so they go nowhere
        // else.
        if (!e->isAutoRepeat())
            SetExpanded(!FExpanded);
        e->accept();
        return;
    default:
        TVellPanel::keyPressEvent(e);
    }
}

TVellRolloutPage::TVellRolloutPage(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

void TVellRolloutPage::AddRollout(TVellRollout* rollout)
{
    if (!rollout || FRollouts.contains(rollout))
        return;
    if (rollout->parentWidget() != this)
    {
        // setParent hides a widget, so it is shown again unless hide() had been called on it.
        const bool keptHidden =
            rollout->isHidden() && rollout->testAttribute(Qt::WA_WState_ExplicitShowHide);
        rollout->setParent(this);
        if (!keptHidden)
            rollout->show();
    }
    // One never given a size takes the height its contents ask for.
    if (!rollout->testAttribute(Qt::WA_Resized))
        rollout->resize(rollout->width(), rollout->sizeHint().height());
    FRollouts.append(rollout);
    rollout->installEventFilter(this);
    connect(rollout, &TVellRollout::HeightChanged, this, &TVellRolloutPage::Relayout);
    // Queued so the pass runs after the roll-out is gone, when its QPointer reads null and is
    // dropped.
    connect(rollout, &QObject::destroyed, this, &TVellRolloutPage::Relayout, Qt::QueuedConnection);
    Relayout();
}

QList<TVellRollout*> TVellRolloutPage::Rollouts() const
{
    QList<TVellRollout*> list;
    // Deleted roll-outs and those moved to another parent drop out.
    for (const QPointer<TVellRollout>& rollout : FRollouts)
        if (rollout && rollout->parentWidget() == this)
            list.append(rollout.data());
    return list;
}

void TVellRolloutPage::SetSpacing(int spacing)
{
    spacing = std::max(0, spacing);
    if (spacing == FSpacing)
        return;
    FSpacing = spacing;
    Relayout();
}

void TVellRolloutPage::Relayout()
{
    // setGeometry below resizes roll-outs, whose events reach eventFilter; the flag keeps that
    // from starting a nested pass.
    if (FPlacing)
        return;
    FPlacing = true;
    FRollouts.removeIf([](const QPointer<TVellRollout>& rollout) { return rollout.isNull(); });
    const QMargins m = contentsMargins();
    const int w = std::max(0, width() - m.left() - m.right());
    int y = m.top();
    bool first = true;
    for (TVellRollout* rollout : Rollouts())
    {
        if (rollout->isHidden())
            continue;
        // Spacing goes only between visible roll-outs: heights 20 and 50 with spacing 2 and no
        // margins are placed at 0 and 22, ending at 72.
        if (!first)
            y += FSpacing;
        first = false;
        rollout->setGeometry(m.left(), y, w, rollout->height());
        y += rollout->height();
    }
    y += m.bottom();
    FPlacing = false;
    // The parent's layout is asked again only when the total height changed.
    if (y != FContentHeight)
    {
        FContentHeight = y;
        updateGeometry();
    }
}

QSize TVellRolloutPage::sizeHint() const
{
    const QMargins m = contentsMargins();
    int w = 0;
    int h = m.top() + m.bottom();
    bool first = true;
    // The same heights and spacing as Relayout, so the hint matches what is placed.
    for (TVellRollout* rollout : Rollouts())
    {
        if (rollout->isHidden())
            continue;
        w = std::max(w, rollout->sizeHint().width());
        h += rollout->height() + (first ? 0 : FSpacing);
        first = false;
    }
    return {w + m.left() + m.right(), h};
}

QSize TVellRolloutPage::minimumSizeHint() const
{
    // The page never gets less room than its stack needs.
    return sizeHint();
}

bool TVellRolloutPage::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type())
    {
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (!FPlacing && qobject_cast<TVellRollout*>(watched))
            Relayout();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, e);
}

void TVellRolloutPage::resizeEvent(QResizeEvent* e)
{
    // A new width has to reach every roll-out.
    Relayout();
    QWidget::resizeEvent(e);
}
