/*
 * Keeps an object store in memory: it issues temporary upload credentials, accepts uploads signed
 * with them, and serves the stored objects whole or in part. handle picks the action from path and
 * method. issueToken records each credential in m_issued, where put looks it up to check the
 * token, the expiry and the signature before it writes to m_objects; GETs and the control listing
 * read from there. Issuing, expiry and the date check share the clock behind now(), so an injected
 * clock moves them together.
 */
#include "devservice/oss_bucket.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QTimeZone>

#include <algorithm>
#include <cstdlib>

#include "engine/settings.h"

namespace {

// The text is twice as long as the byte count: 20 bytes give 40 hex digits. The array may start
// uninitialized because the loop fills every byte, and bounded(256) yields 0 to 255.
QString ossRandomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char &c : raw)
        c = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

// Builds the x-oss- part of the signed text, one "name:value" line per header. The match is
// case-sensitive, so header names have to arrive in lower case. Each line ends in a newline, which
// lets put append the resource directly, also when there are no such headers.
QByteArray ossCanonicalHeaders(const DevService::Request &request)
{
    QList<QPair<QByteArray, QByteArray>> oss;
    for (const auto &[name, value] : request.headers) {
        if (name.startsWith("x-oss-"))
            oss.append(qMakePair(name, value.trimmed()));
    }
    // Sorting by name makes the signed text independent of the order in which the headers were
    // sent.
    std::sort(oss.begin(), oss.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QByteArray out;
    for (const auto &[name, value] : oss)
        out += name + ':' + value + '\n';
    return out;
}

// An RFC 1123 date in GMT ("Thu, 17 Nov 2005 18:49:58 GMT"); invalid when the text is none.
QDateTime ossParseHttpDate(const QByteArray &text)
{
    // The C locale keeps the English day and month names readable whatever the machine's language
    // is.
    QDateTime parsed = QLocale::c().toDateTime(QString::fromLatin1(text.trimmed()),
                                               QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!parsed.isValid())
        return QDateTime();
    // The quoted 'GMT' in the format is matched as plain text and sets no zone, so the parsed time
    // counts as local. Setting the zone keeps the clock digits and relabels them: 18:49:58 stays
    // 18:49:58, now in UTC.
    parsed.setTimeZone(QTimeZone::utc());
    return parsed;
}

} // namespace

OssBucket &OssBucket::of(DevService &dev)
{
    // The DevService itself is the registry: the bucket is found among its direct children, and a
    // new one becomes such a child through its constructor, so it is destroyed with the service.
    auto *existing = dev.findChild<OssBucket *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new OssBucket(dev);
}

OssBucket::OssBucket(DevService &dev) : QObject(&dev), m_dev(dev) {}

QDateTime OssBucket::now() const
{
    return m_clock ? m_clock().toUTC() : QDateTime::currentDateTimeUtc();
}

std::optional<OssBucket::Object> OssBucket::object(const QString &key) const
{
    const auto it = m_objects.constFind(key);
    if (it == m_objects.constEnd())
        return std::nullopt;
    return *it;
}

QStringList OssBucket::objectKeys() const
{
    // A QHash has no fixed order; sorting gives the listing a stable one.
    QStringList keys = m_objects.keys();
    keys.sort();
    return keys;
}

QStringList OssBucket::issuedSecrets() const
{
    // Holds two entries per credential, the secret and then the token. Credentials dropped by
    // revokeCredentials no longer appear.
    QStringList out;
    for (const Issued &issued : m_issued)
        out << issued.secret << issued.token;
    return out;
}

DevService::Reply OssBucket::error(int status, const char *code, const char *message)
{
    // Code and message go into the XML without escaping, so they must not contain markup
    // characters.
    const QByteArray body = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>") + code +
                            "</Code><Message>" + message + "</Message></Error>";
    return DevService::textReply(body, "application/xml", status);
}

