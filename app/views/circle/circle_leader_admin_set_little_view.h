#pragma once

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <cstdint>

#include "app/views/uzone/entity/circle_admin_people_entity.h"

class CircleMemberModel;
class CircleMemberRowDelegate;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

// The leader's page of sub-leaders: how many there are ("n/5"; five is what the page suggests, the service
// decides) and the two pickers that appoint and dismiss them. It reloads the count whenever a picker
// closes, however it closed.
class CircleLeaderAdminSetLittleView : public QWidget {
    Q_OBJECT
public:
    explicit CircleLeaderAdminSetLittleView(std::int64_t circleId, QWidget *parent = nullptr);

    std::int64_t circleId() const { return m_circleId; }
    const QList<CircleAdminPeopleDetailEntity> &subLeaders() const { return m_subLeaders; }
    QLabel *countLabel() const { return m_count; }
    QPushButton *appointRow() const { return m_appoint; }
    QPushButton *dismissRow() const { return m_dismiss; }

    QCoro::Task<void> reload();

signals:
    void reloaded();

private:
    QCoro::Task<void> openPicker(int mode);

    std::int64_t m_circleId;
    QList<CircleAdminPeopleDetailEntity> m_subLeaders;
    QLabel *m_count = nullptr;
    QPushButton *m_appoint = nullptr;
    QPushButton *m_dismiss = nullptr;
};

// The member picker of the sub-leader page: mode 1 offers the plain members to appoint, mode 2 the leader
// and the sub-leaders to dismiss. The candidates are read once (the first 1000 members); a submitted search
// narrows what is shown by a case-sensitive part of the nickname (members without one always show) and
// keeps the choice. The action sends the chosen ids in the order chosen, after a confirmation when
// dismissing, and closes the picker with 1 once the service agreed.
class CircleLeaderAdminSelectPeopleView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAppoint = 1;
    static constexpr int kDismiss = 2;
    static constexpr std::int64_t kCandidateLimit = 1000;

    CircleLeaderAdminSelectPeopleView(std::int64_t circleId, int mode, QWidget *parent = nullptr);
    ~CircleLeaderAdminSelectPeopleView() override;

    std::int64_t circleId() const { return m_circleId; }
    int mode() const { return m_mode; }

    // The members of a page read for the picker's mode become the candidates, all shown.
    void showCandidates(const CircleAdminPeopleEntity &page);
    void search(const QString &text);
    bool isSelect(std::int64_t userId) const;
    // Chooses the member, or takes every choice of that id back.
    void toggle(const CircleAdminPeopleDetailEntity &member);
    // The action's text: "添加" / "添加(n)" or "移除" / "移除(n)".
    QString actionText() const;
    // The action: asks for a choice, confirms a dismissal, then sends.
    void submit();
    QCoro::Task<void> addOrRemove();

    const QList<CircleAdminPeopleDetailEntity> &candidates() const { return m_candidates; }
    const QList<CircleAdminPeopleDetailEntity> &chosen() const { return m_chosen; }
    CircleMemberModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    CircleMemberRowDelegate *delegate() const { return m_delegate; }
    QLineEdit *searchBox() const { return m_search; }
    QPushButton *actionButton() const { return m_action; }

signals:
    void candidatesLoaded();

private:
    QCoro::Task<void> loadCandidates();
    void showChoice();

    std::int64_t m_circleId;
    int m_mode;
    QList<CircleAdminPeopleDetailEntity> m_candidates;
    QList<CircleAdminPeopleDetailEntity> m_chosen;
    CircleMemberModel *m_model = nullptr;
    CircleMemberRowDelegate *m_delegate = nullptr;
    QListView *m_list = nullptr;
    QLineEdit *m_search = nullptr;
    QPushButton *m_action = nullptr;
    bool m_sending = false;
};
