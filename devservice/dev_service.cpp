/*
 * Runs the HTTP side of the service on a QTcpServer and sends WebSocket upgrades on to their own
 * handlers. Bytes gather per connection in m_buffers; onReadyRead() cuts complete requests out of
 * them, and handleRequest() logs each one and finds its reply among the scripts and then in
 * builtIn(), which asks the endpoint objects in a fixed order. The reply is sent, held for
 * releaseHeld() or replaced by a dropped connection. An entry in m_buffers means this class still
 * reads the socket, so code that runs after a call which may remove the entry must check for it
 * before touching the buffer.
 */
#include "devservice/dev_service.h"

#include <QTcpServer>

#include <QTcpSocket>
#include <algorithm>

#include "app/utils/aes_util.h"
#include "devservice/account_endpoints.h"
#include "devservice/article_endpoints.h"
#include "devservice/avatar_endpoints.h"
#include "devservice/call_endpoints.h"
#include "devservice/circle_endpoints.h"
#include "devservice/circle_square_endpoints.h"
#include "devservice/contact_endpoints.h"
#include "devservice/control_endpoints.h"
#include "devservice/conversation_endpoints.h"
#include "devservice/feedback_endpoints.h"
#include "devservice/good_number_endpoints.h"
#include "devservice/group_endpoints.h"
#include "devservice/im_service.h"
#include "devservice/live_endpoints.h"
#include "devservice/map_places.h"
#include "devservice/map_tiles.h"
#include "devservice/media_rights.h"
#include "devservice/meeting_endpoints.h"
#include "devservice/message_endpoints.h"
#include "devservice/notes_endpoints.h"
#include "devservice/oss_bucket.h"
#include "devservice/red_notice_endpoints.h"
#include "devservice/seed_endpoints.h"
#include "devservice/short_play_endpoints.h"
#include "devservice/topic_endpoints.h"
#include "devservice/vip_endpoints.h"
#include "devservice/wallet_endpoints.h"
#include "engine/settings.h"

namespace {

// Serves both as the window peeked at for an upgrade and as the most that may gather without the
// end of a request head showing up.
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
// The largest request body taken (an upload included), and how many requests the log keeps (the newest).
constexpr qsizetype kMaxBodyBytes = 128 * 1024 * 1024;
constexpr qsizetype kRequestLogMax = 20'000;

// Used when a reply brings no reason of its own. Codes outside the list, such as the 413 sent for
// large bodies, go out with the word "Status".
QByteArray standardReason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Compares exactly, so the name must be given in lower case, as parsing stores them. The first of
// several equal headers counts, and a missing header looks like an empty one; hasHeader() tells
// them apart.
QByteArray headerOf(const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &name)
{
    for (const auto &[n, v] : headers) {
        if (n == name)
            return v;
    }
    return QByteArray();
}

// Splits "multipart/form-data; boundary=..." bodies into their parts.
QList<DevService::FormPart> parseMultipart(const QByteArray &body, const QByteArray &contentType)
{
    // Stays empty when the content type names no boundary. A body that breaks off gives the parts
    // completed before the break.
    QList<DevService::FormPart> parts;
    const int at = contentType.indexOf("boundary=");
    if (at < 0)
        return parts;
    // Nine is the length of "boundary=". For boundary="abc"; charset=utf-8 the parameter after the
    // semicolon is cut first and the quotes second, leaving abc; the other way round the closing
    // quote would not be at the end.
    QByteArray boundary = contentType.mid(at + 9).trimmed();
    if (const int semi = boundary.indexOf(';'); semi >= 0)
        boundary = boundary.left(semi);
    if (boundary.startsWith('"') && boundary.endsWith('"') && boundary.size() >= 2)
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // A delimiter followed by two more dashes closes the body; whatever comes after it is
        // ignored.
        if (body.mid(pos, 2) == "--")
            break;
        if (body.mid(pos, 2) == "\r\n")
            pos += 2;
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
        if (headerEnd < 0)
            break;
        // The line break before a delimiter belongs to the delimiter. Searching for both together
        // keeps it out of the content, while a line break that ends the file itself is preserved.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headerEnd + 4);
        if (next < 0)
            break;
        DevService::FormPart part;
        const QList<QByteArray> lines = body.mid(pos, headerEnd - pos).split('\n');
        for (QByteArray line : lines) {
            line = line.trimmed();
            const int colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-type") {
                part.contentType = value;
            } else if (name == "content-disposition") {
                // A plain field has no filename item, so its fileName stays unset. An empty
                // filename="" still sets it, and the part then counts as a file for field() and
                // params().
                for (QByteArray item : value.split(';')) {
                    item = item.trimmed();
                    auto unquote = [](QByteArray v) {
                        if (v.startsWith('"') && v.endsWith('"') && v.size() >= 2)
                            v = v.mid(1, v.size() - 2);
                        return QString::fromUtf8(v);
                    };
                    if (item.startsWith("name="))
                        part.name = unquote(item.mid(5));
                    else if (item.startsWith("filename="))
                        part.fileName = unquote(item.mid(9));
                }
            }
        }
        part.content = body.mid(headerEnd + 4, next - headerEnd - 4);
        parts.append(part);
        // Steps over the line break only, so that the search finds the delimiter just located and
        // the next round starts right behind it.
        pos = next + 2;
        pos = body.indexOf(delimiter, pos);
    }
    return parts;
}

