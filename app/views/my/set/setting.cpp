#include "app/views/my/set/setting.h"

#include <QBoxLayout>
#include <QPushButton>

#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/chat/background/set_chat_background_view.h"

Setting::Setting(QWidget *parent) : PlaceholderPage(QStringLiteral("设置"), parent)
{
    setObjectName(QStringLiteral("Setting"));
    m_chatBackgroundRow = new QPushButton(QStringLiteral("聊天背景"), this);
    m_chatBackgroundRow->setObjectName(QStringLiteral("settingChatBackground"));
    m_chatBackgroundRow->setCursor(Qt::PointingHandCursor);
    m_chatBackgroundRow->setFixedHeight(52);
    m_chatBackgroundRow->setStyleSheet(
        QStringLiteral("QPushButton{text-align:left;padding:0 16px;border:none;font-size:15px;"
                       "background:transparent;}"
                       "QPushButton:pressed{background:rgba(128,128,128,40);}"));
    // Right below the app bar, above the note that the other entries come later.
    if (auto *column = qobject_cast<QBoxLayout *>(layout()))
        column->insertWidget(1, m_chatBackgroundRow);
    connect(m_chatBackgroundRow, &QPushButton::clicked, this, [this] {
        startDetached(RouterManager::navigateTo(this, new SetChatBackgroundView()),
                      "open the chat background");
    });
}
