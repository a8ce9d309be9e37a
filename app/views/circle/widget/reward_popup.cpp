/*
 * Builds the popup that shows rewards and progress towards the next level, all from the values
 * given to the constructor. fillFraction and badgeLevels turn the experience into the filled share
 * of the bar and the two badge numbers; nothing is recalculated later. The card, the close button
 * and the showing and removing of the dialog come from sign_in_popup. A click on either button
 * runs only its callback, so a callback that should close the popup has to call dismiss() itself.
 */
#include "app/views/circle/widget/reward_popup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "app/views/circle/widget/sign_in_popup.h"
#include "l10n/s.h"

namespace {

const QColor kRewardAccent(0xFF, 0x8A, 0x1F);

// The experience bar, filled by a share of its width.
class RewardBar : public QWidget {
public:
    // Expects a share within 0..1, as fillFraction returns it; the bar does not clamp it again.
    RewardBar(double fill, QWidget *parent) : QWidget(parent), m_fill(fill) { setFixedHeight(8); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xF1, 0xE3, 0xD0));
        p.drawRoundedRect(rect(), 4, 4);
        // At 0 only the track is drawn. A share of 0.25 on a bar 160 wide fills the first 40.
        if (m_fill > 0) {
            p.setBrush(kRewardAccent);
            p.drawRoundedRect(QRectF(0, 0, width() * m_fill, height()), 4, 4);
        }
    }

private:
    double m_fill;
};

QLabel *rewardLabel(const QString &text, int px, bool bold, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text keeps markup in a reward's value or label from being interpreted; it shows as
    // typed.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setPixelSize(px);
    f.setBold(bold);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
    return label;
}

QLabel *rewardBadge(std::int64_t level, QWidget *parent)
{
    QLabel *badge = rewardLabel(QStringLiteral("LV.") + QString::number(level), 11, true, Qt::white, parent);
    badge->setFixedSize(44, 20);
    // Replaces the style sheet set by rewardLabel, so the white text colour has to be given again.
    // The radius of 10 is half the height, which makes the ends round.
    badge->setStyleSheet(
        QStringLiteral("color: white; background: %1; border-radius: 10px;").arg(kRewardAccent.name()));
    return badge;
}

} // namespace

// Testing for 0 first avoids the division, and converting to double keeps the fraction. 50 of 200
// gives 0.25, 250 of 200 is held at 1, and a negative experience with a positive threshold gives
// 0.
double RewardPopup::fillFraction(std::int64_t value, std::int64_t nextValue)
{
    if (nextValue == 0)
        return 1.0;
    return std::clamp(double(value) / double(nextValue), 0.0, 1.0);
}

// Integer division in C++ truncates towards zero, so negative values need a branch of their own.
// 250 gives base 2 and badges 3 and 4; -50 gives -(149 / 100) = -1 and badges 0 and 1, where plain
// division would give 1 and 2.
std::pair<std::int64_t, std::int64_t> RewardPopup::badgeLevels(std::int64_t value)
{
    // Whole levels of 100 each, rounded towards minus infinity like the threshold arithmetic.
    const std::int64_t base = value >= 0 ? value / 100 : -((-value + 99) / 100);
    return {base + 1, base + 2};
}

