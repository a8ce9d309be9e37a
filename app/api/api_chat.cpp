/*
 * Builds the parameters of the chat requests and hands them to the shared request pipeline. A
 * table of constant rows fixes how a request travels, and the methods fill a JSON object, add my
 * uid where the endpoint takes it and return the pipeline's task. They are plain functions, not
 * coroutines, so their arguments are read before they return. The single-file uploads go through
 * uploadOne, which reads the file first and answers with a ready response when there is nothing to
 * send.
 */
#include "app/api/api_chat.h"
#include "app/http/my_uid_param.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include "app/http/api_call.h"
#include "app/http/http_request.h"
#include "app/provider/user_info_vm.h"
#include "app/views/meeting/call_entity.h"

namespace {

using Method = ApiEndpoint::Method;
using Body = ApiEndpoint::Body;

// Every chat endpoint: path, method, body kind, error toast, loading overlay.
constexpr ApiEndpoint kLoadChatList{"io-im/api/cloudMessages/getPage", Method::get, Body::plain, true, false};
constexpr ApiEndpoint kSearchMessage{"io-im/api/cloudMessages/getEsMessagesQuery", Method::get, Body::plain,
                                     true, true};
constexpr ApiEndpoint kCheckMessageSafe{"io-im/api/messages/messageCheck", Method::post, Body::envelope, true,
                                        false};
// Multipart rows carry file parts next to the plain fields. This one takes a single part named
// "file", the batch row below takes repeated parts named "files".
constexpr ApiEndpoint kUpload{"io-user/api/common/file/upload", Method::multipart, Body::plain, true, true};
constexpr ApiEndpoint kUploadBatch{"io-user/api/common/file/uploadBatch", Method::multipart, Body::plain,
                                   true, true};
constexpr ApiEndpoint kClearMessage{"io-im/api/cloudMessagesRecord/clearMessages", Method::post, Body::plain,
                                    true, true};
constexpr ApiEndpoint kDeleteMessage{"io-im/api/cloudMessages/deleteMessage", Method::post, Body::envelope,
                                     true, true};
constexpr ApiEndpoint kRevokeMessage{"io-im/api/messages/revokeMessage", Method::post, Body::envelope, true,
                                     true};
constexpr ApiEndpoint kAddCollect{"io-im/api/cloudMessagesCollect/add", Method::post, Body::envelope, true,
                                  true};
constexpr ApiEndpoint kCollectList{"io-im/api/cloudMessagesCollect/query", Method::get, Body::plain, true,
                                   true};
constexpr ApiEndpoint kDeleteCollect{"io-im/api/cloudMessagesCollect/delete", Method::get, Body::plain, true,
                                     true};
constexpr ApiEndpoint kReport{"io-user/api/report/addReport", Method::post, Body::plain, true, true};
// The notice id follows this path.
constexpr ApiEndpoint kSysNoticeDetail{"io-user/api/admin/systemNotice/queryInfo/", Method::get, Body::plain,
                                       true, true};
// The waiting-call rows switch off both the error toast and the overlay, so a failure shows up
// just in the response the caller gets.
constexpr ApiEndpoint kCreateCallWaiting{"io-im/api/call/waiting/create", Method::post, Body::plain, false,
                                         false};
constexpr ApiEndpoint kLatestCallWaiting{"io-im/api/call/waiting/latest", Method::get, Body::plain, false,
                                         false};
constexpr ApiEndpoint kAnswerCallWaiting{"io-im/api/call/waiting/answer", Method::post, Body::plain, false,
                                         false};
constexpr ApiEndpoint kDeleteCallWaiting{"io-im/api/call/waiting/delete", Method::post, Body::plain, false,
                                         false};

constexpr int kSearchPageSize = 40;
// The collections page shows everything in one page.
constexpr int kCollectPageSize = 1000;

using api_params::myUid;

// Keeps the key in the request when there is no value: an empty optional becomes JSON null instead
// of a missing key, and a present one is converted as it is.
template <class T> Json paramOrNull(const std::optional<T> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

// Turns a response that is already known into a task, so that a plain function can answer without
// sending a request. The response is taken by value because the coroutine needs its own copy.
QCoro::Task<BaseResponse> answered(BaseResponse response)
{
    co_return response;
}

// What the pipeline answers for an unexpected error; here for a form that cannot be built, so that
// an upload never fails with a file-system error but its caller sees an ordinary failed response.
BaseResponse unexpectedFailure()
{
    // The error flag is set apart from the status, and callers can test it to tell this from a
    // refusal by the service.
    BaseResponse failed(-101, http_request::unknownErrorText());
    failed.error = true;
    return failed;
}

// The file part of an upload, its content read now (the length the request declares is the file's at
// this moment); none when there is no path or the file cannot be read.
std::optional<HttpFormFile> readFilePart(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    // The whole file is loaded into memory on the calling thread, before the request starts.
    QFile file(path);
    // The isFile() test turns away directories and missing paths before an attempt to open them.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    HttpFormFile part;
    part.path = path;
    part.fileName = QFileInfo(path).fileName();
    part.content = file.readAll();
    // readAll() returns whatever it got before a failure and reports the failure only through
    // error(). Without this test a half-read file would be uploaded as if it were complete.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return part;
}

// `model` tells the service which kind of upload this is. The path may be a reference because the
// file is read before the task is returned.
QCoro::Task<BaseResponse> uploadOne(const QString &path, const char *model)
{
    auto part = readFilePart(path);
    // No request goes out in this case; the caller awaits a task that already holds the failure.
    if (!part)
        return answered(unexpectedFailure());
    Json fields = Json::object();
    fields["model"] = model;
    // The part is moved, since it holds the file's whole content and a copy would double the
    // memory for a moment.
    return api_call::call(kUpload, fields, {{QStringLiteral("file"), std::move(*part)}});
}

} // namespace

ApiChat &ApiChat::instance()
{
    static ApiChat api;
    return api;
}

QCoro::Task<BaseResponse> ApiChat::loadChatList(QString fromId, int chatType, QString fingerPrintOfProtocal,
                                                int queryStatus)
{
    Json params = Json::object();
    // The page number stays 1 because history is paged by anchor: fingerPrintOfProtocal names the
    // message to start from and queryStatus the direction. To go further back, a caller passes
    // another anchor, not a higher page.
    params["pageNum"] = 1;
    params["pageSize"] = ApiChat::kChatPageSize;
    params["chatType"] = chatType;
    params["fromId"] = fromId;
    params["loginId"] = myUid();
    params["fingerPrintOfProtocal"] = fingerPrintOfProtocal;
    params["queryStatus"] = queryStatus;
    return api_call::call(kLoadChatList, params);
}

// Unlike the history, search is paged by number. With 40 records to a page, page 2 asks for hits
// 41 to 80.
QCoro::Task<BaseResponse> ApiChat::searchMessage(int pageNum, QString content, QString fromId, int msgType)
{
    Json params = Json::object();
    params["pageNum"] = pageNum;
    params["pageSize"] = kSearchPageSize;
    params["msgType"] = msgType;
    params["content"] = content;
    params["loginId"] = myUid();
    params["fromId"] = fromId;
    return api_call::call(kSearchMessage, params);
}

// Both sides of the conversation are sent with the content: my uid as userId and the receiver as
// toUserId.
QCoro::Task<BaseResponse> ApiChat::checkMessageSafe(QString content, int msgType, QString toUserId)
{
    Json params = Json::object();
    params["userId"] = myUid();
    params["toUserId"] = toUserId;
    params["content"] = content;
    params["msgType"] = msgType;
    return api_call::call(kCheckMessageSafe, params);
}

QCoro::Task<BaseResponse> ApiChat::uploadChatImage(QString path)
{
    return uploadOne(path, "chat_image");
}

QCoro::Task<BaseResponse> ApiChat::uploadChatFile(QString path)
{
    return uploadOne(path, "chat_file");
}

QCoro::Task<BaseResponse> ApiChat::uploadChatVoice(QString path)
{
    // This test runs before uploadOne so that a missing voice file gets an empty response instead
    // of the -101 failure. An empty path ends here too. A path that exists but cannot be read,
    // such as a directory, passes this test and gets -101 from uploadOne.
    if (!QFileInfo::exists(path)) {
        qDebug().noquote() << QStringLiteral("文件不存在: ") + path;
        return answered(BaseResponse());
    }
    return uploadOne(path, "chat_voice");
}

// The contents were read by the caller, so no file is opened here and no unreadable file is
// filtered out. The list is taken by value so that the contents can be moved into the parts.
QCoro::Task<BaseResponse> ApiChat::uploadChatFiles(std::vector<HttpFormFile> files)
{
    ApiFiles parts;
    parts.reserve(files.size());
    // The parts share one field name and keep the order of `files`, which lets the caller match
    // the returned URLs to its files by position.
    for (auto &file : files)
        parts.emplace_back(QStringLiteral("files"), std::move(file));
    Json fields = Json::object();
    // The model is fixed to "report" for the batch, whatever the files are.
    fields["model"] = "report";
    return api_call::call(kUploadBatch, fields, parts);
}

// The conversation is named by the other side's id and my uid; no chat type is sent with them.
QCoro::Task<BaseResponse> ApiChat::clearMessage(QString fromId)
{
    Json params = Json::object();
    params["fromId"] = fromId;
    params["loginId"] = myUid();
    return api_call::call(kClearMessage, params);
}

// The last* values do not describe the deleted messages but what remains, so the caller must work
// out the new newest message before it calls this.
QCoro::Task<BaseResponse> ApiChat::deleteMessage(QString destUid, QString fp, QString lastMsg,
                                                 QString lastName, QString lastTime, QString lastUid,
                                                 int msgType)
{
    Json params = Json::object();
    params["userId"] = myUid();
    params["destUid"] = destUid;
    params["msgType"] = msgType;
    params["fp"] = fp;
    params["lastMsg"] = lastMsg;
    params["lastTime"] = lastTime;
    params["lastUid"] = lastUid;
    params["lastName"] = lastName;
    return api_call::call(kDeleteMessage, params);
}

QCoro::Task<BaseResponse> ApiChat::revokeMessage(QString fp, std::optional<QString> groupId,
                                                 std::optional<QString> toUid)
{
    Json params = Json::object();
    params["uid"] = myUid();
    params["fp"] = fp;
    // For a group message with groupId "g1" the body holds "groupId": "g1" and "toUid": null; for
    // a one-to-one message it is the other way round. Nothing here checks that exactly one of them
    // is given.
    params["groupId"] = paramOrNull(groupId);
    params["toUid"] = paramOrNull(toUid);
    return api_call::call(kRevokeMessage, params);
}

// The content and the sender's uid and name are sent along with the fingerprint, so the request
// describes the collected message by itself.
QCoro::Task<BaseResponse> ApiChat::addCollectMessage(QString fingerprint, QString content, int type,
                                                     QString fromUid, QString fromName)
{
    Json params = Json::object();
    params["uid"] = myUid();
    params["fingerprint"] = fingerprint;
    params["content"] = content;
    params["type"] = type;
    params["fromUid"] = fromUid;
    params["fromName"] = fromName;
    return api_call::call(kAddCollect, params);
}

QCoro::Task<BaseResponse> ApiChat::getCollectMessageList()
{
    Json params = Json::object();
    params["uid"] = myUid();
    // Page 1 with kCollectPageSize records is the single request made for the list; there is no
    // loop over further pages.
    params["pageNum"] = 1;
    params["pageSize"] = kCollectPageSize;
    return api_call::call(kCollectList, params);
}

// The record is addressed by the collection entry's own id, not by the message fingerprint that
// addCollectMessage sends.
QCoro::Task<BaseResponse> ApiChat::deleteCollectMessage(std::int64_t id)
{
    Json params = Json::object();
    params["id"] = id;
    return api_call::call(kDeleteCollect, params);
}

// My own uid is not among these parameters, unlike in most of the requests above. Images are
// passed as text in `img`, so they have to be uploaded before the report is sent.
QCoro::Task<BaseResponse> ApiChat::reportMessage(QString toUserId, QString gid, QString type,
                                                 QString violationType, QString content,
                                                 QString concreteProblem, QString description, QString img)
{
    Json params = Json::object();
    params["toUserId"] = toUserId;
    params["gid"] = gid;
    params["type"] = type;
    params["violationType"] = violationType;
    params["content"] = content;
    params["concreteProblem"] = concreteProblem;
    params["description"] = description;
    params["img"] = img;
    return api_call::call(kReport, params);
}

QCoro::Task<BaseResponse> ApiChat::getSysNoticeDetail(std::int64_t id)
{
    // callAt puts the id behind the row's path, which is why that path ends in a slash: id 42
    // gives ".../queryInfo/42". The parameter object stays empty.
    return api_call::callAt(kSysNoticeDetail, QString::number(id), Json::object());
}

// The entity is read in full before the task is returned, so the caller may let it go while the
// request runs.
QCoro::Task<BaseResponse> ApiChat::createCallWaiting(const CallEntity &call)
{
    Json params = Json::object();
    params["chanId"] = paramOrNull(call.chanId);
    params["fromUserId"] = paramOrNull(call.fromUserId);
    params["fromUserName"] = paramOrNull(call.fromUserName);
    params["toUserId"] = paramOrNull(call.toUserId);
    params["toUserName"] = paramOrNull(call.toUserName);
    params["mode"] = paramOrNull(call.mode);
    // The whole call also travels as one JSON text, next to the single fields above. The two come
    // from the same entity and must stay in step.
    params["callData"] = call.toJsonText();
    return api_call::call(kCreateCallWaiting, params);
}

QCoro::Task<BaseResponse> ApiChat::getLatestCallWaiting()
{
    Json params = Json::object();
    params["toUserId"] = myUid();
    return api_call::call(kLatestCallWaiting, params);
}

// The channel and the called user are both sent. deleteCallWaiting below names the call by its
// channel alone.
QCoro::Task<BaseResponse> ApiChat::answerCallWaiting(QString chanId)
{
    Json params = Json::object();
    params["chanId"] = chanId;
    params["toUserId"] = myUid();
    return api_call::call(kAnswerCallWaiting, params);
}

QCoro::Task<BaseResponse> ApiChat::deleteCallWaiting(QString chanId)
{
    Json params = Json::object();
    params["chanId"] = chanId;
    return api_call::call(kDeleteCallWaiting, params);
}