// Keeps "no text" and "empty text" apart: the first becomes null, the second "".
Json textOrNull(const std::optional<QString> &v)
{
    return v ? Json(*v) : Json(nullptr);
}

} // namespace

// ---- Request -----------------------------------------------------------------------------------

QByteArray DevService::Request::header(const QByteArray &name) const
{
    return headerOf(headers, name.toLower());
}

// Tells a header sent with an empty value from one not sent, which header() answers alike.
bool DevService::Request::hasHeader(const QByteArray &name) const
{
    const QByteArray lower = name.toLower();
    for (const auto &h : headers) {
        if (h.first == lower)
            return true;
    }
    return false;
}

// Lower-case names in the order of arrival, repeated where the client repeated a header.
QList<QByteArray> DevService::Request::headerNames() const
{
    QList<QByteArray> names;
    for (const auto &h : headers)
        names.append(h.first);
    return names;
}

// The first form field of this name. File parts are passed over even when the name fits.
std::optional<QString> DevService::Request::field(const QString &name) const
{
    for (const auto &p : parts) {
        if (p.name == name && !p.fileName)
            return QString::fromUtf8(p.content);
    }
    return std::nullopt;
}

// One view of the parameters wherever the client put them: the deciphered newData first, then a
// non-empty JSON object, then the query together with the form fields. An empty JSON object does
// not hide the query. Among the last two a form field replaces a query item of the same name.
Json DevService::Request::params() const
{
    // This may be any JSON value, not just an object, which is why readers such as paramText()
    // check the type first.
    if (newData)
        return *newData;
    if (json && json->is_object() && !json->empty())
        return *json;
    Json out = Json::object();
    for (const auto &[k, v] : query.queryItems(QUrl::FullyDecoded))
        out[k.toStdString()] = v;
    for (const auto &p : parts) {
        if (!p.fileName)
            out[p.name.toStdString()] = QString::fromUtf8(p.content);
    }
    return out;
}

// The parameters in a form fit for logs, with the values of secret keys replaced.
Json DevService::Request::loggedParams() const
{
    return redacted(params());
}

// Decides by the key alone, whatever its case. The first table matches anywhere in the key, the
// others only the whole key: "loginToken" is caught by "token", while "deviceCode" passes since it
// is not equal to "code". New entries must be in lower case, as the key is lowered before
// comparing.
bool DevService::isSecretKey(const QString &key)
{
    const QString k = key.toLower();
    // Any key naming a password, a token or a secret, however it is prefixed (payPwd, loginToken, satoken).
    static const char *const secretParts[] = {"password", "passwd", "pwd",           "psw",       "token",
                                              "secret",   "cookie", "authorization", "credential"};
    for (const char *part : secretParts) {
        if (k.contains(QLatin1String(part)))
            return true;
    }
    // Verification codes, but not the many harmless "...Code" keys (deviceCode, countryCode, liveRoomCode).
    static const char *const codes[] = {"code",     "smscode",   "verifycode", "verificationcode",
                                        "authcode", "checkcode", "logincode",  "paycode",
                                        "captcha",  "vcode"};
    for (const char *code : codes) {
        if (k == QLatin1String(code))
            return true;
    }
    // A map web-service key travels as "key".
    if (k == QLatin1String("key"))
        return true;
    // What a real-name check sends: the legal name and the identity card number.
    static const char *const identity[] = {"realname", "idcard", "idcardno", "idcardnumber"};
    for (const char *name : identity) {
        if (k == QLatin1String(name))
            return true;
    }
    return false;
}

// Works down through arrays and objects and returns a copy. A secret key has its whole value
// replaced, even if that is an object, so nothing nested in it shows.
Json DevService::redacted(const Json &value)
{
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json &item : value)
            out.push_back(redacted(item));
        return out;
    }
    if (!value.is_object())
        return value;
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
        // A null stays null, so the log still shows that the secret was not given.
        const bool secret = isSecretKey(QString::fromStdString(it.key())) && !it.value().is_null();
        out[it.key()] = secret ? Json(kRedacted) : redacted(it.value());
    }
    return out;
}

// ---- Service -----------------------------------------------------------------------------------

