/*
 * Tests the chat picker that forwards messages, either one by one or merged into a single message,
 * to people and groups. The fixture seeds a friend, a group and three conversations on the
 * service; each test then calls loadConversations() before openPicker(), ticks rows and confirms.
 * Outcomes are read from the frames the devservice recorded, from a second client logged in as the
 * peer, and from the local message lists in ChatVM. Records are handed over newest first and must
 * go out oldest first, while a refused forward must leave the page open and send nothing.
 */
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <vector>

#include "app/utils/ui_clock.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/entity/chat_record.h"
#include "app/views/chat/entity/forward_msg_entity.h"
#include "app/views/chat/message_help.h"
#include "app/views/chat/select_people.h"
#include "app/views/contact/widget/search_user_bar_delegate.h"
#include "tests/picker/picker_test_support.h"
#include "tests/support/im_test_client.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace select_people_test {

namespace {

using picker_test::kOwn;
const QString kPeer = QStringLiteral("p1");
const QString kGroup = QStringLiteral("g1");
// The toast expected when a forward would carry a location, whether as a message of its own or
// inside a merged record.
const char *const kLocationRefused = "电脑端的位置消息只能查看";

// The tests use type 0 for plain text, 1 for a picture's address, 8 for a location as JSON text
// and 11 for a merged forward; for the last two the text is itself JSON.
ChatRecord message(std::int64_t type, const QString &text)
{
    ChatRecord r;
    r.msgType = type;
    r.text = text;
    return r;
}

// Three messages as the chat screens hand them over: newest first.
std::vector<ChatRecord> threeNewestFirst()
{
    return {message(0, QStringLiteral("third")), message(1, QStringLiteral("https://img.example/2.png")),
            message(0, QStringLiteral("first"))};
}

QVariant entity(double type, std::vector<ChatRecord> records)
{
    ForwardMsgEntity e;
    e.type = type;
    e.message = std::move(records);
    // Only a merged forward gets the two names and the chat type, which the first test expects to
    // find as keys in the body that is sent.
    if (type == ForwardMsgEntity::kMerged) {
        e.fromName = QStringLiteral("Ann");
        e.toName = QStringLiteral("Pia");
        e.chatType = 0;
    }
    return QVariant::fromValue(e);
}

// Missing or unreadable content becomes an empty object, so a bad frame shows up as a failed
// comparison on its fields.
Json bodyOf(const Protocol &frame)
{
    return json_util::parse(frame.dataContent.value_or(QString())).value_or(Json::object());
}

QString text(const Json &j, const char *key)
{
    return json_util::text(j, key);
}

} // namespace

class SelectPeopleTest : public picker_test::PickerTest {
protected:
    void SetUp() override
    {
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
        PickerTest::SetUp();
        befriend(kPeer, QStringLiteral("Pia"));
        GroupEndpoints &groups = GroupEndpoints::of(dev());
        groups.addGroup(kGroup, Json{{"g_name", "Team"}});
        groups.addMember(kGroup, kOwn, QStringLiteral("Ann"));
        // The peer has to be a member too, because the first test expects its client to receive
        // what is sent to the group.
        groups.addMember(kGroup, kPeer, QStringLiteral("Pia"));
        // The user's conversations as the service keeps them; one has no name.
        ConversationEndpoints &conversations = ConversationEndpoints::of(dev());
        // A chatType of 0 marks a conversation with a person and 2 one with a group;
        // loadConversations() looks them up by the same numbers.
        conversations.putConversation(kOwn, Json{{"id", "p1"}, {"chatType", 0}, {"nickName", "Pia"}});
        conversations.putConversation(kOwn, Json{{"id", "g1"}, {"chatType", 2}, {"nickName", "Team"}});
        conversations.putConversation(kOwn, Json{{"id", "p9"}, {"chatType", 0}, {"nickName", ""}});
    }

    // Fetches the list to the end and checks that both named conversations arrived, so a failed
    // load is reported here and not later as a missing row.
    void loadConversations()
    {
        run(SessionVm::instance().getNewSessionList(false));
        ASSERT_TRUE(SessionVm::instance().getSessionByToUid(kPeer, 0));
        ASSERT_TRUE(SessionVm::instance().getSessionByToUid(kGroup, 2));
    }

