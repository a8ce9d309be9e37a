// The short-drama client's rows against the stand-in service: path, method, the params in order (deciphered
// from the envelope, or plain), toast and overlay, and the refusal handed back unchanged.
#include <gtest/gtest.h>

#include <functional>

#include "app/views/short/api_short.h"
#include "tests/support/api_row_check.h"
#include "tests/support/http_test_support.h"

namespace api_short_test {

namespace {

using Form = api_row_check::Form;

// Holds one expected request per client call, with the call itself kept as a function so that
// nothing is sent until the check runs it. The table is walked by a single test, which also has
// the service refuse each call and expects the refusal back. The remaining tests cover what
// depends on the user record or on the arguments: the list path by phone, the null user, and ids
// that cannot be converted. The user record is process-wide state, so a test sets or clears it
// before calling.
struct Row {
    const char *name;
    std::function<QCoro::Task<BaseResponse>()> call;
    const char *path; // under io-note/api/shortplay/
    QByteArray method;
    Form form;
    QString sent;
    bool toast;
    bool overlay;
};

// Sent as text, and so quoted in the expected parameters; getShortPlayList takes the number 42 and
// sends it unquoted.
const QString kShort = QStringLiteral("42");
const QString kEpisode = QStringLiteral("e3");

// The rows hold for a signed-in user "u1" with a phone: the collection rows send that id, and the
// drama list would use another path without the phone. The first word of a row's name is the
// operation and the rest the variant, which the test relies on when it counts operations.
std::vector<Row> rows()
{
    const Form env = Form::enciphered;
    const Form plain = Form::plain;
    // Here the GET rows are plain and the POST rows enciphered. An empty keyword is treated in two
    // ways: getShortList sends it as "", while shortPlayCollectList leaves the key out, and does
    // so for the text "null" as well.
    return {
        {"getShortPlayList", [] { return ApiShort::getShortPlayList(42); }, "episodes/list", "GET", plain,
         QStringLiteral(R"({"pageNo":1,"pageSize":500,"shortId":42})"), false, false},
        {"getShortList plain", [] { return ApiShort::getShortList(1, 20); }, "list", "GET", plain,
         QStringLiteral(R"({"pageNo":1,"pageSize":20})"), true, true},
        {"getShortList with empty keyword and exclusion",
         [] { return ApiShort::getShortList(2, 10, QStringLiteral(""), QStringLiteral("7")); }, "list", "GET",
         plain, QStringLiteral(R"({"pageNo":2,"pageSize":10,"keyword":"","excludeShortId":"7"})"), true,
         true},
        {"shortPlayCollectList", [] { return ApiShort::shortPlayCollectList(1, QStringLiteral("都市")); },
         "collcet/List", "GET", plain,
         QStringLiteral(R"({"pageNo":1,"pageSize":10,"userId":"u1","keyword":"都市"})"), true, true},
        {"shortPlayCollectList empty keyword",
         [] { return ApiShort::shortPlayCollectList(3, QStringLiteral("")); }, "collcet/List", "GET", plain,
         QStringLiteral(R"({"pageNo":3,"pageSize":10,"userId":"u1"})"), true, true},
        {"shortPlayCollectList null text",
         [] { return ApiShort::shortPlayCollectList(3, QStringLiteral("null")); }, "collcet/List", "GET",
         plain, QStringLiteral(R"({"pageNo":3,"pageSize":10,"userId":"u1"})"), true, true},
        {"addShortPlayWatchRecord", [] { return ApiShort::addShortPlayWatchRecord(kShort, kEpisode); },
         "save/watch/record", "POST", env, QStringLiteral(R"({"shortId":"42","episodesId":"e3"})"), false,
         false},
        {"collectShortPlay", [] { return ApiShort::collectShortPlay(kShort); }, "collcet", "POST", env,
         QStringLiteral(R"({"shortId":"42"})"), true, true},
        {"shortPlayEpisodeLike episode",
         [] { return ApiShort::shortPlayEpisodeLike(kShort, kEpisode, ApiShort::kLikeEpisode); }, "likes",
         "POST", env, QStringLiteral(R"({"shortId":"42","episodesId":"e3","likeType":1})"), true, true},
        {"shortPlayEpisodeLike comment",
         [] { return ApiShort::shortPlayEpisodeLike(kShort, kEpisode, ApiShort::kLikeComment, 88); }, "likes",
         "POST", env, QStringLiteral(R"({"shortId":"42","episodesId":"e3","likeType":2,"commentId":88})"),
         true, true},
        {"shortPlayEpisodeComment", [] { return ApiShort::shortPlayEpisodeComment(1, kShort, kEpisode); },
         "comment/page", "GET", plain,
         QStringLiteral(R"({"pageNo":1,"pageSize":10,"shortId":"42","episodesId":"e3"})"), false, false},
        {"shortPlayEpisodeComment replies",
         [] { return ApiShort::shortPlayEpisodeComment(2, kShort, kEpisode, QStringLiteral("p9")); },
         "comment/page", "GET", plain,
         QStringLiteral(R"({"pageNo":2,"pageSize":10,"shortId":"42","episodesId":"e3","parentId":"p9"})"),
         false, false},
        {"comment top level",
         [] {
             // The empty image, parent and target are left out of the request instead of being
             // sent empty.
             return ApiShort::comment(kShort, kEpisode, QStringLiteral("好看"), QString(), QString(),
                                      QStringLiteral(""));
         },
         "comment", "POST", env, QStringLiteral(R"({"shortId":"42","episodesId":"e3","content":"好看"})"),
         true, true},
        {"comment reply with image",
         [] {
             // The image is passed before the ids but sent after them, and the ids "12" and
             // "20002" are sent as numbers.
             return ApiShort::comment(kShort, kEpisode, QStringLiteral("回"), QStringLiteral("a.png"),
                                      QStringLiteral("12"), QStringLiteral("20002"));
         },
         "comment", "POST", env,
         QStringLiteral(
             R"({"shortId":"42","episodesId":"e3","content":"回","parentId":12,"targetReplyUid":20002,"images":"a.png"})"),
         true, true},
        {"deleteComment", [] { return ApiShort::deleteComment(12); }, "delComment", "POST", env,
         QStringLiteral(R"({"id":12})"), true, true},
    };
}

QString shortplay(const char *tail)
{
    return QStringLiteral("io-note/api/shortplay/") + QLatin1String(tail);
}

class ApiShortTest : public HttpTestBase {
protected:
    // No phone and an empty phone are different records, so the argument is optional. The id "u1"
    // is the one the table expects in "userId".
    void signInWith(std::optional<QString> phone)
    {
        AuthedInfo info;
        info.user_uid = QStringLiteral("u1");
        info.token = QStringLiteral("tok-u1");
        info.nickname = QStringLiteral("Ann");
        info.phone = std::move(phone);
        UserInfoVm::instance().updateUserInfo(info);
    }
};

} // namespace

TEST_F(ApiShortTest, EachOperationSendsItsRowAndHandsTheRefusalBackUnchanged)
{
    // The phone is needed for the rows that expect "list" and not "un/list".
    signInWith(QStringLiteral("13800000001"));
    // Numbers the refusal texts, "拒绝1", "拒绝2" and so on, so that one row's answer cannot pass for
    // another's.
    int n = 0;
    QSet<QString> operations;
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.name);
        // Keeps the name up to the first space: "comment reply with image" counts as "comment".
        operations.insert(QString::fromLatin1(row.name).section(QLatin1Char(' '), 0, 0));
        api_row_check::check(dev(), row.call,
                             {shortplay(row.path), row.method, row.form, row.sent, row.toast, row.overlay},
                             QStringLiteral("拒绝%1").arg(++n));
    }
    // The fifteen rows cover nine operations; losing an operation's last row changes the count.
    EXPECT_EQ(operations.size(), 9);
}