DevService::DevService(QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_im(new ImService(this))
{
    // Nothing arrives yet; the port opens with start().
    connect(m_server, &QTcpServer::newConnection, this, &DevService::onNewConnection);
    // The messaging side listens to the IM side from the start.
    MessageEndpoints::of(*this);
    CallEndpoints::of(*this);
    ContactEndpoints::of(*this);
    MediaRights::of(*this); // its control route answers from the start
    AccountEndpoints::installImLoginCheck(*this);
}

// Stopping here, while the members still exist, matters because aborting a socket runs the
// disconnected slot, which edits m_buffers.
DevService::~DevService()
{
    stop();
}

// Answers the port in use, or 0 when listening failed. With port 0 the system picks one, so the
// number is read back from the server.
quint16 DevService::start(quint16 port, const QHostAddress &address)
{
    m_address = address;
    if (!m_server->listen(address, port))
        return 0;
    m_port = m_server->serverPort();
    return m_port;
}

// Ends the listening and every connection still read here. Sockets handed to an upgrade handler
// are no longer in m_buffers and are not touched; scripts, stored files and the request log stay
// as well.
void DevService::stop()
{
    m_server->close();
    // abort() reports the disconnection at once, which edits m_buffers: walk a copy.
    const auto sockets = m_buffers.keys();
    m_buffers.clear();
    for (QTcpSocket *socket : sockets)
        socket->abort();
    // The clients of the held replies are gone, so there is nobody left to release them to.
    m_held.clear();
}

// Built from the address and port of the last start. Addresses of uploaded files begin with it, so
// uploadedFile() recognises them only as long as it stays the same.
QString DevService::baseUrl() const
{
    return QStringLiteral("http://%1:%2").arg(m_address.toString()).arg(m_port);
}

QString DevService::imEndpoint() const
{
    return QStringLiteral("ws://%1:%2/websocket").arg(m_address.toString()).arg(m_port);
}

QString DevService::mediaEndpoint() const
{
    return QStringLiteral("ws://%1:%2/livekit").arg(m_address.toString()).arg(m_port);
}

// The prefix needs its leading slash: "/livekit" is kept as "get /livekit" and compared with the
// start of the lowered request head. Setting the same prefix again replaces its handler.
void DevService::setUpgradeHandler(const QByteArray &prefix, UpgradeHandler handler)
{
    const QByteArray line = "get " + prefix.toLower();
    for (auto &entry : m_upgradeHandlers) {
        if (entry.first == line) {
            entry.second = std::move(handler);
            return;
        }
    }
    m_upgradeHandlers.append(qMakePair(line, std::move(handler)));
}

// The service's own key when one is set, otherwise the one from the settings. encrypt() and
// decrypt() both ask here, so they agree with each other.
QByteArray DevService::payloadKey() const
{
    return m_key.isEmpty() ? Settings::payloadKey().toUtf8() : m_key;
}

QString DevService::encrypt(const QString &plain) const
{
    return AesUtil::encryptWithKey(plain, payloadKey());
}

QString DevService::decrypt(const QString &cipher) const
{
    return AesUtil::decryptWithKey(cipher, payloadKey());
}

ImService &DevService::im()
{
    return *m_im;
}

// A standing reply for every request to the path. Paths are written without a leading slash, here
// and in the other script setters, since parsing strips it from the request.
void DevService::setReply(const QString &path, const Reply &reply)
{
    m_fixed.insert(path, reply);
}

// Each queued reply serves one request, in the order added. When they are used up, the path falls
// back to its handler, its fixed reply or the built-in one.
void DevService::queueReply(const QString &path, const Reply &reply)
{
    m_queued[path].append(reply);
}

void DevService::setHandler(const QString &path, Handler handler)
{
    m_handlers.insert(path, std::move(handler));
}

// Held paths, replies already held, the refusal switches and the log are not scripts in this sense
// and remain.
void DevService::clearScripts()
{
    m_queued.clear();
    m_fixed.clear();
    m_handlers.clear();
}

// The status here is the HTTP one; the service's own status, such as 10000, is part of the body.
DevService::Reply DevService::jsonReply(const Json &body, int status)
{
    Reply reply;
    reply.status = status;
    reply.body = json_util::dumpUtf8(body);
    return reply;
}

DevService::Reply DevService::textReply(const QByteArray &body, const QByteArray &contentType, int status)
{
    Reply reply;
    reply.status = status;
    reply.contentType = contentType;
    reply.body = body;
    return reply;
}

// The enciphered form of an answer. A JSON string is enciphered as its bare text, without quotes;
// anything else as its JSON text. Absent data travels as a plain null, whereas a given JSON null
// is enciphered as the text "null". The message is enciphered even when empty.
DevService::Reply DevService::envelopeReply(std::int64_t status, const std::optional<Json> &data,
                                            const QString &msg) const
{
    Json body = Json::object();
    body["status"] = status;
    body["data"] = data ? Json(encrypt(data->is_string() ? QString::fromStdString(data->get<std::string>())
                                                         : json_util::dump(*data)))
                        : Json(nullptr);
    body["msg"] = encrypt(msg);
    return jsonReply(body);
}

// The readable counterpart of envelopeReply(): data goes as it is, and a missing message becomes
// null.
DevService::Reply DevService::plainReply(std::int64_t status, const Json &data,
                                         const std::optional<QString> &msg)
{
    Json body = Json::object();
    body["status"] = status;
    body["data"] = data;
    body["msg"] = textOrNull(msg);
    return jsonReply(body);
}

// The enciphered flag is only noted here. The value is enciphered when builtIn() answers a request
// for it, with the key valid at that time.
void DevService::setAppConfig(const QString &key, const Json &value, bool enciphered)
{
    m_appConfig.insert(key, qMakePair(value, enciphered));
}

void DevService::setUserRecord(const QString &uid, const Json &record)
{
    m_users.insert(uid, record);
}

// Answers a copy; changing it leaves the stored record alone.
std::optional<Json> DevService::userRecord(const QString &uid) const
{
    auto it = m_users.constFind(uid);
    if (it == m_users.constEnd())
        return std::nullopt;
    return *it;
}

void DevService::setRealNameFlag(const QString &uid, const Json &flag)
{
    m_realName.insert(uid, flag);
}

// Includes replies whose client has left meanwhile, since those are found out only on release.
int DevService::heldCount() const
{
    return int(m_held.size());
}

// Releases the oldest replies first, all of them for a negative max. With five held and max 2, the
// first two go out and three remain.
void DevService::releaseHeld(int max)
{
    const qsizetype n = max < 0 ? m_held.size() : std::min<qsizetype>(max, m_held.size());
    const QList<Held> held = m_held.mid(0, n);
    // The entries leave the list before anything is sent, so the list is already right for
    // whatever runs during sending.
    m_held.remove(0, n);
    for (const auto &h : held) {
        if (h.socket)
            send(h.socket, h.reply, h.keepAlive);
    }
}

// Only the sending waits: the request is still logged and answered internally at once, and what it
// changes takes effect straight away.
void DevService::holdPath(const QString &path)
{
    m_heldPaths.insert(path);
}

// Concerns later requests only. Replies already held wait for releaseHeld().
void DevService::unholdPath(const QString &path)
{
    m_heldPaths.remove(path);
}

// Sorted because a set has no dependable order.
QStringList DevService::heldPaths() const
{
    QStringList paths(m_heldPaths.begin(), m_heldPaths.end());
    paths.sort();
    return paths;
}

// Releases up to max replies of one path, oldest first, and leaves those of other paths in their
// order. The count answered includes replies whose client had gone.
int DevService::releaseHeld(const QString &path, int max)
{
    QList<Held> due;
    // The index moves on only past an entry that stays; after takeAt() the next entry has slid
    // into the same place.
    for (qsizetype i = 0; i < m_held.size() && (max < 0 || due.size() < max);) {
        if (m_held[i].path == path)
            due.append(m_held.takeAt(i));
        else
            ++i;
    }
    for (const auto &h : std::as_const(due)) {
        if (h.socket)
            send(h.socket, h.reply, h.keepAlive);
    }
    return int(due.size());
}

QList<DevService::Request> DevService::requestsFor(const QString &path) const
{
    QList<Request> out;
    for (const auto &r : m_requests) {
        if (r.path == path)
            out.append(r);
    }
    return out;
}

// An empty path stands for the latest request of any path.
std::optional<DevService::Request> DevService::lastRequest(const QString &path) const
{
    for (auto it = m_requests.crbegin(); it != m_requests.crend(); ++it) {
        if (path.isEmpty() || it->path == path)
            return *it;
    }
    return std::nullopt;
}

void DevService::onNewConnection()
{
    // One signal can stand for several waiting connections, so all of them are taken.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // Dropped when the socket is handed to the IM side, which then owns it.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        // Bytes that came before readyRead was connected raise no further signal by themselves, so
        // they are looked at now.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

// Gives a socket away if it holds a complete upgrade request that somebody handles. On false
// nothing has been read or disconnected, and the request can go on as plain HTTP.
bool DevService::tryHandOffUpgrade(QTcpSocket *socket)
{
    // Look without reading: the WebSocket server must see the request exactly as it came.
    const QByteArray head = socket->peek(kMaxHeaderBytes);
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const QByteArray lower = head.left(end).toLower();
    // The line break in front ties the match to the start of a header line.
    if (!lower.contains("\r\nupgrade: websocket"))
        return false;
    UpgradeHandler handler;
    // This target belongs to the IM side; registered handlers are asked only for others. Among
    // those, the loop runs to the end, so the last one registered that matches is taken.
    if (lower.startsWith("get /websocket")) {
        handler = [this](QTcpSocket *s) { m_im->handleUpgrade(s); };
    } else {
        for (const auto &entry : m_upgradeHandlers) {
            if (lower.startsWith(entry.first))
                handler = entry.second;
        }
    }
    if (!handler)
        return false;
    // Our slots have to be off before the handler gets the socket: the disconnected slot would
    // otherwise delete an object that has a new owner.
    disconnect(socket, nullptr, this, nullptr);
    m_buffers.remove(socket);
    handler(socket);
    return true;
}

// A cheap look at the request's first bytes. It tells only that the target is a registered one;
// whether an upgrade is asked for is decided by tryHandOffUpgrade().
bool DevService::startsUpgradeTarget(const QByteArray &head) const
{
    const QByteArray lower = head.left(256).toLower();
    for (const auto &entry : m_upgradeHandlers) {
        if (lower.startsWith(entry.first))
            return true;
    }
    return false;
}

void DevService::onReadyRead(QTcpSocket *socket)
{
    // No entry means the socket was given away or is closing, so its bytes are no longer read
    // here.
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end())
        return;
    // The question of an upgrade arises only at the start of a request. Once bytes have been moved
    // into the buffer, peeking would show the middle of it.
    if (it->isEmpty()) {
        const QByteArray head = socket->peek(kMaxHeaderBytes);
        if (head.startsWith("GET /websocket") || startsUpgradeTarget(head)) {
            // A successful handoff removed the entry, so neither the iterator nor the socket may
            // be used afterwards.
            if (tryHandOffUpgrade(socket))
                return;
            if (!head.contains("\r\n\r\n"))
                return; // wait for the rest of the head before reading anything
        }
    }
    it->append(socket->readAll());
    QByteArray &buffer = *it;
    // A client may send several requests in a row. Each round takes exactly one off the front, and
    // the loop is left when the rest is incomplete or the connection is given up.
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            // An unfinished head normally just waits for more bytes; past the limit the connection
            // is dropped without a reply.
            if (buffer.size() > kMaxHeaderBytes)
                socket->abort();
            return;
        }
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
            // Closing replies make send() drop the buffer entry, so the reference to it is dead
            // and the function has to return at once. The same holds for the other refusals below.
            send(socket, textReply("bad request", "text/plain", 400), false);
            return;
        }
        Request request;
        request.method = requestLine[0];
        request.peer = socket->peerAddress();
        bool chunked = false;
        qsizetype length = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const int colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append(qMakePair(name, value));
            if (name == "content-length")
                length = value.toLongLong();
            else if (name == "transfer-encoding" && value.toLower().contains("chunked"))
                chunked = true;
        }
        qsizetype consumed = headEnd + 4;
        // Checked against the announced length, before waiting for the body, so an oversized
        // upload is refused from its head alone.
        if (length < 0 || length > kMaxBodyBytes) {
            send(socket, textReply("request too large", "text/plain", 413), false);
            return;
        }
        // Chunked encoding takes precedence over a content length. Nothing is removed from the
        // buffer until the closing chunk has arrived, so after each incomplete attempt parsing
        // begins again from the head.
        if (chunked) {
            QByteArray body;
            qsizetype pos = consumed;
            for (;;) {
                const qsizetype lineEnd = buffer.indexOf("\r\n", pos);
                if (lineEnd < 0)
                    return; // incomplete
                bool ok = false;
                // The size is hexadecimal, and anything after a semicolon is an extension that is
                // ignored: "1A;x=y" means 26 bytes.
                const qsizetype size =
                    buffer.mid(pos, lineEnd - pos).split(';').value(0).trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0) {
                    send(socket, textReply("bad chunk", "text/plain", 400), false);
                    return;
                }
                // Written as a subtraction because adding a huge size to the length so far could
                // overflow.
                if (size > kMaxBodyBytes - body.size()) {
                    send(socket, textReply("request too large", "text/plain", 413), false);
                    return;
                }
                // A chunk counts as arrived only with its closing line break. For "5\r\nhello\r\n"
                // read from position 0 the line ends at 1, ten bytes are needed, and the next
                // chunk starts at 10.
                if (buffer.size() < lineEnd + 2 + size + 2)
                    return;
                body += buffer.mid(lineEnd + 2, size);
                pos = lineEnd + 2 + size + 2;
                if (size == 0)
                    break;
            }
            request.body = body;
            consumed = pos;
        } else {
            // The buffer is left as it is until the whole body is there; the next readyRead tries
            // again.
            if (buffer.size() < consumed + length)
                return;
            request.body = buffer.mid(consumed, length);
            consumed += length;
        }
        // Taken off before the request is handled, so what remains begins with the next request.
        buffer.remove(0, consumed);

        request.target = requestLine[1];
        const QUrl target(QString::fromUtf8(requestLine[1]));
        // Decoded once and wholly: an object key holding "%41" arrives as "%2541" and means "%41".
        request.path = target.path(QUrl::FullyDecoded);
        // Scripts and endpoints compare paths without a leading slash.
        while (request.path.startsWith(QLatin1Char('/')))
            request.path.remove(0, 1);
        request.query = QUrlQuery(target);

        const QByteArray contentType = request.header("content-type");
        if (contentType.toLower().startsWith("multipart/form-data")) {
            request.parts = parseMultipart(request.body, contentType);
        } else if (!request.body.isEmpty()) {
            // Any body that is not multipart is tried as JSON, whatever content type it claims. If
            // it does not parse, json stays unset and the raw body is still there.
            request.json = json_util::parse(request.body);
            // An enciphered request carries its parameters as one text in newData. The deciphered
            // text is kept beside the parsed value, so it can be inspected even when it is not
            // JSON.
            if (request.json && request.json->is_object() && request.json->contains("newData") &&
                (*request.json)["newData"].is_string()) {
                request.newDataPlain =
                    decrypt(QString::fromStdString((*request.json)["newData"].get<std::string>()));
                request.newData = json_util::parse(*request.newDataPlain);
            }
        }
        // The connection stays open for HTTP/1.1 unless the client asks to close it; with HTTP/1.0
        // it is closed after the reply.
        const bool keepAlive =
            request.header("connection").toLower() != "close" && requestLine[2] == "HTTP/1.1";
        handleRequest(socket, std::move(request), keepAlive);
        // Handling may have closed or aborted the connection. The buffer reference is then no
        // longer valid, so the entry is looked up before another round.
        if (!m_buffers.contains(socket))
            return;
    }
}

