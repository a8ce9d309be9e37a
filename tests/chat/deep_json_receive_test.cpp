#include <QLoggingCategory>

#include <functional>

#include "app/utils/json_util.h"
#include "app/views/chat/entity/msg_body_root.h"
#include "app/views/chat/list/chat_message_list_model.h"
#include "app/views/chat/rows/chat_item_delegate.h"
#include "app/views/meeting/call_entity.h"
#include "app/views/meeting/call_waiting_service.h"
#include "app/views/meeting/video_chat_vm.h"
#include "app/views/message/session_vm.h"
#include "tests/chat/chat_screen_fixture.h"
#include "tests/support/deep_json.h"
#include "tests/support/diagnostics_log.h"
#include "tests/support/scoped_media_rooms.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace deep_json_receive_test {

namespace {

const QString kMe = QStringLiteral("me");
const QString kPeer = QStringLiteral("p1");
// The service's IM identity as the client is configured in the tests, and its notices' conversation.
const QString kService = QStringLiteral("0");
const QString kNotices = QStringLiteral("10000");
QString kUnreadable()
{
    return S::current()->chat_unreadable_message();
}

QString sessionOf(const QString &uid)
{
    return ImClientPlatform::desktop.sessionIdFor(uid);
}

QString chatBody(const QString &from, const QString &to, const QString &content, std::int64_t type = 0,
                 std::int64_t chatType = 0, const QString &parentFp = QString())
{
    return json_util::dump(
        MsgBodyRoot::outgoing(from, to, content, chatType, type, QStringLiteral("小林"), parentFp, 3)
            .toJson());
}

int refusals()
{
    return diagnostics_log::count(
        QStringLiteral("%1 tooDeep\n").arg(QString::fromLatin1(DesktopDiagnostics::kJsonTooDeepEvent)));
}

// Nesting around the bound and far past it, the deep value before or after the other keys.

// The client connected to the service's IM side, frames written to it as the service writes them.
class DeepJsonReceiveTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        // The receive path's debug line holds each frame's content whole: megabytes of brackets here.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        ChatScreenTest::SetUp();
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
        connectIm();
        m_media = std::make_unique<ScopedFakeMediaRooms>();
    }

    void TearDown() override
    {
        VideoChatVM::instance().disposeVideo();
        m_media.reset();
        ChatScreenTest::TearDown();
        QLoggingCategory::setFilterRules(QString());
    }

    // One frame's text on the connection, then a plain message behind it: frames are handled in order, so
    // once that one is stored the first has been handled too.
    void deliverText(const QString &frameText)
    {
        ASSERT_TRUE(dev().im().sendText(dev().im().latestConnection(), frameText));
        const QString marker = QStringLiteral("marker-%1").arg(++m_markers);
        const QString markerFrame = Protocol::data(kMe, sessionOf(QStringLiteral("p9")), marker, 3,
                                                   chatBody(QStringLiteral("p9"), kMe, QStringLiteral("·")))
                                        .toText();
        ASSERT_TRUE(dev().im().sendText(dev().im().latestConnection(), markerFrame));
        ASSERT_TRUE(test_wait::until(
            [&] { return ChatVM::instance().getMessageByFp(QStringLiteral("p9"), 0, marker) != nullptr; },
            10000));
    }

    void deliver(std::int64_t typeu, const QString &from, const QString &dataContent, const QString &fp)
    {
        deliverText(Protocol::data(kMe, from, fp, typeu, dataContent).toText());
    }

    // The rows of the conversation's chat screen as laid out for its list, by fingerprint.
    QHash<QString, QStringList> openAndLayOut(const QString &id, int rows)
    {
        QHash<QString, QStringList> texts;
        auto *chat = openRoute<Chat>(session(0, id));
        EXPECT_TRUE(test_wait::until([&] { return chat->historyLoaded(); }, 10000));
        test_wait::drain();
        ChatMessageList *list = chat->messageList();
        EXPECT_EQ(list->rowCount(), rows);
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            const ChatRecord record = index.data(ChatMessageListModel::RecordRole).value<ChatRecord>();
            texts.insert(record.fingerPrintOfProtocal.value_or(QString()),
                         list->delegate()->viewModel(index, 480).texts);
        }
        EXPECT_TRUE(host().pop());
        test_wait::drain();
        return texts;
    }

    int m_markers = 0;

private:
    std::unique_ptr<ScopedFakeMediaRooms> m_media;
};

