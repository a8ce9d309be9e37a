/*
 * Drives the message composer of the one-to-one and group chat screens with simulated keys and
 * clicks, then compares what the screen shows with what an in-process service recorded. A send
 * passes the content check first and goes out as an IM frame afterwards, so tests that expect a
 * frame call connectIm before opening a screen. Frames and check requests pile up for the length
 * of a test, which is why the table-driven tests keep a running total and look at the last entry.
 * To show that nothing was sent, a test lets the event loop run for a while before it counts.
 */
#include <QInputMethodEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/im_toast.h"
#include "app/utils/json_util.h"
#include "app/views/chat/composer/composer_text_edit.h"
#include "app/views/chat/entity/member_group_arguments.h"
#include "app/views/chat/entity/message_type.h"
#include "app/views/chat/entity/msg_body_root.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/group/member_group.h"
#include "app/views/chat/voice/voice_widget.h"
#include "app/views/chat/widget/ait_text_editing_controller.h"
#include "app/views/chat/widget/render_emoji_widget.h"
#include "app/views/contact/entity/create_group_entity.h"
#include "app/views/contact/widget/friends_cell.h"
#include "devservice/contact_endpoints.h"
#include "devservice/group_endpoints.h"
#include "tests/chat/chat_screen_fixture.h"
#include "tests/support/person_typing.h"

namespace chat_composer_test {

// Writing and sending in both chat screens, against the in-process service: the content checks, the mention
// reports and the IM frames are read there.
class ChatComposerTest : public ChatScreenTest {
protected:
    static constexpr const char *kCheckPath = "io-im/api/messages/messageCheck";

    // The base set-up runs before the seeding, which goes through dev(). "me" is the sending user,
    // "bo" the partner in one-to-one chats, and "u-al" and "u-bea" are the members that tests pick
    // for mentions.
    void SetUp() override
    {
        ChatScreenTest::SetUp();
        ContactEndpoints::of(dev()).addUser(Json{{"user_uid", "me"}, {"nickname", "Me"}});
        ContactEndpoints::of(dev()).addUser(Json{{"user_uid", "bo"}, {"nickname", "Bo"}});
        // The owner is "boss", so "me" starts as an ordinary member. A test that needs the
        // picker's everyone row has to change the owner before it opens the screen.
        groups().addGroup(QStringLiteral("g1"), Json{{"g_name", "周末登山队"}, {"g_owner_user_uid", "boss"}});
        groups().addMember(QStringLiteral("g1"), QStringLiteral("boss"), QStringLiteral("Boss"));
        groups().addMember(QStringLiteral("g1"), QStringLiteral("me"), QStringLiteral("Me"));
        groups().addMember(QStringLiteral("g1"), QStringLiteral("u-al"), QStringLiteral("Al"));
        groups().addMember(QStringLiteral("g1"), QStringLiteral("u-bea"), QStringLiteral("Bea"));
    }

    GroupEndpoints &groups() { return GroupEndpoints::of(dev()); }

    // Returns after the history has loaded. The wait uses EXPECT because gtest's ASSERT macros
    // cannot be used in a function that returns a value, so after a timeout the test is marked
    // failed but carries on with the screen.
    Chat *openChat()
    {
        auto *screen = openRoute<Chat>(session(0, QStringLiteral("bo"), QStringLiteral("Bo")));
        EXPECT_TRUE(test_wait::until([&] { return screen->historyLoaded(); }));
        return screen;
    }

    ChatGroup *openGroup()
    {
        auto *screen = openRoute<ChatGroup>(session(2, QStringLiteral("g1"), QStringLiteral("周末登山队")));
        EXPECT_TRUE(test_wait::until([&] { return screen->historyLoaded(); }));
        // Loaded history is not taken as proof that the group's input area is showing, and the
        // tests click and type there at once, so its visibility is awaited separately.
        EXPECT_TRUE(test_wait::until([&] { return screen->inputArea()->isVisible(); }));
        return screen;
    }

    // The chat messages the service received over IM, their bodies in order.
    QList<MsgBodyRoot> sentBodies()
    {
        // The list is rebuilt from the recorded frames on each call, so it covers the whole test
        // so far and not just the latest send.
        QList<MsgBodyRoot> bodies;
        for (const auto &recorded : dev().im().framesOfType(Protocol::kData)) {
            // Read receipts travel as data frames too. Counting them would upset the exact totals
            // the tests compare.
            if (!recorded.frame || recorded.frame->typeu == MessageHelp::kReadReceiptTypeu)
                continue;
            // A frame whose content does not parse as JSON is left out, so a malformed message
            // shows up as a count that is too low.
            const auto json = json_util::parse(recorded.frame->dataContent.value_or(QString()));
            if (json)
                bodies << MsgBodyRoot::fromJson(*json);
        }
        return bodies;
    }

    QList<DevService::Request> checks() { return dev().requestsFor(QString::fromLatin1(kCheckPath)); }

