#pragma once

#include <QByteArray>
#include <QString>

// The payload cipher of the "newData" envelope: AES-128-ECB with PKCS7 padding, UTF-8 plaintext,
// standard Base64 ciphertext. The key is the UTF-8 bytes of Settings::payloadKey(); it is read at
// each call (tests point it elsewhere) and never logged.
//
// The cipher is OpenSSL's libcrypto, which the app does not link: it is loaded at the first encryption or
// decryption, so a start does not pay for it before the first request. When it cannot be loaded (or lacks a
// function the cipher calls), nothing can be encrypted or decrypted: encrypt gives the empty text and decrypt
// its input, as for a key the cipher cannot use, cipherError() says why, and the reason is written once as a
// warning.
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

    // Why the cipher's library could not be loaded; empty when it is loaded (the call loads it if no
    // encryption or decryption has yet).
    static QString cipherError();
    // What loading the cipher's functions from the library file `fileName` (a name the dynamic loader looks
    // up, or a path) gives: empty when every function is there, else the reason. The library is not kept
    // loaded and the cipher in use is not changed.
    static QString checkCipherLibrary(const QString &fileName);
};