// Looks for a reply in order of precedence: queued, handler, fixed, built-in, and at last a 404.
// Each source is asked only while there is no reply yet, so a script hides the built-in behaviour
// along with its effects.
void DevService::handleRequest(QTcpSocket *socket, Request request, bool keepAlive)
{
    if (m_requests.size() >= kRequestLogMax)
        m_requests.removeFirst();
    // Logged before a reply is sought, so a handler that calls lastRequest() finds the request it
    // is answering.
    m_requests.append(request);
    std::optional<Reply> reply;
    if (auto q = m_queued.find(request.path); q != m_queued.end() && !q->isEmpty())
        reply = q->takeFirst();
    if (!reply) {
        if (auto h = m_handlers.constFind(request.path); h != m_handlers.constEnd())
            reply = (*h)(request);
    }
    if (!reply) {
        if (auto f = m_fixed.constFind(request.path); f != m_fixed.constEnd())
            reply = *f;
    }
    if (!reply)
        reply = builtIn(request);
    if (!reply)
        reply = jsonReply(Json{{"status", 404}, {"data", nullptr}, {"msg", "no such endpoint"}}, 404);
    const QString path = request.path;
    // What the request changed is kept before the client hears of it: a service killed right after the
    // reply still has it at the next start.
    if (auto *conversations = findChild<ConversationEndpoints *>(QString(), Qt::FindDirectChildrenOnly))
        conversations->flush();
    // Looked up as an existing child, so endpoints that were never made are passed over and not
    // made just to be flushed.
    if (auto *groups = findChild<GroupEndpoints *>(QString(), Qt::FindDirectChildrenOnly))
        groups->flush();
    if (auto *contacts = findChild<ContactEndpoints *>(QString(), Qt::FindDirectChildrenOnly))
        contacts->flush();
    // An aborted request still had its effects; the client merely sees the connection drop.
    // Holding is asked for either by the reply itself or by its path.
    if (reply->abort) {
        m_buffers.remove(socket);
        socket->abort();
    } else if (reply->hold || m_heldPaths.contains(path))
        m_held.append(Held{socket, *reply, keepAlive, path});
    else
        send(socket, *reply, keepAlive);
    // Comes after the reply was sent, held or aborted, so a listener finds the log and heldCount()
    // up to date.
    emit requestReceived(path);
}

