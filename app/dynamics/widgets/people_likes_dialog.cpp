/*
 * Shows a small card with three counters and a button that closes it. The constructor builds
 * everything once from the counters it is given, pairing each text with an icon painted by
 * rowIcon, and keeps the text labels so that rowTexts can read them back. The widget's background
 * is translucent; paintEvent draws the rounded card behind the labels. Closing goes through the
 * Navigator that holds the dialog as a route.
 */
#include "app/dynamics/widgets/people_likes_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/router/navigator.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "l10n/s.h"

namespace people_likes_dialog {

constexpr int kIcon = 28;

// The row icons: a note, a heart and a star on tinted discs.
QPixmap rowIcon(int kind)
{
    static const QColor tints[] = {QColor(0x5B, 0x8D, 0xF5), QColor(0xFF, 0x4D, 0x6A),
                                   QColor(0xFF, 0xB3, 0x00)};
    // Twice the pixels for sharp edges: the pixmap is 56 by 56, and its ratio of 2 lets the
    // drawing below use coordinates from 0 to 28.
    const qreal ratio = 2.0;
    QPixmap pixmap(int(kIcon * ratio), int(kIcon * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // `kind` indexes the tints directly, so it must be 0, 1 or 2.
    const QColor tint = tints[kind];
    QColor disc = tint;
    // 40 of 255 leaves the disc at about 16 percent, with the figure in the full tint on top.
    disc.setAlpha(40);
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(QRectF(0, 0, kIcon, kIcon));
    p.setBrush(tint);
    const QPointF c(kIcon / 2.0, kIcon / 2.0);
    if (kind == 0) {
        p.drawRoundedRect(QRectF(c.x() - 6, c.y() - 8, 12, 16), 2, 2);
        p.setPen(QPen(Qt::white, 1.5));
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(c.x() - 3.5, c.y() - 4 + 4 * i), QPointF(c.x() + 3.5, c.y() - 4 + 4 * i));
    } else if (kind == 1) {
        QPainterPath heart;
        // Starts at the lower tip, curves up the left side to the notch, then down the right side
        // with mirrored control points.
        heart.moveTo(c.x(), c.y() + 7);
        heart.cubicTo(c.x() - 12, c.y() - 1, c.x() - 5, c.y() - 11, c.x(), c.y() - 4);
        heart.cubicTo(c.x() + 5, c.y() - 11, c.x() + 12, c.y() - 1, c.x(), c.y() + 7);
        p.drawPath(heart);
    } else {
        QPainterPath star;
        for (int i = 0; i < 10; ++i) {
            // Starts straight up, as y grows downwards, and turns 36 degrees a step. Even steps
            // lie 9 from the centre and odd ones 4, which gives five tips with notches between;
            // the first tip is at (14, 5).
            const double angle = -M_PI / 2 + i * M_PI / 5;
            const double radius = i % 2 == 0 ? 9 : 4;
            const QPointF point(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
            i == 0 ? star.moveTo(point) : star.lineTo(point);
        }
        star.closeSubpath();
        p.drawPath(star);
    }
    return pixmap;
}

QString countText(const std::optional<std::int64_t> &value)
{
    return QString::number(value.value_or(0));
}

} // namespace people_likes_dialog

PeopleLikesDialog::PeopleLikesDialog(const DynamicsUserHomeInfo &counters, QWidget *parent) : QWidget(parent)
{
    using namespace people_likes_dialog;
    setObjectName(QStringLiteral("PeopleLikesDialog"));
    // Leaves the corners outside the rounded card see-through; paintEvent fills the rest.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(kWidth);
    const S &s = *S::current();
    // Without a theme manager the light theme supplies the colours, here and in paintEvent.
    const ThemeManager *manager = ThemeManager::instance();
    const AppTheme &t = manager ? manager->currentTheme() : theme_constants::lightTheme();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(12);
    auto *title = new QLabel(s.dynamics_like(), this);
    title->setObjectName(QStringLiteral("likesTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont = title->font();
    titleFont.setPixelSize(17);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(t.onSurface.name()));
    column->addWidget(title);
    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(t.divider.name()));
    column->addWidget(divider);

    const QString gap = QStringLiteral("  ");
    // The order must match the kinds of rowIcon, because one index picks both: posts with the
    // note, likes with the heart, collects with the star.
    const QString texts[] = {s.dynamics_info_post_count() + gap + countText(counters.postCount),
                             s.dynamics_info_like_count() + gap + countText(counters.getLikesCount),
                             s.dynamics_info_collect_count() + gap + countText(counters.getCollectCount)};
    for (int i = 0; i < 3; ++i) {
        auto *row = new QHBoxLayout();
        row->setSpacing(10);
        auto *icon = new QLabel(this);
        icon->setPixmap(rowIcon(i));
        icon->setFixedSize(kIcon, kIcon);
        row->addWidget(icon);
        auto *text = new QLabel(texts[i], this);
        // Plain text keeps a label from reading its string as markup.
        text->setTextFormat(Qt::PlainText);
        text->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(t.onSurface.name()));
        row->addWidget(text, 1);
        // Appended from top to bottom, the order in which rowTexts returns them.
        m_rows << text;
        column->addLayout(row);
    }
    m_ok = new QPushButton(s.dynamics_info_i_know(), this);
    m_ok->setObjectName(QStringLiteral("likesOk"));
    m_ok->setCursor(Qt::PointingHandCursor);
    m_ok->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 18px;"
                       " padding: 9px; font-size: 15px; }")
            .arg(theme_constants::accentColor.name()));
    column->addSpacing(6);
    column->addWidget(m_ok);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        // The dialog takes itself off the navigator that holds it; if none is found, the click
        // changes nothing.
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->removeRoute(this);
    });
}

QStringList PeopleLikesDialog::rowTexts() const
{
    QStringList texts;
    for (const QLabel *row : m_rows)
        texts << row->text();
    return texts;
}

void PeopleLikesDialog::paintEvent(QPaintEvent *)
{
    const ThemeManager *manager = ThemeManager::instance();
    const AppTheme &t = manager ? manager->currentTheme() : theme_constants::lightTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // No pen, so the card has no outline and its fill reaches the widget's edge.
    p.setPen(Qt::NoPen);
    p.setBrush(t.card);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}
