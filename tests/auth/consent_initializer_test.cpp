// The setup after the privacy consent: once per process, and again after a failure.
#include <QPushButton>
#include <QSettings>

#include <gtest/gtest.h>

#include "app/desktop/f_tab_bar.h"
#include "app/utils/oss_client.h"
#include "app/views/auth/login.h"
#include "app/views/auth/login_help.h"
#include "app/views/auth/privacy_consent_initializer.h"
#include "app/views/bubble/bubble_notifier.h"
#include "app/views/live/controller/pip_controller.h"
#include "tests/auth/api_login_test_support.h"

namespace consent_initializer_test {

using auth_test::userRecord;

class ConsentSetup : public AuthTestBase {
protected:
    static void initialize() { foundations_test::run(PrivacyConsentInitializer::initialize(nullptr)); }
    static void setApiBase(const QByteArray &value) { qputenv("TELVI_API_BASE_URL", value); }
    static QString bubbleKey() { return SpUtil::airBubblesKey(); }
};

TEST_F(ConsentSetup, RunsOncePerProcessBindingStorageReadingTheBubbleAndRegisteringOnePip)
{
    EXPECT_FALSE(PrivacyConsentInitializer::hasInitialized());
    SpUtil::store().setValue(bubbleKey(), QStringLiteral("3"));
    initialize();
    EXPECT_TRUE(PrivacyConsentInitializer::hasInitialized());
    EXPECT_EQ(OssClient::tokenEndpoint(), dev().baseUrl() + QStringLiteral("/io-user/api/file/token"));
    EXPECT_EQ(BubbleNotifier::instance().bubble(), 3);
    PipController *pip = PipController::registered();
    ASSERT_NE(pip, nullptr);

    // A second call does nothing of it again.
    SpUtil::store().setValue(bubbleKey(), QStringLiteral("5"));
    setApiBase("http://127.0.0.1:1");
    initialize();
    EXPECT_EQ(OssClient::tokenEndpoint(), dev().baseUrl() + QStringLiteral("/io-user/api/file/token"));
    EXPECT_EQ(BubbleNotifier::instance().bubble(), 3);
    EXPECT_EQ(PipController::registered(), pip);
}

TEST_F(ConsentSetup, AFailingStepLeavesTheFlagUnsetAndTheNextCallRepeatsTheWholeSetup)
{
    SpUtil::store().setValue(bubbleKey(), QStringLiteral("4"));
    for (const char *base : {"", "not an address", "ftp://127.0.0.1", "http://example.com"}) {
        SCOPED_TRACE(base);
        setApiBase(base);
        EXPECT_THROW(initialize(), OssClient::EndpointError);
        EXPECT_FALSE(PrivacyConsentInitializer::hasInitialized());
        EXPECT_EQ(PipController::registered(), nullptr);
        EXPECT_EQ(BubbleNotifier::instance().bubble(), BubbleNotifier::kNoBubble);
    }
    setApiBase(dev().baseUrl().toUtf8());
    initialize();
    EXPECT_TRUE(PrivacyConsentInitializer::hasInitialized());
    EXPECT_NE(PipController::registered(), nullptr);
    EXPECT_EQ(BubbleNotifier::instance().bubble(), 4);
}

TEST_F(ConsentSetup, ALaunchPageWhoseSetupFailsShowsTheRetryCardAndRetriesTheSetup)
{
    setApiBase("not an address");
    auto *page = new LoginHelp;
    root()->pushAndRemoveAllPage(page, Navigator::Transition::none);
    window()->show();
    WAIT_TRUE(page->hasFailed(), 5000);
    EXPECT_FALSE(PrivacyConsentInitializer::hasInitialized());

    setApiBase(dev().baseUrl().toUtf8());
    page->retryButton()->click();
    WAIT_TRUE(qobject_cast<Login *>(root()->topPage()) != nullptr, 5000);
    EXPECT_TRUE(PrivacyConsentInitializer::hasInitialized());
}

TEST_F(ConsentSetup, ReturningToTheLaunchPageRestoresTheNewRecordWithoutRepeatingTheSetup)
{
    initialize();
    PipController *pip = PipController::registered();
    ASSERT_NE(pip, nullptr);
    window()->show();

    // Account switching stores the chosen account and starts over on a new launch page.
    ASSERT_TRUE(foundations_test::run(SpUtil::saveUserLoginInfo(
        json_util::dump(userRecord(QStringLiteral("u2"), QStringLiteral("tok-2"))))));
    setApiBase("http://127.0.0.1:1/elsewhere");
    // The re-login stays unanswered while the restored sign-in is looked at.
    DevService::Reply unanswered = dev().envelopeReply(10010, std::nullopt, QStringLiteral("later"));
    unanswered.hold = true;
    dev().queueReply(auth_test::kLoginPath, unanswered);
    auto *page = new LoginHelp;
    root()->pushAndRemoveAllPage(page, Navigator::Transition::none);
    WAIT_TRUE(qobject_cast<FTabBar *>(root()->topPage()) != nullptr, 5000);
    EXPECT_EQ(UserInfoVm::instance().currentUser().user_uid, QStringLiteral("u2"));
    EXPECT_EQ(PipController::registered(), pip);
    EXPECT_EQ(OssClient::tokenEndpoint(), dev().baseUrl() + QStringLiteral("/io-user/api/file/token"));
}

} // namespace consent_initializer_test
