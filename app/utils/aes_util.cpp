#include "app/utils/aes_util.h"

#include <QStringDecoder>

#include <openssl/evp.h>

#include <memory>

#include "engine/settings.h"

namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

constexpr int kKeyBytes = 16;

std::optional<QByteArray> run(const QByteArray &input, const QByteArray &key, bool encrypting)
{
    if (key.size() != kKeyBytes)
        return std::nullopt;
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        return std::nullopt;
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, keyBytes, nullptr, encrypting ? 1 : 0) != 1)
        return std::nullopt;
    EVP_CIPHER_CTX_set_padding(ctx.get(), 1);
    QByteArray out(input.size() + kKeyBytes, Qt::Uninitialized);
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &written,
                         reinterpret_cast<const unsigned char *>(input.constData()), int(input.size())) != 1)
        return std::nullopt;
    int last = 0;
    if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + written, &last) != 1)
        return std::nullopt;
    out.resize(written + last);
    return out;
}

QByteArray settingsKey()
{
    return Settings::payloadKey().toUtf8();
}

} // namespace

QString AesUtil::encrypt(const QString &text)
{
    return encryptWithKey(text, settingsKey());
}

QString AesUtil::decrypt(const QString &text)
{
    return decryptWithKey(text, settingsKey());
}

QString AesUtil::encryptWithKey(const QString &text, const QByteArray &key)
{
    if (text.isEmpty())
        return QString();
    const auto cipher = run(text.toUtf8(), key, true);
    if (!cipher)
        return QString();
    return QString::fromLatin1(cipher->toBase64());
}

QString AesUtil::decryptWithKey(const QString &text, const QByteArray &key)
{
    if (text.isEmpty())
        return QString();
    // Base64 is ASCII; anything else (a Chinese message, say) is plain text.
    for (QChar c : text) {
        if (c.unicode() > 0x7f)
            return text;
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() % kKeyBytes != 0)
        return text;
    const auto plain = run(decoded.decoded, key, false);
    if (!plain)
        return text;
    QStringDecoder utf8(QStringDecoder::Utf8);
    return utf8.decode(*plain);
}
