/*
 * Implements the message box service as one reusable modal dialog that stays on top. Prepare sets
 * the caption, text, button captions and edit field. FitToText then sizes the box to the wrapped
 * text, and exec returns 1, 2 or 3 from the Ok/Yes, No and Cancel buttons. FShowing refuses a
 * second showing while one is running. ShowTip changes the text colour for one showing, and
 * AskYesNoCancel shows the extra Cancel button for one; both put their change back afterwards.
 */
#include "app/WukMsg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
// Only the red component is given, because SetTextColor always sets green and blue to 0.
constexpr int kTextRed = 206; // messages
constexpr int kTipRed = 85;   // tips
constexpr int kClientWidth = 358;
constexpr int kTextWidth = 285;
// For example, a label of 60 pixels gives a client height of 112 before FitToText applies its
// lower bounds.
constexpr int kAroundText = 52; // the client height beyond the label's
constexpr int kWithEdit = 122;  // the least client height with the edit field
} // namespace

TWukMsg::TWukMsg(QWidget* mainWindow) : QDialog(mainWindow)
{
    setWindowTitle("Hovrax Brakken Editor Tiv");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(true);

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    MsgText = new QLabel(this);
    MsgText->setWordWrap(true);
    MsgText->setFixedWidth(kTextWidth);
    MsgText->setTextFormat(Qt::PlainText);
    Edit = new QLineEdit(this);
    OKBtn = new QPushButton("Ok", this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("No", this);
    // The result codes are 1 for Ok/Yes, 2 for No and 3 for Cancel. Escape and the close button
    // reject the dialog, which gives QDialog's 0.
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(1); });
    AbortBtn = new QPushButton("Cancel", this);
    AbortBtn->hide();
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    connect(AbortBtn, &QPushButton::clicked, this, [this] { done(3); });

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(MsgText, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(AbortBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Edit);
    layout->addLayout(buttons);
    setFixedWidth(kClientWidth);
    SetTextColor(kTextRed);
}

void TWukMsg::SetTextColor(int red)
{
    QPalette p = MsgText->palette();
    p.setColor(QPalette::WindowText, QColor(red, 0, 0));
    MsgText->setPalette(p);
}

void TWukMsg::Prepare(const std::string& text, const std::string& caption, bool withEdit,
                      bool question)
{
    // An empty caption keeps whatever title the box already has, including one left by an earlier
    // call.
    if (!caption.empty())
        setWindowTitle(QString::fromStdString(caption));
    MsgText->setText(QString::fromStdString(text));
    CancelBtn->setVisible(question);
    // Prepare always hides the extra Cancel button. AskYesNoCancel shows it again only after
    // calling Prepare.
    AbortBtn->hide();
    OKBtn->setText(question ? "Yes" : "Ok");
    Edit->setVisible(withEdit);
    FitToText();
    // Centres the box over the parent's frame, using the size FitToText has just set.
    if (parentWidget())
        move(parentWidget()->frameGeometry().center() - rect().center());
}

void TWukMsg::FitToText()
{
    ensurePolished();
    // A word-wrapped label asks its layout for no more than one line; its height is set, so
    // that the box can never be made smaller than the text (clipping its first and last
    // lines), whatever sizes the window.
    MsgText->setFixedHeight(
        std::max(MsgText->heightForWidth(kTextWidth), MsgText->fontMetrics().height()));
    // Activating the layout applies the new fixed label height before any heights are read below.
    layout()->activate();
    int client = MsgText->height() + kAroundText;
    if (!Edit->isHidden())
        client = std::max(client, kWithEdit);
    // For example, a 40-pixel label with the edit field shown gives 92, which is raised to 122 and
    // then to at least the layout's minimum height.
    resize(width(), std::max(client, minimumSizeHint().height()));
}

void TWukMsg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The text needs other lines in another font.
    if (MsgText && Edit && layout() &&
        (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
        FitToText();
}

bool TWukMsg::ShowMessageBox(const std::string& text, const std::string& caption, bool withEdit,
                             bool question)
{
    // A second call while the box is open returns false, the same as a No, and leaves the open box
    // untouched.
    if (FShowing)
        return false;
    Prepare(text, caption, withEdit, question);
    FShowing = true;
    const int result = exec();
    FShowing = false;
    return result == 1;
}

bool TWukMsg::ShowTip(const std::string& text, const std::string& caption, bool question)
{
    // The usual colour is put back after the showing, so the next message uses it again.
    SetTextColor(kTipRed);
    const bool answer = ShowMessageBox(text, caption, false, question);
    SetTextColor(kTextRed);
    return answer;
}

TAnswer TWukMsg::AskYesNoCancel(const std::string& text, const std::string& caption)
{
    // A nested question is answered Cancel without being shown.
    if (FShowing)
        return TAnswer::Cancel;
    Prepare(text, caption, false, true);
    AbortBtn->show();
    FShowing = true;
    const int result = exec();
    FShowing = false;
    AbortBtn->hide();
    // Escape or the window's close button cancel.
    return result == 1 ? TAnswer::Yes : result == 2 ? TAnswer::No : TAnswer::Cancel;
}

std::string TWukMsg::GetEditText() const
{
    return Edit->text().toStdString();
}
void TWukMsg::SetEditText(const std::string& text)
{
    Edit->setText(QString::fromStdString(text));
}
