#pragma once

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include "app/app_init_config.h"
#include "app/desktop/desktop_workspace.h"
#include "app/generated/toolkit_locale.h"
#include "app/http/http_request.h"
#include "app/router/navigator.h"
#include "app/utils/text_toast.h"
#include "app/utils/toast_bubble.h"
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

    // Until no request is in flight, then the queued work.
    void settle()
    {
        EXPECT_TRUE(test_wait::until([] { return http_request::_requestingList().isEmpty(); }));
        test_wait::drain();
    }

    // The text toast over the page `context` lies in; empty when none shows.
    QString toastOver(QWidget *context) const
    {
        auto *bubble = qobject_cast<ToastBubble *>(TextToast::current(root->hostOf(context)));
        return bubble ? bubble->text() : QString();
    }

    // A tap on `button` shows the payment prompt over `page` once, sends nothing and opens nothing. An
    // earlier prompt is let go first.
    void expectGated(QWidget *page, QAbstractButton *button)
    {
        SCOPED_TRACE(button->objectName().toStdString());
        ui_clock::advance(std::chrono::seconds(5));
        test_wait::drain();
        dev().clearRequests();
        QWidget *top = root->topWidget();
        QTest::mouseClick(button, Qt::LeftButton);
        test_wait::drain();
        EXPECT_EQ(toastOver(page), QStringLiteral("请在App端支付购买"));
        EXPECT_EQ(root->hostOf(page)->findChildren<ToastBubble *>().size(), 1);
        EXPECT_TRUE(dev().requests().isEmpty());
        EXPECT_EQ(root->topWidget(), top);
    }

    // A page on the root holding a desktop detail pane with a navigator of its own (over a first page);
    // answers that navigator.
    Navigator *pushDetailPane()
    {
        auto *shell = new QWidget;
        auto *row = new QHBoxLayout(shell);
        auto *pane = new QWidget(shell);
        desktop_workspace::markDetailPane(pane);
        auto *paneLayout = new QVBoxLayout(pane);
        auto *paneNav = new Navigator(pane);
        paneLayout->addWidget(paneNav);
        row->addWidget(pane);
        paneNav->pushPage(new QWidget, Navigator::Transition::none);
        root->pushPage(shell, Navigator::Transition::none);
        test_wait::drain();
        return paneNav;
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