    // The data frames the signed-in user wrote, in order.
    QList<Protocol> sent()
    {
        QList<Protocol> out;
        for (const ImService::RecordedFrame &f : dev().im().framesOfType(Protocol::kData)) {
            // The sender check leaves out frames written by other sessions, such as the peer's
            // client. Typeu 3 goes to a person and 44 to a group.
            if (f.frame && f.frame->from == ImClientPlatform::desktop.sessionIdFor(kOwn) &&
                (f.frame->typeu == 3 || f.frame->typeu == 44))
                out << *f.frame;
        }
        return out;
    }

    SelectPeople *openPicker(std::optional<QVariant> argument)
    {
        return open(new SelectPeople(std::move(argument)));
    }

    // Ticks the rows by clicks and confirms; waits until the page has gone.
    void forward(SelectPeople *picker, const QStringList &rows)
    {
        QPointer<SelectPeople> page(picker);
        for (const QString &id : rows)
            tapRow(picker, id);
        const QStringList ticked = tickedIds(picker);
        // Checked before confirming, so a click that missed its row is reported here. Sets are
        // compared because ticked() need not follow the order of the clicks.
        EXPECT_EQ(QSet<QString>(ticked.cbegin(), ticked.cend()), QSet<QString>(rows.cbegin(), rows.cend()));
        picker->completeButton()->click();
        // If the page has already been deleted, page.data() is null while the blank bottom page is
        // on top, so the comparison holds in that case as well.
        EXPECT_TRUE(test_wait::until([&] { return nav().topPage() != page.data(); }));
    }
};

