#pragma once

#include <QWidget>

#include <memory>

#include "app/app_init_config.h"
#include "app/generated/toolkit_locale.h"
#include "app/router/navigator.h"
#include "app/utils/ui_clock.h"
#include "devservice/account_endpoints.h"
#include "l10n/s.h"
#include "tests/support/http_test_support.h"
#include "tests/support/wait_until.h"

// A window with a root navigator over an empty first page, Chinese texts, a signed-in user "me" whose
// session the devservice knows, and time of the toasts on the manual clock.
class RedWalletFixture : public HttpTestBase {
protected:
    static inline const QString kMe = QStringLiteral("50001");

    void SetUp() override
    {
        HttpTestBase::SetUp();
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
        ui_clock::setManual(true);
        Navigator::setTransitionDurationMs(0);
        const QString token = AccountEndpoints::of(dev()).addUser(
            kMe, QStringLiteral("13800000051"), QStringLiteral("pw-123456"), QStringLiteral("我"));
        Json record = Json{{"user_uid", kMe}, {"nickname", "我"}, {"phone", "13800000051"}};
        record["token"] = token;
        const std::optional<AuthedInfo> info = AuthedInfo::fromJson(record);
        ASSERT_TRUE(info.has_value());
        UserInfoVm::instance().updateUserInfo(*info);
        AppInitConfig::instance().updateBaseMap(info->user_uid, info->token);
        window = std::make_unique<QWidget>();
        window->resize(420, 760);
        root = new Navigator(window.get());
        root->setRoot(true);
        root->setGeometry(window->rect());
        root->pushPage(new QWidget, Navigator::Transition::none);
        window->show();
        ASSERT_TRUE(test_wait::forExposed(window.get()));
    }

    void TearDown() override
    {
        window.reset();
        AppInitConfig::instance().updateBaseMap(std::nullopt, std::nullopt);
        ui_clock::setManual(false);
        HttpTestBase::TearDown();
    }

    template <class Page> Page *topPageAs() const { return qobject_cast<Page *>(root->topPage()); }

    QWidget *topDialog() const
    {
        QWidget *top = root->topWidget();
        return top && root->kindOf(top) != Navigator::EntryKind::page ? top : nullptr;
    }

    std::unique_ptr<QWidget> window;
    Navigator *root = nullptr;
};
