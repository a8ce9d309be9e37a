/*
 * Draws the letter strip and turns pointer positions on it into letters. A left press on the strip
 * starts a drag; that press and the moves after it go through touch, which gets the index from
 * getIndex, reports the letter and shows the bubble until the release. m_bubbleHidden ties
 * painting to input: it decides both whether a letter is highlighted and whether the mask leaves
 * only the strip reachable. A filter on the parent keeps the geometry up to date.
 */
#include "app/views/contact/widget/index_bar.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "app/theme/theme_constants.h"
#include "app/utils/utils.h"

namespace {

constexpr int kLetterCount = 27;
// Bubble positions are vertical alignments starting at -1.1: "A" (0) sits at -1.1, "N" (13) at
// about -0.08 and "#" (26) at about 0.94.
constexpr double kBubbleStep = 2.2 / 28;
constexpr double kBubbleTop = -1.1;
constexpr double kBubbleAlignX = -0.2;

} // namespace

IndexBar::IndexBar(std::function<void(const QString &)> onLetter, QWidget *parent)
    : QWidget(parent), m_onLetter(std::move(onLetter))
{
    setObjectName(QStringLiteral("IndexBar"));
    setAttribute(Qt::WA_NoSystemBackground);
    if (parent)
        parent->installEventFilter(this);
    reposition();
    setBubbleHidden(true);
    raise();
}

const QStringList &IndexBar::letters()
{
    // Built once and shared. It must hold kLetterCount entries, since touch and paintEvent index
    // it with at() up to 26.
    static const QStringList all = [] {
        QStringList out;
        for (char c = 'A'; c <= 'Z'; ++c)
            out << QString(QLatin1Char(c));
        out << QStringLiteral("#");
        return out;
    }();
    return all;
}

int IndexBar::windowHeight() const
{
    return Utils::screenHeight(this);
}

void IndexBar::reposition()
{
    const int h = windowHeight();
    const int parentWidth = parentWidget() ? parentWidget()->width() : kWidth;
    setGeometry(parentWidth - kWidth, h / 8, kWidth, h / 2);
    if (m_bubbleHidden)
        setBubbleHidden(true); // the strip's mask follows the new height
}

bool IndexBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        reposition();
    return QWidget::eventFilter(watched, event);
}

int IndexBar::getIndex(const QPoint &globalPos) const
{
    // At a window height of 810 a letter is 405 / 27 = 15 high, so y = 100 gives 6, "G". A drag
    // can run past either end of the strip: y = -20 clamps to 0 and y = 500 to 26.
    const double letterHeight = windowHeight() / 2.0 / kLetterCount;
    if (letterHeight <= 0)
        return 0;
    const double local = mapFromGlobal(globalPos).y();
    const int index = int(std::trunc(local / letterHeight));
    return std::clamp(index, 0, kLetterCount - 1);
}

QRect IndexBar::letterRect(int index) const
{
    const double letterHeight = height() / double(kLetterCount);
    const int cx = width() - kStripWidth / 2;
    // Half a slot is added to centre the circle: with slots 15 high, index 0 centres at 7.5,
    // rounded to 8.
    const int cy = int(std::round((index + 0.5) * letterHeight));
    return QRect(cx - kCircle / 2, cy - kCircle / 2, kCircle, kCircle);
}

QRect IndexBar::bubbleRect() const
{
    // Alignment in the bubble area (the left 90): -1 puts the box at the start, 1 at the end.
    const int areaWidth = width() - kStripWidth;
    // At 120 wide the area is 90, so x = 0.4 * (90 - 40) = 20.
    const int x = int(std::round((1 + kBubbleAlignX) / 2 * (areaWidth - kBubble)));
    const int y = int(std::round((1 + m_bubblePosition) / 2 * (height() - kBubble)));
    return QRect(x, y, kBubble, kBubble);
}

void IndexBar::setBubbleHidden(bool hidden)
{
    m_bubbleHidden = hidden;
    // Hidden, only the strip takes the pointer; the rest lets it through to the list below.
    if (hidden)
        setMask(QRegion(width() - kStripWidth, 0, kStripWidth, std::max(1, height())));
    else
        clearMask();
    update();
}

// Runs for each move of a drag, so the callback can get the same letter several times in a row.
void IndexBar::touch(const QPoint &globalPos)
{
    const int index = getIndex(globalPos);
    const QString letter = letters().at(index);
    if (m_onLetter)
        m_onLetter(letter);
    m_currentLetter = letter;
    m_bubblePosition = index * kBubbleStep + kBubbleTop;
    setBubbleHidden(false);
}

void IndexBar::mousePressEvent(QMouseEvent *event)
{
    // While the bubble shows there is no mask, so a press left of the strip can arrive here and
    // has to be turned away by its position. Ignored, it passes on to the parent.
    if (event->button() != Qt::LeftButton || event->position().x() < width() - kStripWidth) {
        event->ignore();
        return;
    }
    m_dragging = true;
    touch(event->globalPosition().toPoint());
}

void IndexBar::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        touch(event->globalPosition().toPoint());
}

void IndexBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        event->ignore();
        return;
    }
    m_dragging = false;
    setBubbleHidden(true);
}

void IndexBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    for (int i = 0; i < kLetterCount; ++i) {
        const QRect box = letterRect(i);
        const bool highlighted = !m_bubbleHidden && letters().at(i) == m_currentLetter;
        if (highlighted) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme_constants::accentColor);
            painter.drawEllipse(box);
        }
        painter.setPen(highlighted ? QColor(Qt::white) : QColor(0x66, 0x66, 0x66));
        painter.drawText(box, Qt::AlignCenter, letters().at(i));
    }
    if (m_bubbleHidden)
        return;
    const QRect bubble = bubbleRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x80, 0x80, 0x80, 0x80));
    painter.drawRoundedRect(bubble, 6, 6);
    QFont big = painter.font();
    big.setPixelSize(35);
    painter.setFont(big);
    painter.setPen(Qt::white);
    painter.drawText(bubble, Qt::AlignCenter, m_currentLetter);
}