// The order matters: the token and listing paths are tested before the general object lookup, so a
// GET of either never reaches a stored object of that name. An empty result means the request is
// not the bucket's.
std::optional<DevService::Reply> OssBucket::handle(const DevService::Request &request)
{
    const QString &path = request.path;
    if (path == QLatin1String(kTokenPath) && request.method == "GET")
        return issueToken();
    if (path == QLatin1String(kObjectsPath) && request.method == "GET") {
        if (!request.peer.isLoopback())
            return DevService::textReply("forbidden", "text/plain", 403);
        Json list = Json::array();
        for (const QString &key : objectKeys()) {
            const Object &o = m_objects[key];
            Json entry = Json::object();
            entry["key"] = key;
            entry["contentType"] = QString::fromLatin1(o.contentType);
            entry["size"] = o.content.size();
            entry["acl"] = QString::fromLatin1(o.acl);
            list.push_back(entry);
        }
        return DevService::plainReply(10000, list, QString());
    }
    // Any PUT with a path is treated as an upload, and the path without further change becomes the
    // object's key.
    if (request.method == "PUT" && !path.isEmpty())
        return put(request, path);
    if (request.method == "GET") {
        // A GET of an unknown key is no error here: it falls through to the empty result.
        const auto it = m_objects.constFind(path);
        if (it != m_objects.constEnd())
            return objectReply(*it, request.header("range"));
    }
    return std::nullopt;
}

DevService::Reply OssBucket::objectReply(const Object &object, const QByteArray &range)
{
    const qint64 size = object.content.size();
    DevService::Reply whole = DevService::textReply(object.content, object.contentType);
    whole.headers.append(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));
    // One range, "bytes=first-[last]" or "bytes=-suffix", as players ask when they probe and seek; anything
    // else gets the whole object.
    if (!range.startsWith("bytes=") || range.contains(','))
        return whole;
    // Skips the six characters of "bytes=" and leaves the two bounds around the dash.
    const QByteArray bounds = range.mid(6).trimmed();
    const qsizetype dash = bounds.indexOf('-');
    if (dash < 0)
        return whole;
    bool firstOk = false, lastOk = false;
    // An empty bound fails to convert, and the flags record that: "100-" gives firstOk true and
    // lastOk false, which below means "to the end".
    qint64 first = bounds.left(dash).toLongLong(&firstOk);
    qint64 last = bounds.mid(dash + 1).toLongLong(&lastOk);
    if (dash == 0) {
        if (!lastOk || last <= 0)
            return whole;
        // A suffix counts back from the end: with 1000 bytes, "bytes=-200" becomes 800 to 999. A
        // suffix longer than the object is cut to start at 0.
        first = std::max<qint64>(0, size - last);
        last = size - 1;
    } else if (!firstOk) {
        return whole;
    } else if (!lastOk || last >= size) {
        // An open or too large end is cut to the last byte: with 1000 bytes, "bytes=900-2000"
        // becomes 900 to 999.
        last = size - 1;
    }
    // Catches a start past the end and reversed bounds such as "5-2". An empty object answers
    // every well-formed range this way, since no start is below its size of 0.
    if (first < 0 || first >= size || last < first) {
        DevService::Reply refused = DevService::textReply(QByteArray(), "text/plain", 416);
        refused.headers.append({"Content-Range", "bytes */" + QByteArray::number(size)});
        return refused;
    }
    // Both bounds are inclusive, hence the + 1: 0 to 99 is 100 bytes.
    DevService::Reply part =
        DevService::textReply(object.content.mid(first, last - first + 1), object.contentType, 206);
    part.headers.append(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));
    part.headers.append({"Content-Range", "bytes " + QByteArray::number(first) + '-' +
                                              QByteArray::number(last) + '/' + QByteArray::number(size)});
    return part;
}

DevService::Reply OssBucket::issueToken()
{
    // Counted before the refusal switch, so refused requests are included in tokenRequests.
    ++m_tokenRequests;
    if (m_tokenRefused)
        return DevService::plainReply(10001, nullptr, QStringLiteral("获取上传凭证失败"));
    const QString id = QStringLiteral("STS.dev%1").arg(++m_nextId);
    // The expiration starts as the present moment and is extended only when credentials are to
    // live. Left as it is, it already counts as expired, because put refuses from the expiration
    // on and not just after it.
    Issued issued{ossRandomHex(20), ossRandomHex(32), now()};
    if (!m_expireAtOnce)
        issued.expiration = issued.expiration.addSecs(m_lifetime.count());
    m_issued.insert(id, issued);
    Json data = Json::object();
    data["AccessKeyId"] = id;
    data["AccessKeySecret"] = issued.secret;
    data["SecurityToken"] = issued.token;
    data["Expiration"] = issued.expiration.toString(Qt::ISODate);
    return DevService::plainReply(10000, data, QString());
}

