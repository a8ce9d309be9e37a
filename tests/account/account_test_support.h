#pragma once

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <chrono>
#include <memory>

#include "app/api/api_login.h"
#include "app/desktop/desktop_diagnostics.h"
#include "app/im/global_web_socket_vm.h"
#include "app/utils/in_memory_secure_store.h"
#include "devservice/account_endpoints.h"
#include "devservice/contact_endpoints.h"
#include "tests/auth/account_forms_test_support.h"

// The account pages against the devservice: users are made on the service and signed in through the
// login request, as a new user would be, over an in-memory keychain the test can look into.
class AccountPagesTestBase : public AccountFormsTestBase {
protected:
    void SetUp() override
    {
        AccountFormsTestBase::SetUp();
        keychain = useKeychain(std::make_unique<InMemorySecureStore>());
    }

    // A user the service knows: its sign-in, and the record other users find it by.
    void addServiceUser(const QString &uid, const QString &phone, const QString &password,
                        const QString &nickname)
    {
        accounts().addUser(uid, phone, password, nickname);
        Json record = Json::object();
        record["user_uid"] = uid;
        record["nickname"] = nickname;
        record["phone"] = phone;
        record["accountNumber"] = "acc" + uid.toStdString();
        record["allowNicknameSearch"] = "1";
        record["allowPhoneSearch"] = "1";
        record["addMethodGroup"] = "1";
        record["addMethodCard"] = "1";
        ContactEndpoints::of(dev()).addUser(record);
    }

    // Signs in with the password login; true once the user is current.
    bool passwordSignIn(const QString &phone, const QString &password)
    {
        const BaseResponse response = login(auth_test::passwordLogin(phone, password));
        return response.isSuccess() && UserInfoVm::instance().currentUser().phone == phone;
    }

    // Waits until the IM link of the signed-in user is up.
    static bool imConnected(int boundMs = 10000)
    {
        return test_wait::until([] { return GlobalWebSocketVm::instance().isConnected(); }, boundMs);
    }

    // Every value the keychain holds, joined (to look for a secret in it).
    QString keychainText() const
    {
        return keychain->value(QString::fromLatin1(SpUtil::kUserLoginInfo)) + QLatin1Char('\n') +
               keychain->value(QString::fromLatin1(SpUtil::kSwitchAccount));
    }

    // The plain preferences file as written now.
    static QByteArray plainPreferences()
    {
        SpUtil::store().sync();
        QFile file(SpUtil::settingsFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // How many lines of the diagnostics log name `event` (after the writes under way are done).
    int diagnosticsLines(const QString &event)
    {
        DesktopDiagnostics &diagnostics = DesktopDiagnostics::instance();
        const QString folder = run(diagnostics._diagnosticsDirectory());
        test_wait::until([&] { return !diagnostics.isWriteInFlight(); });
        diagnostics.flushNow();
        QFile log(QDir(folder).filePath(QString::fromLatin1(DesktopDiagnostics::kLogFileName)));
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        return int(QString::fromUtf8(log.readAll()).count(event));
    }

    // The text toast over `page` right now.
    static QString toastOver(QWidget *page) { return textToast(page); }

    InMemorySecureStore *keychain = nullptr;
};
