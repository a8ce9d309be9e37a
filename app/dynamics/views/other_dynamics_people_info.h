#pragma once

#include <QString>
#include <QWidget>

#include "app/dynamics/entity/dynamics_user_home_info.h"

class FNavBar;
class QLabel;

// A person's dynamics page, opened with the person's id and the counters its router loaded. For now it
// shows the counters under its title; the posts, collects and fan-group tabs come with the person page.
class OtherDynamicsPeopleInfo : public QWidget {
    Q_OBJECT
public:
    OtherDynamicsPeopleInfo(QString userId, DynamicsUserHomeInfo counters, QWidget *parent = nullptr);

    const QString &userId() const { return m_userId; }
    const DynamicsUserHomeInfo &counters() const { return m_counters; }
    FNavBar *navBar() const { return m_navBar; }
    // "关注 n  粉丝 n  获赞 n" as shown.
    QLabel *countersLabel() const { return m_countersLabel; }

private:
    QString m_userId;
    DynamicsUserHomeInfo m_counters;
    FNavBar *m_navBar = nullptr;
    QLabel *m_countersLabel = nullptr;
};
