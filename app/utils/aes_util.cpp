/*
 * Turns text into Base64 ciphertext and back through one helper, run, which works in both
 * directions and answers nullopt on failure. encryptWithKey turns that into the empty text and
 * decryptWithKey into its input, so decrypt can be given plain text as well as ciphertext. The
 * libcrypto functions are reached through a table of pointers that cipherLibrary fills once, while
 * checkCipherLibrary fills a separate one and drops it.
 */
#include "app/utils/aes_util.h"

#include <QDebug>
#include <QFile>
#include <QStringDecoder>

// Types and signatures only: the functions are looked up in the library at run time.
#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <memory>
#include <optional>

#include "app/utils/on_demand_library.h"
#include "engine/settings.h"

namespace {

// Also used as the block size, since AES-128 has 16-byte keys and 16-byte blocks.
constexpr int kKeyBytes = 16;

// The library whose functions the headers above declare (its ABI version is part of the file name).
constexpr char kCryptoLibrary[] = "libcrypto.so." QT_STRINGIFY(OPENSSL_SHLIB_VERSION);

// decltype takes each signature from the OpenSSL headers without calling the function, so the
// table needs no linking against libcrypto.
struct CipherFunctions {
    decltype(&EVP_CIPHER_CTX_new) ctxNew = nullptr;
    decltype(&EVP_CIPHER_CTX_free) ctxFree = nullptr;
    decltype(&EVP_aes_128_ecb) aes128Ecb = nullptr;
    decltype(&EVP_CipherInit_ex) init = nullptr;
    decltype(&EVP_CIPHER_CTX_set_padding) setPadding = nullptr;
    decltype(&EVP_CipherUpdate) update = nullptr;
    decltype(&EVP_CipherFinal_ex) finish = nullptr;
};

struct CipherLibrary {
    bool usable = false;
    CipherFunctions functions; // set when usable
    QString error;             // empty when usable
};

// Loads the library and looks up the cipher's functions; `keep` keeps a usable library loaded.
CipherLibrary openCipherLibrary(const QByteArray &file, bool keep)
{
    OnDemandLibrary library(file, QStringLiteral("the payload cipher"));
    CipherFunctions f;
    library.resolve(f.ctxNew, "EVP_CIPHER_CTX_new");
    library.resolve(f.ctxFree, "EVP_CIPHER_CTX_free");
    library.resolve(f.aes128Ecb, "EVP_aes_128_ecb");
    library.resolve(f.init, "EVP_CipherInit_ex");
    library.resolve(f.setPadding, "EVP_CIPHER_CTX_set_padding");
    library.resolve(f.update, "EVP_CipherUpdate");
    library.resolve(f.finish, "EVP_CipherFinal_ex");
    CipherLibrary result;
    result.error = library.error();
    result.usable = keep ? library.keep() : library.usable();
    if (result.usable)
        result.functions = f;
    return result;
}

// Loaded once, at the first use, and kept for the life of the process.
const CipherLibrary &cipherLibrary()
{
    // The static is initialised once even when threads race for it. A failed load is kept as well:
    // it is not tried again and warns only once.
    static const CipherLibrary library = [] {
        CipherLibrary loaded = openCipherLibrary(QByteArray(kCryptoLibrary), true);
        if (!loaded.error.isEmpty())
            qWarning().noquote() << loaded.error;
        return loaded;
    }();
    return library;
}

std::optional<QByteArray> run(const QByteArray &input, const QByteArray &key, bool encrypting)
{
    // EVP_CipherInit_ex takes a bare pointer and reads 16 bytes from it, so a shorter key would be
    // read past its end.
    if (key.size() != kKeyBytes)
        return std::nullopt;
    const CipherLibrary &library = cipherLibrary();
    if (!library.usable)
        return std::nullopt;
    const CipherFunctions &f = library.functions;
    // Frees the context on every return below, through the function that was looked up.
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(f.ctxFree)> ctx(f.ctxNew(), f.ctxFree);
    if (!ctx)
        return std::nullopt;
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    // ECB uses no initialisation vector, hence the null after the key. The last argument picks the
    // direction.
    if (f.init(ctx.get(), f.aes128Ecb(), nullptr, keyBytes, nullptr, encrypting ? 1 : 0) != 1)
        return std::nullopt;
    f.setPadding(ctx.get(), 1);
    // Padding adds 1 to 16 bytes: 5 bytes of input become 16, and 16 become 32. One spare block is
    // therefore enough.
    QByteArray out(input.size() + kKeyBytes, Qt::Uninitialized);
    int written = 0;
    if (f.update(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &written,
                 reinterpret_cast<const unsigned char *>(input.constData()), int(input.size())) != 1)
        return std::nullopt;
    int last = 0;
    // When encrypting, this writes the final padded block. When decrypting, it checks and strips
    // the padding, and bad padding makes it fail, which is how decryptWithKey comes to return its
    // input.
    if (f.finish(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + written, &last) != 1)
        return std::nullopt;
    // Cuts off the spare room. Decrypting one block that holds 5 bytes of text gives 0 bytes from
    // the update and 5 from the finish.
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
    // Strict decoding matters: by default Qt skips characters outside the alphabet, and an
    // ordinary sentence would decode to something.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Padded ciphertext is at least one whole block. The word "test" is valid Base64 but decodes
    // to 3 bytes, so it is returned as plain text.
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() % kKeyBytes != 0)
        return text;
    const auto plain = run(decoded.decoded, key, false);
    if (!plain)
        return text;
    QStringDecoder utf8(QStringDecoder::Utf8);
    return utf8.decode(*plain);
}

QString AesUtil::cipherError()
{
    return cipherLibrary().error;
}

QString AesUtil::checkCipherLibrary(const QString &fileName)
{
    return openCipherLibrary(QFile::encodeName(fileName), false).error;
}
