#include "app/views/my/vip_view.h"

#include <QVBoxLayout>

#include "app/provider/user_info_vm.h"
#include "app/router/router_manager.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/views/my/set/auto_reply_setting_page.h"
#include "app/views/my/set/widgets/settings_card.h"
#include "app/views/my/set/widgets/settings_row.h"

VipView::VipView(QWidget *parent) : PlaceholderPage(QStringLiteral("会员中心"), parent)
{
    setObjectName(QStringLiteral("VipView"));
    auto *card = new SettingsCard(this);
    m_autoReply = new SettingsRow(QStringLiteral("自动回复"), true, card);
    m_autoReply->setObjectName(QStringLiteral("vipAutoReply"));
    card->addRow(m_autoReply);
    auto *holder = new QWidget(this);
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(15, 15, 15, 0);
    holderLayout->addWidget(card);
    if (auto *column = qobject_cast<QVBoxLayout *>(layout()))
        column->insertWidget(1, holder);
    connect(m_autoReply, &QAbstractButton::clicked, this, &VipView::openAutoReply);
}

void VipView::openAutoReply()
{
    const std::optional<QString> &vip = UserInfoVm::instance().currentUser().userVip;
    if (!vip || *vip == QLatin1String("0")) {
        IMToast::showDetached(QStringLiteral("请开通vip"));
        return;
    }
    startDetached(RouterManager::navigateTo(this, new AutoReplySettingPage), "VipView: auto reply");
}
