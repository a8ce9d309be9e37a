// Message rows read from their view-model: texts, actions and marks per type and side.
#include <gtest/gtest.h>

#include <QWidget>

#include "app/utils/image_cdn_url.h"
#include "app/utils/oss_image_util.h"
#include "app/utils/other_utils.h"
#include "app/views/bubble/bubble_style_helper.h"
#include "app/views/chat/rows/group_zone.h"
#include "app/views/chat/voice/windows_voice_playback.h"
#include "tests/render/rows_test_support.h"
#include "tests/support/wait_until.h"

namespace rows_chat_item_type_test {

using namespace chat_rows;
using namespace rows_test;

namespace {

// Lays rows out as view-models and replays taps on them. A tap is named by its area, and its
// outcome is the list of calls that reached RecordingActions, so no window has to be shown.
class RowsTest : public ::testing::Test {
protected:
    // Runs before each test, because the expected labels are the Chinese ones.
    void SetUp() override { loadChinese(); }

    RowViewModel lay(const ChatRecord &r, const ChatListParams &params = {}, const ChatRowEnv &e = env(),
                     int width = 600, const ChatRowState *state = nullptr)
    {
        // A null state, the default, lays the row out as if nothing had happened to it yet; only
        // the voice test passes one, to see its countdown.
        return ChatItemType::layout(r, params, e, width, state);
    }

    // Taps the named area and returns what the tap reached.
    QStringList tap(const ChatRecord &r, const QString &area, const ChatListParams &params = {},
                    bool blocked = false)
    {
        // The model stays in a local variable because the hit area found below is a pointer into
        // it.
        const RowViewModel vm = lay(r, params);
        const HitArea *hit = vm.hit(area);
        // The fatal ASSERT macros need a function returning void, so a missing area is reported
        // here and then answered with an empty list. An expected empty result therefore still
        // requires the area to exist.
        EXPECT_NE(hit, nullptr) << area.toStdString();
        if (!hit)
            return {};
        RecordingActions actions;
        // Set before the tap is performed, so that the action already finds the chat blocked.
        actions.blocked = blocked;
        ChatItemType::perform(*hit, r, params, std::make_shared<ChatRowState>(), nullptr, actions);
        // Some actions finish after perform returns; pending work has to run before the recorded
        // calls are read.
        test_wait::drain();
        return actions.calls;
    }
};

// Builds the body of a forwarded chat from whole records in their own JSON form. The number in
// each name and text shows which record a line came from, and a count of 0 gives an empty list,
// not a missing one.
QString forwardBody(int count)
{
    Json records = Json::array();
    for (int i = 0; i < count; ++i) {
        ChatRecord r = record(0, QStringLiteral("第%1条消息很长很长很长很长").arg(i));
        r.senderDisplayName = QStringLiteral("人%1").arg(i);
        records.push_back(r.toJson());
    }
    Json body = Json::object();
    body["type"] = 2;
    body["fromName"] = "甲";
    body["toName"] = "乙";
    body["chatType"] = 0;
    body["message"] = records;
    return QString::fromStdString(body.dump());
}

// The peer is the caller and "me" the callee in this body, whichever side the row is on. Each arg
// call fills the lowest marker left, so mode has to be given before type.
QString callBody(int type, int mode = 1)
{
    return QStringLiteral(
               R"({"mode":%1,"fromUserId":"peer","fromUserName":"小李","toUserId":"me","toUserName":"我",)"
               R"("type":%2,"time":"00:42"})")
        .arg(mode)
        .arg(type);
}

} // namespace

// Which types get the frame, the menu and the selection mark; the rest show only their time header.
TEST_F(RowsTest, DispatchTableByType)
{
    // Framed and selectable are separate columns because they differ: types 10, 13 and 20 have a
    // frame and a menu but no selection mark.
    struct Case {
        std::int64_t type;
        QString text;
        bool framed;
        bool selectable;
    };
    const QList<Case> cases = {
        {0, "你好", true, true},
        {1, "https://example.com/a.jpg", true, true},
        {2, R"({"voiceUrl":"v","voiceDuration":3})", true, true},
        {10, R"({"content":"@小李 你好"})", true, false},
        {13, callBody(4), true, false},
        {20, "明天开会", true, false},
        {12, R"({"title":"恭喜发财"})", true, true},
        {15, R"({"title":"系统通知"})", false, false},
        {90, "对方已开启好友验证", false, false},
        {3, "x", false, false},
        {4, "x", false, false},
        {21, "x", false, false},
        {88, "x", false, false},
        {100, "x", false, false},
    };
    // Selection has to be switched on for the whole table, otherwise a missing mark would say
    // nothing about the type.
    ChatListParams multi;
    multi.isMultiSelect = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        ChatRecord r = record(c.type, c.text);
        // Gives each row at least the time element, so the types without content can be checked
        // for having that and nothing more.
        r.showTopTime = true;
        const RowViewModel vm = lay(r, multi);
        EXPECT_EQ(vm.inFrame, c.framed);
        EXPECT_EQ(vm.hasLongPressMenu, c.framed);
        EXPECT_EQ(vm.selectionMark, c.selectable);
        EXPECT_EQ(vm.element("select") != nullptr, c.selectable);
        ASSERT_NE(vm.element("time"), nullptr);
        EXPECT_FALSE(vm.texts.first().isEmpty());
        // Not the same as unframed: types 15 and 90 have no frame but still show something, so
        // they must keep a height once the header is gone.
        const bool nothing = c.type == 3 || c.type == 4 || c.type == 21 || c.type == 88 || c.type == 100;
        if (nothing) {
            EXPECT_EQ(vm.texts.size(), 1);
            EXPECT_EQ(vm.elements.size(), 1);
            EXPECT_TRUE(vm.hits.isEmpty());
        }
        // Without a header a type that shows nothing has no height at all.
        r.showTopTime = false;
        // Compares both ways: the empty types must have height 0 and all others in the table must
        // not.
        EXPECT_EQ(lay(r).height == 0, nothing);
    }
}

