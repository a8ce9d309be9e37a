/*
 * Pins down how ChatRecord and MsgBodyRoot pass between JSON and C++: the exact text and key order
 * written, the values accepted on reading, and the key named when a read fails. It also checks the
 * two identity questions a ChatRecord answers, whether it is the same message as another record
 * and whether the signed-in user sent it. The record reader is strict about the kind of a value,
 * while the body reader takes several loose forms for some keys. The last test holds the body's
 * two ways of reading, from a document and from a flat object, to one result.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/utils/json_flat.h"
#include "app/views/chat/entity/chat_record.h"
#include "app/views/chat/entity/msg_body_root.h"
#include "tests/chat/chat_model_fixture.h"

namespace chat_record_test {

using namespace chat_model_test;

namespace {

// Every key with a value of its kind, in the wire order.
constexpr const char *kFullRecord =
    R"({"bubble":3,"chatType":2,"date":1709600000123,"destUid":"u2","fingerPrintOfProtocal":"fp-1","id":77,)"
    R"("msgType":9,"readState":0,"sendStatus":1,"senderDisplayName":"阿明","senderId":"u1","showTopTime":true,)"
    R"("text":"{\"msg\":\"hi\"}","time":"2024-03-05 09:05","whiser":4,"check":false,"fingerPrintOfParent":"fp-0",)"
    R"("gId":"g9","localVideoPath":"/v.mp4","localVideoCoverPath":"/c.jpg","localImagePath":"/i.jpg",)"
    R"("uploadProgress":55})";

} // namespace

TEST(ChatRecordJson, RoundTripKeepsEveryKeyInWireOrder)
{
    // Comparing whole texts checks key order, number formatting and the unescaped UTF-8 name at
    // once. The sample must hold "check":false, because reading drops a stored true and the texts
    // would then differ.
    EXPECT_EQ(text(ChatRecord::fromJson(json(kFullRecord)).toJson()), kFullRecord);

    // Keys arriving in another order, and keys the record does not know, give the same record.
    const Json full = json(kFullRecord);
    std::vector<std::pair<std::string, Json>> items;
    for (const auto &item : full.items())
        items.emplace_back(item.key(), item.value());
    Json shuffled = Json::object();
    // Walking the items backwards puts "uploadProgress" first and "bubble" last, so the order
    // written can't be borrowed from the input.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        shuffled[it->first] = it->second;
    shuffled["unknown"] = "x";
    ASSERT_NE(text(shuffled), kFullRecord);
    EXPECT_EQ(text(ChatRecord::fromJson(shuffled).toJson()), kFullRecord);
}

TEST(ChatRecordJson, EmptyRecordWritesAll22KeysAsNullExceptCheck)
{
    // An empty object is a valid record: a missing key is no error, it leaves the field empty and
    // is written back as null.
    const Json written = ChatRecord::fromJson(json("{}")).toJson();
    EXPECT_EQ(
        text(written),
        R"({"bubble":null,"chatType":null,"date":null,"destUid":null,"fingerPrintOfProtocal":null,"id":null,)"
        R"("msgType":null,"readState":null,"sendStatus":null,"senderDisplayName":null,"senderId":null,)"
        R"("showTopTime":null,"text":null,"time":null,"whiser":null,"check":false,"fingerPrintOfParent":null,)"
        R"("gId":null,"localVideoPath":null,"localVideoCoverPath":null,"localImagePath":null,)"
        R"("uploadProgress":null})");
    // Ties kKeyCount to what toJson really writes; a new key has to change the constant and the
    // expected text together.
    EXPECT_EQ(written.size(), static_cast<size_t>(ChatRecord::kKeyCount));
}

// The check mark and the item key belong to the object in memory, not to the message. Both are set
// anew on each read, and the item key is not written out.
TEST(ChatRecordJson, ReadingClearsTheSelectionAndMakesAFreshItemKey)
{
    const Json stored = json(R"({"check":true,"fingerPrintOfProtocal":"fp"})");
    std::set<ChatRecord::ItemKey> keys;
    for (int i = 0; i < 3; ++i) {
        const ChatRecord r = ChatRecord::fromJson(stored);
        EXPECT_FALSE(r.check);
        keys.insert(r.itemKey);
        EXPECT_EQ(r.toJson().count("itemKey"), 0u);
    }
    // Three reads of the same JSON must leave three entries in the set; a key derived from the
    // content, such as the fingerprint, would collapse them into one.
    EXPECT_EQ(keys.size(), 3u);
    const ChatRecord made;
    EXPECT_EQ(keys.count(made.itemKey), 0u);
}

TEST(ChatRecordJson, AValueOfAnotherKindFailsTheWholeRead)
{
    struct Case {
        const char *input;
        const char *key; // named in the reason
    };
    // Numbers are not parsed from texts here, so "77" fails for id, and 1.5 fails for date because
    // it is not whole. In the uploadProgress row a valid time comes first, and the read still
    // fails as a whole.
    const Case cases[] = {
        {R"({"bubble":"3"})", "bubble"},
        {R"({"date":1.5})", "date"},
        {R"({"id":"77"})", "id"},
        {R"({"msgType":true})", "msgType"},
        {R"({"senderId":42})", "senderId"},
        {R"({"fingerPrintOfProtocal":[]})", "fingerPrintOfProtocal"},
        {R"({"showTopTime":"true"})", "showTopTime"},
        {R"({"text":{"a":1}})", "text"},
        {R"({"time":"2024-03-05 09:05","uploadProgress":false})", "uploadProgress"},
        {R"({"gId":7})", "gId"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        const std::optional<QString> reason = readError([&] { ChatRecord::fromJson(json(c.input)); });
        // Has to stop the test here, since the reason is dereferenced below.
        ASSERT_TRUE(reason.has_value());
        EXPECT_TRUE(reason->contains(QLatin1String(c.key))) << reason->toStdString();

        // The non-throwing form answers none with the same reason.
        QString error;
        EXPECT_FALSE(ChatRecord::fromJson(json(c.input), &error).has_value());
        EXPECT_EQ(error, *reason);
    }
    // A top-level null is refused because the record itself must be an object, unlike a null under
    // one of its keys.
    for (const char *notAnObject : {"[]", "\"text\"", "null", "3"}) {
        SCOPED_TRACE(notAnObject);
        EXPECT_TRUE(readError([&] { ChatRecord::fromJson(json(notAnObject)); }).has_value());
    }
    // JSON null is an empty value, not a wrong kind.
    EXPECT_FALSE(readError([] { ChatRecord::fromJson(json(R"({"bubble":null,"text":null})")); }).has_value());
}

// Two records without a fingerprint are not the same message, whether the value is missing or an
// empty string; otherwise all such records would match one another.
TEST(ChatRecordIdentity, SameMessageOnlyWithEqualNonEmptyFingerprints)
{
    struct Case {
        std::optional<QString> a, b;
        bool same;
    };
    const Case cases[] = {
        {QStringLiteral("fp-1"), QStringLiteral("fp-1"), true},
        {QStringLiteral("fp-1"), QStringLiteral("fp-2"), false},
        {QString(), QString(), false},
        {std::nullopt, std::nullopt, false},
        {QStringLiteral("fp-1"), std::nullopt, false},
        {std::nullopt, QStringLiteral("fp-1"), false},
    };
    for (const Case &c : cases) {
        ChatRecord a, b;
        a.fingerPrintOfProtocal = c.a;
        b.fingerPrintOfProtocal = c.b;
        EXPECT_EQ(a.isSameMessage(b), c.same)
            << c.a.value_or("<none>").toStdString() << " / " << c.b.value_or("<none>").toStdString();
        // Asked both ways round, since the answer must not depend on which record is the receiver.
        EXPECT_EQ(b.isSameMessage(a), c.same);
    }
}

TEST(ChatRecordIdentity, IsSelfComparesWithTheSignedInUser)
{
    struct Case {
        std::optional<QString> signedIn;
        std::optional<QString> sender;
        bool self;
    };
    const Case cases[] = {
        {QStringLiteral("u1"), QStringLiteral("u1"), true},
        {QStringLiteral("u1"), QStringLiteral("u2"), false},
        {QStringLiteral("u1"), std::nullopt, false},
        {std::nullopt, QStringLiteral("u1"), false},
        {std::nullopt, std::nullopt, false},
        {QString(), QString(), false},
    };
    for (const Case &c : cases) {
        // UserInfoVm is a shared instance, so the user of the previous row would still be signed
        // in for the rows that have none.
        UserInfoVm::instance().logout();
        if (c.signedIn)
            signIn(*c.signedIn);
        ChatRecord r;
        r.senderId = c.sender;
        EXPECT_EQ(r.isSelf(), c.self) << "user " << c.signedIn.value_or("<none>").toStdString() << ", sender "
                                      << c.sender.value_or("<none>").toStdString();
    }
}

TEST(MsgBodyRootJson, OutgoingBodyWritesTheTenKeysWithTheClientsFixedValues)
{
    // The arguments 2, 9 and -1 come out as cy, ty and airbubblesType. m2 and m3 have no argument
    // of their own and are written as "" and "2", the latter a text and not a number.
    const MsgBodyRoot body =
        MsgBodyRoot::outgoing(QStringLiteral("u1"), QStringLiteral("g9"), QStringLiteral("hi"), 2, 9,
                              QStringLiteral("阿明"), QStringLiteral("fp-0"), -1);
    const std::string expected =
        R"({"f":"u1","t":"g9","m":"hi","m2":"","m3":"2","cy":2,"ty":9,"nickName":"阿明","parentFp":"fp-0",)"
        R"("airbubblesType":-1})";
    EXPECT_EQ(text(body.toJson()), expected);
    EXPECT_EQ(text(MsgBodyRoot::fromJson(body.toJson()).toJson()), expected);
    // A default body writes null for all ten keys. Reading that text back does not give the same
    // body: a null airbubblesType is read as -1 and a null m3 as the text "null".
    EXPECT_EQ(text(MsgBodyRoot().toJson()),
              R"({"f":null,"t":null,"m":null,"m2":null,"m3":null,"cy":null,"ty":null,"nickName":null,)"
              R"("parentFp":null,"airbubblesType":null})");
}

TEST(MsgBodyRootJson, ReadsTypesFromTextsAndTheLooseKeysByTheirForms)
{
    struct Case {
        const char *input;
        std::optional<std::int64_t> cy, ty, bubble;
        const char *m3;
    };
    // cy and ty take whole numbers or their signed text forms, so "+5" gives 5 and "-0" gives 0. A
    // missing airbubblesType, or one that is null, false, "", "null", [] or {}, gives -1. m3 takes
    // any kind: a text stays as it is, anything else becomes its JSON text, and a missing key
    // becomes "null".
    const Case cases[] = {
        {R"({"cy":"2","ty":"9"})", 2, 9, -1, "null"},
        {R"({"cy":0,"ty":1,"airbubblesType":4,"m3":"2"})", 0, 1, 4, "2"},
        {R"({"cy":"-0","ty":"+5","airbubblesType":0,"m3":2})", 0, 5, 0, "2"},
        {R"({"airbubblesType":"","m3":2.5})", std::nullopt, std::nullopt, -1, "2.5"},
        {R"({"airbubblesType":"null","m3":true})", std::nullopt, std::nullopt, -1, "true"},
        {R"({"airbubblesType":null,"m3":null})", std::nullopt, std::nullopt, -1, "null"},
        {R"({"airbubblesType":false,"m3":{"a":1}})", std::nullopt, std::nullopt, -1, R"({"a":1})"},
        {R"({"airbubblesType":[]})", std::nullopt, std::nullopt, -1, "null"},
        {R"({"airbubblesType":{}})", std::nullopt, std::nullopt, -1, "null"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        const MsgBodyRoot b = MsgBodyRoot::fromJson(json(c.input));
        EXPECT_EQ(b.cy, c.cy);
        EXPECT_EQ(b.ty, c.ty);
        EXPECT_EQ(b.airbubblesType, c.bubble);
        EXPECT_EQ(b.m3, QString::fromUtf8(c.m3));
    }
}

TEST(MsgBodyRootJson, WrongKindsAndNonNumericTypesFailTheRead)
{
    struct Case {
        const char *input;
        const char *key;
    };
    // The loose reading has limits. A text for cy or ty must be a whole number, so "" and "2.0"
    // fail, and airbubblesType refuses "3" and true although it takes "" and false.
    const Case cases[] = {
        {R"({"ty":"nine"})", "ty"},
        {R"({"ty":""})", "ty"},
        {R"({"cy":"2.0"})", "cy"},
        {R"({"ty":9.5})", "ty"},
        {R"({"cy":true})", "cy"},
        {R"({"f":5})", "f"},
        {R"({"m":{"x":1}})", "m"},
        {R"({"m2":0})", "m2"},
        {R"({"nickName":[]})", "nickName"},
        {R"({"parentFp":1})", "parentFp"},
        {R"({"airbubblesType":"3"})", "airbubblesType"},
        {R"({"airbubblesType":true})", "airbubblesType"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        const std::optional<QString> reason = readError([&] { MsgBodyRoot::fromJson(json(c.input)); });
        ASSERT_TRUE(reason.has_value());
        EXPECT_TRUE(reason->contains(QLatin1String(c.key))) << reason->toStdString();
    }
}

// A body read without building a document (as every received message's is) gives the same record, or fails
// with the same reason, as the document's read; a body that is not a flat object is left to the latter.
TEST(MsgBodyRootJson, AFlatBodyReadsAsItsDocumentReads)
{
    // Besides ordinary bodies, the list holds inputs where two parsers could easily part ways: a
    // repeated "f", a cy of 18446744073709551615, which is beyond a signed 64-bit integer, and 1.0
    // where a whole number is expected.
    const char *bodies[] = {
        (R"({"f":"u1","t":"u2","m":"{\"msg\":\"你好\"}","m2":"","m3":"2","cy":0,"ty":"1","nickName":"阿明",)"
         R"("parentFp":"fp-0","airbubblesType":3,"extra":1})"),
        R"({"f":"u1","t":"u2","m":"hi","m2":null,"m3":7,"cy":"2","ty":9,"nickName":null,"airbubblesType":""})",
        R"({"f":"u1","f":"u3","ty":"+5","cy":"-0","m3":2.5,"airbubblesType":"null"})",
        R"({"airbubblesType":false,"m3":true,"unknown":{"deep":1}})",
        R"({"ty":"nine"})",
        R"({"cy":"2.0"})",
        R"({"ty":9.5})",
        R"({"cy":true})",
        R"({"cy":18446744073709551615})",
        R"({"f":5})",
        R"({"m2":0})",
        R"({"parentFp":1})",
        R"({"airbubblesType":"3"})",
        R"({"airbubblesType":true})",
        R"({"airbubblesType":1.0})",
        R"({})",
    };
    // Counts the bodies really compared. Without it, a parser that declined every input would skip
    // the whole loop and the test would still pass.
    int flatBodies = 0;
    for (const char *body : bodies) {
        SCOPED_TRACE(body);
        const std::optional<json_util::FlatObject> flat = json_util::parseFlatObject(QByteArray(body));
        if (!flat)
            continue;
        ++flatBodies;
        // Each is filled only if its read returns, so an empty one afterwards means that the read
        // threw.
        std::optional<MsgBodyRoot> fromDocument, fromFlat;
        const std::optional<QString> documentError =
            readError([&] { fromDocument = MsgBodyRoot::fromJson(json(body)); });
        const std::optional<QString> flatError = readError([&] { fromFlat = MsgBodyRoot::fromJson(*flat); });
        // Covers both outcomes: two successful reads compare as equal empty reasons, and two
        // failed ones must give the same words.
        EXPECT_EQ(flatError, documentError);
        // Ensures that a filled fromFlat has a filled fromDocument beside it before both are
        // dereferenced.
        ASSERT_EQ(fromFlat.has_value(), fromDocument.has_value());
        if (fromFlat)
            EXPECT_EQ(json_util::dump(fromFlat->toJson()), json_util::dump(fromDocument->toJson()));
    }
    // All but the one with an object among its values.
    EXPECT_EQ(flatBodies, int(std::size(bodies)) - 1);
}

} // namespace chat_record_test
