/*
 * Draws a message in a rounded box sized to its text and centred on the parent widget. The
 * constructor builds the label, then calls place(), which measures it and sets the geometry. An
 * event filter on the host calls place() again on each resize and keeps the bubble on top when
 * children are added.
 */
#include "app/utils/toast_bubble.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kBubbleMargin = 16;
constexpr int kBubblePadding = 12;
constexpr qreal kBubbleRadius = 5;
} // namespace

ToastBubble::ToastBubble(QWidget *host, const QString &text) : QWidget(host)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);

    m_label = new QLabel(this);
    // Markup in the message is shown literally instead of being interpreted.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(text);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    m_label->setPalette(pal);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kBubblePadding, kBubblePadding, kBubblePadding, kBubblePadding);
    layout->addWidget(m_label);

    // The host must not be null. The label has to exist by now, since place() measures it.
    host->installEventFilter(this);
    place();
}

QString ToastBubble::text() const
{
    return m_label->text();
}

void ToastBubble::place()
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    // In a host 360 wide, maxWidth is 328 and maxTextWidth 304. Text 400 wide wraps at 304 and the
    // box is 328 wide at x = 16; text 100 wide gives a box of 126 at x = 117.
    const int maxWidth = qMax(0, host->width() - 2 * kBubbleMargin);
    const int maxTextWidth = qMax(0, maxWidth - 2 * kBubblePadding);
    const QFontMetrics fm(m_label->font());
    const int natural = fm.horizontalAdvance(m_label->text()) + 2; // +2: rounding of glyph extents
    const int textWidth = qMin(natural, maxTextWidth);
    // heightForWidth gives the wrapped height; one line of the font stands in when it reports
    // nothing positive.
    const int textHeight =
        m_label->heightForWidth(textWidth) > 0 ? m_label->heightForWidth(textWidth) : fm.height();
    const int w = qMin(maxWidth, textWidth + 2 * kBubblePadding);
    const int h = qMin(qMax(0, host->height() - 2 * kBubbleMargin), textHeight + 2 * kBubblePadding);
    setGeometry((host->width() - w) / 2, (host->height() - h) / 2, w, h);
    raise();
}

void ToastBubble::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // 153 of 255 is the 60 % opacity.
    p.setBrush(QColor(0, 0, 0, 153));
    p.drawRoundedRect(rect(), kBubbleRadius, kBubbleRadius);
}

bool ToastBubble::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            place();
        else if (event->type() == QEvent::ChildAdded)
            raise(); // stay above pages pushed after the toast
    }
    // The base returns false, so the host still handles the event itself.
    return QWidget::eventFilter(watched, event);
}
