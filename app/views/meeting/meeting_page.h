#pragma once

#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <vector>

class MeetingCardDelegate;
class MeetingListModel;
class QLabel;
class QStackedWidget;
class QToolButton;
class RefreshListView;

namespace voice_live {
struct RoomInfoEntity;
}

// The online-meeting lobby: the signed-in user, the four meeting entries (join by number, quick,
// scheduled, history) and today's meetings of the user as cards. A running meeting with a code joins on
// a tap: one's own straight into its room as owner, anyone else's through the guest join (youth gate,
// room password). The list loads when the page opens, on a pull, after a scheduled meeting and when one's
// own room opened from a card closes. Loads are not serialised: the one that finishes last sets the list.
class MeetingPage : public QWidget {
    Q_OBJECT
public:
    explicit MeetingPage(QWidget *parent = nullptr);
    ~MeetingPage() override;

    // Never fails to its caller; a failed or unreadable reply empties the list without a message.
    QCoro::Task<void> _loadMeetingList(bool showLoading = true);
    QCoro::Task<void> _joinMeeting(voice_live::RoomInfoEntity record);
    void _showJoinMeetingDialog(QWidget *context);

    bool loading() const { return m_loading; }
    const std::vector<voice_live::RoomInfoEntity> &meetings() const;
    const QSet<QString> &joiningCodes() const { return m_joiningCodes; }

    RefreshListView *listView() const { return m_list; }
    MeetingListModel *listModel() const { return m_model; }
    MeetingCardDelegate *cardDelegate() const { return m_delegate; }
    // The list area's page now shown: the indicator, the list or the empty state.
    QWidget *currentListArea() const;
    QWidget *indicator() const { return m_indicator; }
    QWidget *emptyState() const { return m_empty; }
    // "加入会议", "快速会议", "预定会议", "历史会议", in order.
    QList<QToolButton *> entries() const { return m_entries; }
    QLabel *nicknameLabel() const { return m_nickname; }

    static constexpr int kPageSize = 100;

private:
    void setLoading(bool loading);
    void setMeetings(std::vector<voice_live::RoomInfoEntity> meetings);
    void setJoining(const QString &code, bool joining);
    void showListArea();
    void cardClicked(const QModelIndex &index);
    QCoro::Task<void> scheduleMeeting();

    bool m_loading = true;
    QSet<QString> m_joiningCodes;
    MeetingListModel *m_model = nullptr;
    MeetingCardDelegate *m_delegate = nullptr;
    RefreshListView *m_list = nullptr;
    QStackedWidget *m_area = nullptr;
    QWidget *m_indicator = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_nickname = nullptr;
    QList<QToolButton *> m_entries;
};
