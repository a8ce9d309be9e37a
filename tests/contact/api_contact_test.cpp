/*
 * Checks the contact API client against a table: a row pairs one call with the path, method,
 * parameter form, sent content and toast and overlay flags expected of it. The table is built for
 * a given own uid, so the same rows serve a signed-in user and nobody at all. The fixture walks
 * the rows and hands them one by one to the shared row checker together with the test service. The
 * calls take no own uid, so a test has to set up or end the session before it runs the rows. A
 * last test covers a reply with HTTP status 500.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/api/api_contact.h"
#include "app/components/loading_overlay.h"
#include "tests/contact/contact_test_support.h"
#include "tests/support/api_row_check.h"

namespace api_contact_test {

namespace {

// How the parameters travel: the uid alone as enciphered text, a JSON object as enciphered text,
// or parameters that are not enciphered. The first two differ only in what `sent` holds.
enum class Form { bareUid, json, plain };

struct Row {
    const char *name;
    // A QCoro task starts running as soon as it is created, so the row holds a function and
    // building the table sends nothing.
    std::function<QCoro::Task<BaseResponse>()> call;
    QString path;
    QByteArray method;
    Form form;
    // The deciphered newData (bare uid or JSON text) or the plain params as JSON text.
    QString sent;
    bool toast;
    bool overlay;
};

ApiContact &api()
{
    return ApiContact::instance();
}

QString prefixed(const char *endpoint)
{
    return QStringLiteral("io-im/api/friends/") + QLatin1String(endpoint);
}

// The twelve operations as the signed-in user "u1" (or nobody) sends them.
std::vector<Row> rowsFor(const QString &own)
{
    // Goes unquoted into the %1 places below, so it brings its own quotes: "u1" becomes a JSON
    // string, while an empty uid becomes the bare word null and not "".
    const QString uidJson =
        own.isEmpty() ? QStringLiteral("null") : QLatin1Char('"') + own + QLatin1Char('"');
    // searchUserByUserId has two rows, without and with a group, so twelve operations give
    // thirteen rows. unhandledFriendRequestCount and friendRequestList share one path and differ
    // in their flags: the count shows neither toast nor overlay.
    return {
        {"friendList", [] { return api().friendList(); }, prefixed("queryFriendsList"), "POST", Form::bareUid,
         own, true, false},
        {"unhandledFriendRequestCount", [] { return api().unhandledFriendRequestCount(); },
         prefixed("getOfflineFriendsRequest"), "POST", Form::bareUid, own, false, false},
        {"friendRequestList", [] { return api().friendRequestList(); }, prefixed("getOfflineFriendsRequest"),
         "POST", Form::bareUid, own, true, true},
        {"searchUserByUserId", [] { return api().searchUserByUserId(QStringLiteral("f1")); },
         prefixed("getFriendsInfo"), "POST", Form::json,
         QStringLiteral(R"({"use_mail":"1","friend_uid":"f1","my_uid":%1})").arg(uidJson), true, true},
        {"searchUserByUserId with group",
         [] { return api().searchUserByUserId(QStringLiteral("f1"), QStringLiteral("g9")); },
         prefixed("getFriendsInfo"), "POST", Form::json,
         QStringLiteral(R"({"use_mail":"1","friend_uid":"f1","my_uid":%1,"g_id":"g9"})").arg(uidJson), true,
         true},
        {"searchUserByPhone", [] { return api().searchUserByPhone(QStringLiteral("138")); },
         prefixed("getFriendsInfo"), "POST", Form::json,
         QStringLiteral(R"({"use_mail":"0","friend_mail":"138","my_uid":%1})").arg(uidJson), true, true},
        {"setFriendRemark",
         [] {
             // The second argument is expected under more_desc and the third under remark;
             // swapping them would still compile, since both are strings.
             return api().setFriendRemark(QStringLiteral("f1"), QStringLiteral("desc"),
                                          QStringLiteral("rem"));
         },
         prefixed("updateFriendRemark"), "POST", Form::json,
         QStringLiteral(R"({"friend_user_uid":"f1","user_uid":%1,"more_desc":"desc","remark":"rem"})")
             .arg(uidJson),
         true, true},
        {"friendCount", [] { return api().friendCount(QStringLiteral("f1"), 4); },
         prefixed("addFriendsCheckCount"), "GET", Form::plain,
         QStringLiteral(R"({"userId":%1,"toUserId":"f1","type":4})").arg(uidJson), true, true},
        {"deleteFriend", [] { return api().deleteFriend(QStringLiteral("f1")); }, prefixed("deleteFriend"),
         "POST", Form::json, QStringLiteral(R"({"friend_uid":"f1","local_uid":%1})").arg(uidJson), true,
         true},
        {"addBlackList", [] { return api().addBlackList(QStringLiteral("f1"), QStringLiteral("1")); },
         prefixed("blackmailFriends"), "POST", Form::json,
         QStringLiteral(R"({"friendUserUid":"f1","localUserUid":%1,"isBlackmail":"1"})").arg(uidJson), true,
         true},
        {"markStar", [] { return api().markStar(QStringLiteral("f1")); }, prefixed("markStar"), "POST",
         Form::plain, QStringLiteral(R"({"uid":%1,"friendUid":"f1"})").arg(uidJson), true, true},
        {"cancelMarkStar", [] { return api().cancelMarkStar(QStringLiteral("f1")); }, prefixed("unmarkStar"),
         "POST", Form::plain, QStringLiteral(R"({"uid":%1,"friendUid":"f1"})").arg(uidJson), true, true},
        {"queryBlackList", [] { return api().queryBlackList(); }, prefixed("queryBlackFriends"), "GET",
         Form::plain, QStringLiteral(R"({"userId":%1})").arg(uidJson), true, true},
    };
}

} // namespace

class ContactApi : public ContactTest {
protected:
    // `own` must match the session at the time of the call, because it shapes only the expected
    // texts and does not sign anybody in.
    void checkRows(const QString &own)
    {
        int n = 0;
        for (const Row &row : rowsFor(own)) {
            SCOPED_TRACE(row.name);
            // Bare uid and JSON both map to the enciphered form, as the expected text already
            // tells them apart.
            const auto form =
                row.form == Form::plain ? api_row_check::Form::plain : api_row_check::Form::enciphered;
            // The counter gives every row a message of its own, 拒绝1 up to 拒绝13, so a text left
            // over from one row cannot pass for the next one's.
            api_row_check::check(dev(), row.call,
                                 {row.path, row.method, form, row.sent, row.toast, row.overlay},
                                 QStringLiteral("拒绝%1").arg(++n));
        }
    }
};

TEST_F(ContactApi, EachOperationSendsItsPathMethodFormToastAndOverlay)
{
    signInAs(QStringLiteral("u1"));
    checkRows(QStringLiteral("u1"));
}

// With an empty `own` the bareUid rows expect an empty text, and the others expect null where the
// uid would stand.
TEST_F(ContactApi, WithoutAUserTheBareFormEnciphersTheEmptyTextAndOthersSendNull)
{
    UserInfoVm::instance().logout();
    checkRows(QString());
}

TEST_F(ContactApi, FailuresComeBackAsResponsesNotErrors)
{
    signInAs(QStringLiteral("u1"));
    // Queued before the call, so that this reply answers markStar in place of the service's usual
    // one.
    dev().queueReply(prefixed("markStar"), DevService::jsonReply(Json::object(), 500));
    // The call returns normally even at status 500; a caller has to look at the response, as
    // nothing is thrown to it.
    const BaseResponse failed = run(api().markStar(QStringLiteral("f1")));
    EXPECT_TRUE(failed.error);
    EXPECT_FALSE(failed.isSuccess());
}

} // namespace api_contact_test