TEST_F(SelectPeopleTest, ForwardsOneByOneAndMergedToAFriendAndAGroupAsThePeerReceivesThem)
{
    connect();
    loadConversations();
    // The peer logs in before anything is sent, so that it is online to receive every frame
    // counted below.
    auto peer = ImTestClient::login(dev(), kPeer);

    SelectPeople *picker = openPicker(entity(ForwardMsgEntity::kOneByOne, threeNewestFirst()));
    EXPECT_EQ(picker->navBar()->title(), QStringLiteral("选择聊天"));
    // The friend picker has an index bar; this one must not.
    EXPECT_EQ(picker->indexBar(), nullptr);
    QStringList offered;
    for (const SearchUserRecord &e : SearchUserVm::instance().userList())
        offered << e->fakeUid;
    EXPECT_FALSE(offered.contains(QStringLiteral("p9"))) << "a nameless conversation is not offered";
    EXPECT_TRUE(offered.contains(kPeer));
    EXPECT_TRUE(offered.contains(kGroup));

    // The rows are tapped from top to bottom, whichever of the two conversations the list puts
    // first.
    forward(picker, offered.indexOf(kPeer) < offered.indexOf(kGroup) ? QStringList{kPeer, kGroup}
                                                                     : QStringList{kGroup, kPeer});
    // Three messages to each of two targets make six frames.
    EXPECT_TRUE(test_wait::until([&] { return sent().size() == 6; }));
    EXPECT_EQ(toast(), QStringLiteral("操作成功"));

    const QStringList oldestFirst{QStringLiteral("first"), QStringLiteral("https://img.example/2.png"),
                                  QStringLiteral("third")};
    // These types read the same in both directions, so it is the texts that prove the order was
    // reversed.
    const QList<std::int64_t> types{0, 1, 0};
    QStringList toPeer, toGroup;
    QList<std::int64_t> peerTypes, groupTypes;
    // The frames are split by target because only the order within one conversation matters, not
    // how the two conversations interleave.
    for (const Protocol &f : sent()) {
        const Json body = bodyOf(f);
        // A direct frame names its receiver in the frame itself, whereas a group frame carries the
        // group's id in the body under "t".
        if (f.typeu == 3) {
            EXPECT_EQ(f.to, kPeer);
            toPeer << text(body, "m");
            peerTypes << json_util::integer(body, "ty");
        } else {
            EXPECT_EQ(f.typeu, 44);
            EXPECT_EQ(text(body, "t"), kGroup);
            toGroup << text(body, "m");
            groupTypes << json_util::integer(body, "ty");
        }
    }
    EXPECT_EQ(toPeer, oldestFirst);
    EXPECT_EQ(toGroup, oldestFirst);
    EXPECT_EQ(peerTypes, types);
    EXPECT_EQ(groupTypes, types);
    // The peer's client receives all of them, in the same order.
    ASSERT_TRUE(test_wait::until(
        [&] { return peer->dataFrames(3).size() == 3 && peer->dataFrames(45).size() == 3; }));
    QStringList seenDirect, seenGroup;
    for (const Protocol &f : peer->dataFrames(3))
        seenDirect << text(bodyOf(f), "m");
    // What the sender wrote to the group as typeu 44 reaches a member as typeu 45.
    for (const Protocol &f : peer->dataFrames(45))
        seenGroup << text(bodyOf(f), "m");
    EXPECT_EQ(seenDirect, oldestFirst);
    EXPECT_EQ(seenGroup, oldestFirst);

    // Merged: one type-11 message each, the same body, the records oldest first.
    picker = openPicker(entity(ForwardMsgEntity::kMerged, threeNewestFirst()));
    EXPECT_TRUE(tickedIds(picker).isEmpty()) << "opening a picker starts without ticks";
    forward(picker, {kGroup, kPeer});
    ASSERT_TRUE(test_wait::until([&] { return sent().size() == 8; }));
    // The first forward left six frames, so skipping them leaves the two merged ones, one for each
    // target.
    const QList<Protocol> merged = sent().mid(6);
    QStringList bodies;
    QList<std::int64_t> targets;
    for (const Protocol &f : merged) {
        const Json body = bodyOf(f);
        EXPECT_EQ(json_util::integer(body, "ty"), 11);
        bodies << text(body, "m");
        // A frame without a typeu becomes -1, which the comparison with 3 and 44 then rejects.
        targets << f.typeu.value_or(-1);
    }
    ASSERT_EQ(bodies.size(), 2);
    EXPECT_EQ(bodies.at(0), bodies.at(1)) << "every target gets the same body";
    // Two frames and two distinct values mean exactly one went to the person and one to the group,
    // in either order.
    EXPECT_EQ(QSet<std::int64_t>(targets.cbegin(), targets.cend()), (QSet<std::int64_t>{3, 44}));
    // The merged forward is JSON text inside the message body and needs its own parse.
    const Json forwardBody = json_util::parse(bodies.at(0)).value_or(Json::object());
    QStringList keys;
    for (auto it = forwardBody.begin(); it != forwardBody.end(); ++it)
        keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys, (QStringList{"type", "fromName", "toName", "chatType", "message"}));
    QStringList records;
    for (const Json &r : forwardBody["message"])
        records << text(r, "text");
    EXPECT_EQ(records, oldestFirst);
    ASSERT_TRUE(test_wait::until(
        [&] { return peer->dataFrames(3).size() == 4 && peer->dataFrames(45).size() == 4; }));
    // Each kind now holds the three earlier frames plus this one, so the merged message is the
    // last of its four.
    EXPECT_EQ(text(bodyOf(peer->dataFrames(3).last()), "m"), bodies.at(0));
    EXPECT_EQ(text(bodyOf(peer->dataFrames(45).last()), "m"), bodies.at(0));
}

