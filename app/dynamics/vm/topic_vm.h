#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>

#include "app/dynamics/entity/topic_entity.h"

class BaseResponse;
template <typename Record> class PagedRecordModel;

// The state of one topic picker: the level-one topics as side entries and the topics under the chosen one.
// Kind 1 picks among the topics of notes, any other kind among those of circle posts. A failed request
// keeps what is shown.
class TopicVm : public QObject {
    Q_OBJECT
public:
    struct SideEntry {
        std::int64_t value = 0; // the topic's id, 0 without one
        int index = 0;
        QString label;
    };
    using Model = PagedRecordModel<TopicEntity>;

    explicit TopicVm(QObject *parent = nullptr);
    ~TopicVm() override;

    int kind() const { return m_kind; }
    const QList<SideEntry> &sideEntries() const { return m_side; }
    // The highlighted side entry's value: the first entry's once the level-one list arrived.
    std::int64_t currentValue() const { return m_current; }
    Model *children() const { return m_children; }

    // The level-one topics, then the children of the first of them.
    QCoro::Task<void> init(int kind);
    // Highlights the entry of `value` and loads its children; the highlighted one again asks nothing.
    QCoro::Task<void> setCurrentValue(std::int64_t value);

    // The topics of a reply, in order; none when it failed or does not read.
    static std::optional<QList<TopicEntity>> topicsOf(const BaseResponse &response);

signals:
    void changed();

private:
    QCoro::Task<bool> loadChildren(std::int64_t parentId);

    int m_kind = 1;
    QList<SideEntry> m_side;
    std::int64_t m_current = 0;
    Model *m_children = nullptr;
};
