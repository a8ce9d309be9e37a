// The reason list against the devservice: a work report is sent as soon as its reason is confirmed,
// by a signed-in user only; what the service received is read back from its request log.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>

#include "app/dynamics/api_dynamics.h"
#include "app/router/login_router.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/views/auth/widgets/pill_button.h"
#include "app/views/chat/report_select_view.h"
#include "devservice/message_endpoints.h"
#include "tests/account/account_test_support.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace report_select_view_test {

const QString kUid = QStringLiteral("62101");
const QString kPhone = QStringLiteral("13962100001");
const QString kPassword = QStringLiteral("Report-2");
// The same route is used to queue or refuse replies and to read the request log, so both sides of
// a test speak of one endpoint.
const QString kReportPath = QStringLiteral("io-user/api/report/addReport");
const char kReason1Text[] =
    "对话中可能含有针对他人进行谩骂攻击、恶意诽谤/揣度、侮辱讽刺，涉嫌侵犯他人隐私的网络行为。";

// Registers one account but leaves it signed out, so a test that needs a reporter signs in itself.
// The login dialog is replaced by a plain label whose creations are counted in loginPrompts.
class ReportSelectViewTest : public AccountPagesTestBase {
protected:
    void SetUp() override
    {
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
        AccountPagesTestBase::SetUp();
        LoginRouter::setDialogBuilder([this] {
            ++loginPrompts;
            return new QLabel(QStringLiteral("请先登录"));
        });
        addServiceUser(kUid, kPhone, kPassword, QStringLiteral("Rex"));
    }

    void TearDown() override
    {
        // The builder captures this fixture, so it has to be dropped before the fixture goes away.
        // Otherwise a later login prompt would call into a destroyed object.
        LoginRouter::setDialogBuilder(nullptr);
        AccountPagesTestBase::TearDown();
    }

    // Presses "下一步" and waits until the attempt has ended; answers whether the report was taken.
    bool pressNext(ReportSelectView *page)
    {
        // The spy is attached before the click, because an attempt that ends at once would
        // otherwise emit its signal unseen.
        QSignalSpy finished(page, &ReportSelectView::sendFinished);
        click(page->nextButton());
        // False is returned when the wait runs out as well as when the signal carries false.
        if (!test_wait::forSpy(finished))
            return false;
        return finished.first().first().toBool();
    }

    void tap(ReportSelectView *page, int index)
    {
        // The index counts from 0, so tapping reason 5 means passing 4. The drain afterwards lets
        // the events queued by the tap run before the caller looks at the page again.
        click(page->reasonRow(index));
        test_wait::drain(2);
    }

    // The bodies the service received, as JSON text, oldest first.
    QStringList sentBodies()
    {
        QStringList bodies;
        // A request without JSON still adds an entry, so the list length equals the number of
        // requests received.
        for (const auto &request : dev().requestsFor(kReportPath))
            bodies << (request.json ? json_util::dump(*request.json) : QStringLiteral("(no JSON)"));
        return bodies;
    }

    // Builds the expected request text. Callers compare dumped strings, so the fields have to be
    // inserted in the same order as the model writes them, and workType has to stay a number while
    // violationType is text.
    static QString body(const QString &type, const QString &description, const QString &gid,
                        const QString &toUserId, const QString &userId, const QString &violationType,
                        const QString &workId, std::int64_t workType)
    {
        Json json = Json::object();
        json["concreteProblem"] = "";
        json["content"] = "";
        json["createTime"] = "";
        json["description"] = description;
        json["gid"] = gid;
        json["id"] = "0";
        json["img"] = "";
        json["toUserId"] = toUserId;
        json["type"] = type;
        json["userId"] = userId;
        json["violationType"] = violationType;
        json["workId"] = workId;
        json["workType"] = workType;
        return json_util::dump(json);
    }

    // Passing std::nullopt opens the work report without a prepared body, which leaves the page to
    // send its default one.
    ReportSelectView *openWork(std::optional<ReportModel> model)
    {
        return open(new ReportSelectView(ReportSelectView::kWork, std::nullopt, std::nullopt, std::nullopt,
                                         std::move(model)));
    }

    int loginPrompts = 0;
};

