#include "app/views/chat/voice/voice_widget.h"

#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace {
const QColor kBox(0xFF, 0xFF, 0xFF);
const QColor kText(0x99, 0x99, 0x99);
constexpr int kTextPixelSize = 14;
constexpr int kTextInset = 8;
} // namespace

VoiceWidget::VoiceWidget(SendCallback send, QWidget *parent) : QWidget(parent), m_send(std::move(send))
{
    setObjectName(QStringLiteral("voice-recorder"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(placeholderText());
}

QString VoiceWidget::placeholderText()
{
    return QStringLiteral("语音录制即将推出");
}

QSize VoiceWidget::sizeHint() const
{
    return {200, kHeight};
}

QSize VoiceWidget::minimumSizeHint() const
{
    return {kHeight, kHeight};
}

void VoiceWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(box, kBox);
    QFont font = this->font();
    font.setPixelSize(kTextPixelSize);
    painter.setFont(font);
    painter.setPen(kText);
    const QRect textRect = rect().adjusted(kTextInset, 0, -kTextInset, 0);
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine,
                     QFontMetrics(font).elidedText(placeholderText(), Qt::ElideRight, textRect.width()));
}
