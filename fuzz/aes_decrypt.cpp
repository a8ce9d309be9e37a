// Untrusted text through the payload cipher's decrypt, with the development key and with a key taken from
// the input. Decrypting never fails hard: it answers the plaintext or the input unchanged. Any text
// encrypted under a key decrypts back to itself.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "app/utils/aes_util.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Any 16-byte key will do; this one belongs to the harness alone.
    static const QByteArray fixedKey("fuzz-harness-key");
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    (void)AesUtil::decryptWithKey(text, fixedKey);
    const QString cipher = AesUtil::encryptWithKey(text, fixedKey);
    FUZZ_CHECK(AesUtil::decryptWithKey(cipher, fixedKey) == text);

    // The first 16 bytes as the key (shorter inputs give a short key, which must be refused quietly).
    const QByteArray inputKey = bytes.left(16);
    const QString rest = QString::fromUtf8(bytes.mid(16));
    (void)AesUtil::decryptWithKey(rest, inputKey);
    if (inputKey.size() == 16) {
        FUZZ_CHECK(AesUtil::decryptWithKey(AesUtil::encryptWithKey(rest, inputKey), inputKey) == rest);
    } else {
        FUZZ_CHECK(AesUtil::encryptWithKey(rest, inputKey).isEmpty());
        FUZZ_CHECK(AesUtil::decryptWithKey(rest, inputKey) == rest);
    }
    return 0;
}
