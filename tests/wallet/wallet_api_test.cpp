// The cash-bill and payout-account operations of ApiMyInfo: what they ask, and the ones that move money
// answered locally.
#include <gtest/gtest.h>

#include "app/api/api_my_info.h"
#include "app/http/http_request.h"
#include "app/utils/aes_util.h"
#include "app/utils/detached_task.h"
#include "app/views/my/model/bill_bean.h"
#include "devservice/wallet_endpoints.h"
#include "tests/chat/qstring_printer.h"
#include "tests/wallet/red_wallet_fixture.h"

namespace wallet_api_test {

namespace {

class WalletApiTest : public RedWalletFixture {
protected:
    // Turns an asynchronous call into a plain return value. The task is started detached, then the
    // list of running requests must empty, and the drain lets the coroutine resume and store its
    // answer. A call answered locally has no request to wait for and relies on the drain alone.
    BaseResponse run(QCoro::Task<BaseResponse> task)
    {
        BaseResponse out;
        // The task and the target go in as parameters, since a coroutine keeps those in its own
        // frame, whereas captures stay in the lambda object. The target points at a local, so the
        // call has to be over before run returns.
        auto holder = [](QCoro::Task<BaseResponse> t, BaseResponse *result) -> QCoro::Task<void> {
            *result = co_await std::move(t);
        };
        startDetached(holder(std::move(task), &out), "test: call");
        EXPECT_TRUE(test_wait::until([] { return http_request::_requestingList().isEmpty(); }));
        test_wait::drain();
        return out;
    }

