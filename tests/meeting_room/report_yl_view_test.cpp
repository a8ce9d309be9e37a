/*
 * Tests the page on which one person reports another: the choice of a reason, the length limit of
 * the description and the submit request. The first two tests build the page on its own, while the
 * last reaches it as a user would, through the person sheet in a running meeting. That test takes
 * one page through a local rejection, a refusal by the service and an acceptance, so its steps
 * depend on their order and on the running count of requests.
 */
#include "tests/meeting_room/meeting_room_screen_fixture.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/components/f_nav_bar.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/views/auth/widgets/pill_button.h"
#include "app/views/voice_live/view/audience_dialogs.h"
#include "app/views/voice_live/view/report_yl_view.h"
#include "l10n/s.h"

namespace meeting_room_test {
namespace {

using voice_live::ReportYlView;

const QString kAddReportPath = QStringLiteral("io-user/api/report/addReport");

class ReportYlViewTest : public LiveAudioRoomTest {
public:
    // The person sheet of Bob, seen by Cat in Ann's room, and its "举报".
    ReportYlView *openFromPersonSheet()
    {
        // Ann opens first because that sets roomNo, which Bob's seat request needs. The joins sign
        // the client in as Bob and then Cat, and open() signs Cat in again for the screen.
        annOpens();
        joins(bob, QStringLiteral("1"));
        joins(cat);
        screen = open(cat, false);
        EXPECT_TRUE(screen);
        answered(kInfoPath);
        auto *sheet = new voice_live::DialogRoomPeopleAdminView(&controller(), bob.uid, QStringLiteral("Bob"),
                                                                QStringLiteral("1"));
        // Started detached so that the test can go on and click in the sheet while it is open.
        startDetached(Navigator::showBottomSheet(screen, sheet), "test.person");
        test_wait::drain();
        if (!sheet->reportLink())
            return nullptr;
        sheet->reportLink()->click();
        test_wait::drain();
        // Null when something other than the report page is on top; the caller asserts on that
        // before using the page.
        return qobject_cast<ReportYlView *>(host().topWidget());
    }
    int reportsSent() { return requests(kAddReportPath); }

    QPointer<voice_live::LiveAudioRoom> screen;
};

// Nine reasons, the first chosen; one choice at a time, a tap on the chosen keeps it.
TEST_F(ReportYlViewTest, OneReasonIsAlwaysChosen)
{
    ReportYlView page(ReportYlView::kMeetingPerson, QStringLiteral("b1"));
    EXPECT_EQ(page.navBar()->title(), QStringLiteral("举报"));
    ASSERT_EQ(page.reasons().size(), 9);
    EXPECT_EQ(page.reasons().first().title, QStringLiteral("侮辱谩骂、网络暴力"));
    EXPECT_EQ(page.reasons().last().title, QStringLiteral("此账号可能被盗用了"));
    // Collects the checked indexes and compares the mark of each reason with its flag on the way.
    // A result of {3} therefore also says that the other eight carry the unselected icon.
    const auto chosen = [&page] {
        QList<int> out;
        for (int i = 0; i < page.reasons().size(); ++i) {
            if (page.reasons().at(i).check) {
                out << i;
                EXPECT_EQ(page.markOf(i), QStringLiteral("icon_select"));
            } else {
                EXPECT_EQ(page.markOf(i), QStringLiteral("icon_not_selected"));
            }
        }
        return out;
    };
    EXPECT_EQ(chosen(), QList<int>{0});
    page.tapReason(3);
    EXPECT_EQ(chosen(), QList<int>{3});
    page.tapReason(3);
    EXPECT_EQ(chosen(), QList<int>{3});
    // The indexes run from 0 to 8, so 9 is one past the end and must leave the choice alone.
    page.tapReason(9);
    EXPECT_EQ(chosen(), QList<int>{3});
    EXPECT_EQ(page.description()->placeholderText(), QStringLiteral("详细描述举报内容"));
}

// The description holds at most 200 characters, also when typed.
TEST_F(ReportYlViewTest, TheDescriptionStopsAt200Characters)
{
    ReportYlView page(ReportYlView::kMeetingPerson, QStringLiteral("b1"));
    page.description()->setPlainText(QString(201, QLatin1Char('a')));
    EXPECT_EQ(page.description()->toPlainText(), QString(200, QLatin1Char('a')));
    page.description()->setPlainText(QString(199, QLatin1Char('b')));
    page.description()->moveCursor(QTextCursor::End);
    // With 199 characters in place, c becomes the 200th and d is dropped.
    QTest::keyClicks(page.description(), QStringLiteral("cd"));
    EXPECT_EQ(page.description()->toPlainText(), QString(199, QLatin1Char('b')) + QLatin1Char('c'));
}

// From the person sheet: an empty description ("null" counts) sends nothing; a refusal keeps the page and
// its text; an accepted report sends the eight keys in order, toasts and closes.
TEST_F(ReportYlViewTest, SubmitSendsTheChosenReasonAndTheTextAsTyped)
{
    ReportYlView *page = openFromPersonSheet();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->userId(), bob.uid);
    EXPECT_EQ(page->reportType(), 7);

    page->description()->setPlainText(QStringLiteral("null"));
    run(page->submit());
    EXPECT_EQ(IMToast::currentText(), S::current()->report_reason_input_hint());
    EXPECT_EQ(reportsSent(), 0);

    page->description()->setPlainText(QStringLiteral("abc"));
    // The queued refusal answers the next report; the second submit finds no queued reply and is
    // accepted.
    dev().queueReply(kAddReportPath, DevService::plainReply(10001, Json(), QStringLiteral("举报失败")));
    run(page->submit());
    EXPECT_EQ(reportsSent(), 1);
    EXPECT_EQ(host().topWidget(), page);
    EXPECT_EQ(page->description()->toPlainText(), QStringLiteral("abc"));
    EXPECT_TRUE(page->reasons().first().check);

    run(page->submit());
    ASSERT_EQ(reportsSent(), 2);
    const Json sent = dev().requestsFor(kAddReportPath).back().params();
    std::vector<std::pair<std::string, std::string>> pairs;
    // Values that are not strings are compared as their JSON text, so the check is on keys, order
    // and text, not on JSON types.
    for (const auto &[key, value] : sent.items())
        pairs.emplace_back(key, value.is_string() ? value.get<std::string>() : value.dump());
    const std::vector<std::pair<std::string, std::string>> expected{
        {"toUserId", "b1"},     {"gid", ""},        {"type", "侮辱谩骂、网络暴力"},
        {"violationType", "7"}, {"content", "abc"}, {"concreteProblem", ""},
        {"description", ""},    {"img", ""}};
    EXPECT_EQ(pairs, expected);
    EXPECT_EQ(IMToast::currentText(), QStringLiteral("操作成功"));
    test_wait::drain();
    EXPECT_NE(qobject_cast<ReportYlView *>(host().topWidget()), page) << "the page closed";
}

} // namespace
} // namespace meeting_room_test
