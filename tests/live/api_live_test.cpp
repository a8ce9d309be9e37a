// The live client's rows against the stand-in service: path, method, the params in order (deciphered from
// the envelope, or plain), toast and overlay, and the refusal handed back unchanged.
#include <gtest/gtest.h>

#include <functional>

#include "app/views/live/api_live.h"
#include "tests/support/api_row_check.h"
#include "tests/support/http_test_support.h"

namespace api_live_test {

namespace {

using Form = api_row_check::Form;

struct Row {
    const char *name;
    // Kept as a callable so that building the table sends nothing; the request starts when the
    // check invokes it.
    std::function<QCoro::Task<BaseResponse>()> call;
    const char *path; // under io-live/api/live/
    QByteArray method;
    Form form;
    // The parameters as compact JSON text; a call without parameters is written as {}.
    QString sent;
    bool toast;
    bool overlay;
};

const QString kCode = QStringLiteral("RC");
const QString kNo = QStringLiteral("42");

// The text of a name up to its first space must be the operation's name, because the test counts
// distinct operations by it. Where userId is the caller's own, the expected u1 comes from
// signInWith, so the two must change together. The like and balance rows alone expect neither
// toast nor overlay.
std::vector<Row> rows()
{
    const Form env = Form::enciphered;
    return {
        {"getHomeLiveList without keyword", [] { return ApiLive::getHomeLiveList(1); }, "queryLivingList",
         "POST", env, QStringLiteral(R"({"pageNo":1,"pageSize":10,"keyword":null})"), true, true},
        {"getHomeLiveList with keyword", [] { return ApiLive::getHomeLiveList(2, QStringLiteral("晚间")); },
         "queryLivingList", "POST", env, QStringLiteral(R"({"pageNo":2,"pageSize":10,"keyword":"晚间"})"),
         true, true},
        {"enterLiveRoom", [] { return ApiLive::enterLiveRoom(kCode, kNo); }, "join/room", "POST", env,
         QStringLiteral(R"({"liveRoomCode":"RC","liveRoomNo":"42","userId":"u1"})"), true, true},
        {"getToken", [] { return ApiLive::getToken(kCode, QStringLiteral("u1"), QStringLiteral("Ann")); },
         "token", "GET", Form::plain, QStringLiteral(R"({"roomName":"RC","userId":"u1","userName":"Ann"})"),
         true, true},
        {"getLiveRoomSetting", [] { return ApiLive::getLiveRoomSetting(kNo, kCode); }, "set/query/function",
         "POST", env, QStringLiteral(R"({"liveRoomCode":"RC","liveRoomNo":"42"})"), true, true},
        {"getLiveRoomInfo", [] { return ApiLive::getLiveRoomInfo(kCode, kNo); }, "info", "POST", env,
         QStringLiteral(R"({"liveRoomCode":"RC","liveRoomNo":"42"})"), true, true},
        {"leaveLiveRoom", [] { return ApiLive::leaveLiveRoom(kCode, kNo); }, "leave/room", "POST", env,
         QStringLiteral(R"({"liveRoomCode":"RC","liveRoomNo":"42","userId":"u1"})"), true, true},
        {"stopLive", [] { return ApiLive::stopLive(kCode, kNo, 3600); }, "close/broadcasting", "POST", env,
         QStringLiteral(R"({"liveRoomCode":"RC","liveRoomNo":"42","liveDuration":3600,"userId":"u1"})"), true,
         true},
        {"kickUser", [] { return ApiLive::kickUser(kCode, kNo, QStringLiteral("u2")); }, "set/kicOut", "POST",
         env, QStringLiteral(R"({"liveRoomCode":"RC","liveRoomNo":"42","userId":"u2"})"), true, true},
        {"banUser", [] { return ApiLive::banUser(kCode, 2, QStringLiteral("u2")); }, "set/banSpeech", "POST",
         env, QStringLiteral(R"({"liveRoomCode":"RC","banSpeechType":2,"userId":"u2"})"), true, true},
        {"liveRoomAttention", [] { return ApiLive::liveRoomAttention(kCode, kNo, QStringLiteral("s1")); },
         "follow/user", "POST", env,
         QStringLiteral(R"({"liveRoomCode":"RC","liveRoomNo":"42","userId":"s1"})"), true, true},
        {"liveRoomFavorite", [] { return ApiLive::liveRoomFavorite(kCode, kNo, 3); }, "like", "POST", env,
         QStringLiteral(R"({"liveRoomCode":"RC","liveRoomNo":"42","likeCount":3})"), false, false},
        {"liveRoomUserList", [] { return ApiLive::liveRoomUserList(kCode, kNo, 2); }, "queryAudienceList",
         "POST", env, QStringLiteral(R"({"liveRoomCode":"RC","liveRoomNo":"42","pageNo":2,"pageSize":20})"),
         true, true},
        {"getLiveGiftList", [] { return ApiLive::getLiveGiftList(); }, "gift/list", "POST", env,
         QStringLiteral(R"({"pageNo":1,"pageSize":100})"), true, true},
        {"getBalance", [] { return ApiLive::getBalance(); }, "user/account", "GET", Form::plain,
         QStringLiteral("{}"), false, false},
    };
}

class ApiLiveTest : public HttpTestBase {
protected:
    // A missing phone and an empty one are different values here, and the tests use both.
    void signInWith(std::optional<QString> phone)
    {
        AuthedInfo info;
        info.user_uid = QStringLiteral("u1");
        info.token = QStringLiteral("tok-u1");
        info.nickname = QStringLiteral("Ann");
        info.phone = std::move(phone);
        UserInfoVm::instance().updateUserInfo(info);
    }

