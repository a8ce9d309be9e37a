/*
 * Makes and checks signed tokens of three base64url parts joined by dots: header, claims, and an
 * HMAC-SHA256 over the first two. sign and verify share one encoding and one mac, so a change to
 * either must hold for both. verify stops at the first failing check and reads the claims' meaning
 * only after the signature has matched.
 */
#include "devservice/media_token.h"

#include <QList>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <openssl/crypto.h>

#include "app/utils/json_util.h"

namespace media_token {

namespace {

// The form JWT prescribes: the URL alphabet without trailing equals signs.
constexpr auto kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray part(const Json &value)
{
    return QByteArray::fromStdString(value.dump()).toBase64(kBase64);
}

QByteArray mac(const QByteArray &secret, const QByteArray &signedPart)
{
    // Qt takes the message first and the key second; both are byte arrays, so a swap would still
    // compile.
    return QMessageAuthenticationCode::hash(signedPart, secret, QCryptographicHash::Sha256);
}

std::optional<Json> decodePart(const QByteArray &text)
{
    // Without the abort flag Qt skips characters outside the alphabet, and differing texts would
    // decode to the same bytes.
    const auto decoded =
        QByteArray::fromBase64Encoding(text, kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // Outside input like any other: read with the depth bound.
    std::optional<Json> value = json_util::parse(decoded.decoded);
    if (!value || !value->is_object())
        return std::nullopt;
    return value;
}

} // namespace

QByteArray newSecret()
{
    QByteArray bytes(32, Qt::Uninitialized);
    // fillRange writes whole 32-bit words, 8 of them here. A length not divisible by 4 would leave
    // the last bytes unset.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes;
}

QByteArray sign(const QByteArray &secret, const Grant &grant)
{
    Json header = {{"alg", "HS256"}, {"typ", "JWT"}};
    Json video = {{"room", grant.room.toStdString()},
                  {"roomJoin", grant.roomJoin},
                  {"canPublish", true},
                  {"canSubscribe", true},
                  {"canPublishData", true}};
    Json claims = {{"iss", "devkey"},
                   {"sub", grant.identity.toStdString()},
                   {"name", grant.name.toStdString()},
                   {"video", video},
                   {"nbf", grant.notBefore},
                   {"exp", grant.expires}};
    // The signature covers the encoded text, so the exact bytes of both parts count and not just
    // their JSON values.
    const QByteArray signedPart = part(header) + '.' + part(claims);
    return signedPart + '.' + mac(secret, signedPart).toBase64(kBase64);
}

Checked verify(const QByteArray &secret, const QByteArray &token, qint64 now)
{
    auto refuse = [](const char *why) { return Checked{std::nullopt, QString::fromLatin1(why)}; };
    const QList<QByteArray> parts = token.split('.');
    if (token.isEmpty())
        return refuse("no token");
    if (parts.size() != 3)
        return refuse("malformed token");
    const std::optional<Json> header = decodePart(parts[0]);
    const std::optional<Json> claims = decodePart(parts[1]);
    if (!header || !claims)
        return refuse("malformed token");
    // The algorithm is fixed here and not chosen by the token; a header that names another one, or
    // none, is refused.
    if (json_util::text(*header, "alg") != QLatin1String("HS256"))
        return refuse("unsupported signing algorithm");
    const auto signature =
        QByteArray::fromBase64Encoding(parts[2], kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    // Computed over the parts as received, since JSON written out again could differ in key order
    // or spacing. The size comparison below must come before CRYPTO_memcmp, which reads the given
    // length from both buffers.
    const QByteArray expected = mac(secret, parts[0] + '.' + parts[1]);
    // Compared in constant time: the time taken tells nothing of how much of a guessed signature is right.
    if (!signature || signature.decoded.size() != expected.size() ||
        CRYPTO_memcmp(signature.decoded.constData(), expected.constData(), size_t(expected.size())) != 0)
        return refuse("signature mismatch");
    Grant grant;
    grant.identity = json_util::text(*claims, "sub");
    grant.name = json_util::text(*claims, "name");
    const Json video = claims->value("video", Json::object());
    grant.room = json_util::text(video, "room");
    grant.roomJoin = video.is_object() && video.value("roomJoin", false) == true;
    const Json nbf = claims->value("nbf", Json());
    const Json exp = claims->value("exp", Json());
    // A missing claim was read as null, so it fails the same test as one that is not an integer.
    if (!nbf.is_number_integer() || !exp.is_number_integer())
        return refuse("token has no validity times");
    grant.notBefore = nbf.get<qint64>();
    grant.expires = exp.get<qint64>();
    // With 60 seconds of leeway a token valid from 1000 to 2000 passes from 940 to 2060, both ends
    // included.
    if (now + kLeewaySeconds < grant.notBefore)
        return refuse("token is not valid yet");
    if (now - kLeewaySeconds > grant.expires)
        return refuse("token is expired");
    if (grant.identity.isEmpty())
        return refuse("token has no identity");
    if (!grant.roomJoin)
        return refuse("token does not grant roomJoin");
    if (grant.room.isEmpty())
        return refuse("token names no room");
    return Checked{grant, QString()};
}

} // namespace media_token
