#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

#include "app/components/list/list_page.h"
#include "app/views/uzone/entity/circle_admin_people_entity.h"

class CircleMemberModel;
class CircleMemberRowDelegate;
class QLabel;
class QLineEdit;
class RefreshListView;

// The members of a circle for its managers: the reported total, a nickname search and, per member, the
// role, the ban and one button that bans or lifts the ban at once (whether that is allowed is the
// service's decision). Pages of 20; a pull or a submitted search starts again at page 1.
class CircleLeaderAdminPeopleView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    explicit CircleLeaderAdminPeopleView(std::int64_t circleId, QWidget *parent = nullptr);
    ~CircleLeaderAdminPeopleView() override;

    std::int64_t circleId() const { return m_circleId; }

    // A refresh asks for page 1 and replaces the list; otherwise the next page is appended. The search
    // box's current text filters by nickname, submitted or not.
    void loadData(bool refresh = false);
    // Bans the member or lifts the ban; on success every row of that member flips.
    QCoro::Task<void> banUser(std::int64_t userId);

    // The latest page record the service sent; none before the first good reply.
    const std::optional<CircleAdminPeopleEntity> &record() const { return m_record; }
    CircleMemberModel *model() const { return m_model; }
    RefreshListView *list() const { return m_list; }
    CircleMemberRowDelegate *delegate() const { return m_delegate; }
    QLineEdit *searchBox() const { return m_search; }
    QLabel *totalLabel() const { return m_total; }

private:
    QCoro::Task<ListPage<CircleAdminPeopleDetailEntity>> fetch(int page, int pageSize);
    void showTotal();

    std::int64_t m_circleId;
    std::optional<CircleAdminPeopleEntity> m_record;
    CircleMemberModel *m_model = nullptr;
    CircleMemberRowDelegate *m_delegate = nullptr;
    RefreshListView *m_list = nullptr;
    QLineEdit *m_search = nullptr;
    QLabel *m_total = nullptr;
    quint64 m_fetchSerial = 0;
};