    // Waits for `count` message frames, then lets the loop run so that a surplus frame would show.
    QList<MsgBodyRoot> awaitBodies(int count)
    {
        // The comparison is >= so that a surplus frame ends the wait and then fails the caller's
        // exact size check. With a count already reached, the wait ends at once and the drain
        // alone gives a wrong frame time to appear. A timeout still returns the short list, so
        // callers assert the size before indexing.
        EXPECT_TRUE(test_wait::until([&] { return sentBodies().size() >= count; }));
        test_wait::drain(20);
        return sentBodies();
    }

    // Adds to the text already there and does not clear it; a test that needs a fresh start calls
    // clearComposer first. Taking the focus also closes an open panel.
    static void type(ChatScreenBase *screen, const QString &text)
    {
        screen->composerField()->setFocus();
        person_typing::type(screen->composerField(), text);
    }

    // Returns as soon as the key has been handled, while the content check may still be in flight.
    // Tests of the in-flight state rely on this; others wait with awaitBodies.
    static void ctrlEnter(ChatScreenBase *screen, Qt::KeyboardModifiers extra = Qt::NoModifier,
                          int key = Qt::Key_Return)
    {
        QTest::keyClick(screen->composerField(), Qt::Key(key), Qt::ControlModifier | extra);
    }

    // Fills just the fields these tests need for quoting a message. The fingerprint given as `fp`
    // is what a one-to-one reply later carries as its parentFp.
    static ChatRecord record(const char *fp, std::int64_t type, const QString &text, const char *sender,
                             const char *senderName)
    {
        ChatRecord r;
        r.fingerPrintOfProtocal = QString::fromUtf8(fp);
        r.msgType = type;
        r.text = text;
        r.senderId = QString::fromUtf8(sender);
        r.senderDisplayName = QString::fromUtf8(senderName);
        return r;
    }

    // The member picker the "@" opened, answered as a user answers it: the rows of `picked` clicked, then
    // "完成"; everyone ("-1") is the row above the list; none: the back button.
    void answerPicker(const std::optional<QList<CreateGroupEntity>> &picked)
    {
        // A failed ASSERT leaves this helper but not the calling test, which goes on to its own
        // checks of the composer text.
        ASSERT_TRUE(test_wait::until([&] { return qobject_cast<MemberGroup *>(host().topWidget()); }));
        // The picker may be destroyed when it closes. QPointer then turns null, which the waits
        // below test before they touch it.
        QPointer<MemberGroup> picker = qobject_cast<MemberGroup *>(host().topWidget());
        const auto arguments = picker->argument()->value<MemberGroupArguments>();
        EXPECT_EQ(arguments.useType, int(MemberGroupArguments::mention));
        EXPECT_EQ(arguments.gId, QStringLiteral("g1"));
        // The rows are looked up by key further down, so the list has to be loaded first.
        ASSERT_TRUE(test_wait::until([&] { return picker && picker->isLoaded(); }));
        if (!picked) {
            // Everyone is recognised as the sole pick. In a list with other members, "-1" would be
            // searched for as the ordinary row "user:-1", so a test that wants both types a second
            // "@" and answers two pickers.
            QTest::mouseClick(picker->backButton(), Qt::LeftButton);
        } else if (picked->size() == 1 && picked->first().userId == QLatin1String("-1")) {
            // No click on the complete button follows on this path: the wait at the end requires
            // that the everyone row closes the picker by itself.
            auto *everyone = qobject_cast<QPushButton *>(picker->rowAboveList());
            ASSERT_NE(everyone, nullptr) << "the owner's picker has the everyone row";
            QTest::mouseClick(everyone, Qt::LeftButton);
        } else {
            FriendsCellList *list = picker->list();
            for (const CreateGroupEntity &pick : *picked) {
                // Member rows are keyed by a prefix and the user id, for example "user:u-al". A
                // negative row fails here, with the id in the message, before it is used as an
                // index.
                const int row = list->cellModel()->rowOfKey(QStringLiteral("user:") + pick.userId);
                ASSERT_GE(row, 0) << pick.userId.toStdString();
                // The click lands at the centre of the row's rectangle in viewport coordinates, so
                // the row has to be scrolled into view first or that point could lie outside the
                // viewport.
                list->scrollTo(list->cellModel()->index(row));
                QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  list->visualRect(list->cellModel()->index(row)).center());
                // Checking the selection after each click names the member whose click did not
                // register, instead of leaving a wrong composer text to explain later.
                ASSERT_TRUE(list->cellModel()->cellAt(row).isSelected) << pick.userId.toStdString();
            }
            QTest::mouseClick(picker->completeButton(), Qt::LeftButton);
        }
        // Closed means either destroyed or no longer the top widget; the picker object may outlive
        // its place on top.
        ASSERT_TRUE(test_wait::until([&] { return !picker || host().topWidget() != picker; }));
        test_wait::drain(20);
    }

