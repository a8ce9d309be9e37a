/*
 * Exercises the chat API singleton against a scripted service and checks both ends of the
 * exchange: the request that went out and the BaseResponse, toast and loading overlay that came
 * back. Table rows hold an operation as a deferred call, and runHeld starts it, pauses the reply,
 * looks at the overlay and then lets the reply through. The sign-in state, the toast text, the
 * overlay count and the service's list of recorded requests are shared between rows. So the loops
 * over scripted replies clear the recorded requests before each row and use a refusal text that
 * belongs to that row alone.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "app/api/api_chat.h"
#include "app/components/loading_overlay.h"
#include "app/views/meeting/call_entity.h"
#include "tests/chat/qstring_printer.h"
#include "tests/support/http_test_support.h"

namespace api_chat_test {

namespace {

// How the parameters travel.
enum class Body {
    query,    // GET: query items (and the same JSON as the body)
    json,     // POST: the JSON body as it is
    envelope, // POST: {"newData": ciphertext of the JSON text}
};

// The operation is stored as a callable, not as a started task, because the reply must be queued
// and the sign-in state set before it runs. The same rows are used for the signed-in and the
// signed-out pass.
struct OperationCase {
    const char *name;
    std::function<QCoro::Task<BaseResponse>()> call;
    QByteArray method;
    // Serves twice: as the key under which the reply is queued and as the path the request must
    // have, so it is written without a leading slash or a query.
    const char *path;
    Body body;
    // The parameters as JSON text, in the order they must go out; my uid is written "u1".
    const char *params;
    // Whether a refusal from the service must reach the user as a toast. Rows with false check
    // that this refusal's text does not show.
    bool toast;
    // Whether the loading overlay must be up while the reply is still pending.
    bool overlay;
};

ApiChat &api()
{
    return ApiChat::instance();
}

// Leaves gid, type and time unset on purpose: the waiting-call row expects them as null inside the
// callData text, while the outer body leaves them out.
CallEntity videoCall()
{
    CallEntity call;
    call.mode = 2;
    call.fromUserId = QStringLiteral("a1");
    call.fromUserName = QStringLiteral("Ann");
    call.toUserId = QStringLiteral("b2");
    call.toUserName = QStringLiteral("Bob");
    call.chanId = QStringLiteral("ch-9");
    return call;
}

std::vector<OperationCase> operationCases()
{
    // The parameters are compared as exact text, so key order, spacing and the difference between
    // 2 and "2" all count. A value written exactly "u1" stands for the signed-in user and turns
    // into null in the signed-out pass, so no other value in a row may be "u1".
    return {
        {"newest page of a group", [] { return api().loadChatList("g7", 2, "", 2); }, "GET",
         "io-im/api/cloudMessages/getPage", Body::query,
         R"({"pageNum":1,"pageSize":20,"chatType":2,"fromId":"g7","loginId":"u1","fingerPrintOfProtocal":"","queryStatus":2})",
         true, false},
        {"page around a message", [] { return api().loadChatList("p3", 0, "fp-1", 1); }, "GET",
         "io-im/api/cloudMessages/getPage", Body::query,
         R"({"pageNum":1,"pageSize":20,"chatType":0,"fromId":"p3","loginId":"u1","fingerPrintOfProtocal":"fp-1","queryStatus":1})",
         true, false},
        {"search", [] { return api().searchMessage(3, "a+b&c", "p3", 5); }, "GET",
         "io-im/api/cloudMessages/getEsMessagesQuery", Body::query,
         R"({"pageNum":3,"pageSize":40,"msgType":5,"content":"a+b&c","loginId":"u1","fromId":"p3"})", true,
         true},
        {"content check", [] { return api().checkMessageSafe("你好", 0, "p3"); }, "POST",
         "io-im/api/messages/messageCheck", Body::envelope,
         R"({"userId":"u1","toUserId":"p3","content":"你好","msgType":0})", true, false},
        {"clear", [] { return api().clearMessage("p3"); }, "POST",
         "io-im/api/cloudMessagesRecord/clearMessages", Body::json, R"({"fromId":"p3","loginId":"u1"})", true,
         true},
        {"delete",
         [] {
             // The argument order differs from the wire order: the name "Cat" is passed fourth but
             // goes out last as lastName, and the type 0 is passed last but goes out third as
             // msgType.
             return api().deleteMessage("g7", "fp-1,fp-2", "last words", "Cat", "2024-03-05 10:00", "c4", 0);
         },
         "POST", "io-im/api/cloudMessages/deleteMessage", Body::envelope,
         R"({"userId":"u1","destUid":"g7","msgType":0,"fp":"fp-1,fp-2","lastMsg":"last words","lastTime":"2024-03-05 10:00","lastUid":"c4","lastName":"Cat"})",
         true, true},
        {"revoke one-to-one", [] { return api().revokeMessage("fp-1", std::nullopt, QStringLiteral("p3")); },
         "POST", "io-im/api/messages/revokeMessage", Body::envelope,
         R"({"uid":"u1","fp":"fp-1","groupId":null,"toUid":"p3"})", true, true},
        {"revoke in a group", [] { return api().revokeMessage("fp-2", QStringLiteral("g7")); }, "POST",
         "io-im/api/messages/revokeMessage", Body::envelope,
         R"({"uid":"u1","fp":"fp-2","groupId":"g7","toUid":null})", true, true},
        {"collect", [] { return api().addCollectMessage("fp-1", "hello", 0, "p3", "Pat"); }, "POST",
         "io-im/api/cloudMessagesCollect/add", Body::envelope,
         R"({"uid":"u1","fingerprint":"fp-1","content":"hello","type":0,"fromUid":"p3","fromName":"Pat"})",
         true, true},
        {"collections", [] { return api().getCollectMessageList(); }, "GET",
         "io-im/api/cloudMessagesCollect/query", Body::query, R"({"uid":"u1","pageNum":1,"pageSize":1000})",
         true, true},
        {"delete a collection", [] { return api().deleteCollectMessage(17); }, "GET",
         "io-im/api/cloudMessagesCollect/delete", Body::query, R"({"id":17})", true, true},
        {"report",
         [] {
             // The empty second argument must go out as an empty gid, not as null, and the two
             // picture addresses stay one comma-separated string.
             return api().reportMessage("p3", "", "骚扰", "2", "fp-1", "广告", "spam",
                                        "http://x/1.jpg,http://x/2.jpg");
         },
         "POST", "io-user/api/report/addReport", Body::json,
         R"({"toUserId":"p3","gid":"","type":"骚扰","violationType":"2","content":"fp-1","concreteProblem":"广告","description":"spam","img":"http://x/1.jpg,http://x/2.jpg"})",
         true, true},
        {"system notice", [] { return api().getSysNoticeDetail(42); }, "GET",
         "io-user/api/admin/systemNotice/queryInfo/42", Body::query, "{}", true, true},
        {"create a waiting call", [] { return api().createCallWaiting(videoCall()); }, "POST",
         "io-im/api/call/waiting/create", Body::json,
         R"({"chanId":"ch-9","fromUserId":"a1","fromUserName":"Ann","toUserId":"b2","toUserName":"Bob","mode":2,"callData":"{\"mode\":2,\"fromUserId\":\"a1\",\"fromUserName\":\"Ann\",\"toUserId\":\"b2\",\"toUserName\":\"Bob\",\"gid\":null,\"chanId\":\"ch-9\",\"type\":null,\"time\":null}"})",
         false, false},
        {"latest waiting call", [] { return api().getLatestCallWaiting(); }, "GET",
         "io-im/api/call/waiting/latest", Body::query, R"({"toUserId":"u1"})", false, false},
        {"answer a waiting call", [] { return api().answerCallWaiting("ch-9"); }, "POST",
         "io-im/api/call/waiting/answer", Body::json, R"({"chanId":"ch-9","toUserId":"u1"})", false, false},
        {"delete a waiting call", [] { return api().deleteCallWaiting("ch-9"); }, "POST",
         "io-im/api/call/waiting/delete", Body::json, R"({"chanId":"ch-9"})", false, false},
    };
}

// The query as JSON text in the order of its items, each value as text.
QString queryAsTexts(const QUrlQuery &query)
{
    Json out = Json::object();
    // Full decoding undoes the percent escapes, so the search text compares as "a+b&c". Had the
    // sender left the & unescaped, the text would split into two items and the comparison would
    // fail.
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        out[key.toStdString()] = value;
    return json_util::dump(out);
}

// The same parameters with every value in its text form, as a query carries them.
QString paramsAsTexts(const Json &params)
{
    Json out = Json::object();
    // Strings are taken bare and anything else is dumped: 20 becomes "20", and a null user id
    // becomes the text "null", which is what a signed-out query is expected to carry.
    for (const auto &[key, value] : params.items())
        out[key] = value.is_string() ? value : Json(json_util::dump(value));
    return json_util::dump(out);
}

} // namespace

// Adds to the HTTP fixture a way to look at an operation halfway through, and a temporary folder
// that is new for each test and removed with it.
class ApiChatTest : public HttpTestBase {
protected:
    // Runs the operation against a held reply: answers whether the overlay showed while it waited.
    bool runHeld(const std::function<QCoro::Task<BaseResponse>()> &call, const char *path,
                 const DevService::Reply &scripted, BaseResponse &response)
    {
        // Works on a copy so the caller's reply is not changed by the hold flag. Queueing comes
        // before the call starts, so the request finds this reply waiting.
        DevService::Reply reply = scripted;
        reply.hold = true;
        dev().queueReply(QString::fromLatin1(path), reply);
        // Held by a shared pointer so the outcome can outlive this function if a wait below runs
        // out of time.
        auto out = std::make_shared<foundations_test::TaskOutcome<BaseResponse>>();
        // The task object needs a name: as a discarded temporary it would be destroyed at the end
        // of this statement, before the waits.
        auto runner = foundations_test::captureTask(call(), out);
        // Once the service holds the request, the operation cannot finish, which gives a steady
        // moment to read the overlay. This is an EXPECT, not an ASSERT, so the release below still
        // happens after a timeout.
        EXPECT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }, 5000));
        const bool overlay = LoadingOverlay::count() > 0;
        dev().releaseHeld();
        EXPECT_TRUE(test_wait::until([&] { return out->done; }, 5000));
        EXPECT_FALSE(out->error);
        // Without a value the caller's response stays as it was passed in, and the caller's own
        // status check then fails.
        if (out->value)
            response = *out->value;
        // Checked for operations with and without an overlay, since one left up would be counted
        // as the next row's.
        EXPECT_EQ(LoadingOverlay::count(), 0);
        return overlay;
    }

    QTemporaryDir files;
};

// Walks the whole table twice, so each operation is also seen with no user id. A signed-out call
// is still expected to send its request, with null in place of the id.
TEST_F(ApiChatTest, EveryOperationSendsItsRequestAndAnswersTheReplyUnchanged)
{
    for (const bool signedIn : {true, false}) {
        if (signedIn)
            signIn(QStringLiteral("u1"));
        else
            UserInfoVm::instance().logout();
        int index = 0;
        for (const auto &row : operationCases()) {
            SCOPED_TRACE(std::string(row.name) + (signedIn ? " (signed in)" : " (signed out)"));
            // Lets the size check and first() below speak about this row's request only.
            dev().clearRequests();
            // Built from the row name and the pass, so a toast left over from an earlier row can
            // never match it.
            const QString refusal = QStringLiteral("refused %1 %2").arg(row.name).arg(signedIn);
            // The counter gives each row in a pass its own payload: the first row gets {"echo":1},
            // the second {"echo":2}.
            const Json data = Json{{"echo", ++index}};
            BaseResponse response;
            const bool overlay =
                runHeld(row.call, row.path, dev().plainReply(10001, data, refusal), response);

            // The reply comes back as the service sent it.
            EXPECT_EQ(response.status, 10001);
            // A refusal is an answered request, so it carries the service's status but is not
            // marked as an error.
            EXPECT_FALSE(response.error);
            EXPECT_EQ(response.data, data);
            EXPECT_EQ(response.msg, refusal);
            EXPECT_EQ(overlay, row.overlay);
            if (row.toast)
                EXPECT_EQ(toastText(), refusal);
            else
                EXPECT_NE(toastText(), refusal);

            // An ASSERT, because first() on an empty list is not allowed.
            ASSERT_EQ(dev().requests().size(), 1);
            const DevService::Request &sent = dev().requests().first();
            EXPECT_EQ(sent.method, row.method);
            EXPECT_EQ(sent.path, QString::fromLatin1(row.path));
            QString expected = QString::fromUtf8(row.params);
            // The quotes are part of the match, so "loginId":"u1" becomes "loginId":null and not
            // the text "null".
            if (!signedIn)
                expected.replace(QStringLiteral("\"u1\""), QStringLiteral("null"));
            // Only the query branch uses the parsed form, but parsing here also catches a mistyped
            // table row of any kind.
            const auto expectedJson = json_util::parse(expected);
            ASSERT_TRUE(expectedJson.has_value()) << expected.toStdString();
            switch (row.body) {
            case Body::query:
                // A query has no types, so both sides are reduced to text first; the JSON body
                // checked next still tells the number 20 from the text "20".
                EXPECT_EQ(queryAsTexts(sent.query), paramsAsTexts(*expectedJson));
                ASSERT_TRUE(sent.json.has_value());
                EXPECT_EQ(json_util::dump(*sent.json), expected);
                break;
            case Body::json:
                EXPECT_TRUE(sent.query.isEmpty());
                ASSERT_TRUE(sent.json.has_value());
                EXPECT_EQ(json_util::dump(*sent.json), expected);
                break;
            case Body::envelope:
                ASSERT_TRUE(sent.json.has_value());
                // The ciphertext must be the only key, so no parameter travels beside it in the
                // clear. The parameters themselves are compared through the service's decrypted
                // copy.
                EXPECT_EQ(sent.json->size(), 1u);
                EXPECT_TRUE(sent.json->contains("newData"));
                EXPECT_EQ(sent.newDataPlain, expected);
                break;
            }
        }
    }
}

// Each upload gets a refusing reply, which shows the overlay and the toast along with the
// multipart request.
TEST_F(ApiChatTest, UploadsSendTheFileUnderItsBaseNameWithTheirModel)
{
    signIn(QStringLiteral("u1"));
    ASSERT_TRUE(files.isValid());
    struct UploadCase {
        const char *name;
        std::function<QCoro::Task<BaseResponse>(QString)> call;
        const char *model;
    };
    const UploadCase cases[] = {
        {"image", [](QString p) { return api().uploadChatImage(p); }, "chat_image"},
        {"file", [](QString p) { return api().uploadChatFile(p); }, "chat_file"},
        {"voice", [](QString p) { return api().uploadChatVoice(p); }, "chat_voice"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // The file sits in a subfolder and has a space in its name: image/note image.bin must
        // arrive as "note image.bin", without the folder.
        QDir(files.path()).mkpath(QString::fromLatin1(row.name));
        const QString path = files.filePath(QStringLiteral("%1/note %1.bin").arg(row.name));
        // The explicit length of 12 keeps the leading zero byte; without it the array would end
        // there and be empty. The row name then makes each content different.
        const QByteArray content = QByteArray("\x00\x01 bytes of ", 12) + row.name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing flushes the bytes to disk before the upload reads them.
        file.close();

        dev().clearRequests();
        BaseResponse response;
        const QString refusal = QStringLiteral("too big %1").arg(row.name);
        const bool overlay = runHeld([&] { return row.call(path); }, "io-user/api/common/file/upload",
                                     dev().plainReply(10001, nullptr, refusal), response);
        EXPECT_TRUE(overlay);
        EXPECT_EQ(toastText(), refusal);
        EXPECT_EQ(response.status, 10001);

        ASSERT_EQ(dev().requests().size(), 1);
        const DevService::Request &sent = dev().requests().first();
        EXPECT_EQ(sent.method, QByteArray("POST"));
        // One part for the file and one for the model field.
        ASSERT_EQ(sent.parts.size(), 2);
        EXPECT_EQ(sent.parts[0].name, QStringLiteral("file"));
        EXPECT_EQ(sent.parts[0].fileName, QStringLiteral("note %1.bin").arg(row.name));
        EXPECT_EQ(sent.parts[0].content, content);
        EXPECT_EQ(sent.field(QStringLiteral("model")), QString::fromLatin1(row.model));
    }
}

// Mixes a file given by path with one given as bytes, to show that both sources go into one
// request in the caller's order. No reply is scripted here, so the service's own answer is checked
// as well.
TEST_F(ApiChatTest, BatchUploadSendsTheCallersFilesInOrderAndAnswersTheirUrls)
{
    ASSERT_TRUE(files.isValid());
    const QString path = files.filePath(QStringLiteral("first.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("first picture");
    file.close();
    HttpFormFile fromPath;
    fromPath.path = path;
    fromPath.fileName = QStringLiteral("first.jpg");
    fromPath.contentType = "image/jpeg";
    HttpFormFile fromBytes;
    fromBytes.fileName = QStringLiteral("second.png");
    fromBytes.content = "second picture";
    fromBytes.contentType = "image/png";

    const BaseResponse response = run(api().uploadChatFiles({fromPath, fromBytes}));

    ASSERT_TRUE(response.isSuccess());
    ASSERT_EQ(dev().requests().size(), 1);
    const DevService::Request &sent = dev().requests().first();
    EXPECT_EQ(sent.path, QStringLiteral("io-user/api/common/file/uploadBatch"));
    // Two parts share the name "files", and the third is the model field.
    ASSERT_EQ(sent.parts.size(), 3);
    EXPECT_EQ(sent.parts[0].name, QStringLiteral("files"));
    EXPECT_EQ(sent.parts[0].fileName, QStringLiteral("first.jpg"));
    EXPECT_EQ(sent.parts[0].content, QByteArray("first picture"));
    EXPECT_EQ(sent.parts[0].contentType, QByteArray("image/jpeg"));
    EXPECT_EQ(sent.parts[1].name, QStringLiteral("files"));
    EXPECT_EQ(sent.parts[1].fileName, QStringLiteral("second.png"));
    EXPECT_EQ(sent.parts[1].content, QByteArray("second picture"));
    EXPECT_EQ(sent.field(QStringLiteral("model")), QStringLiteral("report"));
    ASSERT_TRUE(response.data.is_array());
    ASSERT_EQ(response.data.size(), 2u);
    // Looks up the second returned address at the service: finding the second picture there proves
    // that the addresses follow the order of the files.
    const auto second = dev().uploadedFile(QString::fromStdString(response.data[1].get<std::string>()));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->content, QByteArray("second picture"));
}

// Covers an empty path, a path with nothing there, and a folder, which exists but cannot be read
// as a file. Each must end in an ordinary response, not an exception, with the overlay gone.
TEST_F(ApiChatTest, UnreadableImagesAndFilesMakeNoRequestAndAnswerTheUnexpectedFailure)
{
    signIn(QStringLiteral("u1"));
    ASSERT_TRUE(files.isValid());
    const struct {
        const char *name;
        QString path;
    } paths[] = {
        {"no path", QString()},
        {"missing file", files.filePath(QStringLiteral("gone.jpg"))},
        {"a folder", files.path()},
    };
    const struct {
        const char *name;
        std::function<QCoro::Task<BaseResponse>(QString)> call;
    } operations[] = {
        {"image", [](QString p) { return api().uploadChatImage(p); }},
        {"file", [](QString p) { return api().uploadChatFile(p); }},
    };
    for (const auto &operation : operations) {
        for (const auto &row : paths) {
            SCOPED_TRACE(std::string(operation.name) + ", " + row.name);
            BaseResponse response;
            EXPECT_NO_THROW(response = run(operation.call(row.path)));
            EXPECT_TRUE(response.error);
            EXPECT_EQ(response.status, -101);
            EXPECT_EQ(response.msg, http_request::unknownErrorText());
            EXPECT_FALSE(response.isSuccess());
            EXPECT_EQ(LoadingOverlay::count(), 0);
        }
    }
    // Checked after all the combinations, as nothing clears the requests in between.
    EXPECT_TRUE(dev().requests().isEmpty());
    EXPECT_EQ(toastText(), QString());
}

namespace {

// A Qt message handler is a plain function and cannot capture, so the list to fill and the handler
// to fall back on live here.
QStringList *g_debugLines = nullptr;
QtMessageHandler g_previousHandler = nullptr;

// Takes debug lines only while a list is set; warnings and other kinds still go to the previous
// handler, if there was one.
void captureDebug(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtDebugMsg && g_debugLines)
        g_debugLines->append(text);
    else if (g_previousHandler)
        g_previousHandler(type, context, text);
}

} // namespace

// Voice differs from images and files here: a missing recording gives a response with no status
// and no error mark, where those give -101 with the error set. It still does not count as a
// success.
TEST_F(ApiChatTest, MissingVoiceFileMakesNoRequestAndAnswersAResponseWithoutStatus)
{
    signIn(QStringLiteral("u1"));
    ASSERT_TRUE(files.isValid());
    const QString path = files.filePath(QStringLiteral("never-recorded.m4a"));
    QStringList lines;
    // Set before the handler is installed, so no debug line from the upload is missed.
    g_debugLines = &lines;
    g_previousHandler = qInstallMessageHandler(captureDebug);
    BaseResponse response;
    EXPECT_NO_THROW(response = run(api().uploadChatVoice(path)));
    // The handler comes out before the pointer is cleared, and both happen before lines goes out
    // of scope, so nothing can write to a dead list.
    qInstallMessageHandler(g_previousHandler);
    g_debugLines = nullptr;

    EXPECT_FALSE(response.status.has_value());
    EXPECT_FALSE(response.error);
    EXPECT_FALSE(response.isSuccess());
    EXPECT_TRUE(dev().requests().isEmpty());
    EXPECT_EQ(LoadingOverlay::count(), 0);
    // Looks for the line among the others, because unrelated debug output may be captured too.
    EXPECT_TRUE(lines.contains(QStringLiteral("文件不存在: ") + path)) << lines.join('\n').toStdString();
}

// The accepted check comes first, while no toast has been shown, so the empty toast text really
// means that success stays silent.
TEST_F(ApiChatTest, ContentCheckAnswersTheServicesVerdictAndToastsARefusal)
{
    signIn(QStringLiteral("u1"));
    const BaseResponse passed = run(api().checkMessageSafe(QStringLiteral("hello"), 0, QStringLiteral("p3")));
    EXPECT_TRUE(passed.isSuccess());
    EXPECT_EQ(toastText(), QString());

    // From here the service refuses the content, and its text must appear both in the response and
    // in the toast.
    dev().setMessageCheckRefused(true, QStringLiteral("内容不合规"));
    const BaseResponse refused =
        run(api().checkMessageSafe(QStringLiteral("http://x/1.jpg"), 1, QStringLiteral("p3")));
    EXPECT_EQ(refused.status, 30004);
    EXPECT_FALSE(refused.isSuccess());
    EXPECT_EQ(refused.getMsg(), QStringLiteral("内容不合规"));
    EXPECT_EQ(toastText(), QStringLiteral("内容不合规"));
}

} // namespace api_chat_test
