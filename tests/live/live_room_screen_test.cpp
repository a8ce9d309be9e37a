// The live room's screen: what the viewer sees of the visit, the chat and its input sheet, and a room
// admin's moderation from chat lines, against the devservice's live rooms and the fake media server.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include "app/components/bottom_picker_sheet.h"
#include "app/components/choice_sheet.h"
#include "app/components/confirm_dialog.h"
#include "app/components/video_view.h"
#include "app/dynamics/widgets/special_text_field.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/chat/report_select_view.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/chat/widget/render_emoji_widget.h"
#include "app/views/live/end_live_view.h"
#include "app/views/live/view/live_chat_view.h"
#include "app/views/live/view/live_room_screen.h"
#include "app/views/live/view/live_sheets.h"
#include "app/views/shop/shop_address.h"
#include "app/views/voice_live/view/audience_dialogs.h"
#include "app/views/voice_live/view/live_chat_input_sheet.h"
#include "engine/services/media_video_frames.h"
#include "tests/live/live_room_fixture.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace live_room_screen_test {
namespace {

using namespace std::chrono_literals;
using live::LiveController;
using live::LiveRoomScreen;

// The tests count requests by these paths, so they must match what the client sends letter for
// letter, "kicOut" included.
const QString kLeavePath = QStringLiteral("io-live/api/live/leave/room");
const QString kBanPath = QStringLiteral("io-live/api/live/set/banSpeech");
const QString kKickPath = QStringLiteral("io-live/api/live/set/kicOut");

// Adds to the shared room the means to speak as somebody else and to see what this client sent.
// The usual pattern is to note the number of sent messages, act, and then ask published() for
// everything after that mark.
class LiveRoomScreenTest : public LiveRoomFixture {
protected:
    // The designated initialisers have to follow the order in which the cast declares its fields;
    // those left out, the description and the window size, keep their defaults. The moderated flag
    // makes both Mod and the viewer under test admins. The streamer's name has eight characters,
    // so the top bar has to shorten it.
    LiveRoomScreenTest()
        : LiveRoomFixture({.code = QStringLiteral("RC9"),
                           .no = QStringLiteral("909"),
                           .streamer = {"s2", "13800000021", "陈主播很长的名字"},
                           .me = {"8", "13800000028", "Eight"},
                           .admin = {"m2", "13800000024", "Mod"},
                           .viewer = {"v2", "13800000025", "Viewer"},
                           .moderated = true})
    {
    }

    // A chat line from `who`, as the room carries it.
    static QByteArray chatFrom(const account_users::User &who, const QString &text)
    {
        // A chat line is wrapped twice: the line is dumped to a JSON text, and that text becomes
        // the content of an envelope of type 0. Whoever reads it back has to parse both layers.
        live::LiveChatEntity line;
        line.name = who.nickname;
        line.content = text;
        line.userId = who.uid;
        line.msgType = 0;
        return envelope(0, json_util::dump(line.toJson()));
    }
    // Delivers a payload as if another participant had sent it, then lets pending events run, so
    // the screen can be checked on the very next line.
    void from(const account_users::User &who, const QByteArray &payload)
    {
        room()->sendData(who.uid, payload, QString(), false);
        test_wait::drain();
    }
    // The messages this client published since `since`: (type, content).
    QList<QPair<std::int64_t, QString>> published(qsizetype since) const
    {
        // Walks the sent messages from the mark on, so earlier traffic such as what joining sent
        // does not count. A body without a type yields -1 and one without content yields an empty
        // text; neither matches a value expected below.
        QList<QPair<std::int64_t, QString>> out;
        for (qsizetype i = since; i < room()->sentData().size(); ++i) {
            const std::optional<Json> body = json_util::parse(room()->sentData()[i].payload);
            out.append({body->value("msgType", std::int64_t(-1)),
                        QString::fromStdString(body->value("content", std::string()))});
        }
        return out;
    }
};

} // namespace

