/*
 * Stacks a dialog's widgets in a scrolling column over a hand-painted rounded card. The
 * constructor makes the content widget and its column first, because addTitle(), addField() and
 * addButton() parent to the one and append to the other; the order of those calls is the order on
 * screen. The column's size hint then drives sizeHint(), and whatever a height cap cuts off is
 * reached by scrolling.
 */
#include "app/views/meeting/meeting_dialog_frame.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"

namespace {
constexpr int kFrameRadius = 12;
} // namespace

MeetingDialogFrame::MeetingDialogFrame(QWidget *parent) : QWidget(parent)
{
    // paintEvent() fills just the rounded path, so the corners outside it must let through what
    // lies behind.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The second selector reaches the viewport's child, which is the content widget; an opaque
    // background there would cover the painted card.
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Made without a parent because setWidget() below takes ownership.
    m_content = new QWidget;
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(20, 22, 20, 20);
    m_column->setSpacing(14);
    scroll->setWidget(m_content);
    outer->addWidget(scroll);
}

QSize MeetingDialogFrame::sizeHint() const
{
    // The floor of 120 is applied before the cap, so a small window can still push the height
    // below it.
    int height = std::max(m_column->sizeHint().height(), 120);
    // A frame that is its own window has no host to measure against and stays uncapped. With a
    // share of 0.5, a host 800 high and content of 700, the hint is 400.
    if (const QWidget *host = window(); m_maxHeightShare > 0 && host && host != this)
        height = std::min(height, int(host->height() * m_maxHeightShare));
    return QSize(kWidth, height);
}

void MeetingDialogFrame::dismiss()
{
    // Without a navigator above the frame this does nothing.
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this);
}

QLabel *MeetingDialogFrame::addTitle(const QString &text, Qt::Alignment alignment)
{
    auto *title = new QLabel(text, m_content);
    title->setObjectName(QStringLiteral("meetingDialogTitle"));
    // Keeps markup in the text literal; a label would otherwise detect and render it.
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(alignment);
    QFont font = title->font();
    font.setPixelSize(18);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, ThemeManager::currentTextColor());
    title->setPalette(palette);
    m_column->addWidget(title);
    return title;
}

QLineEdit *MeetingDialogFrame::addField(const QString &hint, const QString &objectName)
{
    auto *field = new QLineEdit(m_content);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    field->setMinimumHeight(40);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, ThemeManager::currentTextColor());
    palette.setColor(QPalette::PlaceholderText, QColor(0x99, 0x99, 0x99));
    field->setPalette(palette);
    m_column->addWidget(field);
    return field;
}

QPushButton *MeetingDialogFrame::addButton(const QString &text, const QString &objectName)
{
    auto *button = new QPushButton(text, m_content);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(42);
    button->setStyleSheet(QStringLiteral("QPushButton { background: #0063FF; color: white; border: none;"
                                         " border-radius: 8px; font-size: 16px; }"));
    m_column->addWidget(button);
    return button;
}

void MeetingDialogFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kFrameRadius, kFrameRadius);
    // The colour is asked for at each paint, so a repaint picks up the current theme.
    painter.fillPath(path, ThemeManager::currentCardColor());
}
