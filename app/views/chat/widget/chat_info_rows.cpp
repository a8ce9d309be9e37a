/*
 * Builds the rows, cards and confirmation dialog that settings pages are put together from. A page
 * makes a row with row() or switchRow() and places it in a Card, whose column then owns its place
 * and width. Widgets passed in are reparented to the row or card that receives them, so Qt's
 * parent chain deletes them along with it.
 */
#include "app/views/chat/widget/chat_info_rows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "app/desktop/desktop_workspace.h"
#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/chat/widget/chat_confirm_dialog.h"
#include "app/views/chat/widget/chat_setting_switch.h"

namespace chat_info_rows {

Card::Card(QWidget *parent) : QWidget(parent)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

void Card::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
    // The colour is fetched at each paint, so a repaint is enough to follow a theme change; text()
    // fixes its colour when the label is made.
    painter.fillPath(path, ThemeManager::currentCardColor());
}

QLabel *text(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Keeps markup in the string from being rendered, since QLabel would otherwise detect rich
    // text by itself.
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = label->font();
    font.setPixelSize(16);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ThemeManager::currentTextColor());
    label->setPalette(palette);
    return label;
}

ElidedLabel::ElidedLabel(QString full, QWidget *parent) : QLabel(parent), m_full(std::move(full))
{
    setTextFormat(Qt::PlainText);
    setMinimumWidth(0);
    // The label's size hint comes from the already shortened text. Ignoring it horizontally lets
    // the layout alone set the width, so the label can grow again and never forces its row wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    refresh();
}

void ElidedLabel::setFullText(const QString &text)
{
    m_full = text;
    setAccessibleName(text);
    refresh();
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // Cuts again from the full text, not from what is shown, so a wider label regains its lost
    // characters.
    refresh();
}

void ElidedLabel::refresh()
{
    setText(fontMetrics().elidedText(m_full, Qt::ElideRight, qMax(0, width())));
}

ElidedLabel *value(const QString &text, QWidget *parent)
{
    auto *label = new ElidedLabel(text, parent);
    // The constructor leaves the accessible name unset, and the visible text may be cut, so the
    // full value is given here.
    label->setAccessibleName(text);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont font = label->font();
    font.setPixelSize(14);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color:#999999;"));
    return label;
}

QPushButton *row(const QString &text, const QString &name, QWidget *parent, QWidget *trailing)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(kRowHeight);
    // Keeps Enter in a surrounding dialog from pressing the row.
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;text-align:left;}"
                                         "QPushButton:pressed{background:rgba(0,0,0,0.05);}"));
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(16, 0, 14, 0);
    // Qualified because the parameter `text` hides the function of the same name.
    layout->addWidget(chat_info_rows::text(text, button));
    if (trailing) {
        layout->addSpacing(12);
        trailing->setParent(button);
        // The trailing widget takes all the spare width, which is what an ElidedLabel is cut to;
        // without one, a stretch keeps the arrow at the right.
        layout->addWidget(trailing, 1);
    } else {
        layout->addStretch(1);
    }
    auto *arrow = new QLabel(QStringLiteral("›"), button);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = arrow->font();
    font.setPixelSize(22);
    arrow->setFont(font);
    arrow->setStyleSheet(QStringLiteral("color:#B2B2B2;"));
    layout->addWidget(arrow);
    return button;
}

QWidget *switchRow(const QString &text, ChatSettingSwitch *toggle, QWidget *parent)
{
    // A plain widget and not a button, so only the switch itself reacts to clicks.
    auto *rowWidget = new QWidget(parent);
    rowWidget->setFixedHeight(kRowHeight);
    auto *layout = new QHBoxLayout(rowWidget);
    layout->setContentsMargins(16, 0, 14, 0);
    layout->addWidget(chat_info_rows::text(text, rowWidget));
    layout->addStretch(1);
    toggle->setParent(rowWidget);
    toggle->setAccessibleName(text);
    layout->addWidget(toggle);
    return rowWidget;
}

Card *cardOf(QWidget *row, QWidget *parent)
{
    auto *card = new Card(parent);
    row->setParent(card);
    card->column()->addWidget(row);
    return card;
}

void showConfirm(QWidget *context, const QString &title, const QString &content,
                 std::function<void()> onConfirm)
{
    NavigatorDialogOptions options;
    options.useRootNavigator = desktop_workspace::useRootNavigator(context);
    // Made without a parent and handed to the navigator to show. The call returns at once; the
    // answer arrives only through onConfirm.
    auto *dialog = new ChatConfirmDialog(title, content, std::move(onConfirm));
    startDetached(Navigator::showDialog(context, dialog, options), "chat info: confirm");
}

} // namespace chat_info_rows
