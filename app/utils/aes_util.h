#pragma once

#include <QByteArray>
#include <QString>

// The payload cipher of the "newData" envelope: AES-128-ECB with PKCS7 padding, UTF-8 plaintext,
// standard Base64 ciphertext. The key is the UTF-8 bytes of Settings::payloadKey(); it is read at
// each call (tests point it elsewhere) and never logged.
class AesUtil {
public:
    // The empty text gives the empty text. Never fails on text; a key that is not 16 bytes long
    // gives the empty text, since nothing the service could read can be made with it.
    static QString encrypt(const QString &text);
    // The plaintext, or the input unchanged when it is not ciphertext under the key (not Base64,
    // not whole blocks, bad padding). Malformed UTF-8 in the plaintext becomes U+FFFD.
    static QString decrypt(const QString &text);

    // The same with an explicit 16-byte key (the devservice and tests use these).
    static QString encryptWithKey(const QString &text, const QByteArray &key);
    static QString decryptWithKey(const QString &text, const QByteArray &key);
};
