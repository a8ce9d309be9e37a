// The quoted message under a reply: its reduced form by type, its taps, and a quoted voice's playback.
#include <gtest/gtest.h>

#include <QListView>
#include <QStandardItemModel>

#include "app/event/chat_voice_pause_event.h"
#include "app/event/event_bus.h"
#include "app/main.h"
#include "app/utils/other_utils.h"
#include "app/views/chat/entity/message_type.h"
#include "app/views/chat/message_ext.h"
#include "app/views/chat/rows/chat_item_delegate.h"
#include "app/views/chat/rows/reply_chat_items.h"
#include "app/views/chat/voice/windows_voice_playback.h"
#include "tests/chat/qstring_printer.h"
#include "tests/service_rows/service_rows_test_support.h"

namespace quote_items_test {

using chat_rows::RowViewModel;
using rows_test::record;
using service_rows_support::lay;
using service_rows_support::tap;

namespace {

QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// A reply to a message of `type` whose content is `reply`.
ChatRecord replyTo(std::int64_t type, const QString &reply, const QString &msg = QStringLiteral("回复"))
{
    Json body = Json::object();
    // The quoted body is stored as a string even when it is JSON itself, so the layout has to
    // parse it a second time.
    body["reply"] = reply;
    body["msg"] = msg;
    // Nine characters, long enough to be cut: the row shows the first six, then "..." and a colon.
    body["replyName"] = "一个很长的名字啊啊";
    body["replyType"] = type;
    return record(MessageType::reply, QString::fromStdString(body.dump()));
}

// A chatType of 2 gives the group title and 0 gives the title with both names. The sender names
// and texts are long enough to be cut in the preview lines.
QString forwardBody(int count, int chatType = 2)
{
    Json records = Json::array();
    for (int i = 0; i < count; ++i) {
        Json r = Json::object();
        r["senderDisplayName"] = QStringLiteral("很长的发送者名字%1").arg(i);
        r["text"] = QStringLiteral("第%1条消息").arg(i);
        r["msgType"] = 0;
        records.push_back(r);
    }
    Json body = Json::object();
    body["type"] = 2;
    body["fromName"] = "甲";
    body["toName"] = "乙";
    body["chatType"] = chatType;
    body["message"] = records;
    return QString::fromStdString(body.dump());
}

QStringList textsWithRole(const RowViewModel &vm, const char *role)
{
    QStringList out;
    for (const chat_rows::Element *e : vm.elementsWithRole(QString::fromLatin1(role)))
        out << e->text;
    return out;
}

class QuoteItemsTest : public ::testing::Test {
protected:
    void SetUp() override { rows_test::loadChinese(); }
};

} // namespace

TEST_F(QuoteItemsTest, ReducedFormsAndTheirTaps)
{
    struct Case {
        const char *name;
        std::int64_t type;
        QString reply;
        const char *role; // the element that must show
        QString shows;    // its text (empty: not compared)
        const char *area; // the tap area (null: none)
        QString call;     // what the tap reaches
    };
    // Long names are cut at different lengths: the location title keeps eight characters after a
    // leading space, the circle name keeps four. In the text case the tap area covers the link,
    // and the call carries just the address found inside the sentence.
    const std::vector<Case> cases = {
        {"text with a link", 0, u8("看 https://example.com/a 这里"), "quote.text", QString(), "quote.link",
         QStringLiteral("link(https://example.com/a)")},
        {"image", 1, QStringLiteral("https://cdn.example.com/p.jpg"), "quote.image", QString(), "quote.image",
         QStringLiteral("viewer(https://cdn.example.com/p.jpg)")},
        {"file", 5,
         QStringLiteral(R"({"fileName":"报告.pdf","fileLength":"2048","fileUrl":"https://f/x.pdf"})"),
         "quote.file.name", u8("报告.pdf"), "quote.file", QStringLiteral("file(https://f/x.pdf)")},
        {"video", 6, QStringLiteral(R"({"videoUrl":"https://v/1.mp4","videoUrlCover":"c.jpg"})"),
         "quote.video.cover", QString(), "quote.video", QStringLiteral("video(https://v/1.mp4)")},
        {"card", 7, QStringLiteral(R"({"userId":"u7","nickName":"名片人"})"), "quote.card.name", u8("名片人"),
         "quote.card", QStringLiteral("profile(u7,2,-)")},
        {"location", 8,
         QStringLiteral(R"({"title":"天安门广场很大很大很大","latitude":39.9,"longitude":116.4})"),
         "quote.location.title", u8(" 天安门广场很大很..."), "quote.location", QStringLiteral("map")},
        {"merged forward", 11, forwardBody(2), "quote.forward.title", u8("群聊的聊天记录"), "quote.forward",
         QStringLiteral("forward")},
        {"order", 14, QStringLiteral(R"({"productId":1,"name":"好东西","price":"9.9","orderNo":"NO1"})"),
         "quote.order.price", u8("￥9.9"), "quote.order.copy", QStringLiteral("copy(NO1)")},
        {"circle", 19, QStringLiteral(R"({"name":"摄影爱好者圈","description":"拍照"})"), "quote.circle.name",
         u8("摄影爱好..."), "quote.circle", QStringLiteral("circle")},
        {"tip", 90, u8("提示文字"), "quote.tip", u8("提示文字"), nullptr, QString()},
    };
    for (const Case &c : cases) {
        const ChatRecord r = replyTo(c.type, c.reply);
        const RowViewModel vm = lay(r);
        // Stops here if the element is missing, because the next check reads through the pointer.
        ASSERT_NE(vm.element(QString::fromLatin1(c.role)), nullptr) << c.name;
        if (!c.shows.isEmpty())
            EXPECT_EQ(vm.element(QString::fromLatin1(c.role))->text, c.shows) << c.name;
        // The name line is built the same way whatever type is quoted, so it is checked in each
        // case.
        EXPECT_EQ(vm.element("quote.name")->text, u8("一个很长的名...: ")) << c.name;
        // A case without an area, such as the tip, is laid out but not tapped.
        if (c.area)
            EXPECT_EQ(tap(r, QString::fromLatin1(c.area)), QStringList{c.call}) << c.name;
    }
    // The file size is the formatted length; the reply's own text shows for a quoted reply.
    EXPECT_EQ(lay(replyTo(5, QStringLiteral(R"({"fileName":"a"})"))).element("quote.file.size")->text,
              OtherUtils::formatFileSize(QStringLiteral("0")));
    // For type 9 the shown text comes from msg; the reply string "x" is ignored.
    EXPECT_EQ(lay(replyTo(9, QStringLiteral("x"), u8("之前的回复"))).element("quote.text")->text,
              u8("之前的回复"));
}

TEST_F(QuoteItemsTest, PreviewsForTheOtherTypesAndUnreadableBodies)
{
    struct Case {
        std::int64_t type;
        QString reply;
    };
    // The first three bodies are readable but their types have no reduced form here. The others
    // fail on shape or on a field's type: the card's userId is a number and the order's productId
    // is a string.
    const std::vector<Case> cases = {
        {MessageType::mention, QStringLiteral(R"({"content":"@小王 你好"})")},
        {MessageType::redPacket, QStringLiteral(R"({"id":"r1","title":"红包"})")},
        {MessageType::callRecord, QStringLiteral(R"({"type":4,"time":"00:10"})")},
        // Bodies that do not read as their type: the preview, never a crash.
        {MessageType::voice, QStringLiteral("not json")},
        {MessageType::file, QStringLiteral("[1]")},
        {MessageType::card, QStringLiteral(R"({"userId":5})")},
        {MessageType::mergedForward, QStringLiteral("{")},
        {MessageType::goodsOrder, QStringLiteral(R"({"productId":"x"})")},
    };
    for (const Case &c : cases) {
        const RowViewModel vm = lay(replyTo(c.type, c.reply));
        ASSERT_NE(vm.element("quote.preview"), nullptr) << c.type;
        // The expected text comes from the same preview function, so this checks that the row
        // falls back to it, not the wording itself.
        QString expected = MessageExt::parseMessageContentPreview(c.reply, c.type);
        // The zero-width space cannot be seen, but it would make the comparison fail, as the row's
        // text comes without it.
        expected.remove(QChar(0x200B));
        EXPECT_EQ(vm.element("quote.preview")->text, expected) << c.type;
        EXPECT_EQ(vm.element("quote.preview")->color, QColor(0x99, 0x99, 0x99)) << c.type;
    }
}

TEST_F(QuoteItemsTest, MergedForwardLines)
{
    struct Case {
        int records;
        int chatType;
        int lines;
        const char *title;
    };
    // At most four records are listed: seven give four lines, two give two, and none leaves the
    // title and the bottom line.
    const Case cases[] = {
        {7, 2, 4, "群聊的聊天记录"},
        {2, 2, 2, "群聊的聊天记录"},
        {0, 0, 0, "甲和乙的聊天记录"},
    };
    for (const Case &c : cases) {
        const RowViewModel vm = lay(replyTo(11, forwardBody(c.records, c.chatType)));
        EXPECT_EQ(vm.element("quote.forward.title")->text, u8(c.title)) << c.records;
        const QStringList lines = textsWithRole(vm, "quote.forward.line");
        EXPECT_EQ(lines.size(), c.lines) << c.records;
        // The case with no records has no first line to look at.
        if (!lines.isEmpty())
            EXPECT_EQ(lines[0], u8("很长的发送者...:第0条...")) << c.records;
        EXPECT_EQ(textsWithRole(vm, "quote.forward.bottom"), QStringList{u8("聊天记录")});
    }
}

TEST_F(QuoteItemsTest, OrderWithoutNumberHasNoNumberLine)
{
    const RowViewModel vm = lay(replyTo(14, QStringLiteral(R"({"name":"商品","price":"1"})")));
    EXPECT_EQ(vm.element("quote.order.no"), nullptr);
    // Without an order number there is nothing to copy, so the copy area goes together with its
    // line, while the order as a whole can still be tapped.
    EXPECT_EQ(vm.hit("quote.order.copy"), nullptr);
    EXPECT_NE(vm.hit("quote.order"), nullptr);
}

namespace {

// One player for the whole app, as the real one: a new owner takes over and the old one hears zero.
class OnePlayer : public WindowsVoicePlayback {
public:
    // A null owner means that nothing plays. The callbacks belong to that owner, so the three
    // fields are replaced or cleared together.
    struct Current {
        const void *owner = nullptr;
        ProgressCallback progress;
        ErrorCallback error;
    } current;
    QStringList log;

    QCoro::Task<void> play(const void *owner, QString url, ErrorCallback onError,
                           ProgressCallback onProgress) override
    {
        // The old owner hears zero before the slot is overwritten, since its callback is lost
        // afterwards. The same owner playing again gets no such report.
        if (current.owner && current.owner != owner && current.progress)
            current.progress(std::chrono::milliseconds(0));
        current = {owner, onProgress, onError};
        log << url;
        // Nothing is awaited, so the new owner is in place as soon as play returns and tests can
        // report progress at once.
        co_return;
    }
    void stop(const void *owner) override
    {
        // A stop from an owner that has already been replaced must not end the playback of the one
        // that took over.
        if (owner != current.owner)
            return;
        // The zero report is what brings the label back to the full length, so it has to come
        // before the slot is cleared.
        if (current.progress)
            current.progress(std::chrono::milliseconds(0));
        current = {};
    }
};

class QuoteVoiceTest : public QuoteItemsTest {
protected:
    void SetUp() override
    {
        QuoteItemsTest::SetUp();
        // The player is a member of the fixture and is handed over by address. TearDown takes it
        // out again before the member is destroyed.
        WindowsVoicePlayback::setInstance(&player);
    }
    void TearDown() override { WindowsVoicePlayback::setInstance(nullptr); }

    // Lays the row out anew on each call, so the label reflects the state as it is now and not an
    // earlier layout.
    QString label(const ChatRecord &r)
    {
        return lay(r, {}, rows_test::env(), 600, state.get()).element("quote.voice.label")->text;
    }

    OnePlayer player;
    // One state serves both the quoted and the full voice in these tests, as the two are told
    // apart by owner alone.
    std::shared_ptr<ChatRowState> state = std::make_shared<ChatRowState>();
};

QString voice(int seconds, const char *url = "https://v/q.aac")
{
    // The seconds are filled in after the address, so an address that itself holds a marker such
    // as %2 would be changed by the second step.
    return QStringLiteral(R"({"voiceUrl":"%1","voiceDuration":%2})").arg(QLatin1String(url)).arg(seconds);
}

} // namespace

TEST_F(QuoteVoiceTest, CountsDownAndResets)
{
    const ChatRecord r = replyTo(2, voice(75));
    EXPECT_EQ(label(r), QStringLiteral("75\""));
    // Playback goes through the player, so the recorded row actions stay empty.
    EXPECT_TRUE(tap(r, "quote.voice", {}, state).isEmpty());
    ASSERT_EQ(player.current.owner, &state->quoteOwner);
    // The full voice plays under the state's own address. The quote needs a different one, or
    // stopping either would stop the other.
    EXPECT_NE(player.current.owner, static_cast<const void *>(state.get()));
    EXPECT_EQ(player.log, QStringList{"https://v/q.aac"});
    // Whole elapsed seconds are taken off: 1999 ms counts as one second, so 75 becomes 74, and
    // 60000 ms leaves 15. At 75000 ms nothing is left and the label returns to the full 75, where
    // later reports keep it.
    const QList<std::pair<int, const char *>> steps = {
        {0, "75\""}, {1999, "74\""}, {60000, "15\""}, {75000, "75\""}, {80000, "75\""}};
    for (const auto &[ms, text] : steps) {
        player.current.progress(std::chrono::milliseconds(ms));
        EXPECT_EQ(label(r), QLatin1String(text)) << ms;
    }
    // Reaching the end does not lock the label: a report of five seconds counts again from 75 and
    // gives 70.
    player.current.progress(std::chrono::milliseconds(5000));
    EXPECT_EQ(label(r), QStringLiteral("70\""));
    // The pause event's stop (and the row going) reach the quote's own owner.
    player.stop(&state->quoteOwner);
    EXPECT_EQ(label(r), QStringLiteral("75\""));
}

TEST_F(QuoteVoiceTest, LongAndNegativeDurations)
{
    const ChatRecord longOne = replyTo(2, voice(90000));
    // Before playback the label shows the duration just as it came, with no upper bound.
    EXPECT_EQ(label(longOne), QStringLiteral("90000\""));
    tap(longOne, "quote.voice", {}, state);
    player.current.progress(std::chrono::milliseconds(1000));
    // After one second 89999 would be left, but the running countdown is held below a day, which
    // has 86400 seconds.
    EXPECT_EQ(label(longOne), QStringLiteral("86399\""));
    player.stop(&state->quoteOwner);
    const ChatRecord negative = replyTo(2, voice(-5));
    tap(negative, "quote.voice", {}, state);
    // A negative duration has nothing to count down, so its label stays at -5 however much time is
    // reported.
    for (int ms : {0, 1000, 3000}) {
        player.current.progress(std::chrono::milliseconds(ms));
        EXPECT_EQ(label(negative), QStringLiteral("-5\"")) << ms;
    }
}

TEST_F(QuoteVoiceTest, QuotedAndFullVoiceStopEachOther)
{
    const ChatRecord quote = replyTo(2, voice(30, "https://v/quote.aac"));
    const ChatRecord full = record(MessageType::voice, voice(20, "https://v/full.aac"));
    auto fullLabel = [&] {
        return lay(full, {}, rows_test::env(), 600, state.get()).element("voice.label")->text;
    };
    tap(quote, "quote.voice", {}, state);
    player.current.progress(std::chrono::milliseconds(10000));
    // Ten of the quote's thirty seconds have passed.
    EXPECT_EQ(label(quote), QStringLiteral("20\""));
    tap(full, "voice", {}, state);
    // The full voice takes over the single player, and the quote hears zero through its old
    // callback, which is why its label is back at 30 next.
    EXPECT_EQ(player.current.owner, state.get());
    EXPECT_EQ(label(quote), QStringLiteral("30\""));
    player.current.progress(std::chrono::milliseconds(5000));
    // Five of the full voice's twenty seconds are gone. Only that label moves, as the report goes
    // to the current owner.
    EXPECT_EQ(fullLabel(), QStringLiteral("15\""));
    tap(quote, "quote.voice", {}, state);
    // The same handover in the other direction: the full voice returns to 20 when the quote
    // starts.
    EXPECT_EQ(fullLabel(), QStringLiteral("20\""));
    EXPECT_EQ(player.current.owner, &state->quoteOwner);
}

TEST_F(QuoteVoiceTest, UnreadableVoiceBodyToastsOnPlay)
{
    const auto s = std::make_shared<ChatRowState>();
    service_rows_support::ServiceActions actions;
    // Calls the coroutine directly, without a tap. The task, the state and the actions stay in
    // scope until the drain below has let it finish.
    auto task = ReplyChatItems::playVoice(s, QStringLiteral("{bad"), nullptr, &actions);
    test_wait::drain();
    EXPECT_EQ(actions.calls, QStringList{"toast(语音消息格式无效)"});
    // The body is parsed before the player is asked, so a bad one leaves no address in the log.
    EXPECT_TRUE(player.log.isEmpty());
}

TEST_F(QuoteVoiceTest, PauseEventAndARowLeavingStopTheQuote)
{
    QListView view;
    view.resize(600, 800);
    auto *model = new QStandardItemModel(&view);
    const ChatRecord r = replyTo(2, voice(40));
    auto *item = new QStandardItem;
    // The role has to be the one given to the delegate below, which finds the record through it.
    item->setData(QVariant::fromValue(r), Qt::UserRole + 3);
    model->appendRow(item);
    view.setModel(model);
    auto *delegate = new ChatItemDelegate(&view, Qt::UserRole + 3);
    delegate->setEnvironment([](const QFont &, qreal) { return rows_test::env(); });
    // The state comes from the delegate, not from the fixture, because the delegate has to find
    // this same object when the row goes. Holding it here also lets it be read after the removal.
    const std::shared_ptr<ChatRowState> rowState = delegate->stateFor(r);
    tap(r, "quote.voice", {}, rowState);
    ASSERT_EQ(player.current.owner, &rowState->quoteOwner);
    auto rowLabel = [&] {
        return lay(r, {}, rows_test::env(), 600, rowState.get()).element("quote.voice.label")->text;
    };
    player.current.progress(std::chrono::milliseconds(3000));
    EXPECT_EQ(rowLabel(), QStringLiteral("37\""));
    // A recording starts somewhere: the quote stops and shows its full length again.
    app_main::eventBus().fire(ChatVoicePauseEvent{});
    // The stop is waited for, as the event may reach its listener after fire has returned.
    ASSERT_TRUE(test_wait::until([&] { return player.current.owner == nullptr; }));
    EXPECT_EQ(rowLabel(), QStringLiteral("40\""));
    // Playing again, then the row leaves the list: stopped, and late reports change nothing.
    tap(r, "quote.voice", {}, rowState);
    ASSERT_EQ(player.current.owner, &rowState->quoteOwner);
    // Copied before the removal, because stopping clears the player's slot and the callback with
    // it.
    const auto late = player.current.progress;
    model->removeRow(0);
    // Checked without waiting: removing the row stops the playback before removeRow returns.
    EXPECT_EQ(player.current.owner, nullptr);
    EXPECT_TRUE(rowState->disposed);
    const int before = rowState->quoteRemaining;
    // Plays a report that was still on its way when the row went. Five seconds into a voice of 40
    // would lower the remaining time if a disposed state still took it.
    late(std::chrono::milliseconds(5000));
    EXPECT_EQ(rowState->quoteRemaining, before);
}

} // namespace quote_items_test
