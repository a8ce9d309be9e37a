#include "app/dynamics/views/other_dynamics_people_info.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/components/http_header_net_work_image.h"

OtherDynamicsPeopleInfo::OtherDynamicsPeopleInfo(QString userId, DynamicsUserHomeInfo counters,
                                                 QWidget *parent)
    : QWidget(parent), m_userId(std::move(userId)), m_counters(std::move(counters))
{
    setObjectName(QStringLiteral("OtherDynamicsPeopleInfo"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_navBar = new FNavBar(QStringLiteral("动态"), this);
    column->addWidget(m_navBar);
    auto *avatar = new HttpHeaderNetWorkImage(m_userId, 64, 64, {}, this);
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    const auto count = [](const std::optional<std::int64_t> &value) {
        return QString::number(value.value_or(0));
    };
    m_countersLabel = new QLabel(
        QStringLiteral("关注 %1  粉丝 %2  获赞 %3")
            .arg(count(m_counters.subCount), count(m_counters.funsCount), count(m_counters.likeCount)),
        this);
    m_countersLabel->setObjectName(QStringLiteral("peopleCounters"));
    m_countersLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(m_countersLabel);
    column->addStretch(1);
}
