#include <QNetworkRequest>

#include "tests/devservice/message_test_fixture.h"
#include "tests/support/deep_json.h"

namespace deep_json_test {

namespace {

class DeepJsonServiceTest : public MessageServiceTest {
protected:
    void SetUp() override
    {
        MessageServiceTest::SetUp();
        sender = login(QStringLiteral("p1"));
        receiver = login(QStringLiteral("p2"));
        ASSERT_TRUE(sender && receiver);
    }

    // The service still reads, stores and relays an ordinary message and answers an HTTP request.
    void expectServing()
    {
        const qsizetype relayed = receiver->dataFrames(MessageEndpoints::kChat).size();
        sendChat(*sender, receiver->uid, QStringLiteral("还在吗"));
        EXPECT_TRUE(waitFrames(*receiver, MessageEndpoints::kChat, relayed + 1));
        EXPECT_EQ(getPage(QStringLiteral("p2"), QStringLiteral("p1"), 0, QString(), 2).httpStatus, 200);
    }

    Answer postRaw(const QString &path, const QByteArray &body)
    {
        QNetworkRequest request{QUrl(url(path))};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        return finish(network.post(request, body));
    }

    std::shared_ptr<ImTestClient> sender;
    std::shared_ptr<ImTestClient> receiver;
};

// A chat frame's body, the whole frame or a message's content nested deep: the service reads up to the
// bound, refuses what nests deeper as unreadable, passes contents on unread, and serves on after each.
TEST_F(DeepJsonServiceTest, NestedFramesAndContentsAreReadUpToTheBoundAndTheServiceLivesOn)
{
    enum class Nested { Body, Frame, Content };
    struct Kind {
        const char *name;
        Nested nested;
    };
    const Kind kinds[] = {
        {"chat body", Nested::Body}, {"whole frame", Nested::Frame}, {"red packet content", Nested::Content}};
    for (const Kind &kind : kinds) {
        for (const deep_json::Depth &d : deep_json::kDepths) {
            SCOPED_TRACE(d.trace(kind.name));
            const QString fp = newFp();
            const QString content =
                kind.nested == Nested::Content
                    ? deep_json::withDeepKey(QStringLiteral(R"({"title":"红包"})"), d.depth, d.first)
                    : QStringLiteral("你好");
            const int type = kind.nested == Nested::Content ? 12 : 0;
            QString chat = json_util::dump(body(sender->uid, receiver->uid, content, 0, type));
            if (kind.nested == Nested::Body)
                chat = deep_json::withDeepKey(chat, d.depth, d.first);
            QString frame =
                Protocol::data(receiver->uid, sessionOf(sender->uid), fp, MessageEndpoints::kChat, chat)
                    .toText();
            if (kind.nested == Nested::Frame)
                frame = deep_json::withDeepKey(frame, d.depth, d.first);
            const qsizetype relayed = receiver->dataFrames(MessageEndpoints::kChat).size();
            const qsizetype refusals = messages().refusals().size();
            const qsizetype framesRead = service.im().frames().size();
            sender->socket->sendTextMessage(frame);
            ASSERT_TRUE(test_wait::until([&] { return service.im().frames().size() > framesRead; },
                                          test_wait::kHeavyWorkBoundMs));

            const bool read = kind.nested == Nested::Content || d.readable();
            if (read) {
                EXPECT_TRUE(waitFrames(*receiver, MessageEndpoints::kChat, relayed + 1));
                ASSERT_TRUE(messages().message(fp).has_value());
                EXPECT_EQ(messages().message(fp)->text, content);
            } else {
                EXPECT_FALSE(messages().message(fp).has_value());
                // A frame that does not read is no frame at all; a body that does not read is refused.
                if (kind.nested == Nested::Body) {
                    ASSERT_EQ(messages().refusals().size(), refusals + 1);
                    EXPECT_EQ(messages().refusals().last().reason, QStringLiteral("unreadable body"));
                }
            }
            expectServing();
        }
    }
    // The history pages that hold the deep contents are answered in one piece.
    const Answer page = getPage(QStringLiteral("p2"), QStringLiteral("p1"), 0, QString(), 2, 50);
    ASSERT_EQ(page.httpStatus, 200);
    EXPECT_GE(fpsOf(page.data()).size(), 10);
}

// Request bodies nested deep, plain and in the encrypted envelope: answered, and the service serves on.
TEST_F(DeepJsonServiceTest, DeeplyNestedRequestBodiesAreAnsweredAndTheServiceLivesOn)
{
    const QString path = QStringLiteral("io-im/api/cloudMessagesRecord/clearNotReadCloudMsgNum");
    const QString params = QStringLiteral(R"({"userId":"p2","toUid":"p1"})");
    for (const deep_json::Depth &d : deep_json::kDepths) {
        SCOPED_TRACE(d.trace("request body"));
        const QString nested = deep_json::withDeepKey(params, d.depth, d.first);
        EXPECT_NE(postRaw(path, nested.toUtf8()).httpStatus, 0);
        const QString enveloped = json_util::dump(Json{{"newData", service.encrypt(nested).toStdString()}});
        EXPECT_NE(postRaw(path, enveloped.toUtf8()).httpStatus, 0);
        EXPECT_EQ(service.requestsFor(path).last().newData.has_value(), d.readable());
        expectServing();
    }
}

} // namespace

} // namespace deep_json_test