// Checks run from the cheapest and most general to the signature, then the body, then the conflict
// with an existing object. The first failure decides the reply, and nothing is stored before all
// have passed.
DevService::Reply OssBucket::put(const DevService::Request &request, const QString &key)
{
    // Every refusal goes through here so that putsRefused stays in step with the error replies.
    auto refuse = [this](int status, const char *code, const char *message) {
        ++m_putsRefused;
        return error(status, code, message);
    };
    if (m_refusePuts)
        return refuse(403, "AccessDenied", "The bucket refuses uploads.");

    const QByteArray authorization = request.header("authorization");
    if (!authorization.startsWith("OSS ") || !authorization.contains(':'))
        return refuse(403, "AccessDenied", "The request is not signed.");
    const QByteArray pair = authorization.mid(4);
    // Base64 contains no colon, so the last one separates the id from the signature. The check
    // above guarantees that there is one.
    const qsizetype colon = pair.lastIndexOf(':');
    const QString id = QString::fromUtf8(pair.left(colon));
    const QByteArray signature = pair.mid(colon + 1);
    const auto issued = m_issued.constFind(id);
    if (issued == m_issued.constEnd())
        return refuse(403, "InvalidAccessKeyId", "The access key was not issued.");
    if (request.header("x-oss-security-token") != issued->token.toUtf8())
        return refuse(403, "InvalidSecurityToken", "The security token does not match.");
    if (now() >= issued->expiration)
        return refuse(403, "SecurityTokenExpired", "The security token has expired.");

    // The signed date is x-oss-date when the request carries it (a client whose Date header a proxy may
    // rewrite signs that one instead), else Date; a request with neither, or one far off this clock, could
    // be a replay and is refused before its signature is looked at.
    const QByteArray date =
        request.hasHeader("x-oss-date") ? request.header("x-oss-date") : request.header("date");
    const QDateTime sent = ossParseHttpDate(date);
    if (!sent.isValid())
        return refuse(403, "AccessDenied", "The request carries no readable date.");
    // Works in both directions, and the limit itself still passes: 900 seconds early or late is
    // accepted, 901 is not.
    if (std::abs(sent.secsTo(now())) > std::chrono::seconds(kMaxSkew).count())
        return refuse(403, "RequestTimeTooSkewed", "The request's date is too far from the service's clock.");

    // The key as decoded from the request line: the signature covers the object's own name.
    const QByteArray resource = '/' + Settings::ossBucketName().toUtf8() + '/' + key.toUtf8();
    // Must match byte for byte what the client signed: method, MD5, type and date on a line each,
    // then the sorted x-oss- headers and the resource. The date is used as sent, not reformatted,
    // and x-oss-date, when present, appears a second time among the headers.
    const QByteArray stringToSign = "PUT\n" + request.header("content-md5") + '\n' +
                                    request.header("content-type") + '\n' + date + '\n' +
                                    ossCanonicalHeaders(request) + resource;
    // The key of the HMAC is the secret's text as handed out, hex digits included, not the bytes
    // they encode.
    const QByteArray expected =
        QMessageAuthenticationCode::hash(stringToSign, issued->secret.toUtf8(), QCryptographicHash::Sha1)
            .toBase64();
    if (expected != signature)
        return refuse(403, "SignatureDoesNotMatch", "The signature does not match.");

    const QByteArray md5 = request.header("content-md5");
    // Computed even when no Content-MD5 was sent, because the ETag of the reply needs it. The
    // header carries the digest in Base64, the ETag in quoted hex.
    const QByteArray digest = QCryptographicHash::hash(request.body, QCryptographicHash::Md5);
    if (!md5.isEmpty() && digest.toBase64() != md5)
        return refuse(400, "InvalidDigest", "The body does not match Content-MD5.");
    // Without this header an upload to an existing key replaces the object.
    if (request.header("x-oss-forbid-overwrite").toLower() == "true" && m_objects.contains(key))
        return refuse(409, "FileAlreadyExists", "The object exists.");

    // A held upload has passed all the checks but raises neither the accepted nor the refused
    // count.
    if (m_holdPuts) {
        DevService::Reply held = DevService::textReply(QByteArray(), "application/xml", 200);
        held.hold = true;
        return held;
    }
    Object stored;
    stored.contentType = request.header("content-type");
    stored.content = request.body;
    stored.acl = request.header("x-oss-object-acl");
    stored.storageClass = request.header("x-oss-storage-class");
    m_objects.insert(key, stored);
    ++m_putsAccepted;
    DevService::Reply ok = DevService::textReply(QByteArray(), QByteArray(), 200);
    ok.headers.append(qMakePair(QByteArray("ETag"), '"' + digest.toHex() + '"'));
    return ok;
}