    // The braces take the nickname first and the id second, the reverse of this function's
    // parameters.
    static CreateGroupEntity member(const char *uid, const char *nickname)
    {
        return CreateGroupEntity{QString::fromUtf8(nickname), QString::fromUtf8(uid)};
    }

    // `cell` is a zero-based index into emojiPanel()->cells(). The callers open the emoji panel
    // beforehand, so the grid is laid out and can be clicked.
    static void clickEmoji(ChatScreenBase *screen, int cell)
    {
        RenderEmojiWidget *panel = screen->emojiPanel();
        QTest::mouseClick(panel->grid(), Qt::LeftButton, Qt::NoModifier, panel->cellRect(cell).center());
    }
};

TEST_F(ChatComposerTest, AnEmptyComposerSendsNothingAndItsSendIconFollowsTheText)
{
    connectIm();
    Chat *screen = openChat();
    // The title bar's foreground colour (a near-black without a theme set up).
    const QColor foreground = ThemeManager::instance()
                                  ? ThemeManager::instance()->currentTheme().appBarForeground
                                  : QColor(0x33, 0x33, 0x33);
    EXPECT_EQ(screen->sendIconColor(), foreground);
    // If the two colours were equal, the checks below could not tell an empty composer from a
    // filled one.
    EXPECT_NE(foreground, theme_constants::accentColor);

    QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
    ctrlEnter(screen);
    test_wait::drain(20);
    // The content check comes before the frame, so no check request means that neither the button
    // nor the shortcut got as far as sending.
    EXPECT_TRUE(checks().isEmpty());

    type(screen, QStringLiteral("a"));
    EXPECT_EQ(screen->sendIconColor(), theme_constants::accentColor);
    QTest::keyClick(screen->composerField(), Qt::Key_Backspace);
    EXPECT_EQ(screen->sendIconColor(), foreground);
}

TEST_F(ChatComposerTest, SpacesGoOutUntrimmedAfterTheContentCheck)
{
    connectIm();
    Chat *screen = openChat();
    // Two spaces count as content: what holds back a send is an empty text, not a blank one.
    type(screen, QStringLiteral("  "));
    QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
    const QList<MsgBodyRoot> bodies = awaitBodies(1);
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(bodies[0].m, QStringLiteral("  "));
    EXPECT_EQ(bodies[0].ty, MessageType::text);
    EXPECT_EQ(bodies[0].t, QStringLiteral("bo"));

    const QList<DevService::Request> asked = checks();
    // One send asks the service exactly once.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(param(asked[0], "content"), "  ");
    EXPECT_EQ(param(asked[0], "msgType"), "0");
    EXPECT_EQ(param(asked[0], "toUserId"), "bo");
    EXPECT_EQ(param(asked[0], "userId"), "me");

    // The composer is empty again, caret at 0, and the spinner has gone.
    EXPECT_TRUE(screen->composerField()->text().isEmpty());
    // The selection is compared as well as the text, because an empty field can also be without a
    // caret, a state that emoji insertion treats separately.
    EXPECT_EQ(screen->composerField()->selection(), (ComposerTextEdit::Selection{0, 0}));
    EXPECT_FALSE(screen->sending());
    EXPECT_FALSE(screen->composerField()->isReadOnly());
}

TEST_F(ChatComposerTest, OnlyCtrlEnterWithoutOtherModifiersSendsAndEnterBreaksTheLine)
{
    connectIm();
    Chat *screen = openChat();
    struct Case {
        const char *what;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool sends;
    };
    // Qt reports the keypad's Enter with the keypad modifier set, so that one has to be tolerated
    // beside Ctrl, while Shift, Alt or Meta turn the shortcut off.
    const Case cases[] = {
        {"Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier, true},
        {"Ctrl+keypad Enter", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, true},
        {"Ctrl+Shift+Enter", Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, false},
        {"Ctrl+Alt+Enter", Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier, false},
        {"Ctrl+Meta+Enter", Qt::Key_Return, Qt::ControlModifier | Qt::MetaModifier, false},
    };
    int sent = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases that do not send leave their text behind, and type() would add to it.
        screen->composerField()->clearComposer();
        type(screen, QStringLiteral("hi"));
        QTest::keyClick(screen->composerField(), Qt::Key(c.key), c.modifiers);
        if (c.sends)
            ++sent;
        // For a case that must not send, `sent` is unchanged and already reached, so the drain
        // inside awaitBodies is what would reveal a wrong frame.
        awaitBodies(sent);
        EXPECT_EQ(sentBodies().size(), sent);
        // A send empties the field and a refused shortcut leaves text in it, so emptiness has to
        // equal `sends`.
        EXPECT_EQ(screen->composerField()->text().isEmpty(), c.sends);
    }

    // Enter alone is a line break in the text.
    screen->composerField()->clearComposer();
    type(screen, QStringLiteral("a"));
    QTest::keyClick(screen->composerField(), Qt::Key_Return);
    QTest::keyClicks(screen->composerField(), QStringLiteral("b"));
    EXPECT_EQ(screen->composerField()->text(), QStringLiteral("a\nb"));
    test_wait::drain(20);
    EXPECT_EQ(sentBodies().size(), sent);

    // While an input method composes, Ctrl+Enter is the input method's.
    QInputMethodEvent preedit(QStringLiteral("ni"), {});
    // sendEvent delivers the event before it returns, so the composition is already active when
    // Ctrl+Enter arrives.
    QApplication::sendEvent(screen->composerField(), &preedit);
    ctrlEnter(screen);
    test_wait::drain(20);
    EXPECT_EQ(sentBodies().size(), sent);
    // The table sends twice, so both totals must be 2 here. Equal numbers also show that the
    // refused shortcuts did not even ask for a content check.
    EXPECT_EQ(checks().size(), sent);
}