// A screen over a visit that has not connected: nothing known yet, and a line written stays local.
TEST_F(LiveRoomScreenTest, BeforeTheRecordCountsAreZeroAndLinesStayLocal)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // The controller is declared before the screen that points at it, so it is destroyed after it.
    LiveController controller;
    LiveRoomScreen screen(&controller, false);
    screen.resize(375, 700);
    // isHidden() asks for a widget's own state. isVisible() would be no use here, since the screen
    // is never shown and all its children would count as invisible.
    EXPECT_EQ(screen.likesLabel()->text(), QStringLiteral("0赞"));
    EXPECT_EQ(screen.audiencePill()->text(), QStringLiteral("0人"));
    EXPECT_TRUE(screen.followButton()->isHidden());
    EXPECT_TRUE(screen.avatarIdentity().isEmpty());
    EXPECT_TRUE(screen.hostNameLabel()->text().isEmpty());
    EXPECT_TRUE(screen.video()->isHidden());
    EXPECT_FALSE(screen.inputPill()->isHidden()) << "the bullet screen starts open";
    for (QToolButton *hidden :
         {screen.giftButton(), screen.flipButton(), screen.endButton(), screen.shopButton()})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();

    // Three spaces are a valid line: nothing trims them. With no room to send to, the line still
    // enters the controller's list, and the screen's model grows with it.
    run(controller.sendChatMessage(QStringLiteral("   ")));
    ASSERT_EQ(controller.chatList().size(), 1u);
    EXPECT_EQ(controller.chatList().back().content, QStringLiteral("   "));
    EXPECT_EQ(screen.chatModel()->rowCount(), 1);
}

// The top bar, the pill and the controls follow the room's messages and the viewer's own actions.
TEST_F(LiveRoomScreenTest, TheScreenFollowsTheVisit)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    LiveRoomPage *page = openPage();
    LiveRoomScreen *screen = page->screen();
    LiveController *c = page->controller();
    // openPage() returns after the room has connected and its requests have ended, so a missing
    // record here is a real failure and not a matter of timing. The checks below use it without
    // testing it again.
    ASSERT_TRUE(screen && c && c->liveInfo());
    EXPECT_TRUE(screen->shopButton()->isHidden()) << "a room entered without a shop";
    // The entrance line, shown like every line the controller holds.
    ASSERT_EQ(screen->chatModel()->rowCount(), int(c->chatList().size()));
    EXPECT_EQ(screen->chatModel()->index(screen->chatModel()->rowCount() - 1).data().toString(),
              me.nickname + QStringLiteral("来了"));

    // The streamer arrives with video; the camera setting decides whether it shows.
    room()->join(streamer.uid, streamer.nickname);
    // A published picture is not enough for the video to show. The type 8 messages below switch it
    // off with "0" and on with "1", and the source must still be there after both.
    room()->publishVideo(streamer.uid);
    test_wait::drain();
    EXPECT_EQ(screen->avatarIdentity(), streamer.uid);
    // The name of eight characters is cut after the sixth and gets three dots.
    EXPECT_EQ(screen->hostNameLabel()->text(), QStringLiteral("陈主播很长的...")) << "six characters";
    from(streamer, envelope(8, "0"));
    EXPECT_TRUE(screen->video()->isHidden());
    from(streamer, envelope(8, "1"));
    EXPECT_FALSE(screen->video()->isHidden());
    EXPECT_TRUE(screen->video()->source());

    // Follow: shown while not following, gone once followed.
    EXPECT_FALSE(screen->followButton()->isHidden());
    // Following goes through the service, so the record changes some time after the click. The
    // wait is on the record, and the button has to be gone as soon as the record says so.
    screen->followButton()->click();
    EXPECT_TRUE(test_wait::until([&] { return c->liveInfo()->isFollower == 1; }));
    EXPECT_TRUE(screen->followButton()->isHidden());

    // Likes from the room.
    const std::int64_t likes = c->liveInfo()->likeCount.value_or(0);
    // The content of a type 12 message is the number of new likes, not a total. It is added to
    // what the record held before, which is why that number was read first: with 10 likes the
    // label would become 14.
    from(viewer, envelope(12, "4"));
    EXPECT_EQ(screen->likesLabel()->text(), QString::number(likes + 4) + QStringLiteral("赞"));

    // The pill: an admin writes with the bullet screen off; a plain viewer does not.
    from(admin, envelope(2, "0"));
    // The viewer under test is still an admin at this point, so the message that turns the bullet
    // screen off leaves the pill in place.
    EXPECT_FALSE(screen->inputPill()->isHidden());
    // For uid 8 the content is "8---", and it takes the admin role away. The bullet screen is
    // still off from the step before, so the pill goes now without another message about it.
    // Swapping the two steps would test something else.
    from(streamer, envelope(1, me.uid + QStringLiteral("---")));
    EXPECT_TRUE(screen->inputPill()->isHidden());
    // With the bullet screen on again the pill returns, although the viewer is no longer an admin.
    from(admin, envelope(2, "1"));
    EXPECT_FALSE(screen->inputPill()->isHidden());

    // Banned: the pill says so and opens nothing; lifted, it opens the sheet again.
    from(admin, envelope(6, me.uid));
    EXPECT_EQ(screen->inputPill()->text(), QStringLiteral("您已被禁言"));
    // The pill stays clickable while it shows the ban. The click is what proves that no sheet
    // opens in that state.
    screen->inputPill()->click();
    EXPECT_FALSE(screen->inputSheet());
    from(admin, envelope(7, me.uid));
    EXPECT_EQ(screen->inputPill()->text(), QStringLiteral("说点什么吧..."));
    screen->inputPill()->click();
    ASSERT_TRUE(screen->inputSheet());
    // isVisibleTo() asks whether the button would show if the sheet itself were shown, so the
    // answer does not depend on the window.
    EXPECT_FALSE(screen->inputSheet()->pictureButton()->isVisibleTo(screen->inputSheet()));
    screen->inputSheet()->dismiss();
    test_wait::drain();

    // Back (Escape) is never a plain pop: it asks to leave.
    const QPointer<LiveRoomPage> guard(page);
    // The pop only starts the leaving. First the service is told, exactly once, and then the page
    // is destroyed, which the guarded pointer shows by turning null.
    m_host->maybePop();
    EXPECT_TRUE(test_wait::until([&] { return requests(kLeavePath) == 1; }));
    EXPECT_TRUE(test_wait::until([&] { return !guard; }));
}

