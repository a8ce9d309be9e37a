/*
 * Tests the call waiting routes of a running DevService over HTTP, with three registered users who
 * act as caller, callee and outsider. Requests carry the uid and token of a chosen user in their
 * headers, while the parameters may name somebody else, and that difference is what the permission
 * checks turn on. The first test takes two records through creation, lookup, answering and
 * deletion, where each step depends on the records the earlier ones left. The second puts a record
 * in through the control route and reads it back both as a user and as a listing.
 */
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "devservice/account_endpoints.h"
#include "devservice/call_endpoints.h"
#include "devservice/dev_service.h"
#include "tests/devservice/account_test_support.h"

namespace call_waiting_endpoints_test {

using namespace account_test;

// The waiting records answer only the users the request's headers prove: the caller creates, the callee
// answers and finds the latest, either deletes.
class CallWaitingEndpointsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dev.setPayloadKey(kKey);
        ASSERT_NE(dev.start(), 0);
        for (const char *uid : {"ua", "ub", "uc"}) {
            const QString id = QString::fromLatin1(uid);
            // For ua this gives the phone 1380000000a, the password ua and the nickname UA. The
            // returned token is kept because request() has to send it with the uid.
            tokens[uid] = AccountEndpoints::of(dev).addUser(id, QStringLiteral("1380000000") + id.right(1),
                                                            id, id.toUpper());
        }
    }

    struct Reply {
        // Stays -1 when the answer is not JSON or has no status, so it cannot be mistaken for
        // 10000 or 10001. In the same cases data is null.
        std::int64_t status = -1;
        Json data;
    };
    // The sender is taken from `as` alone and never compared with the parameters, which lets a
    // test act as one user while naming another.
    Reply request(const char *as, const QString &op, const Json &params, bool get = false)
    {
        QUrl url(dev.baseUrl() + QStringLiteral("/io-im/api/call/waiting/") + op);
        // A GET carries the parameters in the query, and each value must be a JSON string:
        // get<std::string>() throws on a number such as mode 2.
        if (get) {
            QUrlQuery query;
            for (auto it = params.begin(); it != params.end(); ++it)
                query.addQueryItem(QString::fromStdString(it.key()),
                                   QString::fromStdString(it.value().get<std::string>()));
            url.setQuery(query);
        }
        QNetworkRequest r{url};
        r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        r.setRawHeader("uid", as);
        r.setRawHeader("satoken", tokens[as].toUtf8());
        const Answer answer = finish(get ? network.get(r) : network.post(r, json_util::dumpUtf8(params)));
        if (!answer.json)
            return {};
        return {json_util::integer(*answer.json, "status", -1), answer.json->value("data", Json())};
    }
    // `as` sends the request and `from` is the caller it claims. callData travels as JSON text
    // inside the JSON body, not as a nested object.
    Reply create(const char *as, const char *from, const char *to, const char *chanId)
    {
        const Json callData{{"mode", 2}, {"fromUserId", from}, {"toUserId", to}, {"chanId", chanId}};
        return request(as, QStringLiteral("create"),
                       Json{{"chanId", chanId},
                            {"fromUserId", from},
                            {"fromUserName", "A"},
                            {"toUserId", to},
                            {"toUserName", "B"},
                            {"mode", 2},
                            {"callData", json_util::dump(callData).toStdString()}});
    }
    // Asks for records addressed to the asker itself. Having none is still status 10000, only
    // without an object in data, and gives an empty string.
    QString latestChan(const char *as)
    {
        const Reply r = request(as, QStringLiteral("latest"), Json{{"toUserId", as}}, true);
        EXPECT_EQ(r.status, 10000);
        return r.data.is_object() ? QString::fromStdString(r.data.value("chanId", "")) : QString();
    }

    DevService dev;
    QNetworkAccessManager network;
    std::map<std::string, QString> tokens;
};