TEST_F(ChatComposerTest, ASecondSendDuringTheCheckSendsNothingMore)
{
    connectIm();
    Chat *screen = openChat();
    type(screen, QStringLiteral("once"));
    // Nothing may run the event loop between this call and the checks below; a wait here could let
    // the check finish and the in-flight state would be gone.
    ctrlEnter(screen);
    // The check is in flight: the field is read-only and the spinner stands in for the send button.
    EXPECT_TRUE(screen->sending());
    EXPECT_TRUE(screen->composerField()->isReadOnly());
    EXPECT_FALSE(screen->sendButton()->isVisible());
    // The spinner is found by its object name. findChild returns null if that name changes in the
    // screen, and the call on the result would then crash.
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("chat-send-spinner"))->isVisible());
    ctrlEnter(screen);
    QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
    // Nor do the panels open meanwhile.
    QTest::mouseClick(screen->emojiButton(), Qt::LeftButton);
    EXPECT_FALSE(screen->panelOpen());

    awaitBodies(1);
    EXPECT_EQ(sentBodies().size(), 1);
    EXPECT_EQ(checks().size(), 1);
    EXPECT_FALSE(screen->sending());
    EXPECT_TRUE(screen->sendButton()->isVisible());
}

TEST_F(ChatComposerTest, ARefusedCheckKeepsTextAndReplyAndShowsTheServicesMessage)
{
    connectIm();
    // Set before the send so that the check meets the refusal. The same string is expected in the
    // toast, which shows that the service's own words are displayed and not a fixed text.
    dev().setMessageCheckRefused(true, QStringLiteral("内容含有违规信息"));
    Chat *screen = openChat();
    screen->startReply(record("q1", MessageType::text, QStringLiteral("明天见"), "bo", "Bo"));
    EXPECT_TRUE(screen->replyBarSlot()->isVisible());
    EXPECT_EQ(screen->replyText()->text(), QStringLiteral("回复 Bo 明天见"));

    type(screen, QStringLiteral("好的"));
    ctrlEnter(screen);
    ASSERT_TRUE(
        test_wait::until([&] { return IMToast::currentText() == QStringLiteral("内容含有违规信息"); }));
    // The toast and the end of sending are awaited separately, so the test does not depend on
    // which comes first.
    ASSERT_TRUE(test_wait::until([&] { return !screen->sending(); }));
    EXPECT_EQ(screen->composerField()->text(), QStringLiteral("好的"));
    EXPECT_TRUE(screen->replying());
    EXPECT_TRUE(screen->replyBarSlot()->isVisible());
    EXPECT_FALSE(screen->composerField()->isReadOnly());
    test_wait::drain(20);
    // IM is connected, so an empty list means the refusal stopped the message and not a missing
    // connection.
    EXPECT_TRUE(sentBodies().isEmpty());
}

TEST_F(ChatComposerTest, ClosingTheScreenDuringTheCheckSendsNothing)
{
    connectIm();
    Chat *screen = openChat();
    type(screen, QStringLiteral("gone"));
    ctrlEnter(screen);
    ASSERT_TRUE(screen->sending());
    // The route is removed while the request is in flight. `screen` may be destroyed from here on
    // and is not used again.
    host().removeRoute(screen);
    // The request must have reached the service, otherwise the missing frame would prove nothing
    // about an answer that arrives after the screen has closed.
    ASSERT_TRUE(waitForRequests(kCheckPath, 1));
    test_wait::drain(40);
    EXPECT_TRUE(sentBodies().isEmpty());
}