// Writes the whole reply in one piece. The length is computed from the body, so scripted replies
// need not state it, and an empty content type leaves that header out.
void DevService::send(QTcpSocket *socket, const Reply &reply, bool keepAlive)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                     (reply.reason.isEmpty() ? standardReason(reply.status) : reply.reason) + "\r\n";
    if (!reply.contentType.isEmpty())
        out += "Content-Type: " + reply.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto &[n, v] : reply.headers)
        out += n + ": " + v + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    out += reply.body;
    socket->write(out);
    if (!keepAlive) {
        // Deleted once the written reply has gone out and the link is down.
        m_buffers.remove(socket);
        socket->disconnectFromHost();
    }
}

// Reads a parameter as text whatever its JSON type: "5" and 5 both give 5, and true gives "true".
// A missing key, a null or parameters that are not an object give a null string.
QString DevService::paramText(const Json &params, const char *key)
{
    if (!params.is_object())
        return QString();
    const auto it = params.find(key);
    if (it == params.end() || it->is_null())
        return QString();
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

// The first endpoint with an answer wins, so the order matters wherever two could claim a path. A
// new endpoint has to stand before any that would answer its routes, even with a 404.
std::optional<DevService::Reply> DevService::builtIn(const Request &request)
{
    // The object storage first: object keys are free-form paths.
    if (auto reply = OssBucket::of(*this).handle(request))
        return reply;
    if (auto reply = MapTiles::of(*this).handle(request))
        return reply;
    if (auto reply = MapPlaces::of(*this).handle(request))
        return reply;
    // The messaging side is asked twice: for a refusal here, ahead of the account, group and other
    // endpoints that could act on the request, and for its regular answers further down.
    if (auto reply = MessageEndpoints::of(*this).refusedReply(request))
        return reply;
    if (auto reply = AccountEndpoints::of(*this).handle(request))
        return reply;
    if (auto reply = GroupEndpoints::of(*this).handle(request))
        return reply;
    if (auto reply = MeetingEndpoints::of(*this).handle(request))
        return reply;
    // Its control routes lie under the control prefix, which answers 404 for what it does not know.
    if (auto reply = LiveEndpoints::of(*this).handle(request))
        return reply;
    if (auto reply = ContactEndpoints::of(*this).handle(request))
        return reply;
    if (auto reply = ShortPlayEndpoints::of(*this).handle(request))
        return reply;
    if (auto reply = CircleSquareEndpoints::of(*this).handle(request))
        return reply;
    if (auto reply = CircleEndpoints::of(*this).handle(request))
        return reply;
    if (auto reply = TopicEndpoints::of(*this).handle(request))
        return reply;
    if (auto reply = NotesEndpoints::of(*this).handle(request))
        return reply;
    if (auto reply = ArticleEndpoints::of(*this).handle(request))
        return reply;
    if (auto reply = ConversationEndpoints::of(*this).handle(request))
        return reply;
    if (auto reply = MessageEndpoints::of(*this).handle(request))
        return reply;
    if (auto reply = SeedEndpoints::of(*this).handle(request))
        return reply;
    // Its control route lies under the control prefix, which answers 404 for what it does not know.
    if (auto reply = CallEndpoints::of(*this).handle(request))
        return reply;
    if (auto reply = ControlEndpoints::of(*this).handle(request))
        return reply;
    if (auto reply = RedNoticeEndpoints::of(*this).handle(request))
        return reply;
    if (auto reply = FeedbackEndpoints::of(*this).handle(request))
        return reply;
    if (auto reply = WalletEndpoints::of(*this).handle(request))
        return reply;
    if (auto reply = GoodNumberEndpoints::of(*this).handle(request))
        return reply;
    if (auto reply = VipEndpoints::of(*this).handle(request))
        return reply;
    // From here on come the few routes answered by this class itself, from its own configuration
    // and user records.
    const QString &path = request.path;
    const Json params = request.params();
    auto text = [&](const char *key) { return json_util::text(params, key); };

    // An unknown key is no error: it answers 10000 with null data. An enciphered value goes out as
    // one cipher text, any other inside an object under "content".
    if (path == QLatin1String("io-user/api/appConfig/get")) {
        const QString key = text("param");
        auto it = m_appConfig.constFind(key);
        if (it == m_appConfig.constEnd())
            return plainReply(10000, nullptr, QString());
        const auto &[value, enciphered] = *it;
        if (enciphered) {
            const QString plain =
                value.is_string() ? QString::fromStdString(value.get<std::string>()) : json_util::dump(value);
            return plainReply(10000, Json(encrypt(plain)), QString());
        }
        return plainReply(10000, Json{{"content", value}}, QString());
    }
    if (path == QLatin1String("io-im/api/friends/getFriendsInfo")) {
        const auto record = userRecord(text("friend_uid"));
        if (!record)
            return envelopeReply(10001, std::nullopt, QStringLiteral("用户不存在"));
        return envelopeReply(10000, *record);
    }
    // Edits a user's record in place and passes the result on to the contact store. For an unknown
    // uid the edit is not run and the answer is 10001.
    auto updateRecord = [&](const QString &uid, const std::function<void(Json &)> &edit) -> Reply {
        auto it = m_users.find(uid);
        if (it == m_users.end())
            return envelopeReply(10001, std::nullopt, QStringLiteral("用户不存在"));
        edit(*it);
        // The profile and search answers of a contact-store user read its copy: it follows.
        ContactEndpoints::of(*this).updateUser(*it);
        return envelopeReply(10000, std::nullopt);
    };
    if (path == QLatin1String("io-user/api/user/userUpdate")) {
        return updateRecord(text("uid"), [&](Json &r) {
            // Pairs the name in the request with the name in the record: nickName is stored as
            // nickname, sex as user_sex. A field that is missing or null leaves the stored value
            // as it was.
            const std::pair<const char *, const char *> fields[] = {{"nickName", "nickname"},
                                                                    {"sex", "user_sex"},
                                                                    {"birthday", "birthday"},
                                                                    {"accountNumber", "accountNumber"}};
            for (const auto &[from, to] : fields) {
                if (params.contains(from) && !params[from].is_null())
                    r[to] = params[from];
            }
        });
    }
    // Unlike the fields above, a missing whats_up is not skipped: it sets the signature to null.
    if (path == QLatin1String("io-user/api/user/userUpdatePersonalSignature"))
        return updateRecord(text("uid"),
                            [&](Json &r) { r["whatsUp"] = params.value("whats_up", Json(nullptr)); });
    // A user without a flag counts as not authenticated and gets false.
    if (path == QLatin1String("io-user/api/remote/user/realNameAuthentication"))
        return plainReply(10000, m_realName.value(text("userId"), Json(false)), QString());
    // Each of these switches has its own path but works alike, so the table names only the path
    // and the record key it sets. They name the user as userId, not uid.
    const std::pair<const char *, const char *> verify[] = {
        {"io-user/api/user/updateAllowNicknameSearch", "allowNicknameSearch"},
        {"io-user/api/user/updateAllowPhoneSearch", "allowPhoneSearch"},
        {"io-user/api/user/updateAddMethodGroup", "addMethodGroup"},
        {"io-user/api/user/updateAddMethodCard", "addMethodCard"},
        {"io-user/api/user/updateAddMethodQr", "addMethodQr"},
    };
    for (const auto &[endpoint, field] : verify) {
        if (path == QLatin1String(endpoint)) {
            // The record keeps the switch as text, so a status of 1 is stored as "1".
            const QString status = QString::number(json_util::integer(params, "status"));
            // A plain copy for the lambda, since a structured binding cannot be captured before
            // C++20.
            const char *f = field;
            Reply reply = updateRecord(text("userId"), [&](Json &r) { r[f] = status; });
            // The search and the profile answers read the contact store's copy: it follows.
            if (auto record = userRecord(text("userId")))
                ContactEndpoints::of(*this).updateUser(*record);
            return reply;
        }
    }
    if (auto chat = chatBuiltIn(request))
        return chat;
    if (auto reply = AvatarEndpoints::of(*this).handle(request))
        return reply;
    // No answer at all makes handleRequest() reply with a 404.
    return std::nullopt;
}

// ---- Chat endpoints ----------------------------------------------------------------------------

namespace {

// Without a leading slash, like request paths, because the keys of m_files are compared with those
// directly.
const QLatin1String kFilesPrefix("dev-files/");

// Only letters, digits, '.', '-' and '_' of an uploaded name reach the URL, and no "..".
QString urlSafeName(const std::optional<QString> &fileName)
{
    // Every other character becomes an underscore: "../a.png" turns into ".._a.png" and then
    // "__a.png". Leading dots are removed, and a name with nothing left becomes "file". The result
    // needs no percent-encoding in a URL.
    QString safe;
    for (const QChar c : fileName.value_or(QString())) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                           c == QLatin1Char('-') || c == QLatin1Char('_');
        safe += plain ? c : QLatin1Char('_');
    }
    while (safe.contains(QLatin1String("..")))
        safe.replace(QLatin1String(".."), QLatin1String("_"));
    while (safe.startsWith(QLatin1Char('.')))
        safe.remove(0, 1);
    return safe.isEmpty() ? QStringLiteral("file") : safe;
}

} // namespace

