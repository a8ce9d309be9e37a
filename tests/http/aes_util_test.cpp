#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "app/utils/aes_util.h"
#include "app/utils/json_util.h"

namespace aes_util_test {

namespace {

// Sets the payload-key setting for one test and puts the previous value back.
class ScopedPayloadKey {
public:
    explicit ScopedPayloadKey(const QByteArray &key)
        : m_had(qEnvironmentVariableIsSet("TELVI_PAYLOAD_KEY")), m_old(qgetenv("TELVI_PAYLOAD_KEY"))
    {
        qputenv("TELVI_PAYLOAD_KEY", key);
    }
    ~ScopedPayloadKey()
    {
        if (m_had)
            qputenv("TELVI_PAYLOAD_KEY", m_old);
        else
            qunsetenv("TELVI_PAYLOAD_KEY");
    }

private:
    bool m_had;
    QByteArray m_old;
};

Json loadVectors()
{
    // ctest names the source tree; __FILE__ may be relative to a build folder (shared compiler cache).
    QFile file(qEnvironmentVariable("TELVI_TEST_SOURCE_DIR") +
               QStringLiteral("/tests/fixtures/aes_openssl_vectors.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    auto doc = json_util::parse(file.readAll());
    EXPECT_TRUE(doc && doc->is_object());
    return doc ? *doc : Json::object();
}

} // namespace

// The expected ciphertexts were made once with the openssl command line (see the fixture).
TEST(AesUtil, CiphertextMatchesOpensslForTheSameKeyAndText)
{
    const Json doc = loadVectors();
    ScopedPayloadKey key(QByteArray::fromStdString(doc.value("key", std::string())));
    ASSERT_FALSE(doc["vectors"].empty());
    for (const auto &v : doc["vectors"]) {
        const QString plain = QString::fromStdString(v["plain"].get<std::string>());
        const QString cipher = QString::fromStdString(v["cipher"].get<std::string>());
        SCOPED_TRACE(plain.toStdString());
        EXPECT_EQ(AesUtil::encrypt(plain), cipher);
        EXPECT_EQ(AesUtil::decrypt(cipher), plain);
    }
}

TEST(AesUtil, RoundTripsAnyTextAndPadsAWholeBlock)
{
    ScopedPayloadKey key("a1b2c3d4e5f60718");
    for (const QString &text :
         {QStringLiteral("x"), QStringLiteral("中文和emoji 😀"), QString(40, QLatin1Char('q')),
          QStringLiteral("{\"status\":1,\"a\":[1,2]}")}) {
        EXPECT_EQ(AesUtil::decrypt(AesUtil::encrypt(text)), text);
    }
    const QString sixteen = QStringLiteral("0123456789abcdef");
    const QString cipher = AesUtil::encrypt(sixteen);
    EXPECT_EQ(cipher.size(), 44);
    EXPECT_EQ(QByteArray::fromBase64(cipher.toLatin1()).size(), 32);
}

TEST(AesUtil, EmptyTextStaysEmptyAndPlainTextsComeBackUnchanged)
{
    ScopedPayloadKey key("a1b2c3d4e5f60718");
    EXPECT_EQ(AesUtil::encrypt(QString()), QString());
    EXPECT_EQ(AesUtil::decrypt(QString()), QString());
    const QString plain[] = {
        QStringLiteral("null"),
        QStringLiteral("OK"),
        QStringLiteral("请检查网络~"),
        QStringLiteral("{\"a\":1}"),
        QStringLiteral("true"),
        QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA=="), // Base64 of one block, bad padding
        QStringLiteral("abcd"),                     // Base64, but not a whole block
        QStringLiteral("0.5"),
    };
    for (const QString &text : plain)
        EXPECT_EQ(AesUtil::decrypt(text), text) << text.toStdString();
}

TEST(AesUtil, CiphertextUnderAnotherKeyIsNotReadAsPlaintext)
{
    const QString cipher = AesUtil::encryptWithKey(QStringLiteral("secret"), "a1b2c3d4e5f60718");
    const QString other = AesUtil::decryptWithKey(cipher, "ffffffffffffffff");
    EXPECT_NE(other, QStringLiteral("secret"));
    EXPECT_EQ(AesUtil::decryptWithKey(cipher, "a1b2c3d4e5f60718"), QStringLiteral("secret"));
}

TEST(AesUtil, MalformedUtf8PlaintextBecomesReplacementCharacters)
{
    const Json doc = loadVectors();
    ScopedPayloadKey key(QByteArray::fromStdString(doc.value("key", std::string())));
    const Json &bad = doc["malformedUtf8"];
    ASSERT_TRUE(bad.is_object());
    EXPECT_EQ(AesUtil::decrypt(QString::fromStdString(bad["cipher"].get<std::string>())),
              QString::fromStdString(bad["plain"].get<std::string>()));
}

// The cipher's library is loaded on first use; whatever cannot serve as it is refused with a reason that
// names the file and what is missing, and the cipher in use stays as it was.
TEST(AesUtil, CipherLibraryIsLoadedOnFirstUseAndAnUnusableOneIsRefusedWithItsReason)
{
    EXPECT_EQ(AesUtil::encryptWithKey(QStringLiteral("x"), "a1b2c3d4e5f60718").size(), 24);
    EXPECT_EQ(AesUtil::cipherError(), QString());

    struct Case {
        QString file;
        QString reasonPart; // empty: usable
    };
    const Case cases[] = {
        {QStringLiteral("libcrypto.so.3"), QString()},
        {QStringLiteral("/nonexistent/libcrypto.so.3"), QStringLiteral("could not be loaded")},
        // A library that loads but has none of the cipher's functions.
        {QStringLiteral("libz.so.1"), QStringLiteral("has no function EVP_CIPHER_CTX_new")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QString error = AesUtil::checkCipherLibrary(c.file);
        if (c.reasonPart.isEmpty()) {
            EXPECT_EQ(error, QString());
            continue;
        }
        EXPECT_TRUE(error.contains(c.file)) << error.toStdString();
        EXPECT_TRUE(error.contains(c.reasonPart)) << error.toStdString();
    }
    // Still the same working cipher afterwards.
    const QString cipher = AesUtil::encryptWithKey(QStringLiteral("secret"), "a1b2c3d4e5f60718");
    EXPECT_EQ(AesUtil::decryptWithKey(cipher, "a1b2c3d4e5f60718"), QStringLiteral("secret"));
    EXPECT_EQ(AesUtil::cipherError(), QString());
}

} // namespace aes_util_test