TEST_F(ChatComposerTest, RepliesQuoteAsEachScreenDoesAndTheBarClosesAfterTheSend)
{
    connectIm();
    // The body of a message that is itself a reply: "msg" holds what its sender wrote, "reply"
    // what that sender had quoted.
    const QString innerReply =
        QStringLiteral(R"({"reply":"原话","msg":"上一句回复","replyName":"Al","replyType":0})");
    const ChatRecord quotedText = record("q-text", MessageType::text, QStringLiteral("你好"), "bo", "Bo");
    const ChatRecord quotedReply = record("q-reply", MessageType::reply, innerReply, "bo", "Bo");

    struct Case {
        const char *what;
        bool group;
        ChatRecord quoted;
        QString reply;
        std::int64_t replyType;
    };
    // The screens differ when the quoted message is a reply. One-to-one takes out its "msg", here
    // 上一句回复, and labels it as text; the group keeps the whole JSON string and labels it as a
    // reply, so the quote stays nested.
    const Case cases[] = {
        {"one-to-one, a text", false, quotedText, QStringLiteral("你好"), MessageType::text},
        {"one-to-one, a reply: its own msg as a text", false, quotedReply, QStringLiteral("上一句回复"),
         MessageType::text},
        {"group, a text", true, quotedText, QStringLiteral("你好"), MessageType::text},
        {"group, a reply: its whole body as a reply", true, quotedReply, innerReply, MessageType::reply},
    };
    int sent = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Chat and ChatGroup pointers have no common type for the conditional operator, so one
        // side is cast to the base and the other converts to it.
        ChatScreenBase *screen = c.group ? static_cast<ChatScreenBase *>(openGroup()) : openChat();
        screen->startReply(c.quoted);
        type(screen, QStringLiteral("收到"));
        ctrlEnter(screen);
        const QList<MsgBodyRoot> bodies = awaitBodies(++sent);
        // Asserted before last() is called, which must not be used on an empty list.
        ASSERT_EQ(bodies.size(), sent);
        const MsgBodyRoot &body = bodies.last();
        EXPECT_EQ(body.ty, MessageType::reply);
        // The same numbers that openChat and openGroup pass to session(): 0 for one-to-one and 2
        // for a group.
        EXPECT_EQ(body.cy, c.group ? 2 : 0);
        if (!c.group) {
            EXPECT_EQ(body.parentFp, c.quoted.fingerPrintOfProtocal);
        }
        // A reply's `m` is a JSON object stored as a string, so it needs a second parse after the
        // frame's own.
        const auto json = json_util::parse(body.m.value_or(QString()));
        ASSERT_TRUE(json);
        EXPECT_EQ(QString::fromStdString((*json)["reply"].get<std::string>()), c.reply);
        EXPECT_EQ(QString::fromStdString((*json)["msg"].get<std::string>()), QStringLiteral("收到"));
        EXPECT_EQ(QString::fromStdString((*json)["replyName"].get<std::string>()), QStringLiteral("Bo"));
        EXPECT_EQ((*json)["replyType"].get<std::int64_t>(), c.replyType);
        EXPECT_FALSE(screen->replying());
        EXPECT_FALSE(screen->replyBarSlot()->isVisible());
        // Each case opens its own screen, so the old one is closed first and the loop gets a turn
        // before the next opens.
        host().removeRoute(screen);
        test_wait::drain();
    }
}

TEST_F(ChatComposerTest, TheReplyBarsCloseButtonDropsTheQuote)
{
    Chat *screen = openChat();
    screen->startReply(record("q1", MessageType::image, QStringLiteral("https://x/y.png"), "bo", "Bo"));
    // An image is quoted by a placeholder; its address must not appear in the bar.
    EXPECT_EQ(screen->replyText()->text(), QStringLiteral("回复 Bo [图片]"));
    QTest::mouseClick(screen->replyCloseButton(), Qt::LeftButton);
    EXPECT_FALSE(screen->replying());
    EXPECT_FALSE(screen->replyRecord().has_value());
    EXPECT_FALSE(screen->replyBarSlot()->isVisible());
}

