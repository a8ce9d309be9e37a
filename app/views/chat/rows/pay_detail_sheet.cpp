/*
 * Shows the details of a pay notice as a bottom sheet. show() parses the message body and hands a
 * new sheet to the navigator; the constructor stacks the drag handle, title, content and a grid of
 * label and value rows. The sheet paints its own panel with rounded top corners. The mouse
 * handlers share the press position and a pressed flag, and a long enough downward drag removes
 * the sheet's route.
 */
#include "app/views/chat/rows/pay_detail_sheet.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/router/navigator.h"
#include "app/styles/f_style.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/chat/entity/pay_message_entity.h"
#include "app/views/chat/rows/pay_notice_rows.h"

namespace {

constexpr int kPaySheetRadius = 12;
constexpr int kPaySheetLabelColumn = 70;

QLabel *paySheetLabel(const QString &text, QWidget *parent, const QString &name)
{
    auto *label = new QLabel(text, parent);
    // The texts come from the message, and a label would otherwise detect markup by itself; plain
    // text shows a "<b>" as typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setObjectName(name);
    return label;
}

QColor paySheetCard()
{
    // Without a theme manager a fixed colour is used, so the sheet can still be built and painted.
    ThemeManager *themes = ThemeManager::instance();
    return themes ? themes->currentTheme().card : QColor(Qt::white);
}

QColor paySheetText()
{
    ThemeManager *themes = ThemeManager::instance();
    return themes ? themes->currentTheme().onSurface : QColor(0x33, 0x33, 0x33);
}

} // namespace

PayDetailSheet::PayDetailSheet(const PayMessageEntity &entity, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PayDetailSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 10, 20, 24);
    column->setSpacing(10);
    auto *handle = new QWidget(this);
    handle->setObjectName(QStringLiteral("pay.handle"));
    handle->setFixedSize(40, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setStyleSheet(QStringLiteral("background: #CCCCCC; border-radius: 2px;"));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    // Read once and written into the style sheets below, while the card colour is read at each
    // paint.
    const QString text = paySheetText().name();
    QLabel *title = paySheetLabel(entity.title(), this, QStringLiteral("pay.title"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(text));
    column->addWidget(title);
    QLabel *content = paySheetLabel(entity.content(), this, QStringLiteral("pay.content"));
    QFont contentFont = content->font();
    contentFont.setPixelSize(14);
    content->setFont(contentFont);
    content->setStyleSheet(QStringLiteral("color: #999999;"));
    column->addWidget(content);
    auto *rows = new QGridLayout();
    rows->setColumnMinimumWidth(0, kPaySheetLabelColumn);
    rows->setColumnStretch(1, 1);
    rows->setHorizontalSpacing(0);
    rows->setVerticalSpacing(6);
    int r = 0;
    for (const pay_notice::Row &row : pay_notice::detailRows(entity)) {
        QLabel *label = paySheetLabel(row.label, this, QStringLiteral("pay.label"));
        // The same fixed width in each row makes the values start at one x position. Top alignment
        // keeps a label beside the first line of a value that wraps.
        label->setFixedWidth(kPaySheetLabelColumn);
        label->setStyleSheet(QStringLiteral("color: #999999;"));
        QLabel *value = paySheetLabel(row.value, this, QStringLiteral("pay.value"));
        value->setStyleSheet(QStringLiteral("color: %1;").arg(text));
        rows->addWidget(label, r, 0, Qt::AlignTop);
        rows->addWidget(value, r, 1, Qt::AlignTop);
        ++r;
    }
    column->addLayout(rows);
}

void PayDetailSheet::show(QWidget *context, const QString &body)
{
    // Declared outside the try block so that the parsed entity outlives it. A body that fails to
    // parse with a standard exception opens no sheet.
    std::optional<PayMessageEntity> entity;
    try {
        entity = PayMessageEntity::fromJson(body);
    } catch (const std::exception &) {
        return;
    }
    NavigatorDialogOptions options;
    // The nearest navigator: the detail pane when the chat is shown there.
    options.useRootNavigator = false;
    options.barrierColor = Qt::transparent;
    // The sheet reads the entity only during construction, so the local one may end with this
    // function.
    startDetached(Navigator::showBottomSheet(context, new PayDetailSheet(*entity), options),
                  "show a pay notice's details");
}

void PayDetailSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    // Rounded at the top only: the bottom corners are squared off by the rectangle below.
    panel.addRoundedRect(QRectF(rect()), kPaySheetRadius, kPaySheetRadius);
    panel.addRect(QRectF(0, kPaySheetRadius, width(), height() - kPaySheetRadius));
    // The two shapes overlap, and the default odd-even rule would leave a hole there. The winding
    // rule has to be set before simplified() merges them into one outline.
    panel.setFillRule(Qt::WindingFill);
    painter.fillPath(panel.simplified(), paySheetCard());
}

void PayDetailSheet::mousePressEvent(QMouseEvent *event)
{
    // Global coordinates keep the drag distance right even if the sheet itself moves under the
    // pointer.
    m_pressAt = event->globalPosition().toPoint();
    m_pressed = true;
    // Accepting keeps the press from being passed on to the parent widget.
    event->accept();
}

void PayDetailSheet::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    // Only the downward distance counts: an upward drag gives a negative number, and sideways
    // movement is ignored.
    if (event->globalPosition().toPoint().y() - m_pressAt.y() >= kDragCloseDistance) {
        // Cleared before the route is removed, so that further moves of the same drag do not ask
        // for the removal again.
        m_pressed = false;
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->removeRoute(this);
    }
}

void PayDetailSheet::mouseReleaseEvent(QMouseEvent *)
{
    // A drag released too early leaves the sheet open, and the next press measures from its own
    // start.
    m_pressed = false;
}
