/*
 * Drives the chat's media sending from end to end against an in-process test service: pictures,
 * files, voice notes and the entries of the chat's action panel. A picture goes through a local
 * copy and a pending record, a PUT to the bucket, a content check and then one IM frame, and the
 * tests hold, refuse or cut one of these steps and look at what is left. They read the outcome
 * from the list in ChatVM, the pending store, the upload folder, the toasts and the frames and
 * requests that the service recorded. Most of an upload runs after the send call has returned, so
 * the tests wait on conditions instead of assuming that a step is finished.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/components/choice_sheet.h"
#include "app/components/loading_overlay.h"
#include "app/desktop/desktop_diagnostics.h"
#include "app/http/http_request.h"
#include "app/http/td_dio_instance.h"
#include "app/im/web_socket_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/oss_client.h"
#include "app/utils/sp_util.h"
#include "app/utils/text_toast.h"
#include "app/views/chat/chat_image_upload_helper.h"
#include "app/views/chat/chat_media_sender.h"
#include "app/views/chat/chat_video_pending_store.h"
#include "app/views/chat/entity/file_msg_entity.h"
#include "app/views/chat/entity/msg_body_root.h"
#include "app/views/chat/entity/voice_msg_entity.h"
#include "app/views/chat/message_delivery.h"
#include "app/views/chat/rows/group_zone.h"
#include "app/views/contact/entity/select_friend_entity.h"
#include "app/views/contact/select_friend.h"
#include "app/views/meeting/call_utils.h"
#include "app/views/meeting/video_chat_vm.h"
#include "app/views/message/session_vm.h"
#include "app/views/my/my_collect.h"
#include "app/views/my/set/youth_mode_service.h"
#include "devservice/contact_endpoints.h"
#include "devservice/oss_bucket.h"
#include "l10n/s.h"
#include "tests/chat/chat_screen_fixture.h"
#include "tests/chat/qstring_printer.h"
#include "tests/media/media_test_support.h"
#include "tests/support/im_test_client.h"

namespace chat_media_sender_test {

// Queued replies, refusals and lookups in the request log are keyed by these paths, so they have
// to match the paths that the senders request. If an endpoint moves in the app, a held reply would
// no longer be used and the waits on it would time out.
constexpr const char *kCheckPath = "io-im/api/messages/messageCheck";
constexpr const char *kUploadPath = "io-user/api/common/file/upload";
const QString kPeer = QStringLiteral("bob");

// Shared fixture on top of the chat screen fixture. It adds a private documents folder, a folder
// of picked files and the bucket's settings, plus helpers that read one outcome from several
// places: the list, the pending store and the service's log. The helpers default to the one-to-one
// chat with kPeer; group tests pass the id and chat type 2.
class MediaSendTest : public ChatScreenTest {
protected:
    // The base set-up comes first because dev() is used here. The folders are asserted before use,
    // since QTemporaryDir reports a failure to create its directory only through isValid().
    void SetUp() override
    {
        ChatScreenTest::SetUp();
        ASSERT_TRUE(m_docs.isValid());
        ASSERT_TRUE(m_picked.isValid());
        // Points the upload copies at a temporary folder, so that no test writes to the user's own
        // documents and each one starts with an empty upload folder.
        ChatImageUploadHelper::setDocumentsFolderForTest(m_docs.path());
        m_bucket = std::make_unique<media_test::BucketSettings>(dev());
        // The peer is a user of the service too (the fixture makes "me" one).
        ContactEndpoints::of(dev()).addUser(Json{{"user_uid", kPeer.toStdString()}, {"nickname", "Bob"}});
    }
    void TearDown() override
    {
        // The settings were built on dev(), so they are dropped while the base fixture is still
        // up; the base tear-down follows.
        m_bucket.reset();
        ChatScreenTest::TearDown();
    }

    Chat *openChat() { return openRoute<Chat>(session(0, kPeer, QStringLiteral("Bob"))); }
    OssBucket &bucket() { return OssBucket::of(dev()); }

    // A picture that the optimiser leaves as it is (a GIF), large enough for several progress events.
    QString picture(const QString &name = QStringLiteral("pic.gif"), int bytes = 1024 * 1024)
    {
        const QString path = m_picked.filePath(name);
        // The file is the 6-byte GIF signature followed by the filler, so the default size is 6 +
        // 1048576 = 1048582 bytes. It is no decodable picture beyond its signature, which is
        // enough for a path that uploads the bytes unchanged.
        EXPECT_TRUE(media_test::writeFile(path, QByteArray("GIF89a") + QByteArray(bytes, '\x5a')));
        return path;
    }

    static const ChatRecord *record(const QString &fp, const QString &id = kPeer, int chatType = 0)
    {
        // May be null while the message is not in the list. The tests look the record up again
        // inside each wait instead of keeping the pointer across changes of the list, and copy the
        // record when they need its old values.
        return ChatVM::instance().getMessageByFp(id, chatType, fp);
    }
    // The one own image message of the conversation.
    static QString imageFp(const QString &id = kPeer, int chatType = 0)
    {
        const ChatVM::MessageList *list = ChatVM::instance().messageList(id, chatType);
        if (!list)
            return QString();
        // Returns the first image record in list order, or an empty string when there is no list
        // or no image in it. The test that sends three pictures in a row depends on the latest one
        // being nearest the front.
        for (const ChatRecord &r : *list) {
            if (r.msgType == 1)
                return r.fingerPrintOfProtocal.value_or(QString());
        }
        return QString();
    }
    std::vector<ChatRecord> pending(const QString &id = kPeer, int chatType = 0)
    {
        // Reads the records of "me" by name rather than those of whoever is signed in, and waits
        // for the store's task to finish.
        return run(ChatVideoPendingStore::getRecords(id, chatType, QStringLiteral("me")));
    }
    // Chat frames with this fingerprint the service received.
    int framesWith(const QString &fp, std::int64_t typeu = 3)
    {
        // Counts matches instead of stopping at the first, so that a message sent twice fails a
        // check for exactly one. The kind takes part in the match: 3 is the one-to-one frame and
        // 44 the group frame, so a group picture is not found with the default. Entries without a
        // parsed frame are skipped.
        int n = 0;
        for (const auto &recorded : dev().im().framesOfType(Protocol::kData)) {
            if (recorded.frame && recorded.frame->typeu == typeu && recorded.frame->fp == fp)
                ++n;
        }
        return n;
    }
    std::optional<Protocol> frameWith(const QString &fp)
    {
        // Matches on the fingerprint alone, whatever the frame's kind, and returns a copy of the
        // first hit.
        for (const auto &recorded : dev().im().framesOfType(Protocol::kData)) {
            if (recorded.frame && recorded.frame->fp == fp)
                return recorded.frame;
        }
        return std::nullopt;
    }

    // Statuses and percentages the message went through, as the list showed them.
    struct Trace {
        // Both lists leave out a value equal to the one before it, so they show transitions and
        // not the number of change signals. Signals with progress 0, 0, 40, 40, 100 are kept as 0,
        // 40, 100.
        std::vector<std::int64_t> statuses;
        std::vector<std::int64_t> percents;
    };
    // Call it before the send, or the first states are missed. The fingerprint does not exist yet
    // at that time, so the handler looks it up on each change. The connection ends with the
    // context object, while the trace itself is shared between the handler and the caller.
    std::shared_ptr<Trace> trace(QObject *context, const QString &id = kPeer, int chatType = 0)
    {
        auto t = std::make_shared<Trace>();
        QObject::connect(&ChatVM::instance(), &ChatVM::changed, context, [t, id, chatType] {
            const QString fp = imageFp(id, chatType);
            const ChatRecord *r = fp.isEmpty() ? nullptr : record(fp, id, chatType);
            if (!r)
                return;
            // A missing status or percentage is recorded as -1, which keeps it apart from a real 0
            // and makes the assertions on the trace fail visibly.
            const std::int64_t s = r->sendStatus.value_or(-1);
            if (t->statuses.empty() || t->statuses.back() != s)
                t->statuses.push_back(s);
            const std::int64_t p = r->uploadProgress.value_or(-1);
            // Percentages count only while the status is 0, so whatever the record holds after the
            // upload has ended does not disturb the rising sequence.
            if (s == 0 && (t->percents.empty() || t->percents.back() != p))
                t->percents.push_back(p);
        });
        return t;
    }

    // Copies go below m_docs and originals below m_picked. Keeping them apart lets a test tell a
    // removed copy from a removed original.
    QTemporaryDir m_docs;
    QTemporaryDir m_picked;
    std::unique_ptr<media_test::BucketSettings> m_bucket;
};

// ---------------------------------------------------------------- a picture, start to end

class PictureJourneyTest : public MediaSendTest, public ::testing::WithParamInterface<int> {};

// Runs once with chat type 0 and once with 2. The parameter selects the screen, the target id and
// the kind of frame expected; the rest of the journey is the same for both.
TEST_P(PictureJourneyTest, ShownAtOnceUploadedCheckedThenSent)
{
    const int chatType = GetParam();
    const QString target = chatType == 2 ? QStringLiteral("g1") : kPeer;
    ChatScreenBase *screen =
        chatType == 2
            ? static_cast<ChatScreenBase *>(openRoute<ChatGroup>(session(2, target, QStringLiteral("Team"))))
            : openChat();
    connectIm();
    QObject context;
    auto seen = trace(&context, target, chatType);
    const QString path = picture();

    // Returns once the picture is in the list, with the upload still to come. The checks that
    // follow therefore see the pending state, and the path of the copy has to be taken now because
    // the record loses it on success.
    run(ChatMediaSender::sendImageMessage(screen, path));
    // At once: an own image row on the local copy at 0 %, and the conversation row.
    const QString fp = imageFp(target, chatType);
    ASSERT_FALSE(fp.isEmpty());
    const ChatRecord *shown = record(fp, target, chatType);
    ASSERT_TRUE(shown);
    const QString copy = shown->localImagePath.value_or(QString());
    // The slash is part of the prefix so that a neighbouring folder whose name merely begins with
    // the same letters does not pass.
    EXPECT_TRUE(copy.startsWith(ChatImageUploadHelper::uploadFolder() + QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(shown->senderId, QStringLiteral("me"));
    EXPECT_EQ(shown->chatType, chatType);
    const std::optional<SessionEntity> row = SessionVm::instance().getSessionByToUid(target, chatType);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->msgType.value_or(-1), 1);

    ASSERT_TRUE(test_wait::until(
        [&] { return record(fp, target, chatType) && record(fp, target, chatType)->sendStatus != 0; },
        20000));
    // A copy, taken once the status has left 0. Status 2 would mean failure; both "handed over"
    // and "acknowledged" are accepted here because the acknowledgement may already have arrived.
    const ChatRecord sent = *record(fp, target, chatType);
    EXPECT_NE(sent.sendStatus, 2);
    const QString url = sent.text.value_or(QString());
    EXPECT_TRUE(url.startsWith(dev().baseUrl() + QStringLiteral("/chat_image/"))) << url.toStdString();
    EXPECT_FALSE(sent.localImagePath.has_value() && !sent.localImagePath->isEmpty());

    // The bucket holds it, and serves it at the URL's path.
    const auto stored = bucket().object(url.mid(dev().baseUrl().size() + 1));
    // The object key is the URL without the base address and the slash behind it, so it starts
    // with chat_image/. The equal size below shows that the picture was stored without being
    // re-encoded.
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->content.size(), QFileInfo(path).size());
    // The check carried the URL and type 1, to the conversation.
    const auto check = dev().lastRequest(QString::fromLatin1(kCheckPath));
    ASSERT_TRUE(check);
    EXPECT_EQ(param(*check, "content"), url.toStdString());
    EXPECT_EQ(param(*check, "msgType"), "1");
    EXPECT_EQ(param(*check, "toUserId"), target.toStdString());
    // One frame, of the conversation's kind, carrying the URL.
    const std::int64_t typeu = chatType == 2 ? 44 : 3;
    // Waited for, since the list can change its status before the service has recorded the frame.
    ASSERT_TRUE(test_wait::until([&] { return framesWith(fp, typeu) == 1; }));
    const auto frame = frameWith(fp);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->dataContent.value_or(QString()).contains(url));
    // Nothing is pending and the copy is gone.
    EXPECT_TRUE(pending(target, chatType).empty());
    EXPECT_FALSE(QFileInfo::exists(copy));

    // The percentage rose without repeats and never showed a sent picture before the frame.
    ASSERT_FALSE(seen->percents.empty());
    // Sorted order allows equal neighbours, so it takes both this and the next check to establish
    // a strictly rising sequence.
    EXPECT_TRUE(std::is_sorted(seen->percents.begin(), seen->percents.end()));
    EXPECT_TRUE(std::adjacent_find(seen->percents.begin(), seen->percents.end()) == seen->percents.end());
    // Whole percentages from 0 to 100 make at most 101 entries. Two is the least that shows the
    // display moving on from its first value.
    EXPECT_LE(seen->percents.size(), 101u);
    EXPECT_GE(seen->percents.size(), 2u);
    EXPECT_EQ(seen->statuses.front(), 0);
    // The group run stops at "not failed" and one frame sent; the wait for status 1 is made for
    // the one-to-one chat alone.
    if (chatType == 0) {
        // The service acknowledges the frame: the picture counts as sent.
        ASSERT_TRUE(test_wait::until([&] { return record(fp)->sendStatus == 1; }));
    }
}

TEST_F(MediaSendTest, ThePeerReceivesThePictureAndTheBucketServesIt)
{
    Chat *chat = openChat();
    connectIm();
    // Pictures are shown through the image host, which (as scripts/run has it) is the same service.
    ScopedEnv cdn("TELVI_IMAGE_CDN_HOST", dev().baseUrl().toUtf8());
    // The peer logs in before the send, so the frame reaches a live connection and the test does
    // not depend on offline delivery.
    const auto bob = ImTestClient::login(dev(), kPeer);
    const QString path = picture(QStringLiteral("peer.gif"), 200 * 1024);
    run(ChatMediaSender::sendImageMessage(chat, path));
    const QString fp = imageFp();
    ASSERT_TRUE(test_wait::until([&] { return !bob->dataFrames(3).isEmpty(); }, 20000));
    const Protocol got = bob->dataFrames(3).front();
    const QString url = record(fp)->text.value_or(QString());
    ASSERT_FALSE(url.isEmpty());
    EXPECT_TRUE(got.dataContent.value_or(QString()).contains(url));
    // What the peer's row asks for (a resized address) is the stored picture.
    const QString shown = GroupZone::imageAddress(url, 120, 1.0);
    EXPECT_TRUE(shown.startsWith(dev().baseUrl() + QStringLiteral("/chat_image/"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("x-oss-process="))) << shown.toStdString();
    // Fetches the address through the app's own network instance, as a plain GET. The address asks
    // for a resized picture, but the test service answers with the stored bytes, which is why the
    // comparison with the original file holds.
    QNetworkReply *reply = TDDioInstance::instance().get(QNetworkRequest(QUrl(shown)));
    ASSERT_TRUE(test_wait::until([&] { return reply->isFinished(); }));
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(reply->readAll(), original.readAll());
    reply->deleteLater();
}

INSTANTIATE_TEST_SUITE_P(OneToOneAndGroup, PictureJourneyTest, ::testing::Values(0, 2));

// ---------------------------------------------------------------- failures

struct FailureCase {
    // Becomes the suffix of the test's name through the generator at the end of the table, so it
    // has to be unique and made of letters, digits or underscores.
    const char *name;
    // False makes the pick happen without an IM link. The case must then connect in one of its
    // later hooks, because the retry is expected to deliver.
    bool connectFirst;
    // Sets the failure up before the pick.
    std::function<void(MediaSendTest &)> arrange;
    // Runs while the attempt is under way (after the pick), until it has failed.
    std::function<void(MediaSendTest &)> during;
    // Mends the failure before the retry.
    std::function<void(MediaSendTest &)> mend;
    // The service's own message shown before the picture's notice.
    const char *serviceToast;
};

// The table's lambdas are not members, so they cannot reach the fixture's protected helpers; the
// using-declarations make those public here. The hooks take a MediaSendTest because this class
// needs FailureCase to be declared first. Their downcast is valid as the test body passes itself.
class PictureFailureTest : public MediaSendTest, public ::testing::WithParamInterface<FailureCase> {
public:
    // Access for the case table.
    using MediaSendTest::bucket;
    using MediaSendTest::connectIm;
    using MediaSendTest::dev;
    using MediaSendTest::imageFp;
    using MediaSendTest::record;
};

// One scenario for each row of the table: arrange the failure, send, wait for status 2, check what
// is kept, then mend and retry. The retry has to reuse the same fingerprint, since the frame count
// is taken for the one read after the pick.
TEST_P(PictureFailureTest, EndsFailedWithRetryOneToastAndPendingKept)
{
    const FailureCase &c = GetParam();
    Chat *chat = openChat();
    if (c.connectFirst)
        connectIm();
    c.arrange(*this);
    QObject context;
    auto seen = trace(&context);

    run(ChatMediaSender::sendImageMessage(chat, picture()));
    const QString fp = imageFp();
    ASSERT_FALSE(fp.isEmpty());
    const QString copy = record(fp)->localImagePath.value_or(QString());
    // This hook may be left empty, and calling an empty std::function throws, hence the test. The
    // other two hooks are called without one and need noop when they have nothing to do.
    if (c.during)
        c.during(*this);
    ASSERT_TRUE(test_wait::until([&] { return record(fp)->sendStatus == 2; }, 20000));
    // The failed status and the end of the attempt are separate events. A retry made while the
    // attempt still counts as running is ignored, so the test waits for both before it goes on.
    ASSERT_TRUE(test_wait::until([&] { return !ChatImageUploadHelper::isUploading(fp); }));

    if (c.serviceToast) {
        EXPECT_EQ(toastText(), QString::fromUtf8(c.serviceToast));
        // The service's message is on screen first. Moving the clock on by its display time lets
        // the picture's own notice follow, which the next wait expects.
        advance(int(IMToast::displayDuration.count()));
    }
    ASSERT_TRUE(test_wait::until(
        [&] { return toastText() == ChatMediaSender::imageFailedToast(); }, 3000))
        << toastText().toStdString();
    // Failed in the list and in the store, the copy kept for the retry, never shown as sent.
    const std::vector<ChatRecord> kept = pending();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().sendStatus, 2);
    EXPECT_TRUE(QFileInfo::exists(copy));
    // The trace covers the time since before the pick, so a brief "sent" between pending and
    // failed would be caught here even though the final state looks right.
    for (const std::int64_t s : seen->statuses)
        EXPECT_TRUE(s == 0 || s == 2) << s;
    EXPECT_EQ(framesWith(fp), 0);

    // "重试" after the failure is mended delivers it, once.
    c.mend(*this);
    ChatMediaSender::retryImageMessage(chat, *record(fp));
    ASSERT_TRUE(test_wait::until([&] { return record(fp)->sendStatus == 1; }, 20000));
    // A second retry, now on a record with status 1. Draining the event loop gives any work it
    // might have started a chance to run before the count, which must stay at 1.
    ChatMediaSender::retryImageMessage(chat, *record(fp));
    test_wait::drain();
    EXPECT_EQ(framesWith(fp), 1);
    EXPECT_TRUE(pending().empty());
    EXPECT_FALSE(QFileInfo::exists(copy));
}

void noop(MediaSendTest &) {}

// These timeouts are global to the process. They are put back before the retry, which would
// otherwise run with the shortened values, and the tests that follow need the defaults as well.
void restoreTimeouts(MediaSendTest &)
{
    http_request::sendTimeout = http_request::kDefaultTimeout;
    http_request::receiveTimeout = http_request::kDefaultTimeout;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PictureFailureTest,
    ::testing::Values(
        FailureCase{"linkDownAtPick", false, noop,
                    [](MediaSendTest &t) {
                        // Failed at once; the link coming back sends nothing by itself.
                        auto &self = static_cast<PictureFailureTest &>(t);
                        const QString fp = self.imageFp();
                        // A failed ASSERT inside a hook leaves only the lambda; the test body
                        // carries on and its own waits then report the consequence.
                        ASSERT_TRUE(test_wait::until([&] { return self.record(fp)->sendStatus == 2; }));
                        self.connectIm();
                        test_wait::drain();
                        // With no link the pick fails before the bucket is involved: neither a
                        // token request nor a PUT was made, and connecting afterwards does not
                        // start one. Delivery is left to the retry, so this case needs no mending.
                        EXPECT_EQ(self.bucket().putsAccepted(), 0);
                        EXPECT_EQ(self.bucket().tokenRequests(), 0);
                        EXPECT_EQ(self.record(fp)->sendStatus, 2);
                    },
                    noop, nullptr},
        FailureCase{
            "tokenRefused",
            true,
            [](MediaSendTest &t) { static_cast<PictureFailureTest &>(t).bucket().setTokenRefused(true); },
            {},
            [](MediaSendTest &t) { static_cast<PictureFailureTest &>(t).bucket().setTokenRefused(false); },
            nullptr},
        FailureCase{
            "putRefused",
            true,
            [](MediaSendTest &t) { static_cast<PictureFailureTest &>(t).bucket().setRefusePuts(true); },
            {},
            [](MediaSendTest &t) { static_cast<PictureFailureTest &>(t).bucket().setRefusePuts(false); },
            nullptr},
        FailureCase{"putStalled",
                    true,
                    [](MediaSendTest &t) {
                        // The bucket takes the PUT but does not answer, so the attempt can end
                        // only through the client's timeouts. They are cut to 200 ms to keep the
                        // case well inside the 20 s wait.
                        static_cast<PictureFailureTest &>(t).bucket().setHoldPuts(true);
                        http_request::sendTimeout = std::chrono::milliseconds(200);
                        http_request::receiveTimeout = std::chrono::milliseconds(200);
                    },
                    {},
                    [](MediaSendTest &t) {
                        static_cast<PictureFailureTest &>(t).bucket().setHoldPuts(false);
                        restoreTimeouts(t);
                    },
                    nullptr},
        FailureCase{"checkRefused",
                    true,
                    [](MediaSendTest &t) {
                        // Here the upload succeeds and the content check turns the picture down.
                        // It is the one case with a message from the service, which is shown ahead
                        // of the general notice.
                        static_cast<PictureFailureTest &>(t).dev().setMessageCheckRefused(
                            true, QStringLiteral("图片内容违规"));
                    },
                    {},
                    [](MediaSendTest &t) {
                        static_cast<PictureFailureTest &>(t).dev().setMessageCheckRefused(false);
                    },
                    "图片内容违规"},
        FailureCase{
            "linkDroppedBeforeFrame", true,
            [](MediaSendTest &t) {
                // The check's reply is a success that is kept back, which opens a window between
                // the finished upload and the frame.
                DevService::Reply held = DevService::plainReply(10000, nullptr, QString());
                held.hold = true;
                static_cast<PictureFailureTest &>(t).dev().queueReply(QString::fromLatin1(kCheckPath), held);
            },
            [](MediaSendTest &t) {
                auto &self = static_cast<PictureFailureTest &>(t);
                // One held reply means that the upload is through and the check is waiting. The
                // link is cut in that window, and the reply is released only after the disconnect
                // has been seen; released earlier, the check could pass while the link was still
                // up and the frame would go out.
                ASSERT_TRUE(test_wait::until([&] { return self.dev().heldCount() == 1; }, 20000));
                WebSocketManager::disconnectIfPresent();
                ASSERT_TRUE(test_wait::until([] { return !GlobalWebSocketVm::instance().isConnected(); }));
                self.dev().releaseHeld();
            },
            [](MediaSendTest &t) { static_cast<PictureFailureTest &>(t).connectIm(); }, nullptr}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- attempts, restarts, owners

TEST_F(MediaSendTest, RetryDuringARunningUploadDoesNothing)
{
    Chat *chat = openChat();
    connectIm();
    bucket().setHoldPuts(true);
    run(ChatMediaSender::sendImageMessage(chat, picture()));
    const QString fp = imageFp();
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }, 20000));
    ChatMediaSender::retryImageMessage(chat, *record(fp));
    // Even a record that claims to have failed starts no second attempt while one runs.
    ChatRecord stale = *record(fp);
    // The copy of the record says "failed" while the list still says 0. The upload is therefore
    // refused because of the running attempt for that fingerprint, and not because of the status
    // passed in.
    stale.sendStatus = 2;
    run(ChatMediaSender::uploadPendingImageMessage(chat, stale));
    test_wait::drain();
    // PUTs are counted in the full request log, since a second attempt would show there even if
    // the list and the store looked unchanged.
    int puts = 0;
    for (const auto &r : dev().requests())
        puts += r.method == "PUT" ? 1 : 0;
    EXPECT_EQ(puts, 1);
    EXPECT_EQ(record(fp)->sendStatus, 0);
    // The one attempt ends with the test.
    bucket().setHoldPuts(false);
    dev().releaseHeld();
    // Waits for the attempt to finish so that it does not run on into the tear-down of the service
    // and the folders.
    ASSERT_TRUE(test_wait::until([&] { return !ChatImageUploadHelper::isUploading(fp); }, 20000));
}

TEST_F(MediaSendTest, UnfinishedUploadOfAnEarlierRunIsUploadedOnReopen)
{
    // What a quit in the middle of an upload leaves: a pending record at 0 % with its copy.
    const QString copy = *run(ChatImageUploadHelper::prepareLocalImage(picture()));
    // Two records go straight into the store, alike except for fingerprint, status, date and copy.
    // Status 0 marks an upload that was cut off and status 2 one that failed; the different
    // outcome after reopening must come from that status.
    ChatRecord left;
    left.fingerPrintOfProtocal = QStringLiteral("fp-left");
    left.chatType = 0;
    left.destUid = kPeer;
    left.msgType = 1;
    left.date = 1'700'000'000'000;
    left.sendStatus = 0;
    left.uploadProgress = 40;
    left.senderId = QStringLiteral("me");
    left.localImagePath = copy;
    left.text = QString();
    ChatRecord failed = left;
    failed.fingerPrintOfProtocal = QStringLiteral("fp-failed");
    failed.sendStatus = 2;
    failed.date = 1'700'000'000'001;
    failed.localImagePath = *run(ChatImageUploadHelper::prepareLocalImage(picture(QStringLiteral("b.gif"))));
    ASSERT_TRUE(run(ChatVideoPendingStore::upsert(left)));
    ASSERT_TRUE(run(ChatVideoPendingStore::upsert(failed)));

    // Connected before the chat opens, because opening resumes the unfinished upload and an
    // attempt without a link fails at once.
    connectIm();
    openChat();
    ASSERT_TRUE(test_wait::until(
        [&] {
            return record(QStringLiteral("fp-left")) && record(QStringLiteral("fp-left"))->sendStatus == 1;
        },
        20000));
    EXPECT_EQ(framesWith(QStringLiteral("fp-left")), 1);
    EXPECT_FALSE(QFileInfo::exists(copy));
    // The failed one waits for its retry.
    ASSERT_TRUE(record(QStringLiteral("fp-failed")));
    EXPECT_EQ(record(QStringLiteral("fp-failed"))->sendStatus, 2);
    EXPECT_EQ(framesWith(QStringLiteral("fp-failed")), 0);
    // The delivered record has left the store and the failed one is still there, which is what its
    // later retry needs.
    const std::vector<ChatRecord> still = pending();
    ASSERT_EQ(still.size(), 1u);
    EXPECT_EQ(still.front().fingerPrintOfProtocal, QStringLiteral("fp-failed"));
}

TEST_F(MediaSendTest, StoredPathOutsideTheUploadFolderIsNeverDeleted)
{
    // The file lies in the folder of picked files, outside the upload folder. Success normally
    // removes the record's local file; this one has to survive although the message is sent and
    // its pending record is gone.
    const QString outside = picture(QStringLiteral("mine.gif"));
    ChatRecord left;
    left.fingerPrintOfProtocal = QStringLiteral("fp-out");
    left.chatType = 0;
    left.destUid = kPeer;
    left.msgType = 1;
    left.date = 1'700'000'000'000;
    left.sendStatus = 0;
    left.senderId = QStringLiteral("me");
    left.localImagePath = outside;
    ASSERT_TRUE(run(ChatVideoPendingStore::upsert(left)));
    connectIm();
    openChat();
    ASSERT_TRUE(test_wait::until(
        [&] { return record(QStringLiteral("fp-out")) && record(QStringLiteral("fp-out"))->sendStatus == 1; },
        20000));
    EXPECT_TRUE(pending().empty());
    EXPECT_TRUE(QFileInfo::exists(outside));
}

TEST_F(MediaSendTest, AccountSwitchMidUploadChangesNothing)
{
    Chat *chat = openChat();
    connectIm();
    bucket().setHoldPuts(true);
    run(ChatMediaSender::sendImageMessage(chat, picture()));
    const QString fp = imageFp();
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }, 20000));
    // The user changes while the PUT is held, so the upload completes under a different account.
    // After that the attempt must stop without a check, a frame or a notice, as each of them would
    // act for the wrong user.
    signIn(QStringLiteral("other"), QStringLiteral("Other"));
    bucket().setHoldPuts(false);
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return !ChatImageUploadHelper::isUploading(fp); }, 5000));
    test_wait::drain();
    EXPECT_TRUE(dev().requestsFor(QString::fromLatin1(kCheckPath)).isEmpty());
    EXPECT_EQ(framesWith(fp), 0);
    EXPECT_NE(toastText(), ChatMediaSender::imageFailedToast());
    // The record waits, unchanged, under its sender.
    const auto kept = run(ChatVideoPendingStore::getRecords(kPeer, 0, QStringLiteral("me")));
    // Asked for under "me" explicitly. The status is still 0, not 2, which leaves the record as an
    // unfinished upload that opening the chat would resume for its owner.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().sendStatus, 0);
}

TEST_F(MediaSendTest, PendingRecordThatCannotBeStoredShowsNothing)
{
    Chat *chat = openChat();
    connectIm();
    // A stored value that is not a list makes every change fail.
    SpUtil::store().setValue(ChatVideoPendingStore::_userKey(QStringLiteral("me")), QStringLiteral("{}"));
    run(ChatMediaSender::sendImageMessage(chat, picture()));
    // The record must be stored before the picture is shown. When storing fails there is no row in
    // the list, one notice explains it, and the copy made for the upload is not left in the
    // folder.
    EXPECT_TRUE(imageFp().isEmpty());
    EXPECT_EQ(toastText(), ChatMediaSender::pendingNotStoredToast());
    EXPECT_TRUE(QDir(ChatImageUploadHelper::uploadFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(MediaSendTest, NoKeySecretTokenOrSignatureReachesOutputDiagnosticsOrToasts)
{
    Chat *chat = openChat();
    connectIm();
    // Capturing starts before the first send so that the output of all three attempts is searched.
    media_test::CapturedOutput output;
    QStringList toasts;
    QObject context;
    // Collects the toast visible at each change of the list, skipping repeats. A toast may also
    // appear after the last change, so the current one is added by hand after each failure.
    QObject::connect(&ChatVM::instance(), &ChatVM::changed, &context, [&] {
        if (!toastText().isEmpty() && (toasts.isEmpty() || toasts.back() != toastText()))
            toasts << toastText();
    });
    // One picture that goes out, one the bucket refuses, one whose credentials expire at once.
    run(ChatMediaSender::sendImageMessage(chat, picture(QStringLiteral("a.gif"), 4096)));
    ASSERT_TRUE(test_wait::until([&] { return framesWith(imageFp()) == 1; }, 20000));
    bucket().setRefusePuts(true);
    run(ChatMediaSender::sendImageMessage(chat, picture(QStringLiteral("b.gif"), 4096)));
    const QString refused = imageFp();
    ASSERT_TRUE(test_wait::until([&] { return record(refused)->sendStatus == 2; }, 20000));
    toasts << toastText();
    bucket().setRefusePuts(false);
    bucket().setExpireAtOnce(true);
    run(ChatMediaSender::sendImageMessage(chat, picture(QStringLiteral("c.gif"), 4096)));
    const QString expired = imageFp();
    ASSERT_TRUE(test_wait::until([&] { return record(expired)->sendStatus == 2; }, 20000));
    toasts << toastText();

    QStringList secrets = bucket().issuedSecrets();
    // Ensures that the bucket really handed out credentials; with an empty list the search below
    // would pass without checking anything.
    ASSERT_GE(secrets.size(), 4);
    for (const auto &request : dev().requests()) {
        const QByteArray authorization = request.header("authorization");
        // Takes the part after the first colon, so "X id:sig" adds "sig". Without a colon indexOf
        // gives -1 and mid(0) adds the whole header value.
        if (!authorization.isEmpty())
            secrets << QString::fromLatin1(authorization.mid(authorization.indexOf(':') + 1));
    }
    // Flushed so that entries still in memory are on disk before the log is read. A log that
    // cannot be opened counts as empty text.
    DesktopDiagnostics::instance().flushNow();
    const QString folder = run(DesktopDiagnostics::instance()._diagnosticsDirectory());
    QFile log(QDir(folder).filePath(QLatin1String(DesktopDiagnostics::kLogFileName)));
    const QString diagnostics = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    // A positive check that the capture works and that the failures were logged; without it,
    // finding no secret would prove little.
    EXPECT_TRUE(output.all().contains(QStringLiteral("聊天图片 OSS 上传失败: ")))
        << output.all().toStdString();
    for (const QString &secret : secrets) {
        // contains() is true for an empty needle, so an empty entry would make the searches below
        // fail for the wrong reason.
        ASSERT_FALSE(secret.isEmpty());
        EXPECT_FALSE(output.all().contains(secret)) << "output";
        EXPECT_FALSE(diagnostics.contains(secret)) << "diagnostics";
        EXPECT_FALSE(toasts.join(QLatin1Char('|')).contains(secret)) << "toasts";
    }
}

// ---------------------------------------------------------------- files and voice

TEST_F(MediaSendTest, FileGoesOutWithItsNameAsMd5AndTheOverlayShowsThePercentage)
{
    Chat *chat = openChat();
    connectIm();
    QWidget overlayHost;
    overlayHost.resize(400, 600);
    overlayHost.show();
    LoadingOverlay::setHost(&overlayHost);
    const QString path = m_picked.filePath(QStringLiteral("report 1.pdf"));
    ASSERT_TRUE(media_test::writeFile(path, QByteArray(2048, 'f')));
    // The reply's data is the file's address, which should end up in the message body. Holding it
    // back freezes the send at the point where the upload is complete but unanswered.
    DevService::Reply held = DevService::plainReply(
        10000, Json((dev().baseUrl() + QStringLiteral("/dev-files/9/report_1.pdf")).toStdString()),
        QString());
    held.hold = true;
    dev().queueReply(QString::fromLatin1(kUploadPath), held);

    // Started without waiting, because the send cannot finish until the held reply is released
    // further down.
    startDetached(ChatMediaSender::sendFileMessage(chat, path, QStringLiteral("report 1.pdf"), 2048),
                  "test file");
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }, 10000));
    // The percentage follows the bytes sent, so it reaches 100 while the reply is still
    // outstanding. The overlay has to remain visible until the answer arrives.
    ASSERT_TRUE(test_wait::until([] { return LoadingOverlay::progress() == 100; }, 5000));
    EXPECT_TRUE(LoadingOverlay::isVisible());
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([&] {
        const ChatVM::MessageList *list = ChatVM::instance().messageList(kPeer, 0);
        return list && !list->empty() && list->front().msgType == 5;
    }));
    EXPECT_FALSE(LoadingOverlay::progress());
    const ChatRecord sent = ChatVM::instance().messageList(kPeer, 0)->front();
    const FileMsgEntity body = FileMsgEntity::fromJson(*json_util::parse(sent.text.value_or(QString())));
    EXPECT_EQ(body.fileName, QStringLiteral("report 1.pdf"));
    // The md5 field carries the file's name and not a digest; the length travels as text.
    EXPECT_EQ(body.md5, QStringLiteral("report 1.pdf"));
    EXPECT_EQ(body.fileLength, QStringLiteral("2048"));
    EXPECT_EQ(body.fileUrl, dev().baseUrl() + QStringLiteral("/dev-files/9/report_1.pdf"));
    ASSERT_TRUE(
        test_wait::until([&] { return framesWith(sent.fingerPrintOfProtocal.value_or(QString())) == 1; }));
    // The host is a local widget, so the overlay must let go of it before it is destroyed at the
    // end of the test.
    LoadingOverlay::setHost(nullptr);
}

TEST_F(MediaSendTest, FailedFileUploadSendsNothing)
{
    Chat *chat = openChat();
    connectIm();
    MessageEndpoints::of(dev()).refusePath(QString::fromLatin1(kUploadPath), S::current()->dynamics_upload_failed());
    const QString path = m_picked.filePath(QStringLiteral("a.txt"));
    ASSERT_TRUE(media_test::writeFile(path, "abc"));
    run(ChatMediaSender::sendFileMessage(chat, path, QStringLiteral("a.txt"), 3));
    const ChatVM::MessageList *list = ChatVM::instance().messageList(kPeer, 0);
    // A missing list and an empty one both mean that no message was added.
    EXPECT_TRUE(!list || list->empty());
    EXPECT_EQ(toastText(), S::current()->dynamics_upload_failed());
}

TEST_F(MediaSendTest, VoiceSenderAnswersWhetherTheNoteWentIntoTheChat)
{
    Chat *chat = openChat();
    connectIm();
    const QString path = m_picked.filePath(QStringLiteral("note.m4a"));
    ASSERT_TRUE(media_test::writeFile(path, QByteArray(512, 'v')));
    // The result tells the caller whether the note was put into the chat. The second argument is
    // the recording and 7 its duration, which comes back unchanged in the message body.
    EXPECT_TRUE(run(ChatMediaSender::sendVoiceMessage(chat, path, 7)));
    const ChatRecord sent = ChatVM::instance().messageList(kPeer, 0)->front();
    EXPECT_EQ(sent.msgType, 2);
    const VoiceMsgEntity body = VoiceMsgEntity::fromJson(*json_util::parse(sent.text.value_or(QString())));
    EXPECT_EQ(body.voiceDuration, 7);
    EXPECT_TRUE(body.voiceUrl.value_or(QString()).startsWith(dev().baseUrl()));

    // Nothing handed on: a missing recording, a refused upload, a screen whose user left.
    EXPECT_FALSE(
        run(ChatMediaSender::sendVoiceMessage(chat, m_picked.filePath(QStringLiteral("none.m4a")), 3)));
    MessageEndpoints::of(dev()).refusePath(QString::fromLatin1(kUploadPath));
    EXPECT_FALSE(run(ChatMediaSender::sendVoiceMessage(chat, path, 3)));
    // Each cause is lifted before the next is tried, so the last refusal comes from the changed
    // account alone. The list then still holds just the note from the first send.
    MessageEndpoints::of(dev()).allowPath(QString::fromLatin1(kUploadPath));
    signIn(QStringLiteral("other"));
    EXPECT_FALSE(run(ChatMediaSender::sendVoiceMessage(chat, path, 3)));
    EXPECT_EQ(ChatVM::instance().messageList(kPeer, 0)->size(), 1u);
}

// ---------------------------------------------------------------- the "+" entries

// The call sheets shown on the chat's navigator, bottom to top.
QList<ChoiceSheet *> callSheets(Navigator &navigator)
{
    // findChildren looks at descendants and not at the widget itself, so a sheet that is directly
    // one of the navigator's widgets is tested separately.
    QList<ChoiceSheet *> out;
    for (QWidget *w : navigator.widgets()) {
        for (ChoiceSheet *sheet : w->findChildren<ChoiceSheet *>(QStringLiteral("CallSelectSheet")))
            out << sheet;
        if (auto *sheet = qobject_cast<ChoiceSheet *>(w); sheet && sheet->objectName() == "CallSelectSheet")
            out << sheet;
    }
    return out;
}

QStringList rowTexts(const ChoiceSheet *sheet)
{
    QStringList texts;
    for (const QPushButton *row : sheet->findChildren<QPushButton *>())
        texts << row->text();
    return texts;
}

TEST_F(MediaSendTest, CallEntryDependsOnRoomsAndYouthModeAndOffersTheCallChoice)
{
    Chat *chat = openChat();

    // The presence is held in an optional so that the test can end it midway: as long as the
    // object exists the user counts as being in a room, and reset() leaves it.
    std::optional<RoomPresence> room(std::in_place);
    run(ChatMediaSender::handleChooseAction(chat, QStringLiteral("media")));
    EXPECT_EQ(toastText(), ChatMediaSender::inRoomToast());
    EXPECT_TRUE(callSheets(host()).isEmpty());
    room.reset();

    run(ChatMediaSender::handleChooseAction(chat, QStringLiteral("media")));
    // The action has already returned here, with the sheet open; it does not wait for the user's
    // choice.
    ASSERT_TRUE(test_wait::until([&] { return callSheets(host()).size() == 1; }));
    ChoiceSheet *sheet = callSheets(host()).front();
    EXPECT_EQ(rowTexts(sheet),
              (QStringList{QStringLiteral("视频通话"), QStringLiteral("语音通话"), S::current()->cancel()}));
    // No media backend in this test: the choice is refused with the reason, and no screen opens.
    sheet->findChild<QPushButton *>(QStringLiteral("callVoice"))->click();
    ASSERT_TRUE(test_wait::until([&] { return callSheets(host()).isEmpty(); }));
    EXPECT_EQ(toastText(), QStringLiteral("桌面端暂不支持音视频通话"));
    EXPECT_FALSE(VideoChatVM::instance().callInProgress());

    // Youth mode refuses with its dialog; no call is offered.
    run(YouthModeService::instance().enable(QStringLiteral("1234")));
    bool ended = false;
    // Youth mode makes the action wait for its dialog, so running it to the end here would block.
    // The lambda captures nothing and takes its data as parameters, because those are kept in the
    // coroutine's frame while the lambda object is gone after this statement. The flag is a local,
    // so the test must see it set before it returns.
    startDetached(
        [](QPointer<ChatScreenBase> screen, bool *done) -> QCoro::Task<void> {
            auto choosing = ChatMediaSender::handleChooseAction(screen, QStringLiteral("media"));
            co_await std::move(choosing);
            *done = true;
        }(chat, &ended),
        "test media");
    QWidget *dialog = nullptr;
    ASSERT_TRUE(test_wait::until([&] {
        // The dialog is searched for among the application's widgets by object name; asking for
        // visibility leaves out one that exists but is not shown.
        for (QWidget *w : QApplication::allWidgets()) {
            if (w->objectName() == QLatin1String("youthModeRefusalDialog") && w->isVisible())
                dialog = w;
        }
        return dialog != nullptr;
    }));
    EXPECT_FALSE(ended);
    QPushButton *ok = nullptr;
    for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
        if (b->text() == QStringLiteral("我知道了"))
            ok = b;
    }
    ASSERT_TRUE(ok);
    ok->click();
    ASSERT_TRUE(test_wait::until([&] { return ended; }));
    EXPECT_TRUE(callSheets(host()).isEmpty());
    // The service is a single instance for the whole process, and youth mode left on would refuse
    // calls in later tests.
    YouthModeService::instance().resetForTest();
}

TEST_F(MediaSendTest, PaymentCardAndFavouriteEntries)
{
    Chat *chat = openChat();
    run(ChatMediaSender::handleChooseAction(chat, QStringLiteral("red")));
    // The payment entry opens no page; it answers with a notice on the chat itself, which
    // therefore stays on top.
    EXPECT_EQ(host().topPage(), chat);
    QWidget *refusal = TextToast::current(chat);
    ASSERT_TRUE(refusal);
    QStringList texts;
    for (QLabel *label : refusal->findChildren<QLabel *>())
        texts << label->text();
    // The notice may be a label itself, which findChildren would not report, so its own text is
    // added.
    if (auto *self = qobject_cast<QLabel *>(refusal))
        texts << self->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("请在App端支付购买")))
        << texts.join(QLatin1Char('|')).toStdString();

    run(ChatMediaSender::handleChooseAction(chat, QStringLiteral("business_card")));
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<SelectFriend *>(host().topPage()); }));
    auto *picker = qobject_cast<SelectFriend *>(host().topPage());
    ASSERT_TRUE(picker->argument());
    const SelectFriendEntity entity = picker->argument()->value<SelectFriendEntity>();
    // The fields are a constant 1, the conversation's id, its chat type and its title. They tell
    // the picker which chat the card is meant for.
    EXPECT_EQ(entity, (SelectFriendEntity{1, kPeer, 0, QStringLiteral("Bob")}));
    // Returns to the chat before the next entry, so that the page found on top afterwards was
    // opened by that entry.
    host().pop();
    test_wait::drain();

    run(ChatMediaSender::handleChooseAction(chat, QStringLiteral("favorite")));
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<MyCollect *>(host().topPage()); }));
}

TEST_F(MediaSendTest, GroupCardPickerGetsTheGroupChatType)
{
    auto *group = openRoute<ChatGroup>(session(2, QStringLiteral("g9"), QStringLiteral("Team")));
    run(ChatMediaSender::handleChooseAction(group, QStringLiteral("business_card")));
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<SelectFriend *>(host().topPage()); }));
    const SelectFriendEntity entity =
        qobject_cast<SelectFriend *>(host().topPage())->argument()->value<SelectFriendEntity>();
    // Same shape as in the one-to-one case, with the group's id and title and chat type 2. A type
    // left at 0 would make the picker address a user named "g9".
    EXPECT_EQ(entity, (SelectFriendEntity{1, QStringLiteral("g9"), 2, QStringLiteral("Team")}));
}

} // namespace chat_media_sender_test
