// The launch page: restoring the kept login, the home page before any reply, and the retry card.
#include <QImage>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/http/http_request.h"
#include "tests/auth/login_page_snapshot.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "app/components/spin_kit_circle.h"
#include "app/desktop/f_tab_bar.h"
#include "app/views/auth/login.h"
#include "app/views/auth/login_help.h"
#include "l10n/s.h"
#include "tests/auth/api_login_test_support.h"

namespace login_help_test {

using namespace std::chrono_literals;
using auth_test::kLoginPath;
using auth_test::loginData;
using auth_test::userRecord;

// Each test stores a login, or leaves none, before calling open(), because the page reads the
// keychain as it starts. The outcome is then read from the navigator, the user state, the stored
// record and the requests the dev service recorded.
class LaunchPage : public AuthTestBase {
protected:
    // The launch page alone on the shown root navigator, as the app starts.
    LoginHelp *open()
    {
        // The pointer is good only while the page stays on the navigator. Going back to Login
        // deletes the page, so tests that navigate away must stop using it or guard it with a
        // QPointer.
        auto *page = new LoginHelp;
        root()->pushAndRemoveAllPage(page, Navigator::Transition::none);
        window()->show();
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a pointer.
        EXPECT_TRUE(test_wait::forExposed(window()));
        return page;
    }

    // The ASSERT ends only this helper when the write fails; the calling test carries on.
    void storeLogin(const QString &text) { ASSERT_TRUE(run(SpUtil::saveUserLoginInfo(text))); }

    // A keychain that already holds `text` as the kept login and answers reads when released.
    auth_test::HeldSecureStore *heldKeychainWith(const QString &text)
    {
        auto store = std::make_unique<auth_test::HeldSecureStore>();
        // The qualified call goes to the in-memory write directly, past any override in the held
        // store. It has to come before the move below, which leaves `store` empty.
        run(store->InMemorySecureStore::write(QString::fromLatin1(SpUtil::kUserLoginInfo), text));
        return useKeychain(std::move(store));
    }

