#include "app/views/my/set/setting.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/chat/background/set_chat_background_view.h"
#include "app/views/my/set/account_and_safe.h"
#include "app/views/my/set/set_privacy.h"
#include "app/views/my/set/switch_account.h"
#include "app/views/my/set/youth_mode_service.h"
#include "app/views/my/set/youth_mode_view.h"
#include "l10n/s.h"

namespace {

const QString kSettingRowStyle =
    QStringLiteral("QPushButton{text-align:left;padding:0 16px;border:none;font-size:15px;"
                   "background:transparent;}"
                   "QPushButton:pressed{background:rgba(128,128,128,40);}");

} // namespace

Setting::Setting(QWidget *parent) : PlaceholderPage(QStringLiteral("设置"), parent)
{
    setObjectName(QStringLiteral("Setting"));
    m_chatBackgroundRow = new QPushButton(QStringLiteral("聊天背景"), this);
    m_chatBackgroundRow->setObjectName(QStringLiteral("settingChatBackground"));
    m_chatBackgroundRow->setCursor(Qt::PointingHandCursor);
    m_chatBackgroundRow->setFixedHeight(52);
    m_chatBackgroundRow->setStyleSheet(kSettingRowStyle);
    // Right below the app bar, above the note that the other entries come later.
    if (auto *column = qobject_cast<QBoxLayout *>(layout()))
        column->insertWidget(1, m_chatBackgroundRow);
    connect(m_chatBackgroundRow, &QPushButton::clicked, this, [this] {
        startDetached(RouterManager::navigateTo(this, new SetChatBackgroundView()),
                      "open the chat background");
    });

    m_youthModeRow = new QPushButton(QStringLiteral("未成年人模式"), this);
    m_youthModeRow->setObjectName(QStringLiteral("settingYouthMode"));
    m_youthModeRow->setCursor(Qt::PointingHandCursor);
    m_youthModeRow->setFixedHeight(52);
    m_youthModeRow->setStyleSheet(kSettingRowStyle);
    auto *rowLayout = new QHBoxLayout(m_youthModeRow);
    rowLayout->setContentsMargins(16, 0, 16, 0);
    rowLayout->addStretch(1);
    m_youthModeValue = new QLabel(m_youthModeRow);
    m_youthModeValue->setObjectName(QStringLiteral("settingYouthModeValue"));
    m_youthModeValue->setTextFormat(Qt::PlainText);
    m_youthModeValue->setStyleSheet(QStringLiteral("color:#8A9099;font-size:14px;"));
    m_youthModeValue->setAttribute(Qt::WA_TransparentForMouseEvents);
    rowLayout->addWidget(m_youthModeValue);
    if (auto *column = qobject_cast<QBoxLayout *>(layout()))
        column->insertWidget(2, m_youthModeRow);
    connect(m_youthModeRow, &QPushButton::clicked, this, [this] {
        startDetached(RouterManager::navigateTo(this, new YouthModeView()), "open youth mode");
    });
    // The account entries, after the two above.
    const auto addRow = [this](const QString &text, const QString &name, int at, auto makePage) {
        auto *row = new QPushButton(text, this);
        row->setObjectName(name);
        row->setCursor(Qt::PointingHandCursor);
        row->setFixedHeight(52);
        row->setStyleSheet(kSettingRowStyle);
        if (auto *column = qobject_cast<QBoxLayout *>(layout()))
            column->insertWidget(at, row);
        connect(row, &QPushButton::clicked, this, [this, makePage] {
            startDetached(RouterManager::navigateTo(this, makePage()), "Setting.open");
        });
        return row;
    };
    m_accountRow = addRow(S::current()->set_account(), QStringLiteral("settingAccount"), 3,
                          [] { return new AccountAndSafe(); });
    m_privacyRow = addRow(S::current()->set_privacy(), QStringLiteral("settingPrivacy"), 4,
                          [] { return new SetPrivacy(); });
    m_switchAccountRow = addRow(S::current()->set_switch_account(), QStringLiteral("settingSwitchAccount"), 5,
                                [] { return new SwitchAccount(); });
    connect(&YouthModeService::instance(), &YouthModeService::changed, this, &Setting::showYouthModeState);
    showYouthModeState();
}

void Setting::showYouthModeState()
{
    m_youthModeValue->setText(YouthModeService::instance().enabled() ? QStringLiteral("已开启") : QString());
}