// Makes the message check answer 30004 with this text until it is switched off again.
void DevService::setMessageCheckRefused(bool refused, const QString &message)
{
    m_messageCheckRefused = refused;
    m_messageCheckRefusal = message;
}

void DevService::setUploadRefused(bool refused, const QString &message)
{
    m_uploadRefused = refused;
    m_uploadRefusal = message;
}

// The reverse of storeFile(): takes the service's address off the front and looks up the rest. An
// address of another host or port is answered with none.
std::optional<DevService::StoredFile> DevService::uploadedFile(const QString &url) const
{
    const QString prefix = baseUrl() + QLatin1Char('/');
    if (!url.startsWith(prefix))
        return std::nullopt;
    auto it = m_files.constFind(url.mid(prefix.size()));
    if (it == m_files.constEnd())
        return std::nullopt;
    return *it;
}

QString DevService::storeFile(const FormPart &part, const QString &model)
{
    // The counter gives each upload its own path, so two files named a.png become
    // dev-files/1/a.png and dev-files/2/a.png and do not replace each other. The name as uploaded
    // is kept in the stored file.
    const QString path =
        kFilesPrefix + QString::number(++m_nextFile) + QLatin1Char('/') + urlSafeName(part.fileName);
    m_files.insert(path, StoredFile{part.fileName.value_or(QString()),
                                    part.contentType.isEmpty() ? QByteArray("application/octet-stream")
                                                               : part.contentType,
                                    part.content, model});
    return baseUrl() + QLatin1Char('/') + path;
}

