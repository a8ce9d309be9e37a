// The report reasons and the work report body: their texts, their JSON forms and the body's key order.
#include <gtest/gtest.h>

#include "app/views/chat/entity/report_entity.h"
#include "app/views/uzone/entity/report_model.h"
#include "tests/account/account_test_support.h"

namespace report_records_test {

TEST(ReportReasonsTest, ElevenReasonsInOrderWithTheFirstSelectedAndOnlyTheTenthWithoutCategories)
{
    const QList<ReportEntity> reasons = report_reasons::build();
    const QStringList titles{
        QStringLiteral("侮辱谩骂、网络暴力"),
        QStringLiteral("传播色情资源"),
        QStringLiteral("违法犯罪"),
        QStringLiteral("不实信息"),
        QStringLiteral("涉嫌诈骗"),
        QStringLiteral("政治敏感"),
        QStringLiteral("违规卖货、假冒商品"),
        QStringLiteral("青少年相关"),
        QStringLiteral("危害人身安全"),
        QStringLiteral("此账号可能被盗用了"),
        QStringLiteral("以上没有我想举报的类型"),
    };
    // The -1 at index 9 marks a reason whose category list is absent, which the check below keeps
    // apart from a present but empty list, whose size would be 0.
    const QList<qsizetype> categoryCounts{3, 3, 3, 2, 7, 2, 4, 2, 2, -1, 4};
    // The loop reads titles and categoryCounts by the index of reasons, so a differing length has
    // to stop the test here before an out-of-range at().
    ASSERT_EQ(reasons.size(), titles.size());
    for (qsizetype i = 0; i < reasons.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const ReportEntity &reason = reasons.at(i);
        EXPECT_EQ(reason.title, titles.at(i));
        EXPECT_EQ(reason.check, i == 0);
        EXPECT_EQ(reason.content.isEmpty(), i == 9);
        EXPECT_EQ(reason.category ? reason.category->size() : -1, categoryCounts.at(i));
        if (reason.category)
            for (const ReportCategoryEntity &category : *reason.category)
                EXPECT_FALSE(category.check);
    }
    EXPECT_EQ(
        reasons.at(0).content,
        QStringLiteral(
            "对话中可能含有针对他人进行谩骂攻击、恶意诽谤/揣度、侮辱讽刺，涉嫌侵犯他人隐私的网络行为。"));
    EXPECT_EQ(reasons.at(4).category->at(5).title, QStringLiteral("欺诈青少年"));
    EXPECT_EQ(reasons.at(10).category->at(1).title, QStringLiteral("血腥/恐怖/暴力"));
}

TEST(ReportReasonsTest, EveryCallGivesAFreshList)
{
    // The edits touch both levels, the reasons' own flags and a flag inside a nested category
    // list. The second build has to show the defaults again: index 0 checked, index 3 unchecked,
    // the category unchecked.
    QList<ReportEntity> first = report_reasons::build();
    first[0].check = false;
    first[3].check = true;
    (*first[0].category)[0].check = true;
    const QList<ReportEntity> second = report_reasons::build();
    EXPECT_TRUE(second.at(0).check);
    EXPECT_FALSE(second.at(3).check);
    EXPECT_FALSE(second.at(0).category->at(0).check);
}

TEST(ReportReasonsTest, JsonFormsHaveExactlyTheirKeysAndComeBackWhole)
{
    const QList<ReportEntity> reasons = report_reasons::build();
    // An absent category list leaves its key out altogether, neither null nor an empty array,
    // while the empty content is still written.
    EXPECT_EQ(json_util::dump(reasons.at(9).toJson()),
              QString::fromUtf8(R"({"title":"此账号可能被盗用了","content":"","check":false})"));
    ReportEntity chosen = reasons.at(3);
    (*chosen.category)[1].check = true;
    EXPECT_EQ(json_util::dump(chosen.category->at(1).toJson()),
              QString::fromUtf8(R"({"title":"疑似虚假知识","check":true})"));
    const Json json = chosen.toJson();
    // Keys are collected in iteration order, so the comparison fixes their order as well as their
    // names. The expected order is not alphabetical, so the JSON object has to keep insertion
    // order.
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"title", "content", "category", "check"}));

    // Comparing the dumped texts covers the nested categories too, including the flag set on the
    // second one above.
    const ReportEntity back = ReportEntity::fromJson(json);
    EXPECT_EQ(json_util::dump(back.toJson()), json_util::dump(json));
    EXPECT_FALSE(ReportEntity::fromJson(reasons.at(9).toJson()).category.has_value());
    // A record with missing or mistyped fields reads as empty ones, never throws.
    const ReportEntity odd = ReportEntity::fromJson(Json{{"title", 5}, {"category", "x"}, {"check", "yes"}});
    EXPECT_TRUE(odd.title.isEmpty());
    EXPECT_FALSE(odd.category.has_value());
    EXPECT_FALSE(odd.check);
}

class ReportModelTest : public AccountPagesTestBase {};

TEST_F(ReportModelTest, CreateWithCurrentUserNamesTheReporterOrZeroAndKeepsTheKeyOrder)
{
    // The number is the value the work type takes in the JSON, where it stands unquoted, unlike
    // the ids.
    struct Case {
        ReportWorkType type;
        std::int64_t number;
    };
    // Nobody has signed in yet at this point, so userId comes out as "0" in all four cases. The
    // loop therefore has to stay ahead of the sign-in further down.
    for (const Case &c : {Case{ReportWorkType::yh, 1}, Case{ReportWorkType::tz, 2},
                          Case{ReportWorkType::quanzi, 3}, Case{ReportWorkType::jbzb, 4}}) {
        SCOPED_TRACE(c.number);
        const ReportModel model =
            ReportModel::createWithCurrentUser(QStringLiteral("u9"), c.type, QStringLiteral("w7"));
        // The text is compared whole, which fixes the alphabetical key order and the blank
        // defaults. The %1 takes the case's number, so quanzi ends in "workType":3.
        EXPECT_EQ(
            json_util::dump(model.toJson()),
            QStringLiteral(R"({"concreteProblem":"","content":"","createTime":"","description":"","gid":"",)"
                           R"("id":"0","img":"","toUserId":"u9","type":"","userId":"0","violationType":"",)"
                           R"("workId":"w7","workType":%1})")
                .arg(c.number));
    }
    EXPECT_EQ(ReportModel::createWithCurrentUser(QStringLiteral("u9"), ReportWorkType::yh).workId, QString());

    addServiceUser(QStringLiteral("62001"), QStringLiteral("13962000001"), QStringLiteral("Report-1"),
                   QStringLiteral("Rae"));
    ASSERT_TRUE(passwordSignIn(QStringLiteral("13962000001"), QStringLiteral("Report-1")));
    // The reporter is taken when the body is created, so a new one is built after the sign-in and
    // now carries that account's id in place of "0".
    EXPECT_EQ(ReportModel::createWithCurrentUser(QStringLiteral("u9"), ReportWorkType::tz).userId,
              QStringLiteral("62001"));
}

} // namespace report_records_test
