#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "app/api/api_login.h"
#include "app/app_init_config.h"
#include "app/generated/toolkit_locale.h"
#include "app/im/global_web_socket_vm.h"
#include "app/im/im_client_platform.h"
#include "app/im/web_socket_manager.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/utils/in_memory_secure_store.h"
#include "app/utils/secure_store.h"
#include "app/utils/shared_outcome.h"
#include "app/utils/snack_bar.h"
#include "app/utils/sp_util.h"
#include "app/utils/toast_bubble.h"
#include "app/utils/ui_clock.h"
#include "app/views/auth/entity/login_info.h"
#include "l10n/s.h"
#include "tests/support/http_test_support.h"

namespace auth_test {

inline const QString kLoginPath = QStringLiteral("io-user/api/system/loginAndUpdate");
inline const char kPackageVersion[] = "2.0.8+219";

// A user record as the service hands it out in a login reply.
inline Json userRecord(const QString &uid, const QString &token,
                       const QString &phone = QStringLiteral("13800000001"))
{
    Json record = Json::object();
    record["user_uid"] = uid;
    record["token"] = token;
    record["satoken"] = "sa-" + token.toStdString();
    record["phone"] = phone;
    record["userPsw"] = "cred-" + uid.toStdString();
    record["nickname"] = "Nick " + uid.toStdString();
    record["accountNumber"] = "acc-" + uid.toStdString();
    return record;
}

inline AuthedInfo authed(const Json &record)
{
    auto info = AuthedInfo::fromJson(record);
    EXPECT_TRUE(info.has_value());
    return info.value_or(AuthedInfo());
}

// The decrypted data of a login reply: both members as JSON texts (null when not given).
inline Json loginData(const std::optional<Json> &authedInfo,
                      const std::optional<Json> &updateInfo = std::nullopt)
{
    Json data = Json::object();
    data["update_info"] = updateInfo ? Json(json_util::dump(*updateInfo).toStdString()) : Json(nullptr);
    data["authed_info"] = authedInfo ? Json(json_util::dump(*authedInfo).toStdString()) : Json(nullptr);
    return data;
}

inline LoginInfo passwordLogin(const QString &phone = QStringLiteral("13800000001"),
                               const QString &password = QStringLiteral("pw-123456"))
{
    LoginInfo info;
    info.loginName = phone;
    info.loginPsw = password;
    info.loginType = QStringLiteral("1");
    return info;
}

inline LoginInfo silentLogin(const AuthedInfo &stored)
{
    LoginInfo info;
    info.loginName = stored.phone;
    info.loginPsw = stored.userPsw;
    info.loginType = QStringLiteral("3");
    return info;
}

// Every line of the debug output (all message types) while it lives.
class DebugCapture {
public:
    DebugCapture()
    {
        instance() = this;
        m_previous = qInstallMessageHandler(&DebugCapture::handle);
    }
    ~DebugCapture()
    {
        qInstallMessageHandler(m_previous);
        instance() = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }

private:
    static DebugCapture *&instance()
    {
        static DebugCapture *current = nullptr;
        return current;
    }
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (DebugCapture *capture = instance()) {
            QMutexLocker lock(&capture->m_mutex);
            capture->m_lines << message;
        }
    }

    mutable QMutex m_mutex;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

// The text of every toast and snack bar laid over `host` while it lives.
class OverlayTextCapture : public QObject {
public:
    explicit OverlayTextCapture(QWidget *host) : m_host(host) { host->installEventFilter(this); }
    ~OverlayTextCapture() override
    {
        if (m_host)
            m_host->removeEventFilter(this);
    }
    const QStringList &texts() const { return m_texts; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Overlays are polished as they are shown, with their text already set.
        if (watched == m_host && event->type() == QEvent::ChildPolished) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (auto *toast = qobject_cast<ToastBubble *>(child))
                m_texts << toast->text();
            else if (auto *label = qobject_cast<QLabel *>(child))
                m_texts << label->text();
        }
        return false;
    }

private:
    QPointer<QWidget> m_host;
    QStringList m_texts;
};

// A keychain whose reads wait until the test lets them answer (a restore that is still running). A store
// that goes while reads wait lets them go too, answering as an unreachable keychain: a read left waiting
// would keep its caller's coroutines suspended, and so allocated, for the rest of the process.
class HeldSecureStore : public InMemorySecureStore {
public:
    ~HeldSecureStore() override { release(); }

