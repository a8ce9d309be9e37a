// The red-packet queries answer only the signed-in user about their own "uid", as the wallet routes do: an
// unsigned caller, an empty uid, a forged token or another user's uid are refused.
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <vector>

#include "devservice/account_endpoints.h"
#include "devservice/dev_service.h"
#include "devservice/red_notice_endpoints.h"
#include "tests/devservice/account_test_support.h"

namespace red_packet_callers_test {

namespace {

// Seeds data for both users before each test, so a refused query is down to who asks and not to a
// missing packet or yearly total.
class RedPacketCallersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(dev.start(), 0);
        ann = AccountEndpoints::of(dev).addUser(QStringLiteral("u1"), QStringLiteral("13800000081"),
                                                QStringLiteral("pw-123456"), QStringLiteral("Ann"));
        bob = AccountEndpoints::of(dev).addUser(QStringLiteral("u2"), QStringLiteral("13800000082"),
                                                QStringLiteral("pw-123456"), QStringLiteral("Bob"));
        RedNoticeEndpoints &red = RedNoticeEndpoints::of(dev);
        red.setRedStatus(QStringLiteral("r1"), Json{{"receive", true}, {"status", "2"}});
        red.setRedInfo(QStringLiteral("r1"), Json{{"senderId", "u2"}, {"price", "8.00"}});
        // Both users get totals, so asking for the other one's would find something if the service
        // let it through.
        for (const QString &uid : {QStringLiteral("u1"), QStringLiteral("u2")}) {
            red.setYearly(RedNoticeEndpoints::Yearly::sent, uid, QStringLiteral("2026"), Json{{"num", 3}});
            red.setYearly(RedNoticeEndpoints::Yearly::received, uid, QStringLiteral("2026"), Json{{"num", 4}});
        }
    }

    // The three parts are set separately so that a case can make them disagree, such as u1's
    // header with Bob's token.
    struct As {
        QByteArray uid;   // the "uid" header; none when empty
        QString token;    // the "satoken" header; none when empty
        QString askedFor; // the "uid" parameter
    };

    // The status of a GET of `path` with `query`, as `as`.
    std::int64_t status(const char *path, QUrlQuery query, const As &as)
    {
        // `query` is a copy, so adding the uid leaves the route's own query unchanged for the next
        // case. The parameter is sent even when it is empty.
        query.addQueryItem(QStringLiteral("uid"), as.askedFor);
        QUrl url(dev.baseUrl() + QLatin1Char('/') + QLatin1String(path));
        url.setQuery(query);
        QNetworkRequest request{url};
        // An empty value leaves the header out altogether, which is a different request from one
        // with an empty header.
        if (!as.uid.isEmpty())
            request.setRawHeader("uid", as.uid);
        if (!as.token.isEmpty())
            request.setRawHeader("satoken", as.token.toUtf8());
        const account_test::Answer answer = account_test::finish(network.get(request));
        EXPECT_TRUE(answer.finished);
        // A reply without a JSON object or without a status gives -1, which fails both the 10000
        // and the 10001 cases.
        return answer.json && answer.json->is_object() ? answer.json->value("status", std::int64_t(-1)) : -1;
    }

    // Declared before `network` so that it outlives it.
    DevService dev;
    QNetworkAccessManager network;
    // Ann's login token for u1; `bob` holds the one for u2.
    QString ann;
    QString bob;
};

} // namespace

TEST_F(RedPacketCallersTest, EachQueryAnswersOnlyItsSignedInUser)
{
    const QUrlQuery byId(QStringLiteral("id=r1"));
    const QUrlQuery byYear(QStringLiteral("year=2026"));
    // Two routes look a packet up by id and two look totals up by year; each pair shares one
    // query.
    const struct {
        const char *path;
        QUrlQuery query;
    } routes[] = {
        {"io-user/api/redEnvelope/queryRedStatus", byId},
        {"io-user/api/redEnvelope/queryInfo", byId},
        {"io-user/api/redEnvelope/sendRedEnvelopeQuery", byYear},
        {"io-user/api/redEnvelopeRecord/getRedEnvelopeQuery", byYear},
    };
    struct Case {
        const char *name;
        As as;
        std::int64_t status;
    };
    // The refused cases each break one link between header, token and parameter. With "another
    // user's token" the token is real but belongs to u2 while the header says u1. With "asking for
    // another user" header and token agree and only the parameter differs. The last case shows
    // that the same requests succeed once all three match.
    const std::vector<Case> cases = {
        {"unsigned, no uid", {{}, {}, {}}, 10001},
        {"unsigned, a uid", {{}, {}, QStringLiteral("u1")}, 10001},
        {"a uid header without a token", {"u1", {}, QStringLiteral("u1")}, 10001},
        {"a forged token", {"u1", QStringLiteral("forged"), QStringLiteral("u1")}, 10001},
        {"another user's token", {"u1", bob, QStringLiteral("u1")}, 10001},
        {"signed in, asking for another user", {"u2", bob, QStringLiteral("u1")}, 10001},
        {"signed in, no uid", {"u1", ann, {}}, 10001},
        {"signed in, for themself", {"u1", ann, QStringLiteral("u1")}, 10000},
    };
    for (const auto &route : routes) {
        for (const Case &c : cases) {
            // The same line runs for 4 routes times 8 cases, so the trace is what tells the 32
            // checks apart.
            SCOPED_TRACE(std::string(route.path) + ": " + c.name);
            EXPECT_EQ(status(route.path, route.query, c.as), c.status);
        }
    }
}

} // namespace red_packet_callers_test