TEST_F(ChatComposerTest, MentionsGoOutAsOneMessageWithTheIdsInTextOrderAndAreReported)
{
    connectIm();
    // The owner's picker offers everyone.
    groups().updateGroup(QStringLiteral("g1"), Json{{"g_owner_user_uid", "me"}});
    ChatGroup *screen = openGroup();
    // openGroup does not wait for the owner, and the everyone row depends on it. Without this wait
    // the first picker could open while "me" still looks like an ordinary member.
    ASSERT_TRUE(test_wait::until([] {
        const auto &info = GroupVm::instance().groupInfo();
        return info && info->g_owner_user_uid == QStringLiteral("me");
    }));
    struct Case {
        const char *what;
        // The outer list has one entry per "@", the inner one holds the members chosen in that
        // picker. Two members in one picker give {{Al, Bea}}, while everyone and a member need two
        // pickers: {{everyone}, {Al}}.
        QList<QList<CreateGroupEntity>> picks; // one "@" typed per pick
        QString text;
        std::int64_t isAll;
        std::optional<QStringList> ids; // none: null in the body
        QStringList reported;
    };
    // isAll is 1 when everyone is the sole mention, and the body then has null for the ids. With a
    // member beside it isAll drops to 0 and "-1" travels in the id list like a user id.
    const Case cases[] = {
        {"two members",
         {{member("u-al", "Al"), member("u-bea", "Bea")}},
         QStringLiteral("hi @Al @Bea "),
         0,
         QStringList{"u-al", "u-bea"},
         {"u-al", "u-bea"}},
        {"everyone alone", {{member("-1", "所有人")}}, QStringLiteral("hi @所有人 "), 1, std::nullopt, {}},
        {"everyone and a member",
         {{member("-1", "所有人")}, {member("u-al", "Al")}},
         QStringLiteral("hi @所有人 @Al "),
         0,
         QStringList{"-1", "u-al"},
         {"-1", "u-al"}},
    };
    int sent = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        type(screen, QStringLiteral("hi "));
        for (const auto &pick : c.picks) {
            QTest::keyClicks(screen->composerField(), QStringLiteral("@"));
            answerPicker(pick);
            // The picker was on top and may have taken the focus, so it goes back to the field
            // before the next "@" is typed.
            screen->composerField()->setFocus();
        }
        EXPECT_EQ(screen->composerField()->text(), c.text);
        // The mention controller keeps its own text, which has to match the field after the
        // insertions.
        EXPECT_EQ(screen->mentions()->text(), c.text);
        ctrlEnter(screen);
        const QList<MsgBodyRoot> bodies = awaitBodies(++sent);
        ASSERT_EQ(bodies.size(), sent);
        EXPECT_EQ(bodies.last().ty, MessageType::mention);
        const auto json = json_util::parse(bodies.last().m.value_or(QString()));
        ASSERT_TRUE(json);
        EXPECT_EQ(QString::fromStdString((*json)["content"].get<std::string>()), c.text);
        // Read as a double so that an integer and a floating-point JSON number both pass.
        EXPECT_EQ((*json)["isAll"].get<double>(), double(c.isAll));
        if (c.ids) {
            QStringList ids;
            for (const auto &id : (*json)["userIds"])
                ids << QString::fromStdString(id.get<std::string>());
            EXPECT_EQ(ids, *c.ids);
        } else {
            EXPECT_TRUE((*json)["userIds"].is_null());
        }
        // The report reaches the service apart from the IM frame and may come later, so it has its
        // own wait. The total also shows one report per message, however many members it mentions.
        ASSERT_TRUE(test_wait::until([&] { return groups().mentionRecords().size() == sent; }));
        const Json &report = groups().mentionRecords().last();
        EXPECT_EQ(report["groupId"], "g1");
        EXPECT_EQ(report["isAll"], c.isAll);
        QStringList reported;
        for (const auto &id : report["userIds"])
            reported << QString::fromStdString(id.get<std::string>());
        EXPECT_EQ(reported, c.reported);
        // Sent: the composer and its mentions are gone.
        EXPECT_TRUE(screen->composerField()->text().isEmpty());
        EXPECT_TRUE(screen->mentions()->spans().isEmpty());
        EXPECT_TRUE(screen->lastText().isEmpty());
    }
}

TEST_F(ChatComposerTest, AnAtTypedRightAfterAnInsertionOpensThePicker)
{
    ChatGroup *screen = openGroup();
    // After a mention the next "@" asks again.
    type(screen, QStringLiteral("@"));
    answerPicker(QList<CreateGroupEntity>{member("u-al", "Al")});
    screen->composerField()->setFocus();
    QTest::keyClicks(screen->composerField(), QStringLiteral("@"));
    answerPicker(QList<CreateGroupEntity>{member("u-bea", "Bea")});
    // Choosing a member turns the typed "@" into "@Al " with a trailing space, so the second "@"
    // follows that space and must still be noticed.
    EXPECT_EQ(screen->composerField()->text(), QStringLiteral("@Al @Bea "));
    ASSERT_EQ(screen->mentions()->spans().size(), 2);

    // So it does after an emoji and after a re-edit.
    QTest::mouseClick(screen->emojiButton(), Qt::LeftButton);
    clickEmoji(screen, 0);
    screen->composerField()->setFocus();
    QTest::keyClicks(screen->composerField(), QStringLiteral("@"));
    // Cancelling is enough here, since answerPicker has already failed the test if no picker
    // opened.
    answerPicker(std::nullopt);
    screen->reEdit(QStringLiteral("再来"));
    screen->composerField()->setFocus();
    // The re-edit leaves the field without a caret. Position 2 is the end of the two-character
    // text, so the "@" is typed after it.
    screen->composerField()->setSelection(2, 2);
    QTest::keyClicks(screen->composerField(), QStringLiteral("@"));
    answerPicker(std::nullopt);
    EXPECT_EQ(screen->composerField()->text(), QStringLiteral("再来@"));
}

