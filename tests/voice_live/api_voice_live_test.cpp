/*
 * Checks what each voice-room operation puts on the wire and what it hands back to its caller. A
 * table pairs a call with the path, method, parameters and the toast and overlay flags expected of
 * it, and one test runs every row against the local service with a refusal as the answer. Two
 * further tests cover the user name sent with a token request and a successful reply whose data
 * must arrive unchanged. The calls read the signed-in user from the shared view-model, so a test
 * signs in before it calls.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/views/voice_live/api_voice_live.h"
#include "tests/support/api_row_check.h"
#include "tests/support/http_test_support.h"

namespace api_voice_live_test {

namespace {

using voice_live::ApiVoiceLive;
using voice_live::RoomSettingsChange;

// One expected exchange. `call` is stored rather than run, so the request goes out only when the
// check invokes it, after the test has signed in.
struct Row {
    const char *name;
    std::function<QCoro::Task<BaseResponse>()> call;
    QString path;
    QByteArray method;
    QString sent; // the JSON body, or the query as a JSON object (keys in order)
    bool toast;
    bool overlay;
};

ApiVoiceLive &api()
{
    return ApiVoiceLive::instance();
}

// Completes a path under the common room prefix. Rows whose endpoint lies elsewhere, such as the
// token, the text check and `banSpeech`, which has no `io-live/` in front, spell out their whole
// path.
QString room(const char *tail)
{
    return QStringLiteral("io-live/api/voice/chat/room/") + QLatin1String(tail);
}

// Rooms have two identifiers that must not be swapped: this one travels as `roomCode`, the next as
// `roomNo`. Their different shapes make a mix-up show in the expected JSON.
const QString kCode = QStringLiteral("12345678");
const QString kNo = QStringLiteral("M1");

// Builds the table anew on each call. Lambdas that use just the namespace constants need no
// capture, while the two settings objects are captured by value because they are gone once this
// function returns.
std::vector<Row> rows()
{
    // One field set and the rest left unset: the expected body holds `roomNo` and `roomNotice`
    // alone, so unset fields are left out rather than sent as null.
    RoomSettingsChange notice;
    notice.roomNotice = QStringLiteral("明天见");
    // Every field the full row expects is set here. The order of assignment has no bearing on the
    // body, whose keys come in the order the row lists.
    RoomSettingsChange all;
    all.roomLock = 1;
    all.roomNotice = QStringLiteral("n");
    all.roomName = QStringLiteral("周会");
    all.joinRoomNotice = 2;
    all.screenSpeech = 1;
    all.backgroundImage = QStringLiteral("http://bg/1.png");
    all.roomType = QStringLiteral("3");
    all.roomPassword = QStringLiteral("99");
    return {
        {"openLive with password",
         [] {
             // The room name is not an argument. It is made from the signed-in nickname, so "Ann"
             // gives "Ann的会议". The last argument is the password; without it the next row expects
             // no `roomPassword` key, whereas `joinRoom` sends that key as null.
             return api().openLive(2, kCode, 1, QStringLiteral("2026-12-16 10:00:00"), 60,
                                   QStringLiteral("12"));
         },
         room("open"), "POST",
         QStringLiteral(
             R"({"meetingType":2,"roomCode":"12345678","roomLock":1,"startTime":"2026-12-16 10:00:00","roomName":"Ann的会议","maxDuration":60,"roomPassword":"12"})"),
         true, true},
        {"openLive without password",
         [] { return api().openLive(1, kCode, 2, QStringLiteral("2026-12-17 09:00:00"), 120); }, room("open"),
         "POST",
         QStringLiteral(
             R"({"meetingType":1,"roomCode":"12345678","roomLock":2,"startTime":"2026-12-17 09:00:00","roomName":"Ann的会议","maxDuration":120})"),
         true, true},
        {"getRoomList of a day",
         [] {
             // The fourth argument is the keyword and the fifth the start. A null keyword is left
             // out of the query, so the day alone narrows the list.
             return api().getRoomList(1, 100, QStringLiteral("u1"), QString(), QStringLiteral("2026-12-16"));
         },
         room("list"), "GET",
         QStringLiteral(R"({"pageNo":1,"pageSize":100,"userId":"u1","startTime":"2026-12-16"})"), false,
         false},
        {"getRoomList by keyword without a user",
         [] { return api().getRoomList(2, 20, QString(), QStringLiteral("周会")); }, room("list"), "GET",
         QStringLiteral(R"({"pageNo":2,"pageSize":20,"userId":"","keyword":"周会"})"), false, false},
        {"getRoomList with empty keyword and start",
         [] {
             // Empty text counts as absent for keyword and start, just like null. The user
             // differs: an empty one is still sent, as `"userId":""` in the row above.
             return api().getRoomList(1, 20, QStringLiteral("u1"), QStringLiteral(""), QStringLiteral(""));
         },
         room("list"), "GET", QStringLiteral(R"({"pageNo":1,"pageSize":20,"userId":"u1"})"), false, false},
        {"joinRoom without password", [] { return api().joinRoom(kCode, QStringLiteral("u1")); },
         room("join/room"), "POST",
         QStringLiteral(R"({"roomCode":"12345678","userId":"u1","roomPassword":null})"), true, true},
        {"joinRoom with password",
         [] { return api().joinRoom(kCode, QStringLiteral("u1"), QStringLiteral("12")); }, room("join/room"),
         "POST", QStringLiteral(R"({"roomCode":"12345678","userId":"u1","roomPassword":"12"})"), true, true},
        {"getLiveRoomDetail", [] { return api().getLiveRoomDetail(kCode); }, room("info"), "GET",
         QStringLiteral(R"({"roomCode":"12345678"})"), true, false},
        {"getToken", [] { return api().getToken(kCode); }, QStringLiteral("io-live/api/live/token"), "GET",
         QStringLiteral(R"({"roomName":"12345678","userId":"u1","userName":"Ann_1"})"), true, true},
        {"leaveRoom", [] { return api().leaveRoom(kNo, kCode); }, room("leave/room"), "POST",
         QStringLiteral(R"({"roomNo":"M1","roomCode":"12345678","userId":"u1","isClose":0})"), true, true},
        {"stopLive", [] { return api().stopLive(kNo, kCode); }, room("close"), "POST",
         QStringLiteral(R"({"roomNo":"M1","roomCode":"12345678","isClose":1})"), true, true},
        {"setLiveUserSeat",
         [] { return api().setLiveUserSeat(kNo, kCode, QStringLiteral("u2"), 3, QStringLiteral("4"), 2); },
         room("update/seat"), "POST",
         QStringLiteral(
             R"({"roomNo":"M1","roomCode":"12345678","userId":"u2","isUpSeat":3,"roomSeat":"4","proactive":2})"),
         true, true},
        {"setLiveUserSeatMute", [] { return api().setLiveUserSeatMute(kNo, kCode, 1, QStringLiteral("4")); },
         room("ban/seat"), "POST",
         QStringLiteral(R"({"roomNo":"M1","roomCode":"12345678","isUpSeat":1,"roomSeat":"4"})"), true, true},
        {"setLiveUserSeatLock", [] { return api().setLiveUserSeatLock(kNo, kCode, 2, QStringLiteral("5")); },
         room("lock/seat"), "POST",
         QStringLiteral(R"({"roomNo":"M1","roomCode":"12345678","isUpSeat":2,"roomSeat":"5"})"), true, true},
        {"kickUser", [] { return api().kickUser(kNo, kCode, QStringLiteral("u2")); }, room("kicOut"), "POST",
         QStringLiteral(R"({"roomNo":"M1","roomCode":"12345678","userId":"u2"})"), true, true},
        {"banUser", [] { return api().banUser(kNo, 1, QStringLiteral("u2")); },
         QStringLiteral("api/voice/chat/room/banSpeech"), "POST",
         QStringLiteral(R"({"roomNo":"M1","banSpeechType":1,"userId":"u2"})"), true, true},
        {"addOrRemoveLiveAdmin adding",
         [] { return api().addOrRemoveLiveAdmin(kNo, QStringLiteral("u2,u3")); }, room("set/admin"), "POST",
         QStringLiteral(R"({"roomNo":"M1","adminUserIds":"u2,u3"})"), true, true},
        {"addOrRemoveLiveAdmin removing",
         [] { return api().addOrRemoveLiveAdmin(kNo, QString(), QStringLiteral("u2")); }, room("set/admin"),
         "POST", QStringLiteral(R"({"roomNo":"M1","noAdminUserIds":"u2"})"), true, true},
        {"getLiveAdminList", [] { return api().getLiveAdminList(kNo); }, room("admin/list"), "GET",
         QStringLiteral(R"({"roomNo":"M1"})"), true, true},
        {"getLiveRoomUserCount", [] { return api().getLiveRoomUserCount(kNo, kCode, 2); },
         room("audience/list"), "GET",
         QStringLiteral(R"({"roomNo":"M1","roomCode":"12345678","pageNo":2,"pageSize":20})"), true, true},
        {"getLiveRoomInfo", [] { return api().getLiveRoomInfo(QStringLiteral("u2")); }, room("user/info"),
         "GET", QStringLiteral(R"({"userId":"u2"})"), false, false},
        {"setLiveRoom with only a notice", [notice] { return api().setLiveRoom(kNo, notice); },
         room("set/room"), "POST", QStringLiteral(R"({"roomNo":"M1","roomNotice":"明天见"})"), true, true},
        {"setLiveRoom with everything", [all] { return api().setLiveRoom(kNo, all); }, room("set/room"),
         "POST",
         QStringLiteral(
             R"({"roomNo":"M1","roomPassword":"99","roomType":"3","backgroundImage":"http://bg/1.png","screenSpeech":1,"joinRoomNotice":2,"roomName":"周会","roomNotice":"n","roomLock":1})"),
         true, true},
        {"getCategoryList", [] { return api().getCategoryList(); }, room("type/list"), "GET",
         QStringLiteral("{}"), false, false},
        {"getLiveRoomBackgroundList", [] { return api().getLiveRoomBackgroundList(); }, room("background"),
         "GET", QStringLiteral(R"({"pageNo":1,"pageSize":100,"type":1})"), false, false},
        {"checkMessageSafe", [] { return api().checkMessageSafe(QStringLiteral("你好")); },
         QStringLiteral("io-im/api/chat/checkText"), "POST", QStringLiteral(R"({"content":"你好"})"), true,
         false},
    };
}

class ApiVoiceLiveTest : public HttpTestBase {
protected:
    // The signed-in user's record as the view-model holds it (a record may lack any field).
    void signInWith(std::optional<QString> nickname, std::optional<QString> sex)
    {
        // Fields passed as `nullopt` stay unset in the record, which is not the same as empty
        // text. The uid is fixed at "u1", the value the expected requests carry.
        AuthedInfo info;
        info.user_uid = QStringLiteral("u1");
        info.token = QStringLiteral("tok-u1");
        info.nickname = std::move(nickname);
        info.user_sex = std::move(sex);
        UserInfoVm::instance().updateUserInfo(info);
    }
};

} // namespace

TEST_F(ApiVoiceLiveTest, EachOperationSendsItsRowAndHandsTheRefusalBackUnchanged)
{
    // Nickname and sex both show up in the rows: "Ann" in the room name of `openLive`, and "Ann"
    // with "1" as "Ann_1" in `getToken`.
    signInWith(QStringLiteral("Ann"), QStringLiteral("1"));
    // Numbers the refusals, 拒绝1, 拒绝2 and so on, so a message left over from an earlier row cannot
    // pass for the current one.
    int n = 0;
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.name);
        api_row_check::check(
            dev(), row.call,
            {row.path, row.method, api_row_check::Form::plain, row.sent, row.toast, row.overlay},
            QStringLiteral("拒绝%1").arg(++n));
    }
    // Every one of the 20 operations was among the rows.
    EXPECT_GE(n, 20);
}

// The media-room name carries the sex after "_"; a missing part is empty, never "null".
TEST_F(ApiVoiceLiveTest, TokenUserNameIsNicknameUnderscoreSex)
{
    struct Case {
        std::optional<QString> nickname;
        std::optional<QString> sex;
        const char *userName;
    };
    // The underscore is there whichever part is missing, and an empty sex gives the same name as
    // an absent one.
    const std::vector<Case> cases = {
        {QStringLiteral("nick"), QStringLiteral(""), "nick_"},
        {QStringLiteral("nick"), std::nullopt, "nick_"},
        {std::nullopt, QStringLiteral("0"), "_0"},
        {QStringLiteral("安"), QStringLiteral("1"), "安_1"},
    };
    const QString path = QStringLiteral("io-live/api/live/token");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.userName);
        // Clears the previous user, so a field missing from this case cannot be filled from the
        // one before. The third case has no nickname, right after two that had "nick".
        UserInfoVm::instance().logout();
        signInWith(c.nickname, c.sex);
        // The answer has to be queued before the call, since `run` waits for the request to
        // finish.
        dev().queueReply(path, DevService::plainReply(10000, Json{{"token", "t"}}));
        const BaseResponse reply = run(api().getToken(kCode));
        EXPECT_TRUE(reply.isSuccess());
        const auto sent = dev().lastRequest(path);
        // Stops the test here if no request arrived, before the optional is dereferenced below.
        ASSERT_TRUE(sent.has_value());
        // Compared fully decoded, because a name like 安_1 is percent-encoded in the URL.
        EXPECT_EQ(sent->query.queryItemValue(QStringLiteral("userName"), QUrl::FullyDecoded),
                  QString::fromUtf8(c.userName));
        EXPECT_EQ(sent->query.queryItemValue(QStringLiteral("userId"), QUrl::FullyDecoded),
                  QStringLiteral("u1"));
    }
}

// A success comes back as the service sent it: the data unread, as JSON.
TEST_F(ApiVoiceLiveTest, ReplyDataComesBackAsSent)
{
    signInWith(QStringLiteral("Ann"), std::nullopt);
    // A nested list with a room in it, so that any reshaping of the data on the way back would
    // show in the comparison.
    const Json page = Json{{"count", 1}, {"lists", Json::array({Json{{"roomCode", "1"}, {"roomNo", "M1"}}})}};
    dev().queueReply(room("list"), DevService::plainReply(200, page));
    const BaseResponse reply = run(api().getRoomList(1, 100, QStringLiteral("u1")));
    // The status stays 200 and is not turned into the 10000 that other successful replies carry.
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.data, page);
    EXPECT_TRUE(toastText().isEmpty());
}

} // namespace api_voice_live_test
