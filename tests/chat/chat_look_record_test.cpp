/*
 * Checks the chat record viewer from the bottom up: the view-model's merging, time marks and
 * ticks, then the row model over it, then the whole page against the devservice. Records go into
 * the view-model as pages through acceptPage, which keeps them newest first, while the model shows
 * the same records oldest first, so row 0 is the last list entry. Tests without a service hand
 * pages over directly; page tests store a history, open the viewer through openViewer and wait for
 * its rows. Records are told apart by fingerprint, and most checks compare lists of fingerprints.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "app/components/f_nav_bar.h"
#include "app/http/http_request.h"
#include "app/views/chat/chat_look_record.h"
#include "app/views/chat/chat_look_record_model.h"
#include "app/views/chat/chat_look_record_vm.h"
#include "app/views/chat/list/chat_message_list_view.h"
#include "app/views/chat/rows/chat_item_delegate.h"
#include "app/views/chat/widget/grid_menu_layout.h"
#include "app/views/chat/widget/menu_item_widget.h"
#include "app/views/chat/widget/popup_menu.h"
#include "l10n/s.h"
#include "tests/chat/chat_screen_fixture.h"

namespace chat_look_record_test {

constexpr std::int64_t kT0 = 1'700'000'000'000;
// Dates are in milliseconds, so rec() can take its offsets in minutes: rec("a3", 7) is dated kT0 +
// 420000.
constexpr std::int64_t kMinute = 60'000;

// A null fp leaves the fingerprint unset, which is different from an empty one: such a record
// cannot be matched against others, and the tests use it for that case. The text is derived from
// the fingerprint, so the clipboard test can tell which record was copied.
ChatRecord rec(const char *fp, std::int64_t minutes, std::int64_t type = 0, const char *sender = "p1")
{
    ChatRecord r;
    if (fp)
        r.fingerPrintOfProtocal = QString::fromUtf8(fp);
    r.date = kT0 + minutes * kMinute;
    r.msgType = type;
    r.text = QStringLiteral("text of %1").arg(QString::fromUtf8(fp ? fp : "-"));
    r.senderId = QString::fromUtf8(sender);
    r.senderDisplayName = QStringLiteral("shown name");
    return r;
}

QStringList fpsOf(const ChatLookRecordVm::MessageList &list)
{
    QStringList out;
    for (const ChatRecord &r : list)
        out << r.fingerPrintOfProtocal.value_or(QStringLiteral("<none>"));
    return out;
}

// The same for other containers of records, such as the results of the filter and of
// getForwardMsgEntity, whose types need not be named here.
template <class Range> QStringList fpsOfRange(const Range &list)
{
    QStringList out;
    for (const ChatRecord &r : list)
        out << r.fingerPrintOfProtocal.value_or(QStringLiteral("<none>"));
    return out;
}

QStringList split(const char *joined)
{
    // Skipping empty parts makes "" an empty list and not a list holding one empty string, so a
    // case that expects no ticks can be written as "".
    return QString::fromUtf8(joined).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// --- The view-model and its rows, without a service ---

class ChatLookRecordVmTest : public ::testing::Test {
protected:
    ChatLookRecordVm vm;

    void SetUp() override { vm.setTargetId(QStringLiteral("p1"), 0); }
};

TEST_F(ChatLookRecordVmTest, APageIsKeptNewestFirstWithItsTimeMarksAndEvidenceTicksWhateverItsOrder)
{
    // Minutes 0, 1, 7, 8, 20: gaps of more than five minutes before a3 and a5.
    const std::vector<ChatRecord> oldestFirst = {rec("a1", 0), rec("a2", 1), rec("a3", 7), rec("a4", 8),
                                                 rec("a5", 20)};
    // The same five records are given in both orders to a fresh view-model, because the reply's
    // order must not change the stored order, the marks or the ticks.
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reply newest first" : "reply oldest first");
        ChatLookRecordVm fresh;
        fresh.setTargetId(QStringLiteral("p1"), 0);
        std::vector<ChatRecord> page = oldestFirst;
        if (reversed)
            std::reverse(page.begin(), page.end());
        // "a4" is named; "xa5y" holds a5's fingerprint inside; "a" alone is nobody's.
        EXPECT_EQ(fresh.acceptPage(page, 2, QStringLiteral("a4,xa5y,a")), 5);
        const auto &list = fresh.messages();
        EXPECT_EQ(fpsOf(list), split("a5,a4,a3,a2,a1"));
        std::vector<bool> marks, ticks;
        // A mark belongs to a record that comes more than five minutes after the next older one,
        // or that has none older. Read newest first: a5 is 12 minutes after a4 (marked), a4 is 1
        // after a3 (not), a3 is 6 after a2 (marked), a2 is 1 after a1 (not), and a1 is the oldest
        // (marked).
        for (const ChatRecord &r : list) {
            marks.push_back(r.showTopTime.value_or(false));
            ticks.push_back(r.check);
        }
        EXPECT_EQ(marks, (std::vector<bool>{true, false, true, false, true}));
        // Evidence is matched by looking for the record's fingerprint inside the evidence text,
        // not by comparing whole entries: a5 is ticked through "xa5y". The lone "a" ticks nothing,
        // since no record's full fingerprint is in it.
        EXPECT_EQ(ticks, (std::vector<bool>{true, true, false, false, false}));
    }
    // Without evidence nothing is ticked, and a gap of exactly five minutes shows no time.
    ChatLookRecordVm plain;
    plain.setTargetId(QStringLiteral("p1"), 0);
    plain.acceptPage({rec("b1", 0), rec("b2", 5), rec("b3", 10)}, 2, QString());
    // Index 1 is b2, exactly five minutes after b1. The limit itself does not count as a gap.
    EXPECT_EQ(plain.messages()[1].showTopTime, false);
    EXPECT_FALSE(std::any_of(plain.messages().begin(), plain.messages().end(),
                             [](const ChatRecord &r) { return r.check; }));
}

// Plays a series of pages into one view-model, each step building on the list the earlier ones
// left, so the steps cannot be reordered.
TEST_F(ChatLookRecordVmTest, OnlyNewRecordsAreAddedNewerOnesInFrontOlderOnesAtTheEnd)
{
    struct Step {
        const char *name;
        std::vector<ChatRecord> page;
        int status;
        int added;
        const char *after;
    };
    // The status says which way a page was asked for: 1 around a message, 2 older, 3 newer. In the
    // third step five records come in but three are added: a2 is already listed and the second a1
    // repeats the first, while both records without a fingerprint are kept because nothing shows
    // them to be repeats.
    const Step steps[] = {
        {"first page around a message", {rec("a3", 3), rec("a2", 2)}, 1, 2, "a3,a2"},
        {"newer page overlapping", {rec("a5", 5), rec("a4", 4), rec("a3", 3)}, 3, 2, "a5,a4,a3,a2"},
        {"older page with a repeat inside it and records without a fingerprint",
         {rec("a2", 2), rec("a1", 1), rec("a1", 1), rec(nullptr, 0), rec(nullptr, 0)},
         2,
         3,
         "a5,a4,a3,a2,a1,<none>,<none>"},
        {"the same page again",
         {rec("a5", 5), rec("a4", 4), rec("a3", 3)},
         3,
         0,
         "a5,a4,a3,a2,a1,<none>,<none>"},
        {"an empty page", {}, 2, 0, "a5,a4,a3,a2,a1,<none>,<none>"},
    };
    QSignalSpy changed(&vm, &ChatLookRecordVm::changed);
    int notices = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(vm.acceptPage(s.page, s.status, QString()), s.added);
        // A page that adds nothing must not announce a change, so the expected count grows only
        // with s.added above zero. Over the five steps it ends at 3.
        notices += s.added > 0 ? 1 : 0;
        EXPECT_EQ(fpsOf(vm.messages()), split(s.after));
        EXPECT_EQ(changed.count(), notices);
    }
    // The stand-alone filter agrees: against the list, then inside the page.
    const auto kept = ChatLookRecordVm::_filterNewMessages(
        vm.messages(), {rec("a9", 9), rec("a3", 3), rec("a9", 9), rec(nullptr, 1), rec("a8", 8)});
    // a3 is in the list already and the second a9 repeats the first, so both drop out. What is
    // left keeps the page's own order; the filter does not sort.
    EXPECT_EQ(fpsOfRange(kept), split("a9,<none>,a8"));
}

TEST_F(ChatLookRecordVmTest, TheRowsRunOldestFirstAndFollowEachPageAndTick)
{
    ChatLookRecordModel model(&vm);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Reads the fingerprints through the model's role, as a view would, from the top row down.
    auto rows = [&] {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out << model.index(row)
                       .data(ChatLookRecordModel::RecordRole)
                       .value<ChatRecord>()
                       .fingerPrintOfProtocal.value_or(QString());
        return out;
    };
    // The order of pages matters for the row numbers checked below: a middle page first, then one
    // that goes under it, then one that goes above it.
    vm.acceptPage({rec("a3", 3), rec("a2", 2)}, 1, QString());
    vm.acceptPage({rec("a5", 5), rec("a4", 4)}, 3, QString());
    vm.acceptPage({rec("a1", 1)}, 2, QString());
    EXPECT_EQ(rows(), split("a1,a2,a3,a4,a5"));
    ASSERT_EQ(inserted.count(), 3);
    // Newer rows go below (rows 2..3 of four), older ones on top (row 0).
    EXPECT_EQ(inserted.at(1).at(1).toInt(), 2);
    EXPECT_EQ(inserted.at(1).at(2).toInt(), 3);
    EXPECT_EQ(inserted.at(2).at(1).toInt(), 0);
    EXPECT_EQ(inserted.at(2).at(2).toInt(), 0);
    // In the list, newest first, a4 is at index 1 of 5, so its row is 5 - 1 - 1 = 3. A tick is
    // expected to refresh that one row.
    vm.selectMessage(QStringLiteral("a4"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().first().value<QModelIndex>().row(), 3);
    EXPECT_TRUE(model.index(3).data(ChatLookRecordModel::RecordRole).value<ChatRecord>().check);
    // Rows must arrive as inserts, since a model reset makes an attached view drop its selection
    // and current item.
    EXPECT_EQ(reset.count(), 0);
    // keyAt and rowOfKey must undo each other, so that a row can be found again by its key after
    // others are inserted above it.
    EXPECT_EQ(model.rowOfKey(model.keyAt(2)), 2);
}

// --- The page against the devservice ---

class ChatLookRecordTest : public ChatScreenTest {
protected:
    // Opens the viewer on the root navigator and lets its start-up work run before returning. A
    // test that checks how the page closes passes result, which receives the handle for the page's
    // later answer; it is not complete yet at this point.
    ChatLookRecord *openViewer(const SessionEntity &conversation, std::optional<QString> evidence,
                               PageResult *result = nullptr)
    {
        auto *page = new ChatLookRecord(conversation, 1, std::move(evidence));
        PageResult opened = host().pushPage(page, Navigator::Transition::none);
        if (result)
            *result = opened;
        test_wait::drain();
        return page;
    }

    static int rows(ChatLookRecord *page) { return page->model()->rowCount(); }

    // Follows the model's pointer without a check, so the row must exist: wait for the rows first.
    static const ChatRecord &recordAtRow(ChatLookRecord *page, int row)
    {
        return *page->model()->recordAt(row);
    }

    // Finds where to click for a named area of a row. The delegate gives the area relative to the
    // row, so the row's top left corner in the viewport is added. If the row has no such area the
    // test is marked as failed, but a point is still returned and the test runs on.
    static QPoint centreOf(ChatLookRecord *page, int row, const QString &area)
    {
        const QModelIndex index = page->listView()->model()->index(row, 0);
        const chat_rows::HitArea *hit = page->delegate()->viewModel(index).hit(area);
        EXPECT_NE(hit, nullptr) << area.toStdString();
        return hit ? hit->rect.center() + page->listView()->visualRect(index).topLeft() : QPoint();
    }

    // Sends one wheel step straight to the viewport, aimed at its middle. A negative angleY turns
    // towards the bottom, where the newest rows are.
    static void wheel(ChatLookRecord *page, int angleY)
    {
        QWidget *target = page->listView()->viewport();
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, angleY), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &event);
    }
};

TEST_F(ChatLookRecordTest, TicksFlipByFingerprintAndTheChosenComeInListOrderWithMyName)
{
    // "me" (nickname "Me") is signed in.
    ChatLookRecordVm vm;
    vm.setTargetId(QStringLiteral("p1"), 0);
    vm.acceptPage({rec("a4", 4, 0, "me"), rec("a3", 3), rec("a2", 2), rec("a1", 1, 0, "me")}, 2, QString());
    QSignalSpy rowChanged(&vm, &ChatLookRecordVm::recordChanged);
    vm.selectMessage(QStringLiteral("a1"));
    vm.selectMessage(QStringLiteral("a4"));
    vm.selectMessage(QStringLiteral("a3"));
    vm.selectMessage(QStringLiteral("a3")); // and back
    vm.selectMessage(QStringLiteral("zz")); // nobody's
    // Five calls give four signals, because "zz" matches no record. Ticking a3 twice changes it
    // twice, so it counts both times but ends unticked.
    EXPECT_EQ(rowChanged.count(), 4);
    // a1 was ticked before a4, yet a4 comes first: the answer follows the list, newest first. Both
    // records were sent by "me", so the copies handed out carry the signed-in nickname.
    const auto chosen = vm.getForwardMsgEntity();
    EXPECT_EQ(fpsOfRange(chosen), split("a4,a1"));
    for (const ChatRecord &r : chosen)
        EXPECT_EQ(r.senderDisplayName, QStringLiteral("Me")) << r.fingerPrintOfProtocal->toStdString();
    // The stored records keep the names they came with.
    EXPECT_EQ(vm.messages().front().senderDisplayName, QStringLiteral("shown name"));
}

TEST_F(ChatLookRecordTest, OpeningAsksForTheFirstPageAndTicksTheEarlierEvidence)
{
    storeHistory(QStringLiteral("p1"), 30); // m0 oldest .. m29 newest
    struct Case {
        const char *name;
        std::optional<QString> fp;
        std::optional<QString> evidence;
        int status;
        const char *ticked;
    };
    // With a start message the first page is asked around it (status 1) and names its fingerprint.
    // Without one it asks with status 2 and an empty fingerprint, which gives the newest messages.
    const Case cases[] = {
        {"no start message", std::nullopt, QStringLiteral("m27,m29"), 2, "m29,m27"},
        {"from a start message", QStringLiteral("m5"), QStringLiteral("m5"), 1, "m5"},
        {"no evidence", std::nullopt, std::nullopt, 2, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases left their requests on the devservice; clearing them makes the first one
        // found below belong to this page.
        dev().clearRequests();
        ChatLookRecord *page =
            openViewer(session(0, QStringLiteral("p1"), QStringLiteral("Peer"), c.fp), c.evidence);
        EXPECT_TRUE(page->multiSelect());
        EXPECT_TRUE(page->delegate()->params().isMultiSelect);
        EXPECT_EQ(page->navBar()->title(), QStringLiteral("Peer"));
        EXPECT_EQ(page->viewModel()->targetId(), QStringLiteral("p1"));
        ASSERT_TRUE(waitForRequests(kPagePath, 1));
        const auto request = pageRequests().first();
        EXPECT_EQ(param(request, "fromId"), "p1");
        EXPECT_EQ(param(request, "loginId"), "me");
        EXPECT_EQ(param(request, "chatType"), "0");
        EXPECT_EQ(param(request, "pageSize"), "20");
        EXPECT_EQ(param(request, "queryStatus"), std::to_string(c.status));
        EXPECT_EQ(param(request, "fingerPrintOfProtocal"), c.fp.value_or(QString()).toStdString());
        WAIT_TRUE(rows(page) > 0, 5000);
        QStringList ticked;
        // Walks from the bottom row up to get newest first. In the first case the bottom row is
        // m29, so the evidence "m27,m29" comes out as m29, m27.
        for (int row = rows(page) - 1; row >= 0; --row) {
            if (recordAtRow(page, row).check)
                ticked << *recordAtRow(page, row).fingerPrintOfProtocal;
        }
        // Newest first, as "完成" answers them.
        EXPECT_EQ(ticked, split(c.ticked));
        // The newest row sits at the bottom.
        EXPECT_TRUE(recordAtRow(page, rows(page) - 1).date > recordAtRow(page, 0).date);
        host().pop();
        test_wait::drain();
    }
}

TEST_F(ChatLookRecordTest, CompleteNeedsATickAndClosesWithTheTickedInListOrder)
{
    storeHistory(QStringLiteral("p1"), 6);
    PageResult result;
    ChatLookRecord *page =
        openViewer(session(0, QStringLiteral("p1"), QStringLiteral("Peer")), std::nullopt, &result);
    WAIT_EQ(rows(page), 6, 5000);

    // Nothing is ticked yet, so the button must only show its message: the page stays on top and
    // its result stays open.
    QTest::mouseClick(page->completeButton(), Qt::LeftButton);
    EXPECT_EQ(toastText(), QStringLiteral("请选择消息"));
    EXPECT_EQ(host().topWidget(), page);
    EXPECT_FALSE(result.isComplete());

    // The user ticks m1 on its row, then m4; the answer is newest first, not in ticking order.
    QTest::mouseClick(page->listView()->viewport(), Qt::LeftButton, {},
                      centreOf(page, 1, QStringLiteral("select")));
    EXPECT_TRUE(recordAtRow(page, 1).check);
    // The second tick falls on a newer record than the first, so an answer kept in ticking order
    // would read "m1,m4".
    page->viewModel()->selectMessage(QStringLiteral("m4"));
    QTest::mouseClick(page->completeButton(), Qt::LeftButton);
    WAIT_TRUE(result.isComplete(), 5000);
    ASSERT_TRUE(result.value().has_value());
    EXPECT_EQ(result.value()->toString(), QStringLiteral("m4,m1"));
    EXPECT_NE(host().topWidget(), page);
}

TEST_F(ChatLookRecordTest, BackClosesWithoutAResult)
{
    storeHistory(QStringLiteral("p1"), 3);
    PageResult result;
    ChatLookRecord *page = openViewer(session(0, QStringLiteral("p1")), QStringLiteral("m1"), &result);
    WAIT_EQ(rows(page), 3, 5000);
    ASSERT_NE(page->navBar()->impliedLeading(), nullptr);
    QTest::mouseClick(page->navBar()->impliedLeading(), Qt::LeftButton);
    WAIT_TRUE(result.isComplete(), 5000);
    // The page completes but carries no value, even though m1 was ticked from the evidence. A
    // caller can thus tell going back from a confirmed choice.
    EXPECT_FALSE(result.value().has_value());
}

TEST_F(ChatLookRecordTest, ALongPressOffersCopyOnTextRowsOnly)
{
    // No history on the service: the rows come straight from a page handed to the view-model.
    ChatLookRecord *page = openViewer(session(0, QStringLiteral("p1")), std::nullopt);
    // The two records differ in message type: "img" has type 1 and "txt" type 0. "img" is dated a
    // minute later, which puts it in the lower row.
    page->viewModel()->acceptPage({rec("img", 2, 1), rec("txt", 1, 0)}, 2, QString());
    test_wait::drain();
    ASSERT_EQ(rows(page), 2);
    QWidget *window = page->window();

    // Row 1 (the newer) is the picture.
    QTest::mouseClick(page->listView()->viewport(), Qt::RightButton, {},
                      centreOf(page, 1, QStringLiteral("content")));
    EXPECT_EQ(PopupMenu::showingIn(window), nullptr);

    QTest::mouseClick(page->listView()->viewport(), Qt::RightButton, {},
                      centreOf(page, 0, QStringLiteral("content")));
    PopupMenu *menu = PopupMenu::showingIn(window);
    ASSERT_NE(menu, nullptr);
    // Copy is the single entry on a text row, so the first cell clicked below is known to be the
    // copy action.
    ASSERT_EQ(menu->items().size(), 1);
    EXPECT_EQ(menu->items().first().title, QStringLiteral("复制"));
    EXPECT_EQ(menu->items().first().action, 1);
    EXPECT_FALSE(menu->items().first().image.pixmap(24).isNull());
    ASSERT_EQ(menu->grid()->cells().size(), 1);
    QTest::mouseClick(menu->grid()->cells().first(), Qt::LeftButton);
    test_wait::drain();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("text of txt"));
    EXPECT_EQ(toastText(), S::current()->general_copied());
    EXPECT_EQ(PopupMenu::showingIn(window), nullptr);
}

TEST_F(ChatLookRecordTest, PullsAskFromTheEndsAndARepeatedPageAddsNothing)
{
    // Empty: a pull past the bottom asks for newer messages without a start message.
    dev().clearRequests();
    ChatLookRecord *empty = openViewer(session(0, QStringLiteral("p2")), std::nullopt);
    ASSERT_TRUE(waitForRequests(kPagePath, 1));
    test_wait::drain();
    ASSERT_EQ(rows(empty), 0);
    // An empty list has nothing to scroll, so the wheel step itself has to count as a pull past
    // the bottom.
    wheel(empty, -120);
    ASSERT_TRUE(waitForRequests(kPagePath, 2));
    EXPECT_EQ(param(pageRequests().at(1), "queryStatus"), "3");
    EXPECT_EQ(param(pageRequests().at(1), "fingerPrintOfProtocal"), "");
    host().pop();
    test_wait::drain();

    storeHistory(QStringLiteral("p1"), 30);
    dev().clearRequests();
    ChatLookRecord *page = openViewer(session(0, QStringLiteral("p1")), std::nullopt);
    // The first page holds 20 of the 30 stored messages. The ten older ones are left for the pull
    // further down.
    WAIT_EQ(rows(page), 20, 5000); // m10 .. m29
    QSignalSpy reset(page->model(), &QAbstractItemModel::modelReset);

    // The start message of a pull comes from the end it goes towards: status 3 names the newest
    // row, m29, and status 2 the oldest, m10.
    page->pull(3); // newer than m29: nothing
    ASSERT_TRUE(waitForRequests(kPagePath, 2));
    EXPECT_EQ(param(pageRequests().at(1), "fingerPrintOfProtocal"), "m29");
    EXPECT_EQ(param(pageRequests().at(1), "queryStatus"), "3");
    page->initMessageList(QStringLiteral("m20"), 1); // a page of known messages
    ASSERT_TRUE(waitForRequests(kPagePath, 3));
    // The row count is not expected to change, so it cannot be waited for. Seeing the request and
    // then draining gives the reply time to do harm before the count is checked.
    test_wait::drain();
    EXPECT_EQ(rows(page), 20);

    page->pull(2); // older than m10
    ASSERT_TRUE(waitForRequests(kPagePath, 4));
    EXPECT_EQ(param(pageRequests().at(3), "fingerPrintOfProtocal"), "m10");
    EXPECT_EQ(param(pageRequests().at(3), "queryStatus"), "2");
    WAIT_EQ(rows(page), 30, 5000);
    EXPECT_EQ(*recordAtRow(page, 0).fingerPrintOfProtocal, QStringLiteral("m0"));
    EXPECT_EQ(*recordAtRow(page, 29).fingerPrintOfProtocal, QStringLiteral("m29"));
    EXPECT_EQ(reset.count(), 0);
}

TEST_F(ChatLookRecordTest, ARefusedPageChangesNothing)
{
    storeHistory(QStringLiteral("p1"), 5);
    // Must be queued before the viewer opens, because the page sends its first request on opening
    // and that request has to meet the refusal.
    dev().queueReply(QString::fromLatin1(kPagePath),
                     DevService::plainReply(10001, Json(), QStringLiteral("no")));
    ChatLookRecord *page = openViewer(session(0, QStringLiteral("p1")), QStringLiteral("m1"));
    ASSERT_TRUE(waitForRequests(kPagePath, 1));
    // Waits until no request is outstanding, so the empty list below shows a refused reply and not
    // one still on its way.
    test_wait::until([] { return http_request::_requestingList().isEmpty(); }, 5000);
    test_wait::drain();
    EXPECT_EQ(rows(page), 0);
    // The user pulls again and the page comes.
    page->pull(2);
    // The queued refusal answered one request, so this pull reaches the stored history and brings
    // all five messages.
    WAIT_EQ(rows(page), 5, 5000);
}

} // namespace chat_look_record_test
