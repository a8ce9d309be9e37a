#include "app/views/auth/login_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/auth/login.h"

namespace {
QCoro::Task<void> openLogin(QWidget *context)
{
    co_await RouterManager::navigateTo(context, new Login);
}
} // namespace

LoginDialog::LoginDialog(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LoginDialog"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("提示"), this);
    title->setAlignment(Qt::AlignCenter);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    auto *content = new QLabel(QStringLiteral("该功能需要登录后使用"), this);
    content->setAlignment(Qt::AlignCenter);
    content->setWordWrap(true);
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("loginDialogCancel"));
    auto *confirm = new QPushButton(QStringLiteral("去登录"), this);
    confirm->setObjectName(QStringLiteral("loginDialogConfirm"));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addWidget(title);
    layout->addWidget(content, 1);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, [this]() {
        if (Navigator *nav = Navigator::maybeOf(this))
            nav->removeRoute(this);
    });
    connect(confirm, &QPushButton::clicked, this, [this]() {
        Navigator *nav = Navigator::maybeOf(this);
        if (!nav)
            return;
        QWidget *context = nav;
        nav->removeRoute(this);
        startDetached(openLogin(context), "LoginDialog: open login");
    });
}
