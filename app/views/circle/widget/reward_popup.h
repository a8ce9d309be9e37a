#pragma once

#include <QList>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "app/views/circle/entity/circle_sign_in_reward.h"

class QLabel;
class QPushButton;

// The popup after a daily sign-in: the rewards, the level badges either side of the experience bar, the
// experience and the distance to the next level, the done button; the close button under the card.
class RewardPopup : public QWidget {
    Q_OBJECT
public:
    RewardPopup(QList<Reward> rewards, std::int64_t value, std::int64_t nextValue,
                std::function<void()> onDone, std::function<void()> onClose, QWidget *parent = nullptr);

    // The share of the bar filled: value / nextValue within 0..1; a threshold of 0 fills it.
    static double fillFraction(std::int64_t value, std::int64_t nextValue);
    // The levels of the badges at the left and the right end.
    static std::pair<std::int64_t, std::int64_t> badgeLevels(std::int64_t value);

    const QList<Reward> &rewards() const { return m_rewards; }
    double fill() const { return m_fill; }
    QString leftBadge() const;
    QString rightBadge() const;
    QString experienceText() const;
    QString distanceText() const;
    QPushButton *doneButton() const { return m_done; }
    QPushButton *closeButton() const { return m_close; }

    // Opens on the pane's or the root navigator over a 60 % black backdrop.
    static RewardPopup *open(QWidget *context, RewardPopup *popup);
    void dismiss();

private:
    QList<Reward> m_rewards;
    double m_fill = 0;
    QLabel *m_left = nullptr;
    QLabel *m_right = nullptr;
    QLabel *m_experience = nullptr;
    QLabel *m_distance = nullptr;
    QPushButton *m_done = nullptr;
    QPushButton *m_close = nullptr;
};