    QCoro::Task<ReadResult> read(QString key) override
    {
        SharedOutcome<void> gate = m_gate;
        const std::weak_ptr<int> alive = m_alive;
        ++m_waitingReads;
        co_await gate;
        if (alive.expired())
            co_return ReadResult{Status::Unavailable, {}};
        --m_waitingReads;
        ReadResult result = co_await InMemorySecureStore::read(std::move(key));
        co_return result;
    }
    void release() { m_gate.complete(); }
    int waitingReads() const { return m_waitingReads; }

private:
    SharedOutcome<void> m_gate;
    int m_waitingReads = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace auth_test

// A devservice, fresh preferences over an in-memory keychain, the package version the host sets, the UI
// clock moved by hand, and a root navigator with the page that asks for the login on it.
class AuthTestBase : public HttpTestBase {
protected:
    void SetUp() override
    {
        HttpTestBase::SetUp();
        // The pages' texts in simplified Chinese, whatever an earlier test chose.
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
        ASSERT_TRUE(m_dir.isValid());
        QCoreApplication::setApplicationVersion(QString::fromLatin1(auth_test::kPackageVersion));
        Navigator::setTransitionDurationMs(0);
        ui_clock::setManual(true);
        ApiLogin::waitingCallOpener() = [this]() -> QCoro::Task<void> {
            ++waitingCalls;
            co_return;
        };
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 700);
        m_root = new Navigator(m_window.get());
        m_root->setRoot(true);
        m_root->resize(1000, 700);
        asking = new QWidget;
        asking->setObjectName(QStringLiteral("askingPage"));
        m_root->pushPage(asking, Navigator::Transition::none);
    }

    void TearDown() override
    {
        WebSocketManager::disconnectIfPresent();
        m_window.reset();
        // A keychain read the test held (a page's restore still waiting) ends now, within this test.
        useKeychain(std::make_unique<InMemorySecureStore>());
        test_wait::drain();
        // Runs what is still armed, now against pages that are gone.
        ui_clock::setManual(false);
        HttpTestBase::TearDown();
    }

    Navigator *root() const { return m_root; }
    QWidget *window() const { return m_window.get(); }
    QString dirPath(const QString &name) const { return m_dir.filePath(name); }

    // Replaces the keychain (and the preferences) with `store`, which the test keeps a pointer to.
    template <class Store> Store *useKeychain(std::unique_ptr<Store> store)
    {
        Store *raw = store.get();
        SpUtil::resetForTest(dirPath(QStringLiteral("prefs-%1.ini").arg(++m_prefsFiles)), std::move(store));
        return raw;
    }

    void replyLogin(const Json &data)
    {
        dev().queueReply(auth_test::kLoginPath, dev().envelopeReply(10000, data));
    }
    void refuseLogin(std::int64_t status, const QString &msg)
    {
        dev().queueReply(auth_test::kLoginPath, dev().envelopeReply(status, std::nullopt, msg));
    }

    BaseResponse login(LoginInfo info, bool background = false, QWidget *context = nullptr)
    {
        QPointer<QWidget> asker(context ? context : asking.data());
        return run(ApiLogin::instance().login(asker, std::move(info), background));
    }

    // The kept login and the account list as the store holds them now.
    static std::optional<AuthedInfo> storedLogin()
    {
        return foundations_test::run(SpUtil::getUserLoginInfo());
    }
    static std::optional<QString> storedAccounts()
    {
        return foundations_test::run(SpUtil::getSwitchAccount());
    }

    static QString header(const char *name)
    {
        const Json &map = AppInitConfig::instance().baseRequestParam().baseMap();
        const auto it = map.find(name);
        return it == map.end() || it->is_null() ? QStringLiteral("<none>")
                                                : QString::fromStdString(it->get<std::string>());
    }

    static std::optional<ImLoginInfo> imIdentity()
    {
        const auto current = WebSocketManager::current();
        if (!current)
            return std::nullopt;
        return current->loginInfo();
    }

    static QString sessionId(const QString &uid) { return ImClientPlatform::desktop.sessionIdFor(uid); }

    template <class Page> bool topIs() const { return qobject_cast<Page *>(m_root->topPage()) != nullptr; }

    static void advance(std::chrono::milliseconds step) { ui_clock::advance(step); }

    QPointer<QWidget> asking;
    int waitingCalls = 0;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QWidget> m_window;
    Navigator *m_root = nullptr;
    int m_prefsFiles = 0;
};