// The input sheet sends what was typed unchanged and refuses an empty text; another viewer's line shows up.
// The room's input sheet: the field alone on top, then a bar with the emoji toggle at its left and the send
// button at its right, then the emoji panel while it is open; no picture button.
TEST_F(LiveRoomScreenTest, TheInputSheetHasItsControlsOnABarUnderTheField)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    LiveRoomPage *page = openPage();
    LiveRoomScreen *screen = page->screen();
    screen->showBottomInput();
    voice_live::LiveChatInputSheet *sheet = screen->inputSheet();
    ASSERT_TRUE(sheet);
    test_wait::drain();
    // The field, the bar and the buttons may sit in different parents, so their places are mapped
    // into the sheet before they are compared.
    const auto box = [&](QWidget *w) { return QRect(w->mapTo(sheet, QPoint(0, 0)), w->size()); };
    EXPECT_TRUE(sheet->pictureButton()->isHidden());
    EXPECT_EQ(sheet->field()->placeholderText(), S::current()->meeting_input_hint());
    auto *bar = sheet->findChild<QWidget *>(QStringLiteral("liveChatControlBar"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->height(), voice_live::LiveChatInputSheet::kBarHeight);
    const QRect field = box(sheet->field()), toggle = box(sheet->emojiToggle()),
                send = box(sheet->sendButton());
    // QRect::bottom() is the last row inside the rectangle, so a widget placed directly below has
    // a top one larger. Comparing with "greater or equal" therefore leaves one pixel of slack.
    EXPECT_GE(toggle.top(), field.bottom()) << "the toggle under the field";
    EXPECT_GE(send.top(), field.bottom()) << "the send button under the field";
    EXPECT_LT(toggle.right(), send.left());
    // One pixel of rounding is allowed at either end of the bar.
    EXPECT_LE(toggle.left() - box(bar).left(), 1) << "the toggle at the bar's left";
    EXPECT_LE(box(bar).right() - send.right(), 1) << "the send button at the bar's right";
    sheet->emojiToggle()->click();
    test_wait::drain();
    // The panel is checked only after the toggle was clicked and the layout has settled, because
    // its position under the bar means nothing while it is closed.
    ASSERT_TRUE(sheet->emojiPanel()->isVisibleTo(sheet));
    EXPECT_GE(box(sheet->emojiPanel()).top(), box(bar).bottom()) << "the panel under the bar";
    sheet->dismiss();
    test_wait::drain();

    // The panel and the field's box take the app theme's colours, as the emoji panel does.
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    for (const bool darkMode : {false, true}) {
        SCOPED_TRACE(darkMode ? "dark" : "light");
        themes.setMode(darkMode ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        // A new sheet is opened after each change of mode; the former one was dismissed and its
        // events drained, so no colours are carried over from the other theme.
        screen->showBottomInput();
        voice_live::LiveChatInputSheet *themed = screen->inputSheet();
        ASSERT_TRUE(themed);
        test_wait::drain();
        const AppTheme theme = ThemeManager::currentOrFallbackTheme();
        auto *panel = themed->findChild<QWidget *>(QStringLiteral("liveChatInputPanel"));
        auto *inputBox = themed->findChild<QWidget *>(QStringLiteral("liveChatInputBox"));
        ASSERT_TRUE(panel && inputBox);
        // The expected colours are those of the theme in force after the switch. The sample close
        // to the corner shows the panel's own background.
        EXPECT_EQ(panel->grab().toImage().pixelColor(1, 1), theme.card);
        const QImage boxPicture = inputBox->grab().toImage();
        // Two rows above the lower edge and halfway across lies the box's background. For a box 40
        // high this is row 38.
        EXPECT_EQ(boxPicture.pixelColor(boxPicture.width() / 2, boxPicture.height() - 2),
                  theme.scaffoldBackground);
        themed->dismiss();
        test_wait::drain();
    }
}

TEST_F(LiveRoomScreenTest, TheChatSendsAsTypedAndShowsLines)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    LiveRoomPage *page = openPage();
    LiveRoomScreen *screen = page->screen();
    LiveController *c = page->controller();
    QStringList toasts;
    QObject::connect(c, &LiveController::toastShown, c, [&](const QString &t) { toasts << t; });

    // The field's text is refused when it is empty or is literally "null". Blanks alone are
    // accepted and sent as they are, so a check that trims first would break the third row.
    const struct {
        const char *text;
        bool refused;
    } rows[] = {{"", true}, {"null", true}, {"   ", false}, {"好", false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        toasts.clear();
        screen->showBottomInput();
        // The guarded pointer tells the two outcomes apart: after a refusal the sheet still
        // exists, after a sent line it has been destroyed and the pointer is null.
        const QPointer<voice_live::LiveChatInputSheet> sheet = screen->inputSheet();
        ASSERT_TRUE(sheet);
        sheet->field()->setText(QString::fromUtf8(row.text));
        // Taken just before the click, so that a refused text can be shown to have sent nothing
        // and an accepted one exactly one message.
        const qsizetype sent = room()->sentData().size();
        sheet->sendButton()->click();
        test_wait::drain();
        if (row.refused) {
            EXPECT_EQ(toasts, QStringList{QStringLiteral("请填写评论")});
            EXPECT_TRUE(sheet) << "the sheet stays";
            EXPECT_EQ(room()->sentData().size(), sent);
            // The refused sheet stays open, so it is closed by hand before the next row opens its
            // own.
            sheet->dismiss();
            test_wait::drain();
            continue;
        }
        EXPECT_FALSE(sheet);
        const auto out = published(sent);
        ASSERT_EQ(out.size(), 1);
        EXPECT_EQ(out.front().first, 0);
        // The message's content is itself a JSON text, so it is parsed once more to reach the
        // words. They have to equal what was typed, in the message as well as in the local list.
        const std::optional<Json> line = json_util::parse(out.front().second.toUtf8());
        ASSERT_TRUE(line);
        EXPECT_EQ(QString::fromStdString(line->value("content", std::string())), QString::fromUtf8(row.text));
        EXPECT_EQ(c->chatList().back().content, QString::fromUtf8(row.text));
    }

    from(viewer, chatFrom(viewer, QStringLiteral("好")));
    const int rows_ = screen->chatModel()->rowCount();
    // The model has to show one row for each line the controller holds, whether it came from this
    // client or from another viewer.
    EXPECT_EQ(rows_, int(c->chatList().size()));
    EXPECT_EQ(screen->chatModel()->index(rows_ - 1).data().toString(), QStringLiteral("Viewer:好"));
}

TEST_F(LiveRoomScreenTest, LinesReadByKind)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // All three parts are optional so that a row can leave out the type, the name or the text, as
    // a message from the room may.
    auto line = [](std::optional<std::int64_t> type, std::optional<QString> name,
                   std::optional<QString> content) {
        live::LiveChatEntity l;
        l.msgType = type;
        l.name = std::move(name);
        l.content = std::move(content);
        return l;
    };
    // The last column is the number of leading characters drawn in grey. For a chat line this is
    // the name with its colon, so "A:好" gives 2 and a missing name leaves 1 for the colon alone.
    // Entrance lines and notices are grey throughout: "Bob来了" has 5 characters, and so has
    // "通知：欢迎".
    const struct {
        const char *label;
        live::LiveChatEntity line;
        QString text;
        int grey;
    } rows[] = {
        {"chat", line(0, QStringLiteral("A"), QStringLiteral("好")), QStringLiteral("A:好"), 2},
        {"chat without a name", line(0, std::nullopt, QStringLiteral("x")), QStringLiteral(":x"), 1},
        {"entrance", line(10, QStringLiteral("Bob"), std::nullopt), QStringLiteral("Bob来了"), 5},
        {"notice", line(11, std::nullopt, QStringLiteral("欢迎")), QStringLiteral("通知：欢迎"), 5},
        {"notice without text", line(11, std::nullopt, std::nullopt), QStringLiteral("通知："), 3},
        {"no kind", line(std::nullopt, QStringLiteral("A"), QStringLiteral("b")), QString(), 0},
        {"another kind", line(16, QStringLiteral("A"), QStringLiteral("b")), QString(), 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        const live::LiveChatItem item = live::LiveChatItem::of(row.line);
        EXPECT_EQ(item.text, row.text);
        EXPECT_EQ(item.greyLength, row.grey);
        // Kinds that are not shown in the chat give an empty text, and an empty text must take no
        // room: its bubble is an empty rectangle.
        EXPECT_EQ(live::LiveChatLineDelegate::bubbleRect(item, QRect(0, 0, 300, 0)).isEmpty(),
                  row.text.isEmpty());
    }
    // A long line wraps inside 80 % of the width.
    live::LiveChatItem longLine =
        live::LiveChatItem::of(line(0, QStringLiteral("A"), QString(200, QChar(u'好'))));
    // Only the width of the given rectangle matters, its height is 0. Of 300 pixels a bubble may
    // use 80 %, which is 240, and two hundred characters have to wrap to stay within that, so the
    // height grows past 60.
    const QRect bubble = live::LiveChatLineDelegate::bubbleRect(longLine, QRect(0, 0, 300, 0));
    EXPECT_LE(bubble.width(), 240);
    EXPECT_GT(bubble.height(), 60);
}

// An admin moderates from others' lines only; lifting a ban and a kick reach the service and the room.
TEST_F(LiveRoomScreenTest, AnAdminModeratesFromOthersLines)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    LiveRoomPage *page = openPage();
    LiveRoomScreen *screen = page->screen();
    LiveController *c = page->controller();
    ASSERT_TRUE(c->isAdmin());
    from(viewer, chatFrom(viewer, QStringLiteral("hi")));
    from(streamer, chatFrom(streamer, QStringLiteral("主播")));
    // Rows are worked out from the end of the list, as the lines before them may vary. If only the
    // entrance line were there at row 0, the viewer would be at 1, the streamer at 2 and the own
    // line, sent next, at 3. The order of the three messages must stay as it is.
    const int hostRow = int(c->chatList().size()) - 1;
    const int viewerRow = hostRow - 1;
    run(c->sendChatMessage(QStringLiteral("mine")));
    const int myRow = int(c->chatList().size()) - 1;

    // Neither an own line nor the streamer's offers moderation, even to an admin. The tap answers
    // false and the room page stays on top.
    EXPECT_FALSE(screen->tapLine(myRow));
    EXPECT_FALSE(screen->tapLine(hostRow));
    EXPECT_EQ(top(), page);

    // Lifting a ban: type 0, then message 7 naming the viewer.
    qsizetype sent = room()->sentData().size();
    ASSERT_TRUE(screen->tapLine(viewerRow));
    test_wait::drain();
    // The cast yields null when something else is on top, so the assertion stops the test before
    // the sheet is used.
    auto *sheet = qobject_cast<ChoiceSheet *>(top());
    ASSERT_TRUE(sheet);
    sheet->findChild<QPushButton *>(QStringLiteral("liveModerationMute"))->click();
    test_wait::drain();
    // The next sheet waits for a delay after the first one closes. The fixture runs the clock by
    // hand, so without this step the picker would never come up.
    ui_clock::advance(voice_live::line_moderation::followDelay);
    test_wait::drain();
    auto *picker = qobject_cast<BottomPickerSheet *>(top());
    ASSERT_TRUE(picker);
    // Entry 4 of the picker is the one that lifts a ban; the request below has to carry type 0 for
    // it. A change in the picker's order would show up there.
    picker->setCurrentIndex(4);
    picker->confirmButton()->click();
    EXPECT_TRUE(test_wait::until([&] { return requests(kBanPath) == 1; }));
    // The fallback of -1 keeps a missing field from passing as the expected 0.
    EXPECT_EQ(dev().requestsFor(kBanPath).front().newData->value("banSpeechType", -1), 0);
    // The message to the room is waited for separately from the request. The whole list is then
    // compared, so a second or a wrong message would fail as well.
    EXPECT_TRUE(test_wait::until([&] { return !published(sent).isEmpty(); }));
    EXPECT_EQ(published(sent), (QList<QPair<std::int64_t, QString>>{{7, viewer.uid}}));

    // A kick asks first, then tells the service and the room.
    sent = room()->sentData().size();
    ASSERT_TRUE(screen->tapLine(viewerRow));
    test_wait::drain();
    qobject_cast<ChoiceSheet *>(top())
        ->findChild<QPushButton *>(QStringLiteral("liveModerationKick"))
        ->click();
    test_wait::drain();
    // The confirmation comes up after the same delay as the picker did.
    ui_clock::advance(voice_live::line_moderation::followDelay);
    test_wait::drain();
    auto *confirm = qobject_cast<ConfirmDialog *>(top());
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->titleLabel()->text(), QStringLiteral("提示"));
    EXPECT_EQ(confirm->messageLabel()->text(), QStringLiteral("确定要踢出该用户？"));
    confirm->confirmButton()->click();
    // A kick reaches both sides: one request to the service and one message of type 5 naming the
    // viewer. The confirmation is gone afterwards, with the room page on top again.
    EXPECT_TRUE(test_wait::until([&] { return requests(kKickPath) == 1; }));
    EXPECT_TRUE(test_wait::until([&] { return !published(sent).isEmpty(); }));
    EXPECT_EQ(published(sent), (QList<QPair<std::int64_t, QString>>{{5, viewer.uid}}));
    EXPECT_TRUE(test_wait::until([&] { return top() == page; }));

    // No longer an admin: no sheet.
    from(streamer, envelope(1, me.uid + QStringLiteral("---")));
    // This is the same line that opened the sheet twice before, so the refusal can come only from
    // the lost admin role.
    EXPECT_FALSE(screen->tapLine(viewerRow));
}

} // namespace live_room_screen_test

