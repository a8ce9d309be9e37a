#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>

#include "app/dynamics/entity/topic_entity.h"

template <typename Record> class PagedRecordModel;

// The state of the circle square, one per process: the categories of the side bar, the circles of the
// chosen entry and the results of the last search. Each list takes only the reply of its latest request, so
// a slow reply of an entry left earlier never replaces the one chosen since. The search results belong to
// the signed-in user and go with every sign-out.
class SelectCircleSortVm : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t kRecommendValue = -1;

    struct SideItem {
        QString label;
        std::int64_t value = 0; // the category's id (0 without one), kRecommendValue for "推荐"
        bool operator==(const SideItem &) const = default;
    };
    using Model = PagedRecordModel<TopicEntity>;

    static SelectCircleSortVm &instance();

    const QList<SideItem> &sideItems() const { return m_side; }
    std::int64_t currentValue() const { return m_current; }
    Model *squareCircles() const { return m_square; }
    Model *searchResults() const { return m_search; }

    // At every opening: both lists emptied, the categories, then the recommended circles.
    QCoro::Task<void> init();
    // The recommended circles for kRecommendValue, else the circles of that category.
    QCoro::Task<void> setCurrentValue(std::int64_t value);
    // The circles whose name holds `query` (every circle when it is empty).
    QCoro::Task<void> search(QString query);
    // Toggles following the circle; on success its first card in each list shows the other state.
    QCoro::Task<bool> followCircle(std::int64_t id);

    // Drops the search results and every reply still on its way.
    void clearAll();

signals:
    void changed();

private:
    explicit SelectCircleSortVm(QObject *parent = nullptr);
    QCoro::Task<void> loadSquare(std::int64_t value);

    QList<SideItem> m_side;
    std::int64_t m_current = kRecommendValue;
    Model *m_square = nullptr;
    Model *m_search = nullptr;
    quint64 m_squareTicket = 0;
    quint64 m_searchTicket = 0;
    quint64 m_sideTicket = 0;
};