TEST_F(CallWaitingEndpointsTest, RecordsFollowTheProvenUsers)
{
    EXPECT_EQ(create("uc", "ua", "ub", "ch-f").status, 10001) << "created in another caller's name";
    EXPECT_EQ(create("ua", "ua", "ub", "ch-1").status, 10000);
    EXPECT_EQ(create("ua", "ua", "ub", "ch-1").status, 10001) << "the channel exists";
    EXPECT_EQ(create("ua", "ua", "ub", "ch-2").status, 10000);
    // Of the four attempts only ch-1 and ch-2 are stored; the refused ones left nothing behind.
    ASSERT_EQ(CallEndpoints::of(dev).records().size(), 2);

    // The newest open record addressed to the asker; the caller has none addressed to it.
    EXPECT_EQ(latestChan("ub"), QStringLiteral("ch-2"));
    EXPECT_EQ(latestChan("ua"), QString());
    EXPECT_EQ(latestChan("uc"), QString());

    // Only the callee answers; an answered record is no longer the latest.
    EXPECT_EQ(request("uc", QStringLiteral("answer"), Json{{"chanId", "ch-2"}, {"toUserId", "ub"}}).status,
              10001);
    // The same parameters that uc was just refused with, so only the identity in the headers makes
    // the difference.
    const Reply answered =
        request("ub", QStringLiteral("answer"), Json{{"chanId", "ch-2"}, {"toUserId", "ub"}});
    EXPECT_EQ(answered.status, 10000);
    ASSERT_TRUE(answered.data.is_object());
    EXPECT_EQ(answered.data.value("chanId", ""), "ch-2");
    EXPECT_TRUE(answered.data.value("callData", Json()).is_string());
    // With ch-2 answered, the older ch-1 is the newest one still open.
    EXPECT_EQ(latestChan("ub"), QStringLiteral("ch-1"));

    // Either party deletes, nobody else; a gone record answers 10000 without data.
    EXPECT_EQ(request("uc", QStringLiteral("delete"), Json{{"chanId", "ch-1"}}).status, 10001);
    // The callee removes ch-1 and the caller removes ch-2, so both parties are covered, and ch-2
    // shows that an answered record can be deleted too.
    EXPECT_EQ(request("ub", QStringLiteral("delete"), Json{{"chanId", "ch-1"}}).status, 10000);
    EXPECT_EQ(request("ua", QStringLiteral("delete"), Json{{"chanId", "ch-2"}}).status, 10000);
    EXPECT_TRUE(CallEndpoints::of(dev).records().isEmpty());
    const Reply gone = request("ub", QStringLiteral("answer"), Json{{"chanId", "ch-1"}, {"toUserId", "ub"}});
    EXPECT_EQ(gone.status, 10000);
    EXPECT_TRUE(gone.data.is_null());
}

TEST_F(CallWaitingEndpointsTest, TheControlSideKeepsRecordsAsGiven)
{
    // Has its mode as text where create() sends a number, and lacks the caller and callData. The
    // control route must store it without correcting or refusing it.
    const Json malformed{{"chanId", "ch-x"}, {"toUserId", "ub"}, {"mode", "1"}};
    EXPECT_EQ(finish(postJson(network, dev, QStringLiteral("devservice/calls/waiting"),
                              Json{{"record", malformed}, {"asText", true}}))
                  .json->value("status", -1),
              10000);
    // Because of asText, data is a JSON string holding the dumped record rather than an object.
    const Reply latest = request("ub", QStringLiteral("latest"), Json{{"toUserId", "ub"}}, true);
    EXPECT_EQ(latest.data, Json(json_util::dump(malformed).toStdString()));

    // Sent without uid and token headers; the control route answers all the same.
    const Answer listed =
        finish(network.get(QNetworkRequest{QUrl(dev.baseUrl() + "/devservice/calls/waiting")}));
    ASSERT_TRUE(listed.json);
    const Json list = listed.json->value("data", Json());
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].value("record", Json()), malformed);
    // The fallbacks here and on the next check are the opposite of what is expected, so a field
    // that is absent fails the test instead of passing by default.
    EXPECT_TRUE(list[0].value("asText", false));
    EXPECT_FALSE(list[0].value("answered", true));
}

} // namespace call_waiting_endpoints_test
