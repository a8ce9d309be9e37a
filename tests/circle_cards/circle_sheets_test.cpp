/*
 * Drives the actions of a post's card through to the devservice and checks their ends against each
 * other: what the screen shows, what the server recorded and which event went out on the app's
 * bus. A typical test signs in, opens a list of posts, taps a named region of a card, clicks a row
 * of the sheet that opens, settles, and then reads the counters. The fixture's bus listeners fill
 * those counters, which start empty because gtest builds a new fixture object for each test.
 * Inside one test, the window is deleted and its pointer cleared before another is opened.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/components/confirm_dialog.h"
#include "app/desktop/desktop_workspace.h"
#include "app/dynamics/views/other_dynamics_people_info.h"
#include "app/dynamics/widgets/comment_menu_sheet.h"
#include "app/event/dynamics_collect_event.h"
#include "app/event/dynamics_del_event.h"
#include "app/event/dynamics_like_event.h"
#include "app/event/event_bus.h"
#include "app/main.h"
#include "app/utils/app_clock.h"
#include "app/utils/snack_bar.h"
#include "app/views/chat/report_select_view.h"
#include "app/views/uzone/utils/share_url_utils.h"
#include "app/views/uzone/widget/dynamics_action_modal.h"
#include "app/views/uzone/widget/prompt_open_tip_dialog.h"
#include "app/views/uzone/widget/share_page.h"
#include "engine/settings.h"
#include "l10n/s.h"
#include "tests/circle_cards/circle_cards_fixture.h"

namespace circle_sheets_test {

using namespace circle_cards_fixture;

const QString kLikePath = QStringLiteral("io-note/api/post/like");
// Requests are counted and refused by this literal, so its spelling has to match the path the app
// calls letter for letter.
const QString kCollectPath = QStringLiteral("io-note/api/post/collcet");
const QString kRemovePath = QStringLiteral("io-note/api/post/remove");
const QString kBlackPath = QStringLiteral("io-im/api/friends/blackmailFriends");
const QString kPersonCountersPath = QStringLiteral("io-note/api/post/getUserInfo");

class CircleSheets : public CircleCards {
protected:
    void SetUp() override
    {
        CircleCards::SetUp();
        // The callbacks write into this fixture's members, with m_listener as the receiver. Likes
        // are kept whole, since their contents are checked; collect events are only counted; of a
        // deletion the id is enough.
        app_main::eventBus().on<DynamicsLikeEvent>(&m_listener,
                                                   [this](const DynamicsLikeEvent &e) { likes << e; });
        app_main::eventBus().on<DynamicsCollectEvent>(&m_listener,
                                                      [this](const DynamicsCollectEvent &) { ++collects; });
        app_main::eventBus().on<DynamicsDelEvent>(&m_listener,
                                                  [this](const DynamicsDelEvent &e) { deleted << e.id; });
    }

    // Null when the top of the navigator is something other than this sheet, so the tests use it
    // both to reach the sheet and to show that it has closed.
    CommentMenuSheet *sheet() const { return topAs<CommentMenuSheet>(); }
    // The refusal stays in force until allowPath is called for the same path, so a test that wants
    // a later success has to lift it.
    void refuse(const QString &path) { MessageEndpoints::of(dev()).refusePath(path, QStringLiteral("不行")); }

    QObject m_listener;
    // Events are kept in order of arrival: likes[0] is the first flip and likes[1] the one that
    // undoes it.
    QList<DynamicsLikeEvent> likes;
    QList<std::int64_t> deleted;
    int collects = 0;
};

// Goes through four states of one card: signed out, liked, unliked and refused. The count runs 3,
// 4, 3 and then stays at 3.
TEST_F(CircleSheets, ALikeFlipsOnTheServicesWordAndASecondPressWhileItRunsSendsNothing)
{
    open(Variant::home, {post({{"id", 7}, {"likeTotal", 3}})});
    tap(0, QStringLiteral("like"));
    EXPECT_EQ(loginPrompts, 1);
    EXPECT_EQ(requestsTo(kLikePath), 0);

    // The window stays open across the sign-in, so the press has to look up the user at the time
    // of the tap and not when the card was made.
    signInAs(kViewer);
    tap(0, QStringLiteral("like"));
    // Comes before settle(), while the first request is still out. If it were sent as well, the
    // server would see two requests and the like could be undone.
    tap(0, QStringLiteral("like"));
    settle();
    test_wait::until([&] { return !likes.isEmpty(); });
    EXPECT_EQ(requestsTo(kLikePath), 1) << "the second press came while the first ran";
    EXPECT_EQ(layoutOf(0).text(QStringLiteral("like")), QStringLiteral("4"));
    EXPECT_EQ(layoutOf(0).text(QStringLiteral("heart")), QStringLiteral("liked"));
    ASSERT_EQ(likes.size(), 1);
    EXPECT_EQ(likes[0].id, 7);
    EXPECT_EQ(likes[0].isLike, 1);
    // A missing total turns into -1 and fails, so the event must carry the new count: 3 plus 1.
    EXPECT_EQ(likes[0].likeTotal.value_or(-1), 4);
    EXPECT_TRUE(notes().likes(7, kViewer));

    tap(0, QStringLiteral("like"));
    settle();
    ASSERT_TRUE(test_wait::until([&] { return likes.size() == 2; }));
    EXPECT_EQ(layoutOf(0).text(QStringLiteral("like")), QStringLiteral("3"));
    EXPECT_EQ(likes[1].isLike, 0);
    EXPECT_FALSE(notes().likes(7, kViewer));

    // The refused press would have made the count 4 again. Neither the card nor the number of
    // events may move.
    refuse(kLikePath);
    tap(0, QStringLiteral("like"));
    settle();
    EXPECT_EQ(layoutOf(0).text(QStringLiteral("like")), QStringLiteral("3")) << "a refusal changes nothing";
    EXPECT_EQ(likes.size(), 2);
}

TEST_F(CircleSheets, TheOwnPostOffersShareAndDeleteOnly)
{
    // The signed-in user is the post's author, so the rows meant for other people's posts
    // (collect, block and report) have to be absent.
    signInAs(kAuthor);
    open(Variant::feed, {post({{"id", 7}})});
    tap(0, QStringLiteral("more"));
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->rows(),
              QStringList({QStringLiteral("分享"), QStringLiteral("删除"), S::current()->cancel()}));
}

// The post starts collected with a total of 5, so the first click takes the collection back: the
// record goes to 0 and the total to 4. The second sheet is built from that changed record and
// therefore offers to collect.
TEST_F(CircleSheets, CollectFlipsTheRowsRecordFiresOnceAndTheNextSheetReadsCollect)
{
    signInAs(kViewer);
    open(Variant::home, {post({{"id", 7}, {"isCollect", 1}, {"collectTotal", 5}})});
    tap(0, QStringLiteral("more"));
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->rows(),
              QStringList({S::current()->dynamics_uncollect(), S::current()->dynamics_block(), QStringLiteral("举报"),
                           QStringLiteral("分享"), S::current()->cancel()}));
    // The colour is read from a property on the row, which spares the test from sampling pixels.
    EXPECT_EQ(sheet()->row(S::current()->dynamics_block())->property("rowColor").value<QColor>(),
              QColor(0xF5, 0x22, 0x2D));
    QTest::mouseClick(sheet()->row(S::current()->dynamics_uncollect()), Qt::LeftButton);
    // Checked before settle(), so the sheet has to close within the click itself and not once the
    // reply is in.
    EXPECT_EQ(sheet(), nullptr) << "the entry closes the sheet first";
    settle();
    ASSERT_TRUE(test_wait::until([&] { return collects == 1; }));
    EXPECT_EQ(model->at(0).isCollect.value_or(-1), 0);
    EXPECT_EQ(model->at(0).collectTotal, 4);
    EXPECT_EQ(toastText(), QStringLiteral("操作成功"));
    EXPECT_EQ(requestsTo(kCollectPath), 1);

    tap(0, QStringLiteral("more"));
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->rows().value(0), QStringLiteral("收藏"));

    // Without the refusal this click would bring the total back to 5 and fire a second event.
    refuse(kCollectPath);
    QTest::mouseClick(sheet()->row(QStringLiteral("收藏")), Qt::LeftButton);
    settle();
    EXPECT_EQ(model->at(0).collectTotal, 4) << "a refusal changes nothing";
    EXPECT_EQ(collects, 1);
}

// Runs the same block click for three kinds of user. A VIP value of "1" or none leads to a prompt
// and no request; "2" leads to a confirmation, and its confirm button sends the request.
TEST_F(CircleSheets, BlockingIsForSvipUsersOthersGetThePrompt)
{
    for (const std::optional<QString> &vip :
         {std::optional<QString>(QStringLiteral("1")), std::optional<QString>()}) {
        SCOPED_TRACE(vip.value_or(QStringLiteral("none")).toStdString());
        // Each pass signs in differently and opens its own window, so the one from the pass before
        // goes first.
        delete window;
        window = nullptr;
        signInAs(kViewer, vip);
        open(Variant::feed, {post({{"id", 7}})});
        tap(0, QStringLiteral("more"));
        QTest::mouseClick(sheet()->row(S::current()->dynamics_block()), Qt::LeftButton);
        auto *prompt = topAs<PromptOpenTipDialog>();
        ASSERT_NE(prompt, nullptr);
        // Confirming the prompt closes it, and still nothing is sent to the block path.
        QTest::mouseClick(prompt->confirmButton(), Qt::LeftButton);
        EXPECT_EQ(topAs<PromptOpenTipDialog>(), nullptr);
        EXPECT_EQ(requestsTo(kBlackPath), 0);
    }

    delete window;
    window = nullptr;
    signInAs(kViewer, QStringLiteral("2"));
    open(Variant::feed, {post({{"id", 7}})});
    tap(0, QStringLiteral("more"));
    QTest::mouseClick(sheet()->row(S::current()->dynamics_block()), Qt::LeftButton);
    auto *confirm = topAs<ConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->titleLabel()->text(), QStringLiteral("提示"));
    EXPECT_EQ(confirm->messageLabel()->text(), QStringLiteral("确定拉黑张三吗？"));
    QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
    settle();
    // The dialog may outlast the reply by a few events, so its closing is waited for before the
    // server's side is read.
    ASSERT_TRUE(test_wait::until([&] { return topAs<ConfirmDialog>() == nullptr; }));
    const auto sent = dev().requestsFor(kBlackPath);
    ASSERT_EQ(sent.size(), 1);
    // The entry must stand in the viewer's list and name the author; swapped ids would fail here.
    EXPECT_EQ(ContactEndpoints::of(dev()).blackList(kViewer), QStringList({kAuthor}));
    EXPECT_EQ(toastText(), QStringLiteral("操作成功"));
}

TEST_F(CircleSheets, ReportOpensTheWorkReportOfThePost)
{
    signInAs(kViewer);
    open(Variant::feed, {post({{"id", 7}})});
    tap(0, QStringLiteral("more"));
    QTest::mouseClick(sheet()->row(QStringLiteral("举报")), Qt::LeftButton);
    auto *report = topAs<ReportSelectView>();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->reportType(), ReportSelectView::kWork);
    ASSERT_TRUE(report->reportModel().has_value());
    // The report carries the post's number as text, 7 becoming "7", and the author as the person
    // reported.
    EXPECT_EQ(report->reportModel()->workId, QStringLiteral("7"));
    EXPECT_EQ(report->reportModel()->toUserId, kAuthor);
    EXPECT_EQ(report->reportModel()->workType, std::int64_t(ReportWorkType::tz));
}

// The same dialog is confirmed twice, first against a refusal and then with the path allowed. This
// shows that a refused deletion can be tried again without opening the sheet anew.
TEST_F(CircleSheets, DeleteRemovesThePostOnceConfirmedAndARefusalKeepsTheDialog)
{
    signInAs(kAuthor);
    open(Variant::feed, {post({{"id", 7}})});
    tap(0, QStringLiteral("more"));
    QTest::mouseClick(sheet()->row(QStringLiteral("删除")), Qt::LeftButton);
    auto *confirm = topAs<ConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->messageLabel()->text(), S::current()->dynamics_delete_post_ask());

    refuse(kRemovePath);
    QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
    settle();
    // isRunning() turning false marks the end of the refused attempt. Looking earlier would find
    // the dialog on top simply because the request had not ended.
    ASSERT_TRUE(test_wait::until([&] { return !confirm->isRunning(); }));
    EXPECT_EQ(topAs<ConfirmDialog>(), confirm) << "the dialog stays after a refusal";
    EXPECT_TRUE(deleted.isEmpty());
    EXPECT_FALSE(notes().isRemoved(7));

    MessageEndpoints::of(dev()).allowPath(kRemovePath);
    QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
    settle();
    // Asks the navigator and not the confirm pointer, which may no longer be valid once the dialog
    // has closed.
    ASSERT_TRUE(test_wait::until([&] { return topAs<ConfirmDialog>() == nullptr; }));
    EXPECT_TRUE(notes().isRemoved(7));
    ASSERT_TRUE(test_wait::until([&] { return !deleted.isEmpty(); }));
    EXPECT_EQ(deleted, QList<std::int64_t>({7}));
}

// Puts a second navigator inside a marked pane of the first one's page. Everything opened from the
// pane's page must land on paneNav, while nav keeps a depth of 1, the shell alone.
TEST_F(CircleSheets, DialogsOpenedFromTheDetailPaneStayInIt)
{
    signInAs(kViewer, QStringLiteral("1"));
    openWindow();
    auto *shell = nav->topWidget();
    auto *row = new QHBoxLayout(shell);
    auto *pane = new QWidget(shell);
    // Marked before anything is opened from it, since the choice of navigator is made when a sheet
    // is shown.
    desktop_workspace::markDetailPane(pane);
    auto *paneLayout = new QVBoxLayout(pane);
    auto *paneNav = new Navigator(pane);
    paneLayout->addWidget(paneNav);
    row->addWidget(pane);
    auto *panePage = new QWidget;
    paneNav->pushPage(panePage, Navigator::Transition::none);
    QCoreApplication::processEvents();

    // The author differs from the signed-in viewer, whose VIP value is "1", so the block row leads
    // to the prompt. After the later sign-in as the author, the same record offers deletion
    // instead.
    const DynamicsDetailEntity other = record(post({{"id", 7}}));
    ASSERT_NE(DynamicsActionModal::show(panePage, other), nullptr);
    EXPECT_NE(topAs<CommentMenuSheet>(paneNav), nullptr);
    EXPECT_EQ(topAs<CommentMenuSheet>(nav), nullptr);
    QTest::mouseClick(topAs<CommentMenuSheet>(paneNav)->row(S::current()->dynamics_block()), Qt::LeftButton);
    EXPECT_NE(topAs<PromptOpenTipDialog>(paneNav), nullptr);
    EXPECT_EQ(nav->depth(), 1);
    QTest::mouseClick(topAs<PromptOpenTipDialog>(paneNav)->cancelButton(), Qt::LeftButton);

    signInAs(kAuthor);
    DynamicsActionModal::show(panePage, other);
    QTest::mouseClick(topAs<CommentMenuSheet>(paneNav)->row(QStringLiteral("删除")), Qt::LeftButton);
    EXPECT_NE(topAs<ConfirmDialog>(paneNav), nullptr);
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(CircleSheets, ShareCopiesTheLinkOnlyFromItsCopyCell)
{
    qputenv("TELVI_SHARE_BASE_URL", "https://share.example.org/#/pages/");
    signInAs(QStringLiteral("u1"));
    openWindow();
    QClipboard *clipboard = QGuiApplication::clipboard();
    // A known text on the clipboard shows whether a cell wrote to it: the first three cells must
    // leave it in place and still close the page.
    clipboard->setText(QStringLiteral("before"));
    for (const QString &label : {S::current()->share_wechat(), QStringLiteral("QQ"), QStringLiteral("朋友圈")}) {
        SharePage *page =
            SharePage::open(nav->topWidget(), ShareUrlUtils::getPostDetailUrl(QStringLiteral("77")),
                            QString(), QString(), std::nullopt);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->labels(), QStringList({S::current()->share_wechat(), QStringLiteral("QQ"),
                                               QStringLiteral("朋友圈"), S::current()->share_copy_link()}));
        QTest::mouseClick(page->cell(label), Qt::LeftButton);
        EXPECT_EQ(topAs<SharePage>(), nullptr) << label.toStdString();
        EXPECT_EQ(clipboard->text(), QStringLiteral("before"));
    }
    SharePage *page = SharePage::open(nav->topWidget(), ShareUrlUtils::getPostDetailUrl(QStringLiteral("77")),
                                      QString(), QString(), std::nullopt);
    QTest::mouseClick(page->cell(S::current()->share_copy_link()), Qt::LeftButton);
    // The dots are escaped and both ends anchored, so extra text before or after the link fails.
    // The 13 digits are a time in milliseconds.
    const QRegularExpression link(QStringLiteral(
        "^https://share\\.example\\.org/#/pages/postDetail/postDetail\\?id=77&userId=u1&time=\\d{13}$"));
    EXPECT_TRUE(link.match(clipboard->text()).hasMatch()) << clipboard->text().toStdString();
    EXPECT_EQ(SnackBar::currentText(), S::current()->share_link_copied());
    EXPECT_EQ(topAs<SharePage>(), nullptr);
    qunsetenv("TELVI_SHARE_BASE_URL");
}

// Nobody is signed in here, which is why the links carry userId=null. The clock is fixed twice, 5
// seconds apart, so the time values must differ by exactly 5000 milliseconds.
TEST_F(CircleSheets, TwoLinksDifferOnlyInTimeAndKeysCannotBeSmuggledIn)
{
    qputenv("TELVI_SHARE_BASE_URL", "https://share.example.org/#/pages/");
    app_clock::fix(QDateTime(QDate(2026, 12, 16), QTime(10, 0, 0)));
    const QString first = ShareUrlUtils::getPostDetailUrl(QStringLiteral("77"));
    app_clock::fix(QDateTime(QDate(2026, 12, 16), QTime(10, 0, 5)));
    const QString second = ShareUrlUtils::getPostDetailUrl(QStringLiteral("77"));
    const QString stem =
        QStringLiteral("https://share.example.org/#/pages/postDetail/postDetail?id=77&userId=null&time=");
    EXPECT_TRUE(first.startsWith(stem));
    EXPECT_TRUE(second.startsWith(stem));
    EXPECT_EQ(second.mid(stem.size()).toLongLong() - first.mid(stem.size()).toLongLong(), 5000);
    // A proper link has two ampersands, before userId and before time. If the one inside the id
    // were passed through unescaped, there would be three.
    EXPECT_EQ(ShareUrlUtils::getPostDetailUrl(QStringLiteral("7&userId=x"))
                  .section(QLatin1Char('?'), 1, 1)
                  .count(QLatin1Char('&')),
              2);
    // The fixed clock would outlast this test and reach the next ones in the same process.
    app_clock::useSystemClock();
    qunsetenv("TELVI_SHARE_BASE_URL");
}

TEST_F(CircleSheets, AShareFromACardPassesTheFirstPictureOrNone)
{
    signInAs(kViewer);
    // The extra height is there so that both cards can be tapped without scrolling. The first has
    // no pictures; the second has two, of which p0.jpg must be handed on.
    open(Variant::home,
         {post({{"id", 1}, {"type", 0}}), post({{"id", 2}, {"type", 1}, {"fileUrls", urls(2)}})}, 1200);
    tap(0, QStringLiteral("share"));
    ASSERT_NE(topAs<SharePage>(), nullptr);
    EXPECT_FALSE(topAs<SharePage>()->picture().has_value());
    EXPECT_TRUE(topAs<SharePage>()->link().contains(QStringLiteral("?id=1&")));
    // The first page is closed before the second card is tapped, so the next check cannot find the
    // old one.
    QTest::mouseClick(topAs<SharePage>()->cancelButton(), Qt::LeftButton);
    tap(1, QStringLiteral("share"));
    ASSERT_NE(topAs<SharePage>(), nullptr);
    EXPECT_EQ(topAs<SharePage>()->picture().value_or(QString()),
              QStringLiteral("https://pic.example.org/p0.jpg"));
}

TEST_F(CircleSheets, TheHomeCardsAvatarOpensTheAuthorsPostsPageOnlyForASignedInUser)
{
    // The two cards have different authors. Tapping the second and expecting kAuthor shows that
    // the page takes the user from the tapped row and not from the first.
    open(Variant::home, {post({{"id", 7}, {"userId", kViewer.toStdString()}}), post({{"id", 8}})}, 1200);
    tap(1, QStringLiteral("avatar"));
    settle();
    EXPECT_EQ(loginPrompts, 1);
    EXPECT_EQ(requestsTo(kPersonCountersPath), 0);
    EXPECT_EQ(topAs<OtherDynamicsPeopleInfo>(), nullptr);

    signInAs(kViewer);
    tap(1, QStringLiteral("avatar"));
    settle();
    ASSERT_TRUE(test_wait::until([&] { return topAs<OtherDynamicsPeopleInfo>() != nullptr; }));
    EXPECT_EQ(topAs<OtherDynamicsPeopleInfo>()->userId(), kAuthor) << "the author of the tapped card";
    // Still the one prompt from the signed-out tap, so the signed-in tap raised none.
    EXPECT_EQ(loginPrompts, 1);
}

} // namespace circle_sheets_test
