// Two new users and a new circle: A applies for it and sees it under review in the change panel; once the
// service approves it A chooses it for the circle tab; B finds it in the square's search and follows it, and
// A's circle counts one more member when A takes it again.
#include <gtest/gtest.h>

#include "devservice/circle_endpoints.h"
#include "devservice/circle_square_endpoints.h"
#include "tests/e2e/two_client_fixture.h"

namespace circle_square_two_client_test {

using two_client::q;
using two_client::TwoClientTest;

namespace {

const QString kNewCircle = QStringLiteral("晨跑俱乐部");

// The members count of the detail dialog ("3人") as a number; -1 when it does not read as one.
int membersOf(const std::optional<Json> &detail)
{
    if (!detail)
        return -1;
    QString text = q(detail->value("members", Json()));
    if (!text.endsWith(QStringLiteral("人")))
        return -1;
    text.chop(1);
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : -1;
}

const Json *circleNamed(const Json &answer, const char *list, const QString &name)
{
    const auto entries = answer.find(list);
    if (entries == answer.end() || !entries->is_array())
        return nullptr;
    for (const Json &entry : *entries)
        if (q(entry.value("name", Json())) == name)
            return &entry;
    return nullptr;
}

} // namespace

TEST_F(TwoClientTest, AnApprovedApplicationIsChosenForTheTabAndAFollowerCountsInIt)
{
    CircleSquareEndpoints::of(dev()).setCategories(
        {Json{{"id", 7}, {"name", "运动"}}, Json{{"id", 8}, {"name", "读书"}}});
    // Signed in with a phone number, as the tab's entries ask of a user.
    E2eClient &a = client(QStringLiteral("ua"), QStringLiteral("Ann"), {}, Json{{"phone", "13800000501"}});
    E2eClient &b = client(QStringLiteral("ub"), QStringLiteral("Bo"), {}, Json{{"phone", "13800000502"}});

    std::optional<Json> tab = a.command(Json{{"cmd", "openCircleTab"}});
    ASSERT_TRUE(tab) << "no answer";
    EXPECT_EQ(tab->value("tab", -1), 1) << tab->dump() << ": the tab opens on 发现";
    EXPECT_TRUE(tab->value("chosen", Json()).is_null()) << tab->dump();

    const std::optional<Json> applied = a.command(
        Json{{"cmd", "circleApply"}, {"name", kNewCircle.toStdString()}, {"category", "运动"}}, 20000);
    ASSERT_TRUE(applied && applied->value("ok", false)) << (applied ? applied->dump() : "no answer");
    EXPECT_TRUE(applied->value("closed", false)) << applied->dump();
    EXPECT_TRUE(two_client::toasted(*applied, "提交成功，请等待审核")) << applied->dump();

    // Under review: the panel says so.
    std::optional<Json> panel = a.command(Json{{"cmd", "circleTabPanel"}});
    ASSERT_TRUE(panel && panel->value("ok", false)) << (panel ? panel->dump() : "no answer");
    const Json *mine = circleNamed(*panel, "circles", kNewCircle);
    ASSERT_TRUE(mine) << panel->dump();
    EXPECT_EQ(q(mine->value("band", Json())), QStringLiteral("审核中"));

    std::int64_t id = 0;
    for (const Json &circle : CircleEndpoints::of(dev()).allCircles()) {
        if (json_util::text(circle, "name") != kNewCircle)
            continue;
        id = circle.at("id").get<std::int64_t>();
        EXPECT_EQ(json_util::idText(circle, "applicantId"), QStringLiteral("ua"));
        EXPECT_EQ(circle.value("parentId", Json()), Json(7)) << "the category tapped";
    }
    ASSERT_NE(id, 0) << "the application reached the service";
    DevService::Request review;
    review.method = "POST";
    review.path = QStringLiteral("devservice/circles/review");
    review.json = Json{{"id", id}, {"status", 1}};
    const auto reviewed = CircleSquareEndpoints::of(dev()).handle(review);
    ASSERT_TRUE(reviewed.has_value());
    ASSERT_EQ(json_util::parse(reviewed->body)->at("status"), Json(10000));

    // Approved: A chooses it and its home takes the tab.
    panel = a.command(Json{{"cmd", "circleTabPanel"}, {"choose", kNewCircle.toStdString()}});
    ASSERT_TRUE(panel && panel->value("ok", false)) << (panel ? panel->dump() : "no answer");
    mine = circleNamed(*panel, "circles", kNewCircle);
    ASSERT_TRUE(mine) << panel->dump();
    EXPECT_EQ(q(mine->value("band", Json())), QString()) << "an approved circle has no band";
    EXPECT_EQ(q(panel->value("chosen", Json())), kNewCircle);
    EXPECT_EQ(q(panel->value("home", Json())), kNewCircle);
    const int before = membersOf(a.command(Json{{"cmd", "circleTabDetail"}}));
    ASSERT_GE(before, 0);

    // B finds it by a part of its name and follows it.
    const std::optional<Json> found = b.command(Json{{"cmd", "circleSquareSearch"}, {"q", "晨跑"}});
    ASSERT_TRUE(found && found->value("ok", false)) << (found ? found->dump() : "no answer");
    const Json *row = circleNamed(*found, "results", kNewCircle);
    ASSERT_TRUE(row) << found->dump();
    EXPECT_EQ(q(row->value("pill", Json())), QStringLiteral("关注"));
    const std::optional<Json> followed =
        b.command(Json{{"cmd", "circleSquareFollow"}, {"name", kNewCircle.toStdString()}});
    ASSERT_TRUE(followed && followed->value("ok", false)) << (followed ? followed->dump() : "no answer");
    row = circleNamed(*followed, "results", kNewCircle);
    ASSERT_TRUE(row) << followed->dump();
    EXPECT_EQ(q(row->value("pill", Json())), QStringLiteral("去看看"));
    EXPECT_TRUE(CircleEndpoints::of(dev()).followedBy(QStringLiteral("ub")).contains(id));

    // A takes the circle again from its home's own panel: one more member.
    panel = a.command(Json{{"cmd", "circleTabPanel"}, {"choose", kNewCircle.toStdString()}});
    ASSERT_TRUE(panel && panel->value("ok", false)) << (panel ? panel->dump() : "no answer");
    EXPECT_EQ(q(panel->value("home", Json())), kNewCircle);
    EXPECT_EQ(membersOf(a.command(Json{{"cmd", "circleTabDetail"}})), before + 1);
}

} // namespace circle_square_two_client_test
