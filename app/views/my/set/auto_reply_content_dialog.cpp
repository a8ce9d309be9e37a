/*
 * Lets the user edit a text in a small rounded dialog and hands it back through the navigator. The
 * constructor fills the field and connects both buttons to leave, which removes the dialog's route
 * with the text or without a result. The text is returned untrimmed and may be empty; judging it
 * is left to whoever opened the dialog.
 */
#include "app/views/my/set/auto_reply_content_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/components/dialog_button_row.h"
#include "app/components/emoji_highlighter.h"
#include "app/router/navigator.h"
#include "app/styles/font_scale.h"
#include "app/theme/theme_manager.h"
#include "l10n/s.h"

AutoReplyContentDialog::AutoReplyContentDialog(const QString &content, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AutoReplyContentDialog"));
    // The corners outside the rounded shape must stay see-through; the card itself is drawn in
    // paintEvent.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The side margins belong to this inner column, so the button row added to the outer layout
    // can span the full width.
    auto *column = new QVBoxLayout;
    column->setContentsMargins(20, 22, 20, 18);
    column->setSpacing(14);

    m_title = new QLabel(S::current()->auto_reply_edit_title(), this);
    m_title->setObjectName(QStringLiteral("autoReplyDialogTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    font_scale::tag(m_title, 17);
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, ThemeManager::currentTextColor());
    m_title->setPalette(titlePalette);
    column->addWidget(m_title);

    m_field = new QPlainTextEdit(this);
    m_field->setObjectName(QStringLiteral("autoReplyDialogField"));
    m_field->setPlaceholderText(S::current()->auto_reply_hint());
    new EmojiHighlighter(m_field->document());
    m_field->setPlainText(content);
    // Tab moves on to the buttons instead of typing a tab into the reply.
    m_field->setTabChangesFocus(true);
    // Has to come before the height is measured, which reads the field's font.
    font_scale::tag(m_field, 14);
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::Base, ThemeManager::currentOrFallbackTheme().scaffoldBackground);
    fieldPalette.setColor(QPalette::Text, ThemeManager::currentTextColor());
    fieldPalette.setColor(QPalette::PlaceholderText, QColor(0x99, 0x99, 0x99));
    m_field->setPalette(fieldPalette);
    m_field->setFrameShape(QFrame::NoFrame);
    // Four lines shown; longer texts scroll.
    const QFontMetrics metrics(m_field->font());
    // Four lines, the document margin above and below, and 4 spare pixels: with a line spacing of
    // 18 and a margin of 4 that is 72 + 8 + 4 = 84.
    m_field->setFixedHeight(4 * metrics.lineSpacing() + 2 * int(m_field->document()->documentMargin()) + 4);
    m_field->moveCursor(QTextCursor::End);
    column->addWidget(m_field);
    outer->addLayout(column, 1);

    const dialog_button_row::Buttons buttons = dialog_button_row::add(
        outer, this,
        {S::current()->cancel(), QStringLiteral("autoReplyDialogCancel"), QColor(0x99, 0x99, 0x99)},
        {S::current()->sure(), QStringLiteral("autoReplyDialogOk"), QColor(0x00, 0x63, 0xFF)});
    m_cancel = buttons.cancel;
    m_confirm = buttons.confirm;
    connect(m_cancel, &QPushButton::clicked, this, [this] { leave(false); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { leave(true); });
}

// Removes this dialog's own route by name, not whatever is on top. An empty field still counts as
// a result when confirmed, which differs from cancelling. Without a navigator there is no route to
// leave and nothing happens.
void AutoReplyContentDialog::leave(bool withText)
{
    Navigator *navigator = Navigator::maybeOf(this);
    if (!navigator)
        return;
    if (withText)
        navigator->removeRoute(this, QVariant(m_field->toPlainText()));
    else
        navigator->removeRoute(this);
}

// The width is fixed and the height follows from it: where the layout's height depends on its
// width, it is asked for 300 exactly, as the plain hint may assume another width.
QSize AutoReplyContentDialog::sizeHint() const
{
    const int h =
        layout()->hasHeightForWidth() ? layout()->heightForWidth(kWidth) : layout()->sizeHint().height();
    return QSize(kWidth, h);
}

void AutoReplyContentDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(path, ThemeManager::currentCardColor());
}
