#pragma once

#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <memory>

#include "app/utils/text_toast.h"
#include "app/utils/toast_bubble.h"
#include "devservice/account_endpoints.h"
#include "tests/auth/api_login_test_support.h"

// The account forms against the devservice: AuthTestBase's window shown, the SMS codes read through the
// devservice's control route, and the text toast over a page.
class AccountFormsTestBase : public AuthTestBase {
protected:
    void SetUp() override
    {
        AuthTestBase::SetUp();
        window()->show();
        ASSERT_TRUE(test_wait::forExposed(window()));
    }

    AccountEndpoints &accounts() { return AccountEndpoints::of(dev()); }

    // The latest valid code sent to `phone`, as the control route GET devservice/users/sms?phone= answers
    // it; empty when none.
    QString smsCodeFor(const QString &phone)
    {
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(manager.get(
            QNetworkRequest(QUrl(dev().baseUrl() + QStringLiteral("/devservice/users/sms?phone=") + phone))));
        if (!test_wait::until([&] { return reply->isFinished(); }))
            return QString();
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            return QString();
        const auto body = json_util::parse(reply->readAll());
        return body ? json_util::text(*body, "code") : QString();
    }

    int requestCount(const char *path) { return int(dev().requestsFor(QString::fromLatin1(path)).size()); }
    std::optional<DevService::Request> lastRequest(const char *path)
    {
        return dev().lastRequest(QString::fromLatin1(path));
    }

    static QString textToast(QWidget *page)
    {
        auto *bubble = qobject_cast<ToastBubble *>(TextToast::current(page));
        return bubble ? bubble->text() : QString();
    }

    // Key by key for ASCII text; other text (which has no key codes) as the input method would commit it.
    static void type(QLineEdit *field, const QString &text)
    {
        bool ascii = true;
        for (const QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            QTest::keyClicks(field, text);
        else
            field->insert(text);
    }
    static void retype(QLineEdit *field, const QString &text)
    {
        field->clear();
        type(field, text);
    }
    static void click(QWidget *button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Pushes `page` over the asking page and lets it lay out.
    template <class Page> Page *open(Page *page)
    {
        root()->pushPage(page, Navigator::Transition::none);
        test_wait::drain(2);
        return page;
    }

    static constexpr const char *kGetCode = "io-user/api/system/getPhoneCode";
    static constexpr const char *kCheckCode = "io-user/api/system/checkPhoneCode";
    static constexpr const char *kCheckSmsCode = "io-user/api/system/checkPhoneSmsCode";
    static constexpr const char *kInvite = "io-user/api/system/checkRegisterInvite";
    static constexpr const char *kLogin = "io-user/api/system/loginAndUpdate";
    static constexpr const char *kResetPsw = "io-user/api/user/userUpdatePassword";
    static constexpr const char *kChangePhone = "io-user/api/user/updatePhone";
};