TEST_F(ChatComposerTest, ACancelledPickerLeavesTheAtAndDeletedMentionsSendPlainText)
{
    connectIm();
    ChatGroup *screen = openGroup();
    type(screen, QStringLiteral("@"));
    answerPicker(std::nullopt);
    screen->composerField()->setFocus();
    EXPECT_EQ(screen->composerField()->text(), QStringLiteral("@"));
    // The "@" stays as ordinary text: without a chosen member there is no span.
    EXPECT_TRUE(screen->mentions()->spans().isEmpty());

    // A mention picked, then deleted character by character from its end: it goes whole.
    QTest::keyClick(screen->composerField(), Qt::Key_Backspace);
    EXPECT_TRUE(screen->composerField()->text().isEmpty());
    type(screen, QStringLiteral("@"));
    answerPicker(QList<CreateGroupEntity>{member("u-al", "Al")});
    screen->composerField()->setFocus();
    EXPECT_EQ(screen->composerField()->text(), QStringLiteral("@Al "));
    ASSERT_EQ(screen->mentions()->spans().size(), 1);
    // One Backspace at the end of "@Al " removes all four characters. Deleting just the space
    // would leave "@Al" in the field.
    QTest::keyClick(screen->composerField(), Qt::Key_Backspace);
    EXPECT_EQ(screen->composerField()->text(), QString());
    EXPECT_TRUE(screen->mentions()->spans().isEmpty());

    type(screen, QStringLiteral("plain"));
    ctrlEnter(screen);
    const QList<MsgBodyRoot> bodies = awaitBodies(1);
    ASSERT_EQ(bodies.size(), 1);
    // The type follows from the mentions left at the moment of sending, not from those made
    // earlier, so this goes out as plain text.
    EXPECT_EQ(bodies[0].ty, MessageType::text);
    EXPECT_EQ(bodies[0].m, QStringLiteral("plain"));
    // A report would come after the frame, so it gets extra time before the list is taken as
    // empty.
    test_wait::drain(20);
    EXPECT_TRUE(groups().mentionRecords().isEmpty());
}

TEST_F(ChatComposerTest, EmojiGoToTheCaretReplaceASelectionAndFillAnUncaretedComposer)
{
    Chat *screen = openChat();
    ComposerTextEdit *field = screen->composerField();
    QTest::mouseClick(screen->emojiButton(), Qt::LeftButton);
    ASSERT_TRUE(screen->panelOpen());
    ASSERT_TRUE(screen->emojiPanel()->isVisible());
    const QString first = screen->emojiPanel()->cells().value(0);

    // Never focused, empty: the emoji alone, caret after it.
    EXPECT_FALSE(field->hasCaret());
    clickEmoji(screen, 0);
    EXPECT_EQ(field->text(), first);
    // Positions count UTF-16 units, as QString does. An emoji outside the basic plane takes two,
    // so the caret would stand at 2 and not at 1.
    EXPECT_EQ(field->selection(), (ComposerTextEdit::Selection{int(first.size()), int(first.size())}));

    struct Case {
        const char *what;
        ComposerTextEdit::Selection selection;
        QString text;
        int caret;
    };
    // With an emoji of two units, the caret case gives "ab", emoji, "cd" and the caret at 2 + 2 =
    // 4. The selection {1, 3} covers "bc", which the emoji replaces, and the caret ends at 1 + 2 =
    // 3.
    const Case cases[] = {
        {"caret between the second and third",
         {2, 2},
         QStringLiteral("ab") + first + QStringLiteral("cd"),
         2 + int(first.size())},
        {"the second and third selected",
         {1, 3},
         QStringLiteral("a") + first + QStringLiteral("d"),
         1 + int(first.size())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The text is set before the selection, so the positions refer to "abcd" and not to what
        // the previous case left.
        field->setComposerText(QStringLiteral("abcd"));
        field->setSelection(c.selection.base, c.selection.extent);
        clickEmoji(screen, 0);
        EXPECT_EQ(field->text(), c.text);
        EXPECT_EQ(field->selection(), (ComposerTextEdit::Selection{c.caret, c.caret}));
        EXPECT_TRUE(screen->panelOpen()) << "the panel stays open";
    }

    // The 14th and the 26th cell are the same character; the 30th is two code points.
    field->clearComposer();
    clickEmoji(screen, 13);
    clickEmoji(screen, 25);
    clickEmoji(screen, 29);
    const QStringList cells = screen->emojiPanel()->cells();
    EXPECT_EQ(cells.value(13), QStringLiteral("\U0001F634"));
    EXPECT_EQ(cells.value(25), cells.value(13));
    // toUcs4 counts code points, whereas size() would count UTF-16 units. Such a cell must be
    // inserted whole, which the next check confirms.
    EXPECT_EQ(cells.value(29).toUcs4().size(), 2);
    EXPECT_EQ(field->text(), cells.value(13) + cells.value(25) + cells.value(29));
}

TEST_F(ChatComposerTest, PanelsVoiceModeAndFocusFollowOneAnother)
{
    Chat *screen = openChat();
    // Voice mode: the recorder takes the field's place and the field keeps its text.
    type(screen, QStringLiteral("draft"));
    QTest::mouseClick(screen->voiceSwitch(), Qt::LeftButton);
    EXPECT_TRUE(screen->voiceMode());
    EXPECT_TRUE(screen->voiceWidget()->isVisible());
    EXPECT_FALSE(screen->composerField()->isVisible());
    EXPECT_EQ(screen->voiceWidget()->height(), 40);
    EXPECT_EQ(screen->composerField()->text(), QStringLiteral("draft"));
    // A tall text left in the hidden field does not make the recorder's box tall.
    screen->composerField()->setComposerText(QStringLiteral("1\n2\n3\n4"));
    test_wait::drain();
    // The size hint is read rather than the current height: it shows that the four lines in the
    // hidden field do not enter the box's layout at all.
    EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("chat-input-box"))->sizeHint().height(), 40);
    screen->composerField()->setComposerText(QStringLiteral("draft"));

    // The emoji panel opened from voice mode: back to the field, panel open.
    QTest::mouseClick(screen->emojiButton(), Qt::LeftButton);
    EXPECT_FALSE(screen->voiceMode());
    EXPECT_TRUE(screen->composerField()->isVisible());
    EXPECT_TRUE(screen->panelOpen());
    // Kind 0 is the emoji panel and kind 1 the action bar. They share one place, so showing one
    // hides the other.
    EXPECT_EQ(screen->panelKind(), 0);
    EXPECT_EQ(screen->emojiPanel()->height(), 250);

    // A second tap keeps it; the "+" switches to the action bar (six entries in a one-to-one chat).
    QTest::mouseClick(screen->emojiButton(), Qt::LeftButton);
    // The emoji button opens its panel and does not toggle it; closing is left to the triggers
    // tested below.
    EXPECT_TRUE(screen->panelOpen());
    QTest::mouseClick(screen->plusButton(), Qt::LeftButton);
    EXPECT_EQ(screen->panelKind(), 1);
    EXPECT_TRUE(screen->actionsBar()->isVisible());
    EXPECT_FALSE(screen->emojiPanel()->isVisible());
    EXPECT_EQ(screen->actionsBar()->shownOptions().size(), 6);

    // The field taking the focus closes the panel; so do a press in the message area and the voice switch.
    screen->composerField()->setFocus();
    // Gives the loop a turn so that the focus change has taken effect before the panel is checked.
    test_wait::drain();
    EXPECT_FALSE(screen->panelOpen());
    QTest::mouseClick(screen->plusButton(), Qt::LeftButton);
    ASSERT_TRUE(screen->panelOpen());
    // The handler is called directly in place of a press in the message area.
    screen->handleClickChatArea();
    EXPECT_FALSE(screen->panelOpen());
    QTest::mouseClick(screen->emojiButton(), Qt::LeftButton);
    QTest::mouseClick(screen->voiceSwitch(), Qt::LeftButton);
    EXPECT_FALSE(screen->panelOpen());
    EXPECT_TRUE(screen->voiceMode());
}