namespace live_room_screen_test {

TEST(LiveShopLink, ValuesArePercentEncodedQueryValues)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // The second row holds the characters that would break a query: "&", "=" and "+" become %26,
    // %3D and %2B, and a blank becomes %20 rather than "+". A merId of -1 is written out, and an
    // empty room number still leaves its key with nothing after the equals sign.
    const struct {
        const char *token, *code, *no;
        std::int64_t merId;
        const char *link;
    } rows[] = {
        {"T", "c", "n", 5, "https://s.example/p?param=T&toLivePage=1&merId=5&liveRoomCode=c&liveRoomNo=n"},
        {"a&b=c+d", "c d", "", -1,
         "https://s.example/p?param=a%26b%3Dc%2Bd&toLivePage=1&merId=-1&liveRoomCode=c%20d&liveRoomNo="},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.link);
        EXPECT_EQ(shop_address::liveGoodsListAudience(QStringLiteral("https://s.example/p"),
                                                      QString::fromUtf8(row.token), row.merId,
                                                      QString::fromUtf8(row.code), QString::fromUtf8(row.no)),
                  QString::fromUtf8(row.link));
    }
}

// The settings sheet: not interested only says so, the report opens the live-room report, and the gift
// effects switch stays with the visit.
TEST_F(LiveRoomScreenTest, TheSettingsSheetReportsAndKeepsTheGiftEffectChoice)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    LiveRoomPage *page = openPage();
    LiveRoomScreen *screen = page->screen();
    LiveController *c = page->controller();
    QStringList toasts;
    QObject::connect(c, &LiveController::toastShown, c, [&](const QString &t) { toasts << t; });

    // Counts all requests so far, so that the first choice can be shown to send nothing at all and
    // not just nothing to one path.
    const qsizetype asked = dev().requests().size();
    screen->settingsButton()->click();
    test_wait::drain();
    auto *sheet = qobject_cast<live::DialogLiveSetView *>(top());
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->giftEffectSwitch()->isChecked()) << "off on entry";
    // This row needs no closing by the test: a click shows the message and takes the sheet away,
    // leaving the page on top.
    sheet->uninterestedRow()->click();
    test_wait::drain();
    EXPECT_EQ(toasts, QStringList{S::current()->live_fewer_like_this()});
    EXPECT_EQ(dev().requests().size(), asked) << "nothing sent";
    EXPECT_EQ(top(), page);

    screen->settingsButton()->click();
    test_wait::drain();
    sheet = qobject_cast<live::DialogLiveSetView *>(top());
    ASSERT_TRUE(sheet);
    sheet->giftEffectSwitch()->click();
    // The switch writes to the controller, which lives as long as the visit. The sheet is closed
    // and opened again below to show that a new one takes its state from there.
    EXPECT_TRUE(c->giftEffectBlocked());
    EXPECT_TRUE(sheet->giftEffectSwitch()->isChecked());
    sheet->closeSheet();
    test_wait::drain();
    screen->settingsButton()->click();
    test_wait::drain();
    // The pointer has to be fetched again, since the earlier sheet was closed and this is another
    // one.
    sheet = qobject_cast<live::DialogLiveSetView *>(top());
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->giftEffectSwitch()->isChecked()) << "the choice stays with the room";

    sheet->reportRow()->click();
    // The report page is waited for, as it need not be on top directly after the click.
    EXPECT_TRUE(test_wait::until([&] { return qobject_cast<ReportSelectView *>(top()) != nullptr; }));
    auto *report = qobject_cast<ReportSelectView *>(top());
    ASSERT_TRUE(report);
    EXPECT_EQ(report->reportType(), ReportSelectView::kWork);
    ASSERT_TRUE(report->reportModel());
    // The report is aimed at the streamer, who has not joined the media room in this test. The
    // work it names is the room's number, "909", not its code "RC9".
    EXPECT_EQ(report->reportModel()->toUserId, streamer.uid);
    EXPECT_EQ(report->reportModel()->workType, std::int64_t(ReportWorkType::jbzb));
    EXPECT_EQ(report->reportModel()->workId, kNo);

    // The choice belongs to one controller, so a fresh one does not take it over from the visit
    // above.
    LiveController fresh;
    EXPECT_FALSE(fresh.giftEffectBlocked()) << "a new room starts off";
}