TEST_F(ReportSelectViewTest, TheListShowsElevenReasonsAndATapMovesTheSelectionAndItsExplanation)
{
    ReportSelectView *page = open(new ReportSelectView(ReportSelectView::kUser, QStringLiteral("p1")));
    EXPECT_EQ(page->title(), QStringLiteral("举报"));
    EXPECT_EQ(page->nextButton()->text(), QStringLiteral("下一步"));
    ASSERT_EQ(page->reasons().size(), 11);
    ASSERT_NE(page->reasonRow(10), nullptr);
    ASSERT_NE(page->explanationBox(), nullptr);
    EXPECT_EQ(page->explanationBox()->text(), QString::fromUtf8(kReason1Text));

    // Collects all checked rows rather than the first, so comparing with a one-element list also
    // proves that the former selection was cleared.
    auto selected = [page] {
        QList<int> rows;
        for (int i = 0; i < page->reasons().size(); ++i)
            if (page->reasons().at(i).check)
                rows << i;
        return rows;
    };
    // Fetches the row anew on each call, so no row pointer is kept across a tap. The result is
    // null when the row carries no selection mark.
    auto markOf = [page](int i) {
        return page->reasonRow(i)->findChild<QLabel *>(QStringLiteral("selected"));
    };
    tap(page, 4);
    EXPECT_EQ(selected(), QList<int>{4});
    ASSERT_NE(page->explanationBox(), nullptr);
    EXPECT_TRUE(page->explanationBox()->text().startsWith(QStringLiteral("对话中可能含有通过推荐养老产品")));
    EXPECT_NE(markOf(4), nullptr);
    EXPECT_EQ(markOf(0), nullptr);
    // A tap on the selected reason keeps it selected.
    tap(page, 4);
    EXPECT_EQ(selected(), QList<int>{4});
    // The reason without an explanation shows no box.
    tap(page, 9);
    EXPECT_EQ(selected(), QList<int>{9});
    EXPECT_EQ(page->explanationBox(), nullptr);
    EXPECT_NE(markOf(9), nullptr);
}

TEST_F(ReportSelectViewTest, AWorkReportSendsTheBodyFilledFromTheConfirmedReason)
{
    ASSERT_TRUE(passwordSignIn(kPhone, kPassword));
    const QString reason1 = QStringLiteral("侮辱谩骂、网络暴力");
    // One way of opening the page, with the row to tap and the exact request text expected from
    // it.
    struct Case {
        const char *name;
        ReportWorkType type;
        QString toUserId;
        QString workId;
        int tapped; // -1: none
        QString expected;
    };
    // The confirmed reason fills type with its title and description with its explanation, while
    // workId is repeated in gid and the work type in violationType. For the circle, tapping 4
    // gives type "涉嫌诈骗", gid and workId "31", violationType "3" and workType 3. Without a tap the
    // preselected first reason is sent, and reason 10 sends an empty description.
    const QList<Case> cases{
        {"person page, no tap", ReportWorkType::yh, QStringLiteral("u5"), QString(), -1,
         body(reason1, QString::fromUtf8(kReason1Text), QString(), QStringLiteral("u5"), kUid,
              QStringLiteral("1"), QString(), 1)},
        {"post, no tap", ReportWorkType::tz, QStringLiteral("u6"), QStringLiteral("880"), -1,
         body(reason1, QString::fromUtf8(kReason1Text), QStringLiteral("880"), QStringLiteral("u6"), kUid,
              QStringLiteral("2"), QStringLiteral("880"), 2)},
        {"circle, reason 5", ReportWorkType::quanzi, QStringLiteral("u7"), QStringLiteral("31"), 4,
         body(QStringLiteral("涉嫌诈骗"), report_reasons::build().at(4).content, QStringLiteral("31"),
              QStringLiteral("u7"), kUid, QStringLiteral("3"), QStringLiteral("31"), 3)},
        {"live room, reason 10", ReportWorkType::jbzb, QString(), QStringLiteral("R9"), 9,
         body(QStringLiteral("此账号可能被盗用了"), QString(), QStringLiteral("R9"), QString(), kUid,
              QStringLiteral("4"), QStringLiteral("R9"), 4)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the log of the previous case, so that sentBodies() below can be compared with a
        // single entry.
        dev().clearRequests();
        // Opened through the entry point the work screens use.
        ReportSelectView::openWorkReport(root()->topPage(), c.toUserId, c.type, c.workId);
        ASSERT_TRUE(test_wait::until([this] { return qobject_cast<ReportSelectView *>(root()->topPage()); }));
        // A successful report closes the page, which may delete it. The QPointer turns null in
        // that case, so the check after the drain does not touch a dead object.
        QPointer<ReportSelectView> page = qobject_cast<ReportSelectView *>(root()->topPage());
        if (c.tapped >= 0)
            tap(page, c.tapped);
        EXPECT_TRUE(pressNext(page));
        EXPECT_EQ(sentBodies(), QStringList{c.expected});
        EXPECT_EQ(IMToast::currentText(), QStringLiteral("操作成功"));
        test_wait::drain(2);
        EXPECT_TRUE(page.isNull() || root()->topPage() != page) << "the page closes";
        // The page underneath has to be on top again, also because the next case opens its report
        // from topPage().
        EXPECT_EQ(root()->topPage(), asking);
    }
}

TEST_F(ReportSelectViewTest, ARefusedReportKeepsThePageAndASecondPressSendsAgain)
{
    ASSERT_TRUE(passwordSignIn(kPhone, kPassword));
    // The refusal stays in force until allowPath() lifts it, so the first press fails and the
    // second, after the lift, succeeds.
    MessageEndpoints::of(dev()).refusePath(kReportPath, QStringLiteral("举报太频繁"), 10002);
    dev().clearRequests();
    ReportSelectView *page = openWork(
        ReportModel::createWithCurrentUser(QStringLiteral("u5"), ReportWorkType::tz, QStringLiteral("12")));
    tap(page, 2);
    EXPECT_FALSE(pressNext(page));
    EXPECT_EQ(IMToast::currentText(), QStringLiteral("举报太频繁"));
    EXPECT_EQ(root()->topPage(), page);
    EXPECT_EQ(page->reasons().at(2).check, true) << "the selection stays";
    // A refused request is still logged, which is why two bodies are expected after the second
    // press.
    EXPECT_EQ(dev().requestsFor(kReportPath).size(), 1);

    MessageEndpoints::of(dev()).allowPath(kReportPath);
    EXPECT_TRUE(pressNext(page));
    const QStringList bodies = sentBodies();
    ASSERT_EQ(bodies.size(), 2);
    // Both texts have to match: the failed attempt must leave the body and the chosen reason as
    // they were.
    EXPECT_EQ(bodies.at(0), bodies.at(1));
    EXPECT_TRUE(bodies.at(1).contains(QStringLiteral(R"("type":"违法犯罪")"))) << bodies.at(1).toStdString();
}

TEST_F(ReportSelectViewTest, APressWhileSendingSendsNothingMore)
{
    ASSERT_TRUE(passwordSignIn(kPhone, kPassword));
    dev().clearRequests();
    // A success reply that the service holds back keeps the first send in flight for as long as
    // the test needs. It has to be queued before the click.
    DevService::Reply held = dev().envelopeReply(10000, Json::object());
    held.hold = true;
    dev().queueReply(kReportPath, held);
    ReportSelectView *page =
        openWork(ReportModel::createWithCurrentUser(QStringLiteral("u5"), ReportWorkType::yh));
    QSignalSpy finished(page, &ReportSelectView::sendFinished);
    click(page->nextButton());
    // One held reply proves that the request has reached the service, so the second press really
    // falls into the sending phase.
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    EXPECT_TRUE(page->isSending());
    // Calls next() directly instead of clicking, so the test does not depend on whether the button
    // still accepts clicks while sending.
    startDetached(page->next(), "second press");
    // Gives a wrongly sent second request the chance to go out before the first one is answered.
    test_wait::drain(2);
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::forSpy(finished));
    test_wait::drain(2);
    // The ignored press neither sends a request nor emits sendFinished, so one signal and one
    // request remain.
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(dev().requestsFor(kReportPath).size(), 1);
}