TEST_F(SelectPeopleTest, RefusalsKeepThePageOpenAndSendNothing)
{
    connect();
    loadConversations();
    ui_clock::setManual(true);
    // A merged forward with a location among its records, turned into text so that it can be the
    // content of a type 11 message. The picker has to look inside that text to find the location.
    ForwardMsgEntity inner;
    inner.type = ForwardMsgEntity::kMerged;
    inner.message = std::vector<ChatRecord>{message(0, QStringLiteral("hi")),
                                            message(8, QStringLiteral(R"({"latitude":1,"longitude":2})"))};
    const QString mergedWithLocation = json_util::dump(inner.toJson());
    struct Case {
        const char *what;
        QVariant argument;
        QStringList ticks;
        const char *toast;
    };
    // The first case has nothing ticked and yet expects the location toast, not the one asking for
    // a chat, so it fixes the order of the checks: content first, ticks second.
    const Case cases[] = {
        {"a location, nothing ticked",
         entity(1, {message(8, QStringLiteral(R"({"latitude":1})"))}),
         {},
         kLocationRefused},
        {"a merged forward holding a location",
         entity(1, {message(11, mergedWithLocation)}),
         {kPeer},
         kLocationRefused},
        {"nothing ticked", entity(1, threeNewestFirst()), {}, "请选择聊天"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // No toast is left from the case before.
        ui_clock::advance(IMToast::displayDuration + std::chrono::milliseconds(1));
        ASSERT_TRUE(toast().isEmpty());
        SelectPeople *picker = openPicker(c.argument);
        QPointer<SelectPeople> page(picker);
        for (const QString &id : c.ticks)
            tapRow(picker, id);
        picker->completeButton()->click();
        ASSERT_TRUE(test_wait::until([&] { return toast() == QString::fromUtf8(c.toast); }));
        // Gives a late close or send the chance to happen before the checks that neither did.
        test_wait::drain();
        EXPECT_EQ(nav().topPage(), page.data()) << "the page stays";
        EXPECT_TRUE(sent().isEmpty());
        // Not even a local echo may appear: a null list means no messages were stored for the
        // peer.
        EXPECT_EQ(ChatVM::instance().messageList(kPeer, 0), nullptr);
        nav().pop();
        test_wait::drain();
    }
}

TEST_F(SelectPeopleTest, ASearchPageTickIsUndoneByARowTap)
{
    loadConversations();
    SelectPeople *picker = openPicker(entity(1, threeNewestFirst()));
    // A click on the picker's search field pushes a separate search page, which the next line
    // expects on top.
    QTest::mouseClick(picker->searchField(), Qt::LeftButton);
    auto *search = qobject_cast<SearchUserBarDelegate *>(nav().topPage());
    ASSERT_NE(search, nullptr);
    search->searchField()->setText(QStringLiteral("Pi"));
    // "Pi" fits Pia but not Team, and one person must give one result, so index 0 below is the
    // peer.
    ASSERT_EQ(search->results().size(), 1);
    search->tapResult(0);
    ASSERT_TRUE(test_wait::until([&] { return nav().topPage() == picker; }));
    const int row = rowOf(picker, kPeer);
    // The tick is visible in two places, the cell's flag and the page's ticked(). Both must show
    // the choice made on the search page, and one tap on the row must clear both.
    EXPECT_TRUE(picker->list()->cellModel()->cellAt(row).isSelected)
        << "the row shows the search page's tick";
    EXPECT_EQ(tickedIds(picker), QStringList{kPeer});
    tapRow(picker, kPeer);
    EXPECT_FALSE(picker->list()->cellModel()->cellAt(row).isSelected);
    EXPECT_TRUE(tickedIds(picker).isEmpty());
}

TEST_F(SelectPeopleTest, WithTheLinkDownNoSuccessIsClaimedAndTheEchoesAreFailed)
{
    loadConversations(); // no IM link
    SelectPeople *picker =
        openPicker(entity(1, {message(0, QStringLiteral("b")), message(0, QStringLiteral("a"))}));
    // The page closes even though nothing can be delivered; the failure is told by the toast and
    // by the status of each stored message.
    forward(picker, {kPeer});
    const ChatVM::MessageList *list = ChatVM::instance().messageList(kPeer, 0);
    ASSERT_NE(list, nullptr);
    // Both messages are kept in the local list although the link is down, so the user can see that
    // they failed.
    ASSERT_EQ(list->size(), 2u);
    for (const ChatRecord &r : *list)
        EXPECT_EQ(r.sendStatus, MessageHelp::kSendFailed) << r.text->toStdString();
    EXPECT_NE(toast(), QStringLiteral("操作成功"));
    EXPECT_FALSE(toast().isEmpty()) << "the message core says the messages did not go";
}

TEST_F(SelectPeopleTest, WithoutAForwardRecordATickedConfirmSendsNothingAndCloses)
{
    connect();
    loadConversations();
    // With no record there is nothing to forward, yet a ticked confirm still closes the page and
    // shows the success toast.
    SelectPeople *picker = openPicker(std::nullopt);
    forward(picker, {kPeer});
    EXPECT_EQ(toast(), QStringLiteral("操作成功"));
    // Lets any queued send reach the service before the check that none did.
    test_wait::drain();
    EXPECT_TRUE(sent().isEmpty());
}

} // namespace select_people_test