RewardPopup::RewardPopup(QList<Reward> rewards, std::int64_t value, std::int64_t nextValue,
                         std::function<void()> onDone, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_rewards(std::move(rewards)), m_fill(fillFraction(value, nextValue))
{
    setObjectName(QStringLiteral("RewardPopup"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(300);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // A warm card with a soft light in its top corner.
    auto *card = new sign_in_popup::Card(
        QColor(0xFF, 0xE7, 0xC2), 0.35, QColor(0xFF, 0xF8, 0xEE),
        [](QPainter &p, const QRect &box) {
            // Card::paintEvent hands over its painter with no pen and antialiasing on. On the
            // card's width of 300 the disc is centred at x 260 with a radius of 46, so it runs
            // past the top and right edges.
            p.setBrush(QColor(255, 255, 255, 110));
            p.drawEllipse(QPointF(box.width() - 40, 24), 46, 46);
        },
        this);
    auto *inside = new QVBoxLayout(card);
    inside->setContentsMargins(20, 22, 20, 18);
    inside->setSpacing(12);
    inside->addWidget(
        rewardLabel(S::current()->circle_reward_title(), 18, true, QColor(0x6B, 0x3A, 0x0F), card));

    // The card leaves 260 inside its margins. Three tiles need 3 * 76 + 2 * 10 = 248 and fit; a
    // fourth brings them to 334 and the strip scrolls sideways.
    auto *strip = new QScrollArea(card);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setWidgetResizable(true);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *tiles = new QWidget;
    auto *row = new QHBoxLayout(tiles);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Reads m_rewards because the parameter was moved from in the initialiser list.
    for (const Reward &reward : std::as_const(m_rewards)) {
        auto *tile = new QWidget(tiles);
        tile->setFixedSize(76, 64);
        tile->setStyleSheet(QStringLiteral("background: rgba(255, 138, 31, 0.12); border-radius: 8px;"));
        auto *t = new QVBoxLayout(tile);
        t->setContentsMargins(4, 8, 4, 8);
        t->setSpacing(2);
        t->addWidget(rewardLabel(reward.value, 17, true, kRewardAccent, tile));
        t->addWidget(rewardLabel(reward.label, 12, false, QColor(0x8C, 0x6A, 0x4A), tile));
        row->addWidget(tile);
    }
    // The strip stretches its content to its own width, so this takes up the rest and keeps a few
    // tiles at the left.
    row->addStretch(1);
    // The scroll area takes ownership of the tiles, which were created without a parent. Their
    // layout must be in place before this call.
    strip->setWidget(tiles);
    strip->setFixedHeight(72);
    inside->addWidget(strip);

    const auto [left, right] = badgeLevels(value);
    auto *levels = new QHBoxLayout;
    m_left = rewardBadge(left, card);
    m_right = rewardBadge(right, card);
    levels->addWidget(m_left);
    // The stretch of 1 gives the bar all the width between the two fixed badges.
    levels->addWidget(new RewardBar(m_fill, card), 1, Qt::AlignVCenter);
    levels->addWidget(m_right);
    inside->addLayout(levels);

    auto *numbers = new QHBoxLayout;
    m_experience = rewardLabel(S::current()->circle_reward_experience(value, nextValue), 12, false,
                               QColor(0x8C, 0x6A, 0x4A), card);
    m_distance = rewardLabel(S::current()->circle_reward_to_next(nextValue - value), 12, false,
                             QColor(0x8C, 0x6A, 0x4A), card);
    numbers->addWidget(m_experience);
    numbers->addStretch(1);
    numbers->addWidget(m_distance);
    inside->addLayout(numbers);

    m_done = new QPushButton(S::current()->complete(), card);
    m_done->setObjectName(QStringLiteral("rewardDone"));
    m_done->setCursor(Qt::PointingHandCursor);
    m_done->setFixedHeight(40);
    m_done->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 20px; color: white; "
                                         "font-size: 16px; font-weight: bold; background: %1; }")
                              .arg(kRewardAccent.name()));
    inside->addWidget(m_done);
    inside->addWidget(
        rewardLabel(S::current()->circle_reward_keep_going(), 12, false, QColor(0xA0, 0x86, 0x6C), card));
    column->addWidget(card);

    m_close = sign_in_popup::closeButton(QStringLiteral("rewardClose"), this);
    column->addWidget(m_close, 0, Qt::AlignHCenter);

    // Either callback may be empty, and then the click does nothing.
    connect(m_done, &QPushButton::clicked, this, [onDone = std::move(onDone)] {
        if (onDone)
            onDone();
    });
    connect(m_close, &QPushButton::clicked, this, [onClose = std::move(onClose)] {
        if (onClose)
            onClose();
    });
}

// This and the next three accessors read the labels themselves, so they return the text as shown.
QString RewardPopup::leftBadge() const
{
    return m_left->text();
}
QString RewardPopup::rightBadge() const
{
    return m_right->text();
}
QString RewardPopup::experienceText() const
{
    return m_experience->text();
}
QString RewardPopup::distanceText() const
{
    return m_distance->text();
}

void RewardPopup::dismiss()
{
    sign_in_popup::dismiss(this);
}

// Returns the popup it was given, so a caller can create, open and keep it in one expression.
RewardPopup *RewardPopup::open(QWidget *context, RewardPopup *popup)
{
    sign_in_popup::open(context, popup, QColor(0, 0, 0, 153), "reward popup");
    return popup;
}