TEST_F(ReportSelectViewTest, WithoutABodyTheZeroBodyIsSentAndSignedOutNothingIs)
{
    // Signed out: the login dialog, no request, the page stays.
    dev().clearRequests();
    ReportSelectView *page = openWork(std::nullopt);
    EXPECT_FALSE(pressNext(page));
    EXPECT_EQ(loginPrompts, 1);
    EXPECT_TRUE(dev().requestsFor(kReportPath).isEmpty());
    EXPECT_EQ(root()->topPage(), page);

    ASSERT_TRUE(passwordSignIn(kPhone, kPassword));
    // Signing in does not remove the page left from the signed-out attempt, so the stack is taken
    // back to the page that opened it before a new one is pushed.
    root()->popUntil([this](QWidget *p) { return p == asking; });
    test_wait::drain(2);
    page = openWork(std::nullopt);
    // The tap selects reason 5, yet the expected body below has type "0" and an empty description:
    // a default body is sent without the reason's texts. Its userId also stays "0" despite the
    // sign-in, and workType is 1.
    tap(page, 4);
    EXPECT_TRUE(pressNext(page));
    EXPECT_EQ(sentBodies(), QStringList{body(QStringLiteral("0"), QString(), QString(), QStringLiteral("0"),
                                             QStringLiteral("0"), QString(), QStringLiteral("0"), 1)});
}

TEST_F(ReportSelectViewTest, TheServiceFilesAReportOnlyFromASignedInCaller)
{
    // Sent past the page's own check (the chat report goes straight to the same route).
    const BaseResponse refused = foundations_test::run(ApiDynamics::instance().addReport(
        ReportModel::createWithCurrentUser(QStringLiteral("u5"), ReportWorkType::yh).toJson()));
    // The envelope status tells the outcomes apart: 10001 for the signed-out caller here, 10000
    // once the same call is made after signing in.
    EXPECT_EQ(refused.status, 10001);
    EXPECT_EQ(refused.getMsg(), QStringLiteral("请先登录"));
    ASSERT_TRUE(passwordSignIn(kPhone, kPassword));
    const BaseResponse taken = foundations_test::run(ApiDynamics::instance().addReport(
        ReportModel::createWithCurrentUser(QStringLiteral("u5"), ReportWorkType::yh).toJson()));
    EXPECT_EQ(taken.status, 10000);
}

} // namespace report_select_view_test