TEST_F(LiveRoomScreenTest, TheShopSheetOnlySaysWhereToBuy)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    LiveController controller;
    // The second argument says the room has a shop, which shows the button; the first test passes
    // false and finds it hidden. The screen is made on the heap because it is handed to the
    // navigator.
    auto *screen = new LiveRoomScreen(&controller, true);
    m_host->pushPage(screen, Navigator::Transition::none);
    test_wait::drain();
    EXPECT_FALSE(screen->shopButton()->isHidden());
    screen->shopButton()->click();
    test_wait::drain();
    auto *sheet = qobject_cast<live::DialogShopWebView *>(top());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->notice()->text(), S::current()->live_pay_in_app());
    // This controller has joined no room and knows no shop, so the link carries merId=-1.
    EXPECT_TRUE(sheet->link().contains(QStringLiteral("toLivePage=1&merId=-1")));
    sheet->closeSheet();
    // The screen points at the controller on this function's stack. It has to be taken off the
    // navigator, and its pending events run, before the function returns.
    m_host->removeRoute(screen);
    test_wait::drain();
}

TEST(LiveEndView, ShowsTheSummaryWithoutTheIncome)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    live::LiveHomeListDetailEntity record;
    // The view of an empty record must still read properly: an unset count is shown as 0 and the
    // name stays blank.
    live::EndLiveView empty(record);
    EXPECT_EQ(empty.titleLabel()->text(), QStringLiteral("直播已结束"));
    EXPECT_EQ(empty.watchedLabel()->text(), QStringLiteral("本场累计观看人数0"));
    EXPECT_EQ(empty.nicknameLabel()->text(), QString());
    EXPECT_TRUE(empty.incomeCard()->isHidden());
    record.liveUserTotalCount = 128;
    record.nickname = QStringLiteral("陈主播");
    // A second view is built from the filled record, and only the count and the name may differ.
    // The income card stays hidden in both.
    live::EndLiveView full(record);
    EXPECT_EQ(full.watchedLabel()->text(), QStringLiteral("本场累计观看人数128"));
    EXPECT_EQ(full.nicknameLabel()->text(), QStringLiteral("陈主播"));
    EXPECT_TRUE(full.incomeCard()->isHidden());
}

} // namespace live_room_screen_test

