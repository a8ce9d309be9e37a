#pragma once

#include <QWidget>

#include "app/views/live/entity/live_home_list_detail_entity.h"

class QLabel;
class QToolButton;

namespace live {

// The end of a live: how many watched, the streamer, and (for the streamer, not shown to viewers) the
// live's income, on a near-black page of its own. The close icon takes the page away.
class EndLiveView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAvatar = 70;

    explicit EndLiveView(LiveHomeListDetailEntity record, QWidget *parent = nullptr);

    const LiveHomeListDetailEntity &record() const { return m_record; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *watchedLabel() const { return m_watched; }
    QLabel *nicknameLabel() const { return m_nickname; }
    QWidget *avatar() const { return m_avatar; }
    QWidget *incomeCard() const { return m_income; }
    QToolButton *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LiveHomeListDetailEntity m_record;
    QLabel *m_title = nullptr;
    QLabel *m_watched = nullptr;
    QLabel *m_nickname = nullptr;
    QWidget *m_avatar = nullptr;
    QWidget *m_income = nullptr;
    QToolButton *m_close = nullptr;
};

} // namespace live
