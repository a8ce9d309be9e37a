#pragma once

#include <QTemporaryDir>
#include <QWidget>

#include <memory>

#include "app/app_init_config.h"
#include "app/app_wiring.h"
#include "app/generated/toolkit_locale.h"
#include "app/http/http_request.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/im_toast.h"
#include "app/utils/in_memory_secure_store.h"
#include "app/utils/sp_util.h"
#include "l10n/s.h"
#include "tests/support/devservice_fixture.h"
#include "tests/support/foundations_task_runner.h"
#include "tests/support/wait_until.h"

// A devservice per test with the network configuration pointed at it, a toast host to read toasts
// from, fresh preferences, and no signed-in user.
class HttpTestBase : public DevServiceFixture {
protected:
    void SetUp() override
    {
        DevServiceFixture::SetUp();
        ASSERT_TRUE(m_prefsDir.isValid());
        // The harness has reset the process (network configuration, hook lists, time-outs, caches);
        // the app root's hooks are what the reactions of the pipeline run.
        app_wiring::install();
        SpUtil::resetForTest(m_prefsDir.filePath(QStringLiteral("prefs.ini")),
                             std::make_unique<InMemorySecureStore>());
        AppInitConfig::instance().initDio();
        UserInfoVm::instance().logout();
        m_toastHost = std::make_unique<QWidget>();
        m_toastHost->resize(400, 600);
        IMToast::setOverlayHost(m_toastHost.get());
        // The app loads its catalogue before anything runs, in simplified Chinese until the stored choice
        // is read; the texts checked here are those.
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    }

    void TearDown() override
    {
        // Requests a test left running (pages it closed) end against this test's service, not the next's.
        test_wait::until([] { return http_request::_requestingList().isEmpty(); }, 5000);
        IMToast::setOverlayHost(nullptr);
        m_toastHost.reset();
        DevServiceFixture::TearDown();
    }

    template <class T> static T run(QCoro::Task<T> task, int timeoutMs = 10000)
    {
        return foundations_test::run(std::move(task), timeoutMs);
    }
    static void run(QCoro::Task<void> task, int timeoutMs = 10000)
    {
        foundations_test::run(std::move(task), timeoutMs);
    }

    // The toast on screen, empty when none.
    static QString toastText() { return IMToast::currentToast() ? IMToast::currentText() : QString(); }

    // Signs in a user locally (record in the view-model and a matching record on the devservice).
    AuthedInfo signIn(const QString &uid, const QString &nickname = QStringLiteral("Ann"))
    {
        Json record = Json::object();
        record["user_uid"] = uid;
        record["nickname"] = nickname;
        record["token"] = "tok-" + uid.toStdString();
        auto info = AuthedInfo::fromJson(record);
        EXPECT_TRUE(info.has_value());
        dev().setUserRecord(uid, info->toJson());
        UserInfoVm::instance().updateUserInfo(*info);
        return *info;
    }

private:
    QTemporaryDir m_prefsDir;
    std::unique_ptr<QWidget> m_toastHost;
};