namespace live_room_screen_test {

// Pictures of the screen for review, drawn only when TELVI_LIVE_SHOT_DIR names a folder and the program
// runs on an X server (xvfb-run with QT_QPA_PLATFORM=xcb): the room with a picture, lines and hearts, the
// input sheet with its emoji panel, the banned pill, the settings and shop sheets and the end page, light and
// dark.
TEST_F(LiveRoomScreenTest, DrawnOnTheXServerForReview)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    const QString dir = qEnvironmentVariable("TELVI_LIVE_SHOT_DIR");
    // The test ends here in an ordinary run, before any page is opened or theme set.
    if (dir.isEmpty())
        GTEST_SKIP() << "drawn only for review, on an X server";
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    for (const bool darkMode : {false, true}) {
        SCOPED_TRACE(darkMode ? "dark" : "light");
        const QString theme = darkMode ? QStringLiteral("dark") : QStringLiteral("light");
        themes.setMode(darkMode ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        // The overlay holds every page and sheet of the round, so the palette is set there before
        // the page is made.
        m_overlay->setPalette(themes.currentTheme().palette());
        LiveRoomPage *page = openPage();
        LiveRoomScreen *screen = page->screen();
        room()->join(streamer.uid, streamer.nickname);
        room()->publishVideo(streamer.uid);
        test_wait::drain();
        QImage picture(640, 1136, QImage::Format_RGB32);
        picture.fill(QColor::fromRgb(0x2E5C8A));
        {
            // The painter has a block of its own so that it has finished with the picture before
            // the picture is handed on as a video frame.
            QPainter p(&picture);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor::fromRgb(0xE6C8AA));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF(320, 420), 150, 180);
            p.drawRoundedRect(QRectF(120, 640, 400, 300), 120, 120);
        }
        // Puts the drawn picture in as the streamer's current frame. The video was published
        // above, so there is a remote video to give it to.
        room()->remoteVideoOf(streamer.uid)->setFrame(picture);
        from(viewer, chatFrom(viewer, QStringLiteral("主播晚上好！")));
        from(admin,
             chatFrom(admin, QStringLiteral("欢迎新来的朋友，记得点关注，今晚八点有抽奖活动，不要走开哦")));
        from(viewer, envelope(12, "27"));
        screen->gesture()->press({200, 300});
        screen->gesture()->press({230, 330});
        screen->gesture()->press({180, 360});
        // Time stands still between steps, so the hearts of the three presses are caught 300 ms
        // into their movement, the same in every run.
        ui_clock::advance(300ms);
        test_wait::drain();
        // Drains first so the latest step is on the screen, then copies the window as the display
        // server shows it, named by picture and theme, for instance "live-room-dark.png". The
        // assertion leaves only this lambda: a picture that cannot be saved fails the test, but
        // the following ones are still drawn.
        const auto shoot = [&](const char *name) {
            test_wait::drain();
            const QPixmap shot = m_overlay->screen()->grabWindow(m_overlay->winId());
            ASSERT_TRUE(
                shot.save(QDir(dir).filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(name), theme))));
        };
        shoot("live-room");
        screen->showBottomInput();
        screen->inputSheet()->emojiToggle()->click();
        shoot("live-input-emoji");
        screen->inputSheet()->dismiss();
        // The ban comes after the input sheet is dismissed, so the picture shows the pill with its
        // changed text.
        from(admin, envelope(6, me.uid));
        shoot("live-banned");
        screen->settingsButton()->click();
        shoot("live-settings");
        qobject_cast<live::DialogLiveSetView *>(top())->closeSheet();
        // The page was entered without a shop, so its button is hidden; it is shown by hand to
        // reach the sheet.
        screen->shopButton()->show();
        screen->shopButton()->click();
        shoot("live-shop");
        qobject_cast<live::DialogShopWebView *>(top())->closeSheet();
        live::LiveHomeListDetailEntity record;
        record.liveUserTotalCount = 128;
        record.nickname = streamer.nickname;
        record.liveUserId = streamer.uid;
        m_host->pushPage(new live::EndLiveView(record), Navigator::Transition::none);
        shoot("live-end");
        // The end page lies above the room page and has to go first. The clock is then moved on
        // two seconds, and the room page is popped as well, so the next theme starts with a page
        // of its own.
        m_host->pop();
        ui_clock::advance(2s);
        m_host->popUntil([&](QWidget *w) { return w != page; });
        test_wait::drain();
    }
}

} // namespace live_room_screen_test