    // Gives "key=value" texts, not bare keys, in the order they were sent. An empty list means
    // that the path was not asked or had no query.
    QStringList lastQueryKeys(const QString &path)
    {
        QStringList keys;
        for (const DevService::Request &r : dev().requests()) {
            if (r.path != path)
                continue;
            // Starts over at each match, so the latest request to the path is the one returned.
            keys.clear();
            for (const auto &item : r.query.queryItems())
                keys << item.first + QLatin1Char('=') + item.second;
        }
        return keys;
    }
};

} // namespace

TEST_F(WalletApiTest, BillQueryParametersInOrderOptionalOnesOnlyWhenGiven)
{
    const QString path = QStringLiteral("io-user/api/custAccountRecord/queryRecord");
    // The last two arguments are the price type "2" and the status "1"; in the query the status
    // comes first. The page size of 20 and the empty type are added by the client.
    run(ApiMyInfo::instance().custAccountRecordQueryRecord(kMe, 2025, 3, 2, QStringLiteral("2"),
                                                           QStringLiteral("1")));
    EXPECT_EQ(lastQueryKeys(path),
              (QStringList{QStringLiteral("loginUid=") + kMe, QStringLiteral("year=2025"),
                           QStringLiteral("month=3"), QStringLiteral("type="), QStringLiteral("pageNum=2"),
                           QStringLiteral("pageSize=20"), QStringLiteral("status=1"),
                           QStringLiteral("priceType=2")}));
    // Null strings drop status and priceType altogether, while type still goes out with an empty
    // value.
    run(ApiMyInfo::instance().custAccountRecordQueryRecord(kMe, 2026, 12, 1, QString(), QString()));
    EXPECT_EQ(lastQueryKeys(path),
              (QStringList{QStringLiteral("loginUid=") + kMe, QStringLiteral("year=2026"),
                           QStringLiteral("month=12"), QStringLiteral("type="), QStringLiteral("pageNum=1"),
                           QStringLiteral("pageSize=20")}));
}

TEST_F(WalletApiTest, PayoutAccountChangesAreAnsweredLocally)
{
    // Leaves an empty log, so the check after the loop covers the four operations together.
    dev().clearRequests();
    for (int which = 0; which < 4; ++which) {
        SCOPED_TRACE(which);
        // Creates just the task for the current number. It is an ordinary function that passes the
        // task on, so the switch has run before the task is started.
        auto ask = [&]() -> QCoro::Task<BaseResponse> {
            switch (which) {
            case 0:
                return ApiMyInfo::instance().addPayCard(QStringLiteral("a@b.c"), QStringLiteral("张三"), kMe);
            case 1:
                return ApiMyInfo::instance().deletePayCards({QStringLiteral("1")});
            case 2:
                return ApiMyInfo::instance().submitWithdrawal(QStringLiteral("10"), QStringLiteral("1"),
                                                              QStringLiteral("135790"), kMe);
            default:
                return ApiMyInfo::instance().updatePayPwd(kMe, QStringLiteral("13800000051"),
                                                          QStringLiteral("1"), QStringLiteral("135790"));
            }
        };
        const BaseResponse reply = run(ask());
        // The refusal is the one a VIP purchase gets, and it leaves the error field unset: callers
        // have to look at the status.
        EXPECT_EQ(reply.status, 403);
        EXPECT_EQ(reply.msg, QStringLiteral("请在App端支付购买"));
        EXPECT_FALSE(reply.error);
    }
    EXPECT_TRUE(dev().requests().isEmpty());
    // Reading the accounts is not refused and does reach the server, with the user as its one
    // parameter.
    run(ApiMyInfo::instance().queryPayCards(kMe));
    EXPECT_EQ(lastQueryKeys(QStringLiteral("io-user/api/payCards/queryList")),
              QStringList{QStringLiteral("userId=") + kMe});
}

TEST_F(WalletApiTest, TheBalanceIsAnsweredToItsOwnerOnly)
{
    WalletEndpoints &wallet = WalletEndpoints::of(dev());
    // The other user does have a balance, so the 10001 below is about who asks and not about
    // missing data.
    wallet.setBalance(QStringLiteral("50002"), Json{{"amount", "9"}});
    EXPECT_EQ(run(ApiMyInfo::instance().custAccountGetAllByUserId(QStringLiteral("50002"))).status, 10001);
    const BaseResponse none = run(ApiMyInfo::instance().custAccountGetAllByUserId(kMe));
    EXPECT_EQ(none.status, 10000);
    // A user without a record gets zeros as text and a success, not an error.
    EXPECT_EQ(none.data, (Json{{"amount", "0"}, {"income", "0"}}));
    // The last argument makes the devservice send ciphertext: the data is then a string that
    // decrypts to the compact JSON of the same record.
    wallet.setBalance(kMe, Json{{"amount", "9"}}, true);
    const BaseResponse ciphered = run(ApiMyInfo::instance().custAccountGetAllByUserId(kMe));
    ASSERT_TRUE(ciphered.data.is_string());
    EXPECT_EQ(AesUtil::decrypt(BaseResponse::textOf(ciphered.data)), QStringLiteral(R"({"amount":"9"})"));
    // The failure wins over the balance set just before.
    wallet.setBalanceFailure(kMe, 500);
    EXPECT_EQ(run(ApiMyInfo::instance().custAccountGetAllByUserId(kMe)).status, 500);
}

TEST_F(WalletApiTest, DevserviceHandsOutTheCallersMonthInFilteredPages)
{
    // 25 rows make one full page of 20, a second of 5 and an empty third. Status "2" falls on
    // multiples of 5 and price type "2" on even numbers, so both together leave 0, 10 and 20.
    QList<Json> rows;
    for (int i = 0; i < 25; ++i)
        rows.append(Json{{"id", std::to_string(i)},
                         {"status", i % 5 == 0 ? "2" : "1"},
                         {"priceType", i % 2 == 0 ? "2" : "1"},
                         {"amount", "1.00"}});
    WalletEndpoints &wallet = WalletEndpoints::of(dev());
    wallet.setBillRows(kMe, 2025, 3, rows);
    // Fetches one page and returns its ids. Decryption is chosen by whether the data is a string,
    // so the helper serves plain and enciphered replies alike. Data that cannot be read yields an
    // empty list, which is why the expected sizes matter and not just the status.
    auto page = [&](int pageNum, const QString &priceType, const QString &status) {
        const BaseResponse reply =
            run(ApiMyInfo::instance().custAccountRecordQueryRecord(kMe, 2025, 3, pageNum, priceType, status));
        EXPECT_EQ(reply.status, 10000);
        const ApiResult<Json> data =
            reply.read<Json>(ReadMode::tolerant, reply.data.is_string() ? Decrypt::yes : Decrypt::no);
        const std::optional<BillBean> bean = data ? BillBean::fromJson(*data) : std::nullopt;
        QStringList ids;
        if (bean) {
            for (const BillItem &item : bean->list)
                ids << item.id;
        }
        return ids;
    };
    EXPECT_EQ(page(1, QString(), QString()).size(), 20);
    EXPECT_EQ(page(2, QString(), QString()),
              (QStringList{QStringLiteral("20"), QStringLiteral("21"), QStringLiteral("22"),
                           QStringLiteral("23"), QStringLiteral("24")}));
    EXPECT_TRUE(page(3, QString(), QString()).isEmpty());
    // Expense rows of the income wallet: every fifth row, the even ones.
    EXPECT_EQ(page(1, QStringLiteral("2"), QStringLiteral("2")),
              (QStringList{QStringLiteral("0"), QStringLiteral("10"), QStringLiteral("20")}));
    wallet.setBillsEnciphered(true);
    // The same question in ciphertext must give the same three rows.
    EXPECT_EQ(page(1, QStringLiteral("2"), QStringLiteral("2")).size(), 3);
    // Another month has nothing; another user's month is refused.
    const BaseResponse other = run(ApiMyInfo::instance().custAccountRecordQueryRecord(
        QStringLiteral("50002"), 2025, 3, 1, QString(), QString()));
    // Both the user id in the request and the rows' owner count: the caller is refused before any
    // month is looked at, as with the balance.
    EXPECT_EQ(other.status, 10001);
    wallet.setBillsFailure(kMe, 500);
    EXPECT_EQ(
        run(ApiMyInfo::instance().custAccountRecordQueryRecord(kMe, 2025, 3, 1, QString(), QString())).status,
        500);

    wallet.setPayCards(kMe, Json::parse(R"([{"id":"1","realName":"张三","cardNo":"a@b.c"}])"));
    const BaseResponse cards = run(ApiMyInfo::instance().queryPayCards(kMe));
    EXPECT_EQ(cards.status, 10000);
    EXPECT_EQ(cards.data.size(), 1u);
    // As with balances and bills, a set failure replaces the stored data.
    wallet.setPayCardsFailure(kMe, 10001);
    EXPECT_EQ(run(ApiMyInfo::instance().queryPayCards(kMe)).status, 10001);
}

} // namespace wallet_api_test
