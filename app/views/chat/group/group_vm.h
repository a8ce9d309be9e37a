#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

#include "app/utils/json_util.h"

// The group cache of the signed-in user, keyed by group id (process-wide). The groups subsystem fills
// the loading from the service; until then the cache stays empty and unchanged.
class GroupVm : public QObject {
    Q_OBJECT
public:
    static GroupVm &instance();

    const QMap<QString, Json> &groups() const { return m_groups; }

    // Reloads the groups; on success calls `callback` and notifies; on failure leaves the cache unchanged.
    QCoro::Task<void> getGroupList(std::function<void()> callback = {});
    void clearAll();

signals:
    void changed();

private:
    GroupVm() = default;

    QMap<QString, Json> m_groups;
};