TEST_F(RowsTest, TextsAreShownWithoutZeroWidthSpaces)
{
    // One mark sits inside a word and one before an ordinary space. Both disappear while the real
    // spaces and the emoji stay, giving "abcd 中文 😀".
    const RowViewModel vm = lay(record(0, QStringLiteral("ab\u200Bcd\u200B 中文 😀")));
    EXPECT_TRUE(vm.texts.contains(QStringLiteral("abcd 中文 😀")));
    for (const QString &t : vm.texts)
        EXPECT_FALSE(t.contains(QChar(0x200B)));
}

// A link inside a text or mention bubble is its own tap area over the bubble's: a tap there opens the
// link as written; the rest of the bubble keeps the long-press menu.
TEST_F(RowsTest, LinksInMessageTextsOpenWhereTheyAreTapped)
{
    struct Case {
        int type;
        QString text;
    };
    const QString link = QStringLiteral("https://example.com/a?b=1");
    // A text message is its own body, while a mention wraps the text in JSON under "content"; both
    // have to produce the same link area.
    const Case cases[] = {
        {0, QStringLiteral("看这个 ") + link + QStringLiteral(" 好吗")},
        {10, QString::fromStdString(
                 Json{{"content", ("@甲 " + link).toStdString()}, {"userIds", Json::array()}}.dump())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // Both sides are tried because the bubble sits elsewhere in each, and the link's rectangle
        // has to move with it.
        for (const bool own : {false, true}) {
            const ChatRecord r = record(c.type, c.text, own);
            const RowViewModel vm = lay(r);
            const HitArea *area = vm.hit(QStringLiteral("link"));
            ASSERT_NE(area, nullptr);
            EXPECT_EQ(area->argument, link);
            EXPECT_TRUE(vm.contentRect.contains(area->rect.center()));
            // hit looks an area up by name and hitAt by position. This point lies in both the link
            // and the bubble, so it shows which of the two wins.
            const HitArea *atLink = vm.hitAt(area->rect.center());
            ASSERT_NE(atLink, nullptr);
            EXPECT_EQ(atLink->action, Action::OpenLink);
            EXPECT_EQ(tap(r, QStringLiteral("link")), QStringList{"link(" + link + ")"});
            // Outside the link the bubble answers with its menu.
            const HitArea *corner = vm.hitAt(vm.contentRect.topLeft() + QPoint(1, 1));
            ASSERT_NE(corner, nullptr);
            EXPECT_EQ(corner->action, Action::LongPressMenu);
        }
    }
    // Plain text has no link area.
    EXPECT_EQ(lay(record(0, QStringLiteral("没有链接"))).hit(QStringLiteral("link")), nullptr);
}

TEST_F(RowsTest, ForwardCardShowsAtMostFourLines)
{
    // Pairs of records sent and lines expected: 7 is cut to 4, 2 stays 2, and 0 gives a card with
    // its title and footer but no lines.
    for (const auto &[count, lines] : {std::pair{7, 4}, std::pair{2, 2}, std::pair{0, 0}}) {
        SCOPED_TRACE(count);
        const RowViewModel vm = lay(record(11, forwardBody(count)));
        const auto found = vm.elementsWithRole("forward.line");
        ASSERT_EQ(found.size(), lines);
        // With no records there is no first line, and indexing the empty list would be out of
        // bounds.
        if (lines) {
            // The text has 13 characters; the line keeps the first 10 and adds three dots. The
            // sender's name in front is not part of that count.
            EXPECT_EQ(found[0]->text, QStringLiteral("人0:第0条消息很长很长很..."));
        }
        EXPECT_TRUE(vm.texts.contains(QStringLiteral("甲和乙的聊天记录")));
        EXPECT_TRUE(vm.texts.contains(QStringLiteral("聊天记录")));
    }
    EXPECT_EQ(tap(record(11, forwardBody(2)), "forward"), QStringList{"forward"});
}

// The text bubble follows the bubble stored on the record; decorated bubbles (voice) follow the
// user's current choice, also after it changes.
TEST_F(RowsTest, StoredBubbleAndChosenBubble)
{
    ChatRecord text = record(0, QStringLiteral("hi"), true);
    text.bubble = -1;
    ChatRecord voice = record(2, R"({"voiceUrl":"v","voiceDuration":3})", true);
    voice.bubble = -1;
    // Two choices are laid out in turn. The text bubble must give the same blue box for both,
    // while the voice bubble's picture name has to change from 3 to 5.
    for (int chosen : {3, 5}) {
        SCOPED_TRACE(chosen);
        const RowViewModel t = lay(text, {}, env(chosen));
        ASSERT_NE(t.element("bubble"), nullptr);
        EXPECT_EQ(t.element("bubble")->kind, ElementKind::Box);
        EXPECT_EQ(t.element("bubble")->color.rgba(), 0xFF487BDFu);
        EXPECT_EQ(t.element("content")->color, QColor(Qt::white));
        const RowViewModel v = lay(voice, {}, env(chosen));
        ASSERT_NE(v.element("bubble"), nullptr);
        EXPECT_EQ(v.element("bubble")->kind, ElementKind::BubbleImage);
        EXPECT_TRUE(v.element("bubble")->source.endsWith(QStringLiteral("/%1.png").arg(chosen)));
    }
    // A stored picture bubble is drawn as its nine-patch; an id without one stays the plain box.
    text.bubble = 4;
    // Only the record's bubble changed here; the user's choice plays no part. The picture name
    // carries the side, "right" for an own row, as well as the id.
    const RowViewModel stored = lay(text);
    EXPECT_EQ(stored.element("bubble")->kind, ElementKind::NinePatch);
    EXPECT_TRUE(stored.element("bubble")->source.endsWith(QStringLiteral("qipao_right_4.9.png")));
    // An id without a picture must not leave the row without a background, so it falls back to the
    // box.
    text.bubble = 99;
    EXPECT_EQ(lay(text).element("bubble")->kind, ElementKind::Box);
    // Others' decorated rows use the record's bubble (absent: the plain card box).
    ChatRecord theirs = record(2, R"({"voiceUrl":"v","voiceDuration":3})");
    // The user's choice of 3 is passed in but must not show on someone else's row; only the
    // record's own bubble, set to 7 next, brings a picture.
    EXPECT_EQ(lay(theirs, {}, env(3)).element("bubble")->kind, ElementKind::Box);
    theirs.bubble = 7;
    EXPECT_TRUE(lay(theirs, {}, env(3)).element("bubble")->source.endsWith(QStringLiteral("/7.png")));
}

TEST_F(RowsTest, MediaUploadProgressAndRetry)
{
    struct Case {
        std::int64_t type;
        std::optional<std::int64_t> status;
        std::optional<std::int64_t> progress;
        bool own;
        QString text;
        std::optional<qreal> ring; // none: no ring; -1: indeterminate
    };
    const QString video = R"({"videoUrl":"https://example.com/v.mp4","videoUrlCover":""})";
    // Status 0 is an upload under way and 2 a failed one. The percentage is held between 0 and 99,
    // so 100 and 120 show 99 and -5 shows 0. Only the video rows have a ring: 42 gives 0.42, while
    // 0 or no progress gives -1. Other people's rows show neither progress nor retry, whatever the
    // record says.
    const QList<Case> cases = {
        {6, 0, 0, true, "上传中 0%", -1},
        {6, 0, std::nullopt, true, "上传中 0%", -1},
        {6, 0, 100, true, "上传中 99%", 0.99},
        {6, 0, 42, true, "上传中 42%", 0.42},
        {6, 0, 50, false, "", std::nullopt},
        {6, 2, 0, true, "重试", std::nullopt},
        {1, 0, 120, true, "上传中 99%", std::nullopt},
        {1, 0, -5, true, "上传中 0%", std::nullopt},
        {1, 2, 0, true, "重试", std::nullopt},
        {1, 2, 0, false, "", std::nullopt},
    };
    for (const Case &c : cases) {
        // The -9 stands for an absent value in the trace, as it cannot be mistaken for any status
        // or progress in the table.
        SCOPED_TRACE(QStringLiteral("type %1 status %2 progress %3 own %4")
                         .arg(c.type)
                         .arg(c.status.value_or(-9))
                         .arg(c.progress.value_or(-9))
                         .arg(c.own)
                         .toStdString());
        ChatRecord r =
            record(c.type, c.type == 6 ? video : QStringLiteral("https://example.com/a.jpg"), c.own);
        r.sendStatus = c.status;
        r.uploadProgress = c.progress;
        const RowViewModel vm = lay(r);
        const Element *progress = vm.element("progress.text");
        const Element *retry = vm.element("retry");
        // A row shows the progress text or the retry label; with neither element present the empty
        // string matches the cases that expect nothing.
        const QString shownText = progress ? progress->text : retry ? retry->text : QString();
        EXPECT_EQ(shownText, c.text);
        const Element *ring = vm.element("progress");
        // Must be fatal, because the expected value is dereferenced below and is absent for the
        // rows without a ring.
        ASSERT_EQ(ring != nullptr, c.ring.has_value());
        if (ring) {
            EXPECT_NEAR(ring->value, *c.ring, 1e-9);
        }
        // Media keep their own "重试"; they never get the unsent mark.
        EXPECT_EQ(vm.hit("retry.mark"), nullptr);
    }
}

TEST_F(RowsTest, MediaTaps)
{
    ChatListParams params;
    QStringList retried;
    // The list's callbacks write to retried and not to RecordingActions, so a retry shows up there
    // while tap itself returns an empty list.
    params.onRetryImage = [&](const ChatRecord &r) {
        retried << "image:" + r.fingerPrintOfProtocal.value_or("");
    };
    params.onRetryVideo = [&](const ChatRecord &r) {
        retried << "video:" + r.fingerPrintOfProtocal.value_or("");
    };
    const QString url = QStringLiteral("https://example.com/a.jpg");
    EXPECT_EQ(tap(record(1, url), "image"), QStringList{"viewer(" + url + ")"});
    ChatRecord failedImage = record(1, url, true);
    // Status 2 is what brings up the retry area; the same picture without it opens the viewer.
    failedImage.sendStatus = 2;
    EXPECT_TRUE(tap(failedImage, "retry", params).isEmpty());
    EXPECT_EQ(retried, QStringList{"image:fp-1"});
    // Without the list's callback the retry does nothing.
    EXPECT_TRUE(tap(failedImage, "retry").isEmpty());

    // A local picture that exists is shown 120 by 160 without a tap of its own.
    ChatRecord local = record(1, url, true);
    local.localImagePath = QStringLiteral("/exists/a.jpg");
    const RowViewModel vm = lay(local);
    ASSERT_NE(vm.element("image"), nullptr);
    EXPECT_EQ(vm.element("image")->kind, ElementKind::LocalImage);
    EXPECT_EQ(vm.element("image")->rect.size(), QSizeF(120, 160));
    EXPECT_EQ(vm.hit("image"), nullptr);
    // Only the path changes: when the local file is not there, the row goes back to the picture
    // from its address.
    local.localImagePath = QStringLiteral("/gone/a.jpg");
    EXPECT_EQ(lay(local).element("image")->kind, ElementKind::NetImage);

    const QString video =
        R"({"videoUrl":"https://example.com/v.mp4","videoUrlCover":"https://example.com/c.jpg"})";
    EXPECT_EQ(tap(record(6, video), "video"), QStringList{"video(https://example.com/v.mp4)"});
    ChatRecord uploading = record(6, video, true);
    // The video area is still there during the upload, since tap would report a missing one, but
    // tapping it neither plays nor retries.
    uploading.sendStatus = 0;
    EXPECT_TRUE(tap(uploading, "video", params).isEmpty());
    uploading.sendStatus = 2;
    // Cleared so that the final comparison sees only the retry from the tap that follows.
    retried.clear();
    // After a failure the whole video area retries, so the tap goes to the list's callback instead
    // of the player.
    tap(uploading, "video", params);
    EXPECT_EQ(retried, QStringList{"video:fp-6"});
    // Without an address there is nothing to play, and the row then offers no tap area at all.
    EXPECT_EQ(lay(record(6, R"({"videoUrl":"","videoUrlCover":""})")).hit("video"), nullptr);
}

TEST_F(RowsTest, CallTextsBySideAndCallBack)
{
    struct Case {
        int type;
        QString own;
        QString others;
    };
    // The wording depends on whose row it is: type 3 reads as busy on the own side and as
    // cancelled on the other. Type 4 adds the "time" from the body, and a type without a text,
    // here 7, gives an empty label.
    const QList<Case> cases = {
        {1, "已取消", "对方已取消"},
        {2, "已拒绝", "对方已拒绝"},
        {3, "对方正忙", "对方已取消"},
        {4, "聊天时长：00:42", "聊天时长：00:42"},
        {7, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // Only the record's side changes between these two lines; the body names the same caller
        // in both, so the wording must come from the side.
        EXPECT_EQ(lay(record(13, callBody(c.type), true)).element("call.text")->text, c.own);
        EXPECT_EQ(lay(record(13, callBody(c.type), false)).element("call.text")->text, c.others);
    }
    // I was called: the peer is the caller; I called: the peer is the callee.
    EXPECT_EQ(tap(record(13, callBody(4, 2)), "call"), QStringList{"call(peer,小李,2)"});
    // The shared body has the peer as caller, so calling out needs a body of its own, with "me" as
    // the sender and p2 as the one to call back.
    const QString outgoing =
        R"({"mode":1,"fromUserId":"me","fromUserName":"我","toUserId":"p2","toUserName":"小王","type":4})";
    EXPECT_EQ(tap(record(13, outgoing, true), "call"), QStringList{"call(p2,小王,1)"});
    // Either side blocked: the tap does nothing.
    EXPECT_TRUE(tap(record(13, callBody(4)), "call", {}, true).isEmpty());
    // The icon follows the mode and the side.
    EXPECT_EQ(lay(record(13, callBody(1, 1), true)).element("call.icon")->source,
              QStringLiteral("call_voice_right"));
    // Mode 2 picks the video icon and a received row the left one; the check before it covers mode
    // 1 on the own side.
    EXPECT_EQ(lay(record(13, callBody(1, 2))).element("call.icon")->source,
              QStringLiteral("call_video_left"));
}

namespace {

// Reports positions the test chooses, as the real player does while it plays.
class FakePlayer : public WindowsVoicePlayback {
public:
    ProgressCallback progress;
    ErrorCallback error;
    const void *owner = nullptr;
    QString url;
    QStringList stops;
    // Keeps what it was given and finishes at once. No sound plays and no time passes, so the
    // countdown moves only when the test calls the stored callbacks.
    QCoro::Task<void> play(const void *o, QString u, ErrorCallback onError,
                           ProgressCallback onProgress) override
    {
        owner = o;
        url = u;
        error = onError;
        progress = onProgress;
        co_return;
    }
    void stop(const void *) override { stops << "stop"; }
};

} // namespace

TEST_F(RowsTest, VoiceCountsDownAndBack)
{
    FakePlayer player;
    // The instance is a plain pointer to a local object, so it has to be cleared before the test
    // ends; otherwise later code would reach a player that no longer exists.
    WindowsVoicePlayback::setInstance(&player);
    const ChatRecord r = record(2, R"({"voiceUrl":"https://example.com/v.aac","voiceDuration":10})");
    auto state = std::make_shared<ChatRowState>();
    int repaints = 0;
    // Counts the redraw requests, which is how the row asks to be laid out again after a progress
    // report.
    state->repaint = [&] { ++repaints; };
    // Lays the row out afresh on each call, so a changed label can only come from what the
    // callbacks wrote into the state.
    auto label = [&] { return lay(r, {}, env(), 600, state.get()).element("voice.label")->text; };
    EXPECT_EQ(label(), QStringLiteral("10\""));
    const RowViewModel vm = lay(r);
    RecordingActions actions;
    ChatItemType::perform(*vm.hit("voice"), r, {}, state, nullptr, actions);
    // The player is started through a coroutine that may not have run when perform returns;
    // calling the callback before it is set would fail.
    WAIT_TRUE(player.progress != nullptr, 2000);
    // The row state serves as the owner token, so it is the state's address and not the record's
    // that ties playback to a row.
    EXPECT_EQ(player.owner, state.get());
    EXPECT_EQ(player.url, QStringLiteral("https://example.com/v.aac"));
    // The label is the duration less the whole seconds played, never below 0: 1500 ms leaves 9,
    // 9999 ms leaves 1, and 12000 ms stays at 0. A report of 0 ms puts the full 10 back.
    const QList<std::pair<int, QString>> steps = {{0, "10\""},   {1500, "9\""},  {4000, "6\""},
                                                  {9999, "1\""}, {10000, "0\""}, {12000, "0\""},
                                                  {0, "10\""}};
    for (const auto &[ms, text] : steps) {
        player.progress(std::chrono::milliseconds(ms));
        EXPECT_EQ(label(), text) << ms;
    }
    // One redraw per report, even where the label stays the same, as between 10000 and 12000 ms.
    EXPECT_EQ(repaints, steps.size());
    // A player error is toasted; after the row is gone late callbacks do nothing.
    player.error(QStringLiteral("播放失败"));
    // Marks the row as gone while the test still holds the state, so the callbacks below can be
    // called and seen to change nothing.
    state->disposed = true;
    player.error(QStringLiteral("迟到"));
    player.progress(std::chrono::milliseconds(3000));
    EXPECT_EQ(actions.calls, QStringList{"toast(播放失败)"});
    // The 3000 ms report would have left 7 here; the 10 from the last step shows that it was
    // ignored.
    EXPECT_EQ(state->voiceRemaining.value(QStringLiteral("https://example.com/v.aac")), 10);
    WindowsVoicePlayback::setInstance(nullptr);
}

TEST_F(RowsTest, UnreadableBodies)
{
    // A voice body that does not read: 0" and the tap says so.
    const ChatRecord voice = record(2, QStringLiteral("not json"));
    EXPECT_EQ(lay(voice).element("voice.label")->text, QStringLiteral("0\""));
    EXPECT_EQ(tap(voice, "voice"), QStringList{"toast(语音消息格式无效)"});
    // Other types show their raw text in a plain bubble.
    for (std::int64_t type : {5, 6, 7, 8, 9, 10, 11, 13, 14, 17, 18, 19}) {
        SCOPED_TRACE(type);
        const RowViewModel vm = lay(record(type, QStringLiteral("{broken")));
        EXPECT_TRUE(vm.texts.contains(QStringLiteral("{broken")));
        EXPECT_EQ(vm.element("bubble")->kind, ElementKind::Box);
    }
}

TEST_F(RowsTest, CardTexts)
{
    struct Case {
        std::int64_t type;
        QString body;
        QStringList texts; // shown, in order, among the row's texts
        QString area;
        QString call;
    };
    // Several rows pin fallbacks. A file length that is no number, "abc", counts as 0. A location
    // without title or address gets default labels. An order name of 16 characters is cut to 15
    // plus dots. Numeric room ids are passed on as text. A null "merId" adds nothing to the live
    // call, while 5 adds "shop". A drama without tags or counts keeps its separators and shows
    // zeros.
    const QList<Case> cases = {
        {5,
         R"({"fileName":"报告.pdf","fileLength":"abc","fileUrl":"https://example.com/f.pdf"})",
         {"报告.pdf", OtherUtils::formatFileSize("0")},
         "file",
         "file(https://example.com/f.pdf)"},
        {5,
         R"({"fileName":"a.zip","fileLength":"2048","fileUrl":"u"})",
         {"a.zip", OtherUtils::formatFileSize("2048")},
         "file",
         "file(u)"},
        {7, R"({"userId":"u7","nickName":"老张"})", {"老张", "个人名片"}, "card", "profile(u7,2,-)"},
        {8,
         R"({"title":"天安门广场","address":"北京市东城区","latitude":39.9,"longitude":116.4})",
         {" 天安门广场", " 北京市东城区"},
         "location",
         "map"},
        {8, R"({"latitude":39.9,"longitude":116.4})", {" 位置", " 查看地图"}, "location", "map"},
        {14,
         R"({"productId":1,"image":"i","name":"一二三四五六七八九十一二三四五六","price":"9.90","orderNo":"NO1"})",
         {"订单号: NO1", "一二三四五六七八九十一二三四五...", "￥9.90"},
         "order.copy",
         "copy(NO1)"},
        {14, R"({"name":"茶","price":"1"})", {"茶", "￥1"}, "order", "shop"},
        {17,
         R"({"liveCoverUrl":"c","liveRoomTitle":"晚间直播","liveDescription":"聊聊天","liveRoomCode":"RC","liveRoomNo":"42"})",
         {"晚间直播", "聊聊天"},
         "live",
         "live(RC,42)"},
        // Another client's card: numbers in the room's code and number, and the other keys of the room
        // record.
        {17,
         R"({"liveRoomTitle":"晚间直播","liveDescription":"聊聊天","liveRoomCode":20002,"liveRoomNo":42,"liveUserId":20002,"likeCount":5,"receiveIntegral":0,"merId":null,"liveUserTotalCount":8})",
         {"晚间直播", "聊聊天"},
         "live",
         "live(20002,42)"},
        // A room with a shop: the card's record names its merchant and the entry carries it.
        {17,
         R"({"liveRoomTitle":"带货直播","liveRoomCode":"RC","liveRoomNo":"43","merId":5})",
         {"带货直播"},
         "live",
         "live(RC,43,shop)"},
        {18,
         R"({"id":7,"coverUrl":"c","name":"短剧","episodes":20,"tags":"都市","playedCount":300})",
         {"短剧", "全20集 | 都市 | 300播放"},
         "drama",
         "drama"},
        {18, R"({"id":8,"name":"无数"})", {"无数", "全0集 |  | 0播放"}, "drama", "drama"},
        {19,
         R"({"id":3,"img":"i","name":"读书会","description":"每周一本"})",
         {"读书会", "每周一本"},
         "circle",
         "circle"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        const RowViewModel vm = lay(record(c.type, c.body));
        // Starts below the first index, so a text at position 0 passes. Each later text has to be
        // found further on, and a missing one gives -1, which is never greater.
        int at = -1;
        for (const QString &t : c.texts) {
            const int found = vm.texts.indexOf(t);
            EXPECT_GT(found, at) << t.toStdString() << " in " << vm.texts.join(" / ").toStdString();
            at = found;
        }
        // Compares the complete list, so a tap that did anything besides the expected call would
        // fail as well.
        EXPECT_EQ(tap(record(c.type, c.body), c.area), QStringList{c.call});
    }
    // No order number: no copy line.
    EXPECT_EQ(lay(record(14, R"({"name":"茶"})")).hit("order.copy"), nullptr);
}

TEST_F(RowsTest, ReplyMentionAndNoticeTexts)
{
    const RowViewModel reply = lay(
        record(9, R"({"reply":"原来的话","msg":"回复内容","replyName":"一二三四五六七八","replyType":0})"));
    EXPECT_TRUE(reply.texts.contains(QStringLiteral("回复内容")));
    // The quoted sender's name, then the quoted message in its reduced form.
    EXPECT_EQ(reply.element("quote.name")->text, QStringLiteral("一二三四五六...: "));
    // The quoted name above keeps six of its eight characters before the dots, while the quoted
    // message is short enough to appear whole.
    EXPECT_EQ(reply.element("quote.text")->text, QStringLiteral("原来的话"));
    // The quote stands in a box of its own under the reply bubble, not inside it.
    EXPECT_GT(reply.element("quote.box")->rect.top(), reply.element("bubble")->rect.bottom());
    EXPECT_TRUE(
        lay(record(10, R"({"content":"@小李 看这里"})")).texts.contains(QStringLiteral("@小李 看这里")));
    const RowViewModel notice = lay(record(20, QStringLiteral("周五放假"), true));
    EXPECT_TRUE(notice.texts.contains(QStringLiteral("群公告")));
    EXPECT_TRUE(notice.texts.contains(QStringLiteral("周五放假")));
    // The own bubble has a dark background that needs white text; the next check makes sure that
    // the other side does not get white too.
    EXPECT_EQ(notice.element("notice.header")->color, QColor(Qt::white));
    EXPECT_NE(lay(record(20, QStringLiteral("x"))).element("notice.header")->color, QColor(Qt::white));
    // On a chosen picture the own header stays white: the picture is drawn in its deep shade.
    const RowViewModel onPicture = lay(record(20, QStringLiteral("x"), true), {}, env(5));
    EXPECT_EQ(onPicture.element("notice.header")->color, QColor(Qt::white));
    EXPECT_TRUE(onPicture.element("bubble")->deep);
}

// The row frame: avatars and their taps, name lines, read marks and the selection mark.
TEST_F(RowsTest, RowFrame)
{
    struct Case {
        bool own;
        std::int64_t chatType;
        QString avatarCall;
        bool nameLine;
    };
    // In a group the other person's avatar passes the group id along, while in a direct chat there
    // is none, shown as "-". The own avatar goes to /myInfo in both. The name line depends on the
    // chat type alone, so own group rows have it too.
    const QList<Case> cases = {
        {false, 2, "profile(peer,1,g1)", true},
        {false, 0, "profile(peer,4,-)", false},
        {true, 0, "/myInfo", false},
        {true, 2, "/myInfo", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("own %1 chatType %2").arg(c.own).arg(c.chatType).toStdString());
        ChatRecord r = record(0, QStringLiteral("hello"), c.own, c.chatType);
        // The group id is set for group rows only, since the expected profile call has to carry
        // it.
        if (c.chatType == 2)
            r.gId = QStringLiteral("g1");
        const RowViewModel vm = lay(r);
        EXPECT_EQ(tap(r, "avatar"), QStringList{c.avatarCall});
        EXPECT_EQ(vm.element("name") != nullptr, c.nameLine);
        if (c.nameLine) {
            EXPECT_EQ(vm.element("name")->text, r.senderDisplayName.value());
        }
        // Own rows stand on the right, the others' on the left.
        const QRect avatar = vm.hit("avatar")->rect;
        // Bounds for a row 600 wide, the default width of lay.
        EXPECT_EQ(c.own ? avatar.right() > 500 : avatar.left() < 100, true);
        // The content must lie on the inner side of the avatar without touching it, which swaps
        // direction with the side.
        EXPECT_EQ(c.own ? vm.contentRect.right() < avatar.left() : vm.contentRect.left() > avatar.right(),
                  true);
    }

    struct ReadCase {
        bool showReadMark;
        bool own;
        std::int64_t chatType;
        std::optional<std::int64_t> readState;
        QString mark; // empty: none
    };
    // A mark needs all three: the list asks for it, the row is one's own, and the chat is a direct
    // one. Each of the last three rows breaks one condition. A missing read state counts as read;
    // only an explicit 0 is unread.
    const QList<ReadCase> reads = {
        {true, true, 0, 0, "unread"}, {true, true, 0, 1, "read"}, {true, true, 0, std::nullopt, "read"},
        {true, true, 2, 0, ""},       {true, false, 0, 0, ""},    {false, true, 0, 0, ""},
    };
    for (const ReadCase &c : reads) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4")
                         .arg(c.showReadMark)
                         .arg(c.own)
                         .arg(c.chatType)
                         .arg(c.readState.value_or(-1))
                         .toStdString());
        ChatRecord r = record(0, QStringLiteral("hello"), c.own, c.chatType);
        r.readState = c.readState;
        ChatListParams params;
        params.showReadMark = c.showReadMark;
        const RowViewModel vm = lay(r, params); // the element lives in the model
        const Element *mark = vm.element("read");
        EXPECT_EQ(mark ? mark->source : QString(), c.mark);
    }

    // The selection mark shows the record's check; its tap uses the list's toggle when given.
    ChatRecord r = record(0, QStringLiteral("hello"));
    r.check = true;
    ChatListParams multi;
    multi.isMultiSelect = true;
    EXPECT_EQ(lay(r, multi).element("select")->source, QStringLiteral("selected"));
    r.check = false;
    EXPECT_EQ(lay(r, multi).element("select")->source, QStringLiteral("not_selected"));
    // Without a callback from the list the toggle goes to the actions, with the message's
    // fingerprint as its key.
    EXPECT_EQ(tap(r, "select", multi), QStringList{"select(fp-0)"});
    QStringList toggled;
    multi.onSelect = [&](const ChatRecord &rec) { toggled << rec.fingerPrintOfProtocal.value_or(""); };
    // Once the list supplies a callback it takes the place of the action, so a tap does not toggle
    // twice.
    EXPECT_TRUE(tap(r, "select", multi).isEmpty());
    EXPECT_EQ(toggled, QStringList{"fp-0"});
}

TEST_F(RowsTest, UnsentOwnMessageRetryMark)
{
    QStringList resent;
    ChatListParams params;
    params.onRetrySend = [&](const ChatRecord &r) { resent << r.fingerPrintOfProtocal.value_or(""); };
    ChatRecord own = record(0, QStringLiteral("离线时发的"), true);
    own.sendStatus = 2;
    const RowViewModel vm = lay(own, params);
    const HitArea *mark = vm.hit("retry.mark");
    // Fatal because the position check below reads through the pointer.
    ASSERT_NE(mark, nullptr);
    // On the free side: left of the own bubble.
    EXPECT_LT(mark->rect.right(), vm.contentRect.left());
    // The resend goes through the list's callback alone, so the recorder must stay empty.
    EXPECT_TRUE(tap(own, "retry.mark", params).isEmpty());
    EXPECT_EQ(resent, QStringList{"fp-0"});
    // Only status 2 counts as unsent; 0, 1 and a record without any status must not offer a
    // resend.
    for (std::optional<std::int64_t> status :
         {std::optional<std::int64_t>(0), std::optional<std::int64_t>(1), std::optional<std::int64_t>()}) {
        own.sendStatus = status;
        EXPECT_EQ(lay(own, params).hit("retry.mark"), nullptr);
    }
    ChatRecord theirs = record(0, QStringLiteral("x"));
    // The same failed status on someone else's message is ignored, because only own messages can
    // be sent again.
    theirs.sendStatus = 2;
    EXPECT_EQ(lay(theirs, params).hit("retry.mark"), nullptr);
}

TEST_F(RowsTest, PictureTileWidthFollowsPixelRatio)
{
    // The width is 120 times the ratio, rounded and held between 120 and 720: 5.99 gives 718.8 and
    // so 719, 8.0 would give 960 and is cut to 720, and 0.5 would give 60 and is raised to 120.
    const QList<std::pair<double, int>> cases = {{1.0, 120},  {1.5, 180}, {2.0, 240},
                                                 {5.99, 719}, {8.0, 720}, {0.5, 120}};
    for (const auto &[dpr, px] : cases)
        EXPECT_EQ(GroupZone::pixels(dpr, 120), px) << dpr;
    const QString url = ImageCdnUrl::cdnOrigin() + QStringLiteral("/chat/a.jpg");
    ChatRowEnv e = env();
    // A ratio of 1.5 makes the requested width 180, the number used for the converted address
    // below.
    e.dpr = 1.5;
    const RowViewModel vm = lay(record(1, url), {}, e);
    EXPECT_EQ(vm.element("image")->source, OssImageUtil::convertUrl(url, 180));
    // The ratio changes which picture is fetched, not the size of the tile in the row.
    EXPECT_EQ(vm.element("image")->rect.height(), GroupZone::kHeight);
    // The viewer gets the original address, not the resized one.
    EXPECT_EQ(vm.hit("image")->argument, url);
}

TEST_F(RowsTest, LongPressMenuGetsTheContentRectangle)
{
    QRect got;
    QString fp;
    ChatListParams params;
    params.onLongPressMenu = [&](const ChatRecord &r, const QRect &rect) {
        got = rect;
        fp = r.fingerPrintOfProtocal.value_or("");
    };
    const ChatRecord r = record(0, QStringLiteral("长按我"));
    const RowViewModel vm = lay(r, params);
    RecordingActions actions;
    // The last argument is deliberately unlike the laid-out rectangle, to show that the callback
    // receives the rectangle passed by the caller. The menu action needs neither a row state nor a
    // parent, so both are null.
    ChatItemType::perform(*vm.hit("content"), r, params, nullptr, nullptr, actions, QRect(5, 6, 70, 80));
    EXPECT_EQ(got, QRect(5, 6, 70, 80));
    EXPECT_EQ(fp, QStringLiteral("fp-0"));
    // The menu's area covers the whole content rectangle, so a long press anywhere in the bubble
    // can reach it unless another area lies on top.
    EXPECT_EQ(vm.hit("content")->rect, vm.contentRect);
}

} // namespace rows_chat_item_type_test
