/*
 * Pins down the IM wire format in both directions. Frames built by Protocol must produce exact
 * text in a fixed key order, and decode() must accept, reject and explain incoming text in the
 * same way as the JSON document route through fromJson(). Limits on nesting and size are tested at
 * or near their edges. The last test covers the session id, whose prefix comes from the
 * environment.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include <limits>

#include "app/im/im_client_platform.h"
#include "app/im/im_login_info.h"
#include "app/im/protocol.h"

namespace im_protocol_test {

namespace {

// Joins the keys in the order in which the object yields them, so a change in that order shows up
// as a different string.
QString keysOf(const Json &obj)
{
    QStringList keys;
    for (auto it = obj.begin(); it != obj.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys.join(',');
}

} // namespace

TEST(ProtocolFrames, BuiltFramesHaveWireKeyOrderAndExactValues)
{
    ImLoginInfo info{QStringLiteral("desktop_42"), QStringLiteral("tok-1"), 0};
    struct Case {
        const char *name;
        Protocol frame;
        const char *text;
    };
    // Only the fp of this frame ends up in the acknowledgement's dataContent; its type, typeu and
    // QoS must not leak into the result.
    Protocol received;
    received.to = QStringLiteral("desktop_42");
    received.from = QStringLiteral("desktop_7");
    received.fp = QStringLiteral("fp-9");
    received.type = 2;
    received.typeu = 3;
    received.QoS = true;
    // Login details are JSON text within JSON, hence the escaped quotes. Unset fields are written
    // as null rather than left out, and non-ASCII text stays unescaped. In the acknowledgement
    // "fp-9" moves to dataContent and the frame's own fp is null.
    const Case cases[] = {
        {"login", Protocol::login(info.loginUserId, info.toJson()),
         R"({"to":"0","from":"desktop_42","dataContent":"{\"loginUserId\":\"desktop_42\",\"loginToken\":\"tok-1\",\"firstLoginTime\":0}","fp":null,"type":0,"typeu":-1,"bridge":null,"QoS":false})"},
        {"keep-alive", Protocol::keepAlive(info.loginUserId),
         R"({"to":"0","from":"desktop_42","dataContent":"{}","fp":null,"type":1,"typeu":-1,"bridge":null,"QoS":false})"},
        // "to" and "from" copied as received, not exchanged
        {"ack", Protocol::acknowledgementOf(received),
         R"({"to":"desktop_42","from":"desktop_7","dataContent":"fp-9","fp":null,"type":4,"typeu":-1,"bridge":null,"QoS":false})"},
        {"data",
         Protocol::data(QStringLiteral("g1"), QStringLiteral("desktop_42"), QStringLiteral("u-1"), 7,
                        QStringLiteral("{\"t\":\"你好\"}")),
         R"({"to":"g1","from":"desktop_42","dataContent":"{\"t\":\"你好\"}","fp":"u-1","type":2,"typeu":7,"bridge":null,"QoS":false})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.frame.toText(), QString::fromUtf8(c.text));
        // Checks the JSON value as well, since toText() writes its text without going through it.
        EXPECT_EQ(keysOf(c.frame.toJson()), QStringLiteral("to,from,dataContent,fp,type,typeu,bridge,QoS"));
    }
}

// The frame text is written straight, not through the JSON value: it must stay the value's text for every
// mix of null and present fields and for texts that need escapes.
TEST(ProtocolFrames, TextIsTheDumpOfTheValueForEveryKindOfField)
{
    Protocol empty;
    Protocol full;
    full.to = QStringLiteral("to \"quoted\"");
    full.from = QStringLiteral("back\\slash\n");
    // Combines quotes, multi-byte characters, an emoji outside the basic plane and a control
    // character, which JSON requires to be escaped.
    full.dataContent = QStringLiteral("{\"m\":\"第 1 轮 😀\",\"ctl\":\"\u0001\"}");
    // Present but empty, which differs from an unset field: written as null it would decode to
    // nullopt and fail the comparison below.
    full.fp = QString();
    // The extremes of the 64-bit range would lose digits if they passed through a floating-point
    // number.
    full.type = std::numeric_limits<std::int64_t>::min();
    full.typeu = std::numeric_limits<std::int64_t>::max();
    full.bridge = false;
    full.QoS = true;
    // Swaps the set and unset fields of the full frame and flips bridge, so the writer meets other
    // combinations of null and value.
    Protocol mixed = full;
    mixed.to.reset();
    mixed.dataContent.reset();
    mixed.type = 0;
    mixed.typeu.reset();
    mixed.bridge = true;
    mixed.QoS.reset();
    Protocol received;
    received.to = QStringLiteral("desktop_42");
    received.from = QStringLiteral("desktop_7");
    received.fp = QStringLiteral("2f1c6a0e-5d1b");
    const Protocol cases[] = {empty, full, mixed, Protocol::acknowledgementOf(received),
                              Protocol::keepAlive(QStringLiteral("pc_1"))};
    for (const Protocol &frame : cases) {
        const QString text = frame.toText();
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(text, json_util::dump(frame.toJson()));
        const std::optional<Protocol> back = Protocol::decode(text);
        ASSERT_TRUE(back);
        // Equal text alone could hide a mistake made by both writers; decoding must also give back
        // the original frame.
        EXPECT_EQ(*back, frame);
    }
}

TEST(ProtocolFrames, LoginInfoJsonKeepsItsOrder)
{
    // The time does not fit in 32 bits, so it also shows that the full value is written.
    ImLoginInfo info{QStringLiteral("desktop_1"), QStringLiteral("t"), 1700000000123};
    EXPECT_EQ(
        json_util::dump(info.toJson()),
        QStringLiteral(R"({"loginUserId":"desktop_1","loginToken":"t","firstLoginTime":1700000000123})"));
}

TEST(ProtocolDecode, ReadsEveryFieldAndTreatsMissingAsNull)
{
    QString error;
    // The keys come in the reverse of the written order, since decoding must not depend on it.
    auto full = Protocol::decode(
        QStringLiteral(
            R"({"QoS":true,"bridge":false,"typeu":3,"type":2,"fp":"f","dataContent":"d","from":"a","to":"b"})"),
        &error);
    ASSERT_TRUE(full) << error.toStdString();
    EXPECT_EQ(full->to, QStringLiteral("b"));
    EXPECT_EQ(full->from, QStringLiteral("a"));
    EXPECT_EQ(full->dataContent, QStringLiteral("d"));
    EXPECT_EQ(full->fp, QStringLiteral("f"));
    EXPECT_EQ(full->type, 2);
    EXPECT_EQ(full->typeu, 3);
    EXPECT_EQ(full->bridge, false);
    EXPECT_EQ(full->QoS, true);

    // An explicit null, as for "to", and a missing key, as for "typeu", must both read as unset.
    auto sparse = Protocol::decode(QStringLiteral(R"({"type":50,"to":null})"), &error);
    ASSERT_TRUE(sparse) << error.toStdString();
    EXPECT_EQ(sparse->type, 50);
    EXPECT_FALSE(sparse->to);
    EXPECT_FALSE(sparse->typeu);
    EXPECT_FALSE(sparse->QoS);

    // Round trip through the writer gives back the same frame.
    auto again = Protocol::decode(full->toText());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *full);
}

TEST(ProtocolDecode, RejectsWrongKindsAndNonObjects)
{
    // Values are not converted between kinds: "2" is no integer and 1 is no flag. Frames that are
    // not objects, cut-off JSON and an empty text are refused as well.
    const char *bad[] = {
        R"({"type":"2"})",          // integer as text
        R"({"type":2.5})",          // fraction
        R"({"typeu":true})",        // flag for integer
        R"({"to":0})",              // number for text
        R"({"from":{"a":1}})",      // object for text
        R"({"dataContent":["x"]})", // array for text
        R"({"QoS":1})",             // number for flag
        R"({"QoS":"true"})",        // text for flag
        R"({"bridge":0})",
        R"([1,2,3])", // not an object
        R"("text")",
        R"(42)",
        R"({"type":2)", // not JSON
        "",
        "not json at all",
    };
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        // Declared inside the loop, so that a reason left by the previous text cannot satisfy the
        // check.
        QString error;
        EXPECT_FALSE(Protocol::decode(QString::fromUtf8(text), &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(ProtocolDecode, RefusesFramesNestedTooDeepAndTellsTheHandler)
{
    // Static, so that the lambda below can count without a capture. It is reset by hand because it
    // keeps its value if the test runs again in the same process.
    static int told = 0;
    told = 0;
    const json_util::DepthRefusalHandler before =
        json_util::setDepthRefusalHandler([](QByteArrayView) { ++told; });
    // The outer object is a level of its own: kMaxDepth arrays inside it make one level too many,
    // while kMaxDepth - 1 arrays reach exactly the limit and are accepted.
    const QByteArray deep = "{\"x\":" + QByteArray(json_util::kMaxDepth, '[') +
                            QByteArray(json_util::kMaxDepth, ']') + ",\"type\":2}";
    QString error;
    EXPECT_FALSE(Protocol::decode(QString::fromUtf8(deep), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(told, 1);
    const QByteArray shallow = "{\"x\":" + QByteArray(json_util::kMaxDepth - 1, '[') +
                               QByteArray(json_util::kMaxDepth - 1, ']') + ",\"type\":2}";
    const std::optional<Protocol> read = Protocol::decode(QString::fromUtf8(shallow));
    EXPECT_EQ(told, 1);
    // Restored before the next ASSERT, which leaves the test on failure and would otherwise keep
    // the counting handler installed for later tests.
    json_util::setDepthRefusalHandler(before);
    ASSERT_TRUE(read);
    // The type stands after the deep value, so the reader has to pass over the unknown key "x" and
    // go on.
    EXPECT_EQ(read->type, 2);
}

TEST(ProtocolDecode, RejectsFramesOverTheSizeLimit)
{
    // The padding alone fills the limit, and the JSON around it pushes the frame over.
    const QString padding(Protocol::kMaxFrameBytes, QLatin1Char('x'));
    QString error;
    EXPECT_FALSE(Protocol::decode(
        QStringLiteral(R"({"type":2,"dataContent":")") + padding + QStringLiteral("\"}"), &error));
    // The reason must name the limit, which shows that size and not syntax caused the refusal.
    EXPECT_TRUE(error.contains(QStringLiteral("limit")));

    // Multi-byte characters count by their UTF-8 size.
    const QString wide(Protocol::kMaxFrameBytes / 3 + 10, QChar(0x4F60));
    EXPECT_FALSE(
        Protocol::decode(QStringLiteral(R"({"dataContent":")") + wide + QStringLiteral("\"}"), &error));

    const QString fits(1000, QLatin1Char('y'));
    EXPECT_TRUE(Protocol::decode(QStringLiteral(R"({"dataContent":")") + fits + QStringLiteral("\"}")));
}

// decode() reads a flat frame without building a document; what it answers, and the reason it gives, are
// what reading the frame's document answers.
TEST(ProtocolDecode, AFlatFrameDecodesAsItsDocumentReads)
{
    // Besides plain frames and wrong kinds, this has the cases where two readers could drift
    // apart: a repeated key ("type" is 2, then 4), an unknown key, an integer too large for 64
    // signed bits, a whole number written as 2.0 and a good field followed by a bad one.
    const char *frames[] = {
        (R"({"to":"u2","from":"desktop_u1","dataContent":"{\"f\":\"u1\"}","fp":"fp-1","type":2,"typeu":3,)"
         R"("bridge":false,"QoS":true})"),
        R"({"type":2,"typeu":3,"to":null,"QoS":null,"extra":"x","type":4})",
        R"({"type":18446744073709551615})",
        R"({"typeu":-3,"bridge":1})",
        R"({"to":5})",
        R"({"dataContent":{"f":"u1"}})",
        R"({"fp":["a"]})",
        R"({"QoS":"true"})",
        R"({"type":2.0})",
        R"({})",
        R"([])",
        R"("frame")",
        R"({"to":"u2")",
    };
    for (const char *text : frames) {
        SCOPED_TRACE(text);
        QString error;
        const std::optional<Protocol> decoded = Protocol::decode(QString::fromUtf8(text), &error);
        const std::optional<Json> document = json_util::parse(QByteArray(text));
        QString documentError;
        const std::optional<Protocol> read =
            document ? Protocol::fromJson(*document, &documentError) : std::nullopt;
        // Without a document fromJson() cannot supply a reason, so the expected text is set here
        // and decode() must give exactly this one.
        if (!document)
            documentError = QStringLiteral("IM frame: not JSON");
        ASSERT_EQ(decoded.has_value(), read.has_value());
        if (decoded)
            EXPECT_TRUE(*decoded == *read);
        // Compared for accepted frames too, so both routes must leave the reason alike.
        EXPECT_EQ(error, documentError);
    }
}

TEST(ImClientPlatform, SessionIdUsesTheConfiguredPrefix)
{
    // The variable belongs to the whole process, so its value is kept and put back at the end.
    const QByteArray saved = qgetenv("TELVI_IM_PLATFORM_PREFIX");
    qputenv("TELVI_IM_PLATFORM_PREFIX", "pc");
    EXPECT_EQ(ImClientPlatform::desktop.sessionIdFor(QStringLiteral("123")), QStringLiteral("pc_123"));
    // The prefix changes within one process and the next id must follow it, so the value cannot be
    // remembered from the first call.
    qputenv("TELVI_IM_PLATFORM_PREFIX", "desk");
    EXPECT_EQ(ImClientPlatform::desktop.sessionIdFor(QStringLiteral("9")), QStringLiteral("desk_9"));
    EXPECT_EQ(ImClientPlatform::desktop.toString(), QStringLiteral("ImClientPlatform.desktop"));
    // A null value means that the variable was not set; it is removed again rather than left
    // behind as an empty one.
    if (saved.isNull())
        qunsetenv("TELVI_IM_PLATFORM_PREFIX");
    else
        qputenv("TELVI_IM_PLATFORM_PREFIX", saved);
}

} // namespace im_protocol_test
