// The good-number client's requests as the service sees them, and the service's own checks: only the
// caller's numbers are listed and equipped, a group number only for a group the caller runs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/views/my/api_good_number.h"
#include "devservice/account_endpoints.h"
#include "devservice/contact_endpoints.h"
#include "devservice/good_number_endpoints.h"
#include "devservice/group_endpoints.h"
#include "tests/chat/qstring_printer.h"
#include "tests/support/api_row_check.h"
#include "tests/support/foundations_task_runner.h"
#include "tests/support/http_test_support.h"

namespace good_number_api_test {

namespace {

using Form = api_row_check::Form;

// Runs the client's calls against the test service. The user's id and token sit in singletons that
// outlive a single test, hence the explicit clean-up.
class GoodNumberApiTest : public HttpTestBase {
protected:
    void TearDown() override
    {
        // Clears the id and token that requests carry, before the base class takes down its part,
        // so the next test does not start signed in as this one's user.
        AppInitConfig::instance().updateBaseMap(std::nullopt, std::nullopt);
        HttpTestBase::TearDown();
    }

    // Waits until the task has ended and returns its reply. On a timeout the expectation fails and
    // a default response is returned, so the caller's own checks fail as well instead of reading a
    // missing value. The outcome is shared with the capturing task, so it does not depend on this
    // frame.
    BaseResponse run(QCoro::Task<BaseResponse> task)
    {
        auto out = std::make_shared<foundations_test::TaskOutcome<BaseResponse>>();
        auto running = foundations_test::captureTask(std::move(task), out);
        EXPECT_TRUE(test_wait::until([&] { return out->done; }));
        return out->value.value_or(BaseResponse());
    }

