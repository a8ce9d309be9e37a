#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

#include "app/views/uzone/entity/circle_leader_admin_entity.h"

class ContactCard;
class QHBoxLayout;
class QLabel;
class QPushButton;

// The management hub of one circle for its leader and sub-leaders: who manages and for how long, the
// pages every manager has (posts, members, the three texts) and, for the leader alone, the avatar, the
// notice, the sub-leaders and the linked groups. The service decides the role; the record is read once.
class CircleLeaderAdminView : public QWidget {
    Q_OBJECT
public:
    explicit CircleLeaderAdminView(std::int64_t circleId, QWidget *parent = nullptr);
    ~CircleLeaderAdminView() override;

    std::int64_t circleId() const { return m_circleId; }
    // The record as read; none before the load, after a failed one, or when the user has no role.
    const std::optional<CircleLeaderAdminEntity> &record() const { return m_record; }
    bool loadFinished() const { return m_loadFinished; }
    bool isLeader() const { return m_record && m_record->type == 1; }

    // The avatar change: a picture file, cropped, uploaded and set as the circle's avatar.
    QCoro::Task<void> changeAvatar();

signals:
    void loaded();

private:
    QCoro::Task<void> load();
    void showRecord();
    void openAvatarSheet();
    void open(QWidget *page);

    std::int64_t m_circleId;
    std::optional<CircleLeaderAdminEntity> m_record;
    bool m_loadFinished = false;
    QHBoxLayout *m_avatarSlot = nullptr;
    QWidget *m_avatar = nullptr;
    QLabel *m_nickname = nullptr;
    QLabel *m_badge = nullptr;
    QLabel *m_manageTime = nullptr;
    ContactCard *m_leaderCard = nullptr;
};