    int loginRequests() { return int(dev().requestsFor(kLoginPath).size()); }
};

// Four launches with nothing usable: no record, an empty text, a record with an empty token and a
// record without user_uid. Each must end on Login without a request.
TEST_F(LaunchPage, WithoutAUsableKeptLoginLoginOpensAloneAndNothingIsSent)
{
    Json noToken = userRecord(QStringLiteral("u1"), QString());
    Json noUid = userRecord(QStringLiteral("u1"), QStringLiteral("tok-1"));
    noUid.erase("user_uid");
    // nullopt skips the write altogether, while the empty QString is really written, so "never
    // stored" and "stored as empty" are tried separately.
    const std::optional<QString> cases[] = {std::nullopt, QString(), json_util::dump(noToken),
                                            json_util::dump(noUid)};
    for (const auto &stored : cases) {
        SCOPED_TRACE(stored.value_or(QStringLiteral("<nothing>")).toStdString());
        // A new keychain for each round, so a record from the round before cannot answer for this
        // one.
        useKeychain(std::make_unique<InMemorySecureStore>());
        if (stored)
            storeLogin(*stored);
        AppInitConfig::instance().updateBaseMap(QStringLiteral("stale"), QStringLiteral("stale"));
        open();
        WAIT_TRUE(topIs<Login>(), 5000);
        EXPECT_EQ(root()->depth(), 1) << "Login alone";
        EXPECT_EQ(loginRequests(), 0);
        EXPECT_EQ(header("uid"), QStringLiteral("<none>"));
        EXPECT_EQ(header("satoken"), QStringLiteral("<none>"));
        EXPECT_FALSE(UserInfoVm::instance().currentUser().user_uid.has_value());
        // Only the last two rounds store a text that can be read back as a login. Being unusable
        // for signing in does not make the launch delete it.
        if (stored && !stored->isEmpty()) {
            EXPECT_TRUE(storedLogin().has_value()) << "the kept login stays";
        }
    }
}

TEST_F(LaunchPage, AKeptLoginOpensHomeAtOnceAndReValidatesWithOneSilentReLogin)
{
    storeLogin(json_util::dump(
        userRecord(QStringLiteral("u1"), QStringLiteral("tok-1"), QStringLiteral("13900000001"))));
    // The reply carries tok-2 while the stored record has tok-1, so the token seen at any point
    // tells whether the reply has been applied yet.
    DevService::Reply reply =
        dev().envelopeReply(10000, loginData(userRecord(QStringLiteral("u1"), QStringLiteral("tok-2"))));
    // Holding the reply keeps the re-login pending, which gives the checks on the locally restored
    // state a stable moment to run in.
    reply.hold = true;
    dev().queueReply(kLoginPath, reply);

    open();
    WAIT_TRUE(topIs<FTabBar>(), 5000);
    EXPECT_EQ(root()->depth(), 1) << "home alone";
    WAIT_EQ(dev().heldCount(), 1, 5000);
    // Signed in locally before any reply; the IM waits for the re-login's answer.
    EXPECT_EQ(header("uid"), QStringLiteral("u1"));
    EXPECT_EQ(header("satoken"), QStringLiteral("tok-1"));
    EXPECT_EQ(UserInfoVm::instance().currentUser().token, QStringLiteral("tok-1"));
    // Passes both when there is no connection object and when the current one is already disposed.
    EXPECT_FALSE(WebSocketManager::current() && !WebSocketManager::current()->isDisposed());
    ASSERT_EQ(loginRequests(), 1);
    const auto sent =
        json_util::parse(dev().requestsFor(kLoginPath).first().newDataPlain.value_or(QString()));
    ASSERT_TRUE(sent.has_value());
    // The silent re-login is built from the kept record: its phone number becomes the login name
    // and its stored credential the password. Its type is "3", whereas the button on the login
    // page sends "1".
    EXPECT_EQ((*sent)["loginType"], "3");
    EXPECT_EQ((*sent)["loginName"], "13900000001");
    EXPECT_EQ((*sent)["loginPsw"], "cred-u1");

    dev().releaseHeld();
    WAIT_TRUE(imIdentity().has_value(), 5000);
    EXPECT_EQ(imIdentity()->loginToken, QStringLiteral("tok-2")) << "IM on the new token";
    // The new record is written to secure storage in the background, so pending writes are flushed
    // before the stored token is read.
    run(SpUtil::flushSecureWrites());
    EXPECT_EQ(storedLogin()->token, QStringLiteral("tok-2"));
    // Longer than the one second after which a rejected re-login navigates, so a wrongly scheduled
    // navigation would have happened by now.
    advance(1300ms);
    EXPECT_TRUE(topIs<FTabBar>());
    EXPECT_EQ(root()->depth(), 1) << "a background re-login does not navigate";
    EXPECT_EQ(waitingCalls, 1);
    EXPECT_EQ(loginRequests(), 1);
}

TEST_F(LaunchPage, ARejectedReLoginEndsOnLoginAloneOneSecondAfterTheReply)
{
    storeLogin(json_util::dump(userRecord(QStringLiteral("u1"), QStringLiteral("tok-1"))));
    refuseLogin(10010, QStringLiteral("密码已修改"));
    open();
    WAIT_TRUE(topIs<FTabBar>(), 5000);
    // The rejection works in two steps. The user and the stored login are cleared first, with home
    // still on top, and Login replaces home only after the delay.
    WAIT_TRUE(!UserInfoVm::instance().currentUser().user_uid.has_value(), 5000);
    EXPECT_FALSE(storedLogin().has_value());
    EXPECT_TRUE(topIs<FTabBar>());
    // The re-login navigates on the navigator, which outlives the launch page.
    advance(1000ms);
    EXPECT_TRUE(topIs<Login>());
    EXPECT_EQ(root()->depth(), 1);
}

TEST_F(LaunchPage, AReLoginThatRaisesLeavesTheRestoredSignInAndWritesOneDebugLine)
{
    storeLogin(json_util::dump(userRecord(QStringLiteral("u1"), QStringLiteral("tok-1"))));
    // A body that cannot be deciphered makes the call raise instead of returning a refusal. A
    // refusal clears the kept login, but this failure says nothing about the credentials, so the
    // login must survive.
    dev().queueReply(kLoginPath, DevService::plainReply(10000, "not enciphered"));
    // Installed before the page opens, so that the line cannot be written before anyone listens.
    auth_test::DebugCapture debug;
    open();
    WAIT_TRUE(debug.lines().contains(QString::fromUtf8(LoginHelp::kVerifyUnavailableLine)), 5000);
    EXPECT_EQ(debug.lines().count(QString::fromUtf8(LoginHelp::kVerifyUnavailableLine)), 1);
    // Twice the delay of a rejected re-login, to show that no navigation was scheduled.
    advance(2000ms);
    EXPECT_TRUE(topIs<FTabBar>());
    EXPECT_EQ(UserInfoVm::instance().currentUser().token, QStringLiteral("tok-1"));
    EXPECT_FALSE(WebSocketManager::current() && !WebSocketManager::current()->isDisposed())
        << "no IM connection";
    EXPECT_EQ(storedLogin()->token, QStringLiteral("tok-1"));
}

TEST_F(LaunchPage, ACorruptKeptLoginShowsTheRetryCardAndBackToLoginKeepsIt)
{
    auto *keychain = useKeychain(std::make_unique<InMemorySecureStore>());
    storeLogin(QStringLiteral("{not a record"));
    LoginHelp *page = open();
    WAIT_TRUE(page->hasFailed(), 5000);
    EXPECT_FALSE(page->isBusy());
    EXPECT_TRUE(page->retryCard()->isVisible());
    EXPECT_FALSE(page->spinner()->isVisible());
    EXPECT_EQ(page->retryButton()->text(), S::current()->general_retry());
    EXPECT_EQ(page->backToLoginButton()->text(), S::current()->login_help_back());
    EXPECT_EQ(root()->topPage(), page);
    saveSnapshot(window(), QStringLiteral("launch-retry-card"));
    // The launch background covers the page (read, not the plain colour drawn without it): the picture's
    // blue gradient from corner to corner.
    const QImage drawn = page->grab().toImage();
    // This is also the dark end of the designed gradient, yet the corner check below still works,
    // because a soft light brightens that corner. At 1280 x 800, pixel (1277, 797) lies 0.48 radii
    // from the second light and its red rises from 10 to about 23.
    const QColor fallback(0x0A, 0x1E, 0x5C);
    const QColor topLeft = drawn.pixelColor(2, 2);
    const QColor bottomRight = drawn.pixelColor(drawn.width() - 3, drawn.height() - 3);
    EXPECT_NE(topLeft, fallback);
    EXPECT_NE(bottomRight, fallback);
    EXPECT_GT(topLeft.blue(), topLeft.red());
    EXPECT_NE(topLeft, bottomRight);

    // Retrying with the same record fails the same way.
    QSignalSpy flags(page, &LoginHelp::stateChanged);
    page->retryButton()->click();
    // The page has already failed before the click, so this wait would also pass if the click did
    // nothing. The signal count that follows is what proves a second attempt.
    WAIT_TRUE(page->hasFailed() && !page->isBusy(), 5000);
    EXPECT_GE(flags.count(), 2) << "the attempt ran: busy, then failed again";

    QPointer<LoginHelp> guard(page);
    page->backToLoginButton()->click();
    // Checked without waiting: the change to Login has to be complete when click() returns.
    EXPECT_TRUE(topIs<Login>());
    EXPECT_EQ(root()->depth(), 1);
    // Runs the event loop so that a deferred deletion of the page can take place before the guard
    // is checked.
    test_wait::drain();
    EXPECT_TRUE(guard.isNull()) << "the launch page is gone";
    EXPECT_EQ(loginRequests(), 0);
    // A queued removal of the record would only show after the flush; the damaged text must still
    // be there, unchanged.
    run(SpUtil::flushSecureWrites());
    EXPECT_EQ(keychain->value(QString::fromLatin1(SpUtil::kUserLoginInfo)), QStringLiteral("{not a record"));
}

// The launch background as designed, at a point of its 1280 x 800 design: a blend from light blue at the top
// left to navy at the bottom right, brightened towards white inside two soft discs.
QColor designedBackground(QPointF at)
{
    // The weights add up to 1, so t runs from 0 at the top left pixel to 1 at (1279, 799). The
    // clamp below covers sample points that fall slightly outside.
    const double t = at.x() / 1279 * 0.55 + at.y() / 799 * 0.45;
    const double from[3] = {0x1F, 0x7A, 0xFF};
    const double to[3] = {0x0A, 0x1E, 0x5C};
    double rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = from[i] + (to[i] - from[i]) * std::clamp(t, 0.0, 1.0);
    const struct {
        double x, y, radius, strength;
    } lights[] = {{260, 180, 520, 0.16}, {1080, 700, 460, 0.10}};
    for (const auto &light : lights) {
        const double d = std::hypot(at.x() - light.x, at.y() - light.y) / light.radius;
        if (d >= 1)
            continue;
        // Raised cosine: full strength at the disc's centre, half at d = 0.5 and zero at d = 1, so
        // the light fades out without a visible edge. At its centre the first disc moves each
        // channel 16 percent of the way to 255.
        const double w = light.strength * (0.5 + 0.5 * std::cos(std::numbers::pi * d));
        for (double &c : rgb)
            c += (255 - c) * w;
    }
    return QColor(int(std::lround(rgb[0])), int(std::lround(rgb[1])), int(std::lround(rgb[2])));
}

TEST_F(LaunchPage, TheBackgroundCoversThePageCroppedAroundItsCentreAtEverySize)
{
    heldKeychainWith(QStringLiteral("{not a record")); // the page stays, busy
    LoginHelp *page = open();
    // As wide as the design, wider, taller: the design is scaled to cover and cropped around its centre.
    for (const QSize windowSize : {QSize(1280, 800), QSize(1200, 500), QSize(640, 900)}) {
        window()->resize(windowSize);
        test_wait::drain();
        const QImage drawn = page->grab().toImage();
        // grab() returns device pixels; dividing by the ratio gives the logical size in which the
        // layout is computed.
        const QSize area = drawn.size() / drawn.devicePixelRatio();
        SCOPED_TRACE(QStringLiteral("page %1 x %2").arg(area.width()).arg(area.height()).toStdString());
        ASSERT_FALSE(area.isEmpty());
        // The larger ratio wins, so the picture covers both sides. A 1200 x 500 page gets
        // max(0.9375, 0.625) = 0.9375: the picture is 1200 x 750 and the offset (0, -125). A 640 x
        // 900 page gets 1.125: 1440 x 900 and the offset (-400, 0).
        const double scale = std::max(area.width() / 1280.0, area.height() / 800.0);
        const QPointF offset((area.width() - 1280 * scale) / 2, (area.height() - 800 * scale) / 2);
        // Away from the centre, where the spinner turns.
        for (const double fx : {0.02, 0.2, 0.8, 0.98}) {
            for (const double fy : {0.03, 0.25, 0.75, 0.97}) {
                const QPoint onPage(int(fx * area.width()), int(fy * area.height()));
                // Maps the middle of the page pixel back to design coordinates by undoing the
                // offset first and the scale second.
                const QColor want =
                    designedBackground((QPointF(onPage) + QPointF(0.5, 0.5) - offset) / scale);
                const QColor got = drawn.pixelColor(onPage * drawn.devicePixelRatio());
                // The tolerance of 3 leaves room for rounding and for the scaling of the picture.
                EXPECT_NEAR(got.red(), want.red(), 3) << onPage.x() << "," << onPage.y();
                EXPECT_NEAR(got.green(), want.green(), 3) << onPage.x() << "," << onPage.y();
                EXPECT_NEAR(got.blue(), want.blue(), 3) << onPage.x() << "," << onPage.y();
            }
        }
    }
}

TEST_F(LaunchPage, ARetryShowsTheSpinnerUntilItEndsAndASecondTapMeanwhileDoesNothing)
{
    auto *first = heldKeychainWith(QStringLiteral("{not a record"));
    LoginHelp *page = open();
    WAIT_EQ(first->waitingReads(), 1, 5000);
    EXPECT_TRUE(page->isBusy());
    EXPECT_TRUE(page->spinner()->isVisible());
    EXPECT_EQ(page->retryCard(), nullptr) << "the retry card is made at the first failure";
    saveSnapshot(window(), QStringLiteral("launch"));
    // Calls the check directly, past the buttons. It has to return while the first read is still
    // held, otherwise run() would not finish.
    run(page->checkLogin());
    EXPECT_EQ(first->waitingReads(), 1) << "no second attempt while one runs";
    first->release();
    WAIT_TRUE(page->hasFailed(), 5000);

    // The record is mended meanwhile (a fresh store, so nothing is remembered from the failed read).
    auto *second =
        heldKeychainWith(json_util::dump(userRecord(QStringLiteral("u1"), QStringLiteral("tok-1"))));
    // Held as well, so the restored user can be checked before this refusal has a chance to sign
    // it out.
    DevService::Reply unanswered = dev().envelopeReply(10010, std::nullopt, QStringLiteral("later"));
    unanswered.hold = true;
    dev().queueReply(kLoginPath, unanswered);
    page->retryButton()->click();
    WAIT_EQ(second->waitingReads(), 1, 5000);
    EXPECT_FALSE(page->hasFailed());
    EXPECT_TRUE(page->spinner()->isVisible());
    EXPECT_FALSE(page->retryCard()->isVisible());
    // click() also works on a hidden button as long as it is enabled, so hiding the card would not
    // by itself prevent a second attempt.
    page->retryButton()->click();
    test_wait::drain();
    EXPECT_EQ(second->waitingReads(), 1);
    second->release();
    WAIT_TRUE(topIs<FTabBar>(), 5000);
    EXPECT_EQ(UserInfoVm::instance().currentUser().user_uid, QStringLiteral("u1"));

    // The re-login is answered here, not in whatever test runs next.
    WAIT_EQ(dev().heldCount(), 1, 5000);
    dev().releaseHeld();
    WAIT_TRUE(http_request::_requestingList().isEmpty(), 5000);
}

} // namespace login_help_test
