// The cash-bill and payout-account operations of ApiMyInfo: what they ask, and the ones that move money
// answered locally.
#include <gtest/gtest.h>

#include "app/api/api_my_info.h"
#include "app/http/http_request.h"
#include "app/utils/detached_task.h"
#include "tests/chat/qstring_printer.h"
#include "tests/wallet/red_wallet_fixture.h"

namespace wallet_api_test {

namespace {

class WalletApiTest : public RedWalletFixture {
protected:
    BaseResponse run(QCoro::Task<BaseResponse> task)
    {
        BaseResponse out;
        auto holder = [](QCoro::Task<BaseResponse> t, BaseResponse *result) -> QCoro::Task<void> {
            *result = co_await std::move(t);
        };
        startDetached(holder(std::move(task), &out), "test: call");
        EXPECT_TRUE(test_wait::until([] { return http_request::_requestingList().isEmpty(); }));
        test_wait::drain();
        return out;
    }

    QStringList lastQueryKeys(const QString &path)
    {
        QStringList keys;
        for (const DevService::Request &r : dev().requests()) {
            if (r.path != path)
                continue;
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
    run(ApiMyInfo::instance().custAccountRecordQueryRecord(kMe, 2025, 3, 2, QStringLiteral("2"),
                                                           QStringLiteral("1")));
    EXPECT_EQ(lastQueryKeys(path),
              (QStringList{QStringLiteral("loginUid=") + kMe, QStringLiteral("year=2025"),
                           QStringLiteral("month=3"), QStringLiteral("type="), QStringLiteral("pageNum=2"),
                           QStringLiteral("pageSize=20"), QStringLiteral("status=1"),
                           QStringLiteral("priceType=2")}));
    run(ApiMyInfo::instance().custAccountRecordQueryRecord(kMe, 2026, 12, 1, QString(), QString()));
    EXPECT_EQ(lastQueryKeys(path),
              (QStringList{QStringLiteral("loginUid=") + kMe, QStringLiteral("year=2026"),
                           QStringLiteral("month=12"), QStringLiteral("type="), QStringLiteral("pageNum=1"),
                           QStringLiteral("pageSize=20")}));
}

TEST_F(WalletApiTest, PayoutAccountChangesAreAnsweredLocally)
{
    dev().clearRequests();
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which);
        const BaseResponse reply =
            run(which == 0
                    ? ApiMyInfo::instance().addPayCard(QStringLiteral("a@b.c"), QStringLiteral("张三"), kMe)
                    : ApiMyInfo::instance().deletePayCards({QStringLiteral("1")}));
        EXPECT_EQ(reply.status, 403);
        EXPECT_EQ(reply.msg, QStringLiteral("请在App端支付购买"));
        EXPECT_FALSE(reply.error);
    }
    EXPECT_TRUE(dev().requests().isEmpty());
    run(ApiMyInfo::instance().queryPayCards(kMe));
    EXPECT_EQ(lastQueryKeys(QStringLiteral("io-user/api/payCards/queryList")),
              QStringList{QStringLiteral("userId=") + kMe});
}

} // namespace wallet_api_test