TEST_F(ChatComposerTest, TheGroupOffersFiveActionsAndTheNoticeConversationsNoPanel)
{
    ChatGroup *group = openGroup();
    QTest::mouseClick(group->plusButton(), Qt::LeftButton);
    QStringList names;
    for (const ChatActionOption &option : group->actionsBar()->shownOptions())
        names << option.name;
    // The list is compared in order, so moving an entry fails the test just as adding or dropping
    // one does.
    EXPECT_EQ(names, (QStringList{"相册", "文件", "名片", "我的收藏", "红包"}));
    host().removeRoute(group);
    test_wait::drain();

    auto *notice = openRoute<Chat>(session(0, QStringLiteral("10000"), QStringLiteral("系统通知")));
    // Called directly, so the handler itself has to refuse the panel, whether or not a button
    // leads to it.
    notice->handleEmojiChooseState(0);
    EXPECT_FALSE(notice->panelOpen());
    // The text is not empty, so the rule about empty composers cannot be what holds this submit
    // back.
    notice->composerField()->setComposerText(QStringLiteral("x"));
    foundations_test::run(notice->handleSubmit());
    EXPECT_TRUE(checks().isEmpty());
}

TEST_F(ChatComposerTest, AReEditReplacesTheWholeTextAndLeavesNoCaret)
{
    ChatGroup *screen = openGroup();
    type(screen, QStringLiteral("old"));
    screen->reEdit(QStringLiteral("撤回的话"));
    EXPECT_EQ(screen->composerField()->text(), QStringLiteral("撤回的话"));
    // Typing had given the field a caret, so the re-edit must actively drop it and not merely keep
    // an earlier state.
    EXPECT_FALSE(screen->composerField()->hasCaret());
    // An emoji into text without a caret goes to its end.
    QTest::mouseClick(screen->emojiButton(), Qt::LeftButton);
    clickEmoji(screen, 0);
    const QString first = screen->emojiPanel()->cells().value(0);
    // Without a caret the emoji is appended. A caret left at 0 by the text change would have put
    // it in front.
    EXPECT_EQ(screen->composerField()->text(), QStringLiteral("撤回的话") + first);
}

} // namespace chat_composer_test