    GoodNumberEndpoints &numbers() { return GoodNumberEndpoints::of(dev()); }
};

} // namespace

TEST_F(GoodNumberApiTest, EachOperationSendsItsRowPlain)
{
    signIn(QStringLiteral("u1"));
    // One operation with the request it should cause. The call is stored as a function, so nothing
    // is sent while the table is being built; the last two flags tell whether a toast and a
    // loading overlay are expected.
    struct Row {
        const char *name;
        std::function<QCoro::Task<BaseResponse>()> call;
        const char *path;
        QByteArray method;
        const char *sent;
        bool toast;
        bool overlay;
    };
    ApiGoodNumber &api = ApiGoodNumber::instance();
    // The arguments do not map one to one onto what is sent. For "page" the class 7 travels as
    // text, the page 3 and the type 1 as numbers, and the client adds an empty number and the page
    // size 12 by itself. Equipping a personal number still sends gId, as an empty text.
    const Row rows[] = {
        {"classes", [&] { return api.selectGoodNumbers(2); }, "selectGoodNumbers", "GET", R"({"type":2})",
         false, false},
        {"page", [&] { return api.selectGoodNumbersWithPage(QStringLiteral("7"), 3, 1); },
         "selectGoodNumbersWithPage", "POST",
         R"({"number":"","type":1,"classify":"7","pageNum":3,"pageSize":12})", false, true},
        {"mine", [&] { return api.selectMyGoodNumbers(1, QStringLiteral("u1")); }, "selectMyGoodNumbers",
         "GET", R"({"userId":"u1","type":1})", false, false},
        {"equip", [&] { return api.equipGoodNumber(QString(), 42, QStringLiteral("u1")); }, "equipGoodNumber",
         "POST", R"({"userId":"u1","gId":"","id":42})", true, true},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The running number gives each row its own refusal text, 拒绝1 to 拒绝4, so a message left
        // over from an earlier row cannot pass for this one's.
        api_row_check::check(dev(), row.call,
                             {QStringLiteral("io-user/api/goodnumber/") + QLatin1String(row.path), row.method,
                              Form::plain, QString::fromUtf8(row.sent), row.toast, row.overlay},
                             QStringLiteral("拒绝%1").arg(++n));
    }
}

TEST_F(GoodNumberApiTest, BuyingAnswersThePaymentGateWithoutARequest)
{
    signIn(QStringLiteral("u1"));
    // Forgets whatever signing in may have sent, so the empty list at the end speaks for the
    // purchase call alone.
    dev().clearRequests();
    const BaseResponse reply = run(ApiGoodNumber::instance().saveGoodNumberByIosCoin(
        QStringLiteral("g1"), QStringLiteral("5"), QStringLiteral("u1")));
    // The 403 is made on the client's side: it arrives although the service has seen no request.
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(reply.getMsg(), QStringLiteral("请在App端支付购买"));
    EXPECT_TRUE(dev().requests().isEmpty());
}

TEST_F(GoodNumberApiTest, ServicePagesAClassInTheSeededShape)
{
    signIn(QStringLiteral("u1"));
    // Fourteen numbers, 80000 to 80013, against a page size of 12: page one is full, page two
    // holds the last two and page three is empty.
    QList<Json> seeded;
    for (int i = 0; i < 14; ++i)
        seeded << Json{{"id", i + 1}, {"number", QStringLiteral("8%1").arg(i, 4, 10, QLatin1Char('0'))}};
    using Shape = GoodNumberEndpoints::PageShape;
    // The same numbers are wrapped in four ways, and the reader has to unwrap each to the same
    // list. Seeding again replaces the previous round's numbers, otherwise the counts would grow
    // with every shape.
    for (Shape shape : {Shape::records, Shape::list, Shape::dataRecords, Shape::jsonText}) {
        numbers().setNumbers(1, QStringLiteral("7"), seeded, shape);
        const BaseResponse first =
            run(ApiGoodNumber::instance().selectGoodNumbersWithPage(QStringLiteral("7"), 1, 1));
        const BaseResponse second =
            run(ApiGoodNumber::instance().selectGoodNumbersWithPage(QStringLiteral("7"), 2, 1));
        const BaseResponse third =
            run(ApiGoodNumber::instance().selectGoodNumbersWithPage(QStringLiteral("7"), 3, 1));
        EXPECT_EQ(good_number_reader::parseNumberListFromData(first.data).size(), 12) << int(shape);
        const QList<Json> rest = good_number_reader::parseNumberListFromData(second.data);
        ASSERT_EQ(rest.size(), 2) << int(shape);
        // Index 12 of the seeded list, so its text is "8" followed by 0012: page two continues
        // right where page one stopped.
        EXPECT_EQ(GoodNumberItem::fromJson(rest.first()).number, QStringLiteral("80012"));
        EXPECT_TRUE(good_number_reader::parseNumberListFromData(third.data).isEmpty()) << int(shape);
    }
    // A failure set for the page endpoint reaches the caller as the reply's status, here 500.
    numbers().setFailure(GoodNumberEndpoints::Endpoint::page, 500, QStringLiteral("维护中"));
    EXPECT_EQ(run(ApiGoodNumber::instance().selectGoodNumbersWithPage(QStringLiteral("7"), 1, 1)).status,
              500);
}

// Signed-in accounts: the caller is proven by the session, not by the parameters.
TEST_F(GoodNumberApiTest, ServiceEquipsOnlyTheCallersOwnNumbers)
{
    // The token ties later requests to a1. The second account exists so that there is a real owner
    // for the number a1 must not get.
    const QString tokenA =
        AccountEndpoints::of(dev()).addUser(QStringLiteral("a1"), QStringLiteral("13800000101"),
                                            QStringLiteral("pw-123456"), QStringLiteral("甲"));
    AccountEndpoints::of(dev()).addUser(QStringLiteral("b1"), QStringLiteral("13800000102"),
                                        QStringLiteral("pw-123456"), QStringLiteral("乙"));
    Json record{{"user_uid", "a1"},
                {"nickname", "甲"},
                {"phone", "13800000101"},
                {"accountNumber", "100001"},
                {"token", tokenA.toStdString()}};
    ContactEndpoints::of(dev()).addUser(record);
    // Signing in by hand takes both steps: the user record for the app's pages, and the id and
    // token that go along with requests.
    UserInfoVm::instance().updateUserInfo(*AuthedInfo::fromJson(record));
    AppInitConfig::instance().updateBaseMap(QStringLiteral("a1"), tokenA);

    // The last argument marks this number as the one in use, so the test can see it being
    // replaced.
    const std::int64_t old = numbers().addOwned(QStringLiteral("a1"), 1, QStringLiteral("666666"), true);
    const std::int64_t mine = numbers().addOwned(QStringLiteral("a1"), 1, QStringLiteral("888888"));
    const std::int64_t theirs = numbers().addOwned(QStringLiteral("b1"), 1, QStringLiteral("999999"));
    ApiGoodNumber &api = ApiGoodNumber::instance();

    // Three ways to reach for b1's things: b1's number under the own id, the same number while
    // claiming to be b1, and b1's list. The service refuses all three with 10001, and the number
    // stays unused.
    EXPECT_EQ(run(api.equipGoodNumber(QString(), theirs, QStringLiteral("a1"))).status, 10001);
    EXPECT_EQ(run(api.equipGoodNumber(QString(), theirs, QStringLiteral("b1"))).status, 10001);
    EXPECT_EQ(run(api.selectMyGoodNumbers(1, QStringLiteral("b1"))).status, 10001);
    EXPECT_FALSE(numbers().owned(theirs)->active);

    EXPECT_EQ(run(api.equipGoodNumber(QString(), mine, QStringLiteral("a1"))).status, 10000);
    // Equipping is a swap: the new number becomes active, the old one is released, and the user
    // record takes over 888888.
    EXPECT_TRUE(numbers().owned(mine)->active);
    EXPECT_FALSE(numbers().owned(old)->active);
    EXPECT_EQ(json_util::text(*dev().userRecord(QStringLiteral("a1")), "accountNumber"),
              QStringLiteral("888888"));
    const BaseResponse listed = run(api.selectMyGoodNumbers(1, QStringLiteral("a1")));
    ASSERT_TRUE(listed.data.is_array());
    ASSERT_EQ(listed.data.size(), 2u);
    // The list keeps the order in which the numbers were added, so the released 666666 comes first
    // and 888888 second.
    EXPECT_FALSE(OwnedGoodNumber::fromJson(listed.data.at(0)).active);
    EXPECT_TRUE(OwnedGoodNumber::fromJson(listed.data.at(1)).active);
}

// Sets up the three relations u1 can have to a group: owner of gOwn, admin of gAdmin and plain
// member of gOther.
TEST_F(GoodNumberApiTest, ServiceBindsAGroupNumberForTheOwnerOrAnAdminOnly)
{
    signIn(QStringLiteral("u1"));
    GroupEndpoints &groups = GroupEndpoints::of(dev());
    groups.addGroup(QStringLiteral("gOwn"), Json{{"g_name", "自己的群"}, {"g_owner_user_uid", "u1"}});
    groups.addMember(QStringLiteral("gOwn"), QStringLiteral("u1"), QStringLiteral("Ann"));
    groups.addGroup(QStringLiteral("gAdmin"), Json{{"g_name", "管理的群"}, {"g_owner_user_uid", "u9"}});
    groups.addMember(QStringLiteral("gAdmin"), QStringLiteral("u9"), QStringLiteral("群主"));
    // The trailing true makes u1 an admin; the same call for gOther leaves it out, and that is the
    // whole difference between the two groups for u1.
    groups.addMember(QStringLiteral("gAdmin"), QStringLiteral("u1"), QStringLiteral("Ann"), true);
    groups.addGroup(QStringLiteral("gOther"), Json{{"g_name", "别人的群"}, {"g_owner_user_uid", "u9"}});
    groups.addMember(QStringLiteral("gOther"), QStringLiteral("u9"), QStringLiteral("群主"));
    groups.addMember(QStringLiteral("gOther"), QStringLiteral("u1"), QStringLiteral("Ann"));

    const std::int64_t first = numbers().addOwned(QStringLiteral("u1"), 2, QStringLiteral("55555"));
    const std::int64_t second = numbers().addOwned(QStringLiteral("u1"), 2, QStringLiteral("77777"));
    ApiGoodNumber &api = ApiGoodNumber::instance();
    struct Case {
        const char *gId;
        std::int64_t id;
        std::int64_t status;
    };
    // The order counts, since each row builds on the one before. The plain member's group, the
    // empty id and an unknown group are refused alike with 10001. Then 55555 goes to gAdmin and
    // 77777 to gOwn, and finally 77777 moves on to gAdmin.
    const Case cases[] = {{"gOther", first, 10001}, {"", first, 10001},      {"gNone", first, 10001},
                          {"gAdmin", first, 10000}, {"gOwn", second, 10000}, {"gAdmin", second, 10000}};
    for (const Case &c : cases)
        EXPECT_EQ(run(api.equipGoodNumber(QString::fromLatin1(c.gId), c.id, QStringLiteral("u1"))).status,
                  c.status)
            << c.gId << " " << c.id;
    // The second took gAdmin over: the first lets go of it.
    EXPECT_EQ(numbers().owned(second)->bindGroupName, QStringLiteral("管理的群"));
    EXPECT_FALSE(numbers().owned(first)->active);
    EXPECT_TRUE(numbers().owned(first)->bindGroupName.isEmpty());
    EXPECT_EQ(json_util::text(*groups.group(QStringLiteral("gAdmin")), "groupNumber"),
              QStringLiteral("77777"));
    // gOther was refused, so it has no number. gOwn had 77777 for one step and lost it when that
    // number moved, as a number serves one group at a time.
    EXPECT_TRUE(json_util::text(*groups.group(QStringLiteral("gOther")), "groupNumber").isEmpty());
    EXPECT_TRUE(json_util::text(*groups.group(QStringLiteral("gOwn")), "groupNumber").isEmpty());
}

} // namespace good_number_api_test