// Frames whose body nests deep: read and acted on up to the bound, refused past it with one diagnostics
// line, and the client lives on. The last kind nests the frame itself rather than its body.
TEST_F(DeepJsonReceiveTest, FramesAreTakenOrRefusedByTheNestingBound)
{
    host().setRoot(true); // an incoming call shows on the root navigator
    using Taken = std::function<bool(const QString &key)>;
    struct Kind {
        const char *name;
        std::int64_t typeu;
        QString from;
        std::function<QString(const QString &key)> body;
        Taken taken;
        bool nestFrame = false;
    };
    const Kind kinds[] = {
        {"one-to-one message", 3, sessionOf(kPeer),
         [](const QString &) { return chatBody(kPeer, kMe, QStringLiteral("你好")); },
         [](const QString &key) { return ChatVM::instance().getMessageByFp(kPeer, 0, key) != nullptr; }},
        {"group message", 45, sessionOf(kPeer),
         [](const QString &key) {
             return chatBody(kPeer, QStringLiteral("g1"), QStringLiteral("大家好"), 0, 2, key);
         },
         [](const QString &key) {
             return ChatVM::instance().getMessageByFp(QStringLiteral("g1"), 2, key) != nullptr;
         }},
        {"call invitation", 17, sessionOf(kPeer),
         [](const QString &key) {
             CallEntity call;
             call.mode = 2;
             call.fromUserId = kPeer;
             call.toUserId = kMe;
             call.chanId = key;
             return call.toJsonText();
         },
         [](const QString &key) {
             const auto &call = CallWaitingService::instance().incomingCall();
             const bool rang = call && call->chanId == key;
             VideoChatVM::instance().disposeVideo();
             return rang;
         }},
        {"group renamed by the service", 51, kService,
         [](const QString &key) {
             return json_util::dump(Json{{"gid", key.toStdString()}, {"nnewGroupName", "新名字"}});
         },
         [](const QString &key) { return SessionVm::instance().getSessionByToUid(key, 2).has_value(); }},
        {"one-to-one message in a nested frame", 3, sessionOf(kPeer),
         [](const QString &) { return chatBody(kPeer, kMe, QStringLiteral("你好")); },
         [](const QString &key) { return ChatVM::instance().getMessageByFp(kPeer, 0, key) != nullptr; },
         true},
    };
    int n = 0;
    for (const Kind &kind : kinds) {
        for (const deep_json::Depth &d : deep_json::kDepths) {
            SCOPED_TRACE(d.trace(kind.name));
            const QString key = QStringLiteral("k%1").arg(++n);
            const int before = refusals();
            if (kind.nestFrame) {
                const QString frame =
                    Protocol::data(kMe, kind.from, key, kind.typeu, kind.body(key)).toText();
                deliverText(deep_json::withDeepKey(frame, d.depth, d.first));
            } else {
                deliver(kind.typeu, kind.from, deep_json::withDeepKey(kind.body(key), d.depth, d.first), key);
            }
            EXPECT_EQ(kind.taken(key), d.readable());
            EXPECT_EQ(refusals(), before + (d.readable() ? 0 : 1));
        }
    }
}

// Messages whose content nests deep are kept, and their chats open with every row laid out: the content
// read up to the bound, a short unreadable line past it (never the raw brackets), and one diagnostics line
// for each refused content however often its row is laid out.
TEST_F(DeepJsonReceiveTest, ChatsWithDeeplyNestedContentsOpenAndShowThemAsUnreadable)
{
    struct Kind {
        const char *name;
        std::int64_t type;
        QString conversation; // the peer's chat, or the service's notices
        QString content;
        QString shownText; // a text the row shows when the content reads
    };
    const Kind kinds[] = {
        {"file", 5, kPeer, QStringLiteral(R"({"fileName":"报告.pdf","fileLength":"1024","fileUrl":"f"})"),
         QStringLiteral("报告.pdf")},
        {"red packet", 12, kPeer, QStringLiteral(R"({"id":"r1","title":"恭喜发财","type":"1","status":"1"})"),
         QStringLiteral("恭喜发财")},
        {"red packet claimed", 16, kNotices,
         QStringLiteral(R"({"fromId":"me","fromName":"Me","toId":"p1","toName":"小林"})"),
         QStringLiteral("' 小林 '领取了你的红包")},
        {"pay notice", 89, kNotices, QStringLiteral(R"({"data0":"1","data1":"x","data2":"收款到账"})"),
         QStringLiteral("收款到账")},
    };
    struct Sent {
        const Kind *kind;
        deep_json::Depth depth;
    };
    QHash<QString, Sent> sent;
    QHash<QString, QList<MessageEndpoints::Message>> history;
    const int before = refusals();
    int refused = 0;
    int n = 0;
    for (const Kind &kind : kinds) {
        for (const deep_json::Depth &d : deep_json::kDepths) {
            SCOPED_TRACE(d.trace(kind.name));
            const QString fp = QStringLiteral("c%1").arg(++n);
            const QString content = deep_json::withDeepKey(kind.content, d.depth, d.first);
            const bool fromService = kind.conversation == kNotices;
            deliver(3, fromService ? kService : sessionOf(kPeer),
                    chatBody(kind.conversation, kMe, content, kind.type), fp);
            EXPECT_NE(ChatVM::instance().getMessageByFp(kind.conversation, 0, fp), nullptr);
            sent.insert(fp, Sent{&kind, d});
            refused += d.readable() ? 0 : 1;
            // What the service keeps of it, which the chat's history answers when the chat opens.
            MessageEndpoints::Message kept;
            kept.fp = fp;
            kept.senderId = kind.conversation;
            kept.targetId = kMe;
            kept.msgType = int(kind.type);
            kept.text = content;
            kept.date = 1'700'000'000'000 + n * 60'000;
            history[kind.conversation] << kept;
        }
    }
    for (const QString &conversation : {kPeer, kNotices}) {
        SCOPED_TRACE(conversation.toStdString());
        ASSERT_EQ(MessageEndpoints::of(dev()).storeMessages(history[conversation]),
                  history[conversation].size());
        const QHash<QString, QStringList> rows =
            openAndLayOut(conversation, int(history[conversation].size()));
        for (const MessageEndpoints::Message &kept : history[conversation]) {
            const Sent &s = sent[kept.fp];
            SCOPED_TRACE(s.depth.trace(s.kind->name));
            ASSERT_TRUE(rows.contains(kept.fp));
            const QStringList &texts = rows[kept.fp];
            EXPECT_EQ(texts.contains(kUnreadable()), !s.depth.readable()) << texts.join(u'|').toStdString();
            EXPECT_EQ(texts.join(QString()).contains(s.kind->shownText), s.depth.readable())
                << texts.join(u'|').toStdString();
            for (const QString &text : texts)
                EXPECT_LT(text.size(), 200) << "a row shows no raw nesting";
        }
    }
    EXPECT_EQ(refusals(), before + refused);
}

} // namespace

} // namespace deep_json_receive_test