// Answers the message check, the two upload routes and the download of uploaded files; none for
// any other path.
std::optional<DevService::Reply> DevService::chatBuiltIn(const Request &request)
{
    const QString &path = request.path;
    if (path == QLatin1String("io-im/api/messages/messageCheck")) {
        if (m_messageCheckRefused)
            return envelopeReply(30004, std::nullopt, m_messageCheckRefusal);
        return envelopeReply(10000, std::nullopt);
    }
    const bool single = path == QLatin1String("io-user/api/common/file/upload");
    const bool batch = path == QLatin1String("io-user/api/common/file/uploadBatch");
    if (single || batch) {
        if (m_uploadRefused)
            return plainReply(10001, nullptr, m_uploadRefusal);
        // The two upload routes differ in the form field they read, "file" or "files", and in the
        // answer: one address as a text, or an array of them.
        const QString field = single ? QStringLiteral("file") : QStringLiteral("files");
        const QString model = request.field(QStringLiteral("model")).value_or(QString());
        // Pointers into the request's parts, which outlive this call, so the file contents are not
        // copied just to be counted.
        QList<const FormPart *> files;
        for (const auto &part : request.parts) {
            if (part.name == field && part.fileName)
                files.append(&part);
        }
        // Checked before anything is stored, so a refused upload leaves no file behind. The single
        // route takes exactly one file.
        if (files.isEmpty() || (single && files.size() != 1))
            return plainReply(10001, nullptr, QStringLiteral("上传失败"));
        if (single)
            return plainReply(10000, Json(storeFile(*files.first(), model)), QString());
        // The addresses stand in the order of the parts, and a batch of one file still answers an
        // array.
        Json urls = Json::array();
        for (const FormPart *part : files)
            urls.push_back(storeFile(*part, model));
        return plainReply(10000, urls, QString());
    }
    // Stored names contain only URL-safe characters, so the decoded request path equals the key it
    // was stored under. An unknown file gives none and ends as the general 404.
    if (request.method == "GET" && path.startsWith(kFilesPrefix)) {
        auto it = m_files.constFind(path);
        if (it == m_files.constEnd())
            return std::nullopt;
        return textReply(it->content, it->contentType);
    }
    return std::nullopt;
}