// The drama list a user browses depends on whether their record has a phone.
TEST_F(ApiShortTest, DramaListPathFollowsThePhoneOfTheRecord)
{
    struct Case {
        bool record;
        std::optional<QString> phone;
        const char *path;
    };
    // Only a record with a non-empty phone gets "list"; no phone, an empty phone and no record
    // share the other path.
    const std::vector<Case> cases = {{true, QStringLiteral("13800000001"), "list"},
                                     {true, std::nullopt, "un/list"},
                                     {true, QStringLiteral(""), "un/list"},
                                     {false, std::nullopt, "un/list"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // The record outlives a case. Without this the last case would still see the one with the
        // empty phone.
        UserInfoVm::instance().logout();
        if (c.record)
            signInWith(c.phone);
        // Drops the previous case's requests, so the count of one below belongs to this call.
        dev().clearRequests();
        dev().queueReply(shortplay(c.path), dev().envelopeReply(10000, std::nullopt));
        EXPECT_TRUE(run(ApiShort::getShortList(1, 10, QStringLiteral("x"))).isSuccess());
        // first() needs a non-empty list, so this has to stop the test.
        ASSERT_EQ(dev().requests().size(), 1);
        EXPECT_EQ(dev().requests().first().path, shortplay(c.path));
    }
}

// Without a user record the collection list asks for user null.
TEST_F(ApiShortTest, CollectListSendsNullUserWithoutARecord)
{
    dev().queueReply(shortplay("collcet/List"), dev().envelopeReply(10000, std::nullopt));
    run(ApiShort::shortPlayCollectList(1));
    const auto sent = dev().lastRequest(shortplay("collcet/List"));
    ASSERT_TRUE(sent);
    // The value is the four-letter text; a missing key would read as an empty string and fail
    // here.
    EXPECT_EQ(sent->query.queryItemValue(QStringLiteral("userId")), QStringLiteral("null"));
}

// A parent or reply target that is no decimal integer cannot be sent: the pipeline's unknown-error failure
// comes back and the service sees nothing.
TEST_F(ApiShortTest, CommentWithABadIdFailsLocallyAndSendsNothing)
{
    signInWith(QStringLiteral("13800000001"));
    // One bad id is enough: in the last pair the target 3 is fine and "1.5" alone fails the call.
    // The empty strings stand for an id that is not given, which is no error.
    const std::vector<std::pair<QString, QString>> cases = {{QStringLiteral("x"), QString()},
                                                            {QString(), QStringLiteral("12a")},
                                                            {QStringLiteral("1.5"), QStringLiteral("3")}};
    for (const auto &[parent, target] : cases) {
        SCOPED_TRACE((parent + QLatin1Char('/') + target).toStdString());
        dev().clearRequests();
        const BaseResponse reply =
            run(ApiShort::comment(kShort, kEpisode, QStringLiteral("c"), QString(), parent, target));
        // The failure arrives as an ordinary response with its own status, so a caller handles it
        // like a refusal and needs no catch.
        EXPECT_EQ(reply.status, -101);
        EXPECT_TRUE(reply.error);
        EXPECT_EQ(reply.msg, QStringLiteral("系统出现未知错误"));
        EXPECT_TRUE(dev().requests().isEmpty());
    }
}

} // namespace api_short_test