    // Answers nullopt both when nothing was sent to the path and when the request carried no
    // deciphered parameters, so a comparison with the expected text fails instead of reading a
    // missing request.
    std::optional<QString> sentNewData(const QString &path)
    {
        const auto sent = dev().lastRequest(path);
        return sent ? sent->newDataPlain : std::nullopt;
    }
};

QString live(const char *tail)
{
    return QStringLiteral("io-live/api/live/") + QLatin1String(tail);
}

} // namespace

TEST_F(ApiLiveTest, EachOperationSendsItsRowAndHandsTheRefusalBackUnchanged)
{
    // The phone matters: without one the first two rows would go to queryUnLivingList.
    signInWith(QStringLiteral("13800000001"));
    int n = 0;
    QSet<QString> operations;
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.name);
        // "getHomeLiveList without keyword" and "getHomeLiveList with keyword" both reduce to
        // getHomeLiveList, so fifteen rows give fourteen operations.
        operations.insert(QString::fromLatin1(row.name).section(QLatin1Char(' '), 0, 0));
        // The counter makes the refusal text differ by row (拒绝1, 拒绝2 and so on), so an answer left
        // over from an earlier row would not match.
        api_row_check::check(dev(), row.call,
                             {live(row.path), row.method, row.form, row.sent, row.toast, row.overlay},
                             QStringLiteral("拒绝%1").arg(++n));
    }
    // With sendLiveGift, which sends nothing (below), all 15 operations.
    EXPECT_EQ(operations.size(), 14);
}

// The list a user browses depends on whether their record has a phone; both page by 10.
TEST_F(ApiLiveTest, HomeListPathFollowsThePhoneOfTheRecord)
{
    struct Case {
        std::optional<QString> phone;
        const char *path;
    };
    const std::vector<Case> cases = {{QStringLiteral("13800000001"), "queryLivingList"},
                                     {std::nullopt, "queryUnLivingList"},
                                     {QStringLiteral(""), "queryUnLivingList"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Logging out first keeps the previous case's phone from lingering in the record.
        UserInfoVm::instance().logout();
        signInWith(c.phone);
        dev().clearRequests();
        dev().queueReply(live(c.path), dev().envelopeReply(10000, Json{{"count", 0}}));
        EXPECT_TRUE(run(ApiLive::getHomeLiveList(1)).isSuccess());
        ASSERT_EQ(dev().requests().size(), 1);
        EXPECT_EQ(dev().requests().first().path, live(c.path));
        EXPECT_EQ(sentNewData(live(c.path)), QStringLiteral(R"({"pageNo":1,"pageSize":10,"keyword":null})"));
    }
}

// Without a user record the client's own id travels as JSON null.
TEST_F(ApiLiveTest, MyIdIsNullWithoutAUserRecord)
{
    // No sign-in here: the test relies on starting without a user record. Each reply waits under
    // its own path, so both can be queued before the calls.
    dev().queueReply(live("join/room"), dev().envelopeReply(10000, std::nullopt));
    dev().queueReply(live("close/broadcasting"), dev().envelopeReply(10000, std::nullopt));
    run(ApiLive::enterLiveRoom(kCode, kNo));
    run(ApiLive::stopLive(kCode, kNo, 5));
    EXPECT_EQ(sentNewData(live("join/room")),
              QStringLiteral(R"({"liveRoomCode":"RC","liveRoomNo":"42","userId":null})"));
    EXPECT_EQ(sentNewData(live("close/broadcasting")),
              QStringLiteral(R"({"liveRoomCode":"RC","liveRoomNo":"42","liveDuration":5,"userId":null})"));
}

// Paying for a gift stops at the desktop's payment gate: the fixed refusal, and nothing on the wire.
TEST_F(ApiLiveTest, SendingAGiftAnswersThePaymentGateWithoutTraffic)
{
    signInWith(QStringLiteral("13800000001"));
    // Cleared after signing in, so the empty list checked below speaks for the gift call alone.
    dev().clearRequests();
    const BaseResponse reply =
        run(ApiLive::sendLiveGift(QStringLiteral("3"), QStringLiteral("1"), kNo, kCode));
    // The gate answers with status 403 but error false, so a caller has to ask isSuccess to see
    // the refusal; error alone would miss it.
    EXPECT_EQ(reply.status, 403);
    EXPECT_FALSE(reply.error);
    EXPECT_FALSE(reply.isSuccess());
    EXPECT_EQ(reply.msg, QStringLiteral("请在App端支付购买"));
    EXPECT_TRUE(dev().requests().isEmpty());
    EXPECT_TRUE(toastText().isEmpty());
}

} // namespace api_live_test
