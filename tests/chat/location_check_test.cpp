/*
 * Checks the rule that keeps locations from being sent on, whether the message is a location
 * itself or holds one inside replies and merged forwards. Small builders produce the JSON contents
 * and can be nested, one's output serving as another's quoted text or record. The tests pass them
 * to canSendContent(), where true means sendable, and to _containsLocation(), where true means the
 * opposite and a starting depth can be given.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/views/chat/entity/message_type.h"
#include "app/views/chat/message_help.h"
#include "tests/chat/chat_model_fixture.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace location_check_test {

using namespace chat_model_test;
namespace mt = MessageType;

namespace {

// The content of a reply quoting (type, content).
std::string replyTo(const Json &type, const std::string &quoted)
{
    // The quoted content goes in as a string, so quoting a reply gives JSON text inside JSON text
    // that has to be parsed again at each level. The type is a Json value so that a case can pass
    // 8 or "8".
    Json body = Json::object();
    body["reply"] = quoted;
    body["msg"] = "看这个";
    body["replyName"] = "阿明";
    body["replyType"] = type;
    return body.dump();
}

// The content of a merged forward of the given message elements.
std::string mergedOf(const std::vector<Json> &elements)
{
    // The elements stay JSON values in the list and are not turned into text, which lets a case
    // mix in numbers, strings and lists. The content of each record is still a string.
    Json body = Json::object();
    body["type"] = 2;
    body["message"] = elements;
    return body.dump();
}

// One element of a merged forward. It names its fields msgType and text, where a reply uses
// replyType and reply for the same pair.
Json recordOf(const Json &type, const std::string &content)
{
    Json r = Json::object();
    r["msgType"] = type;
    r["text"] = content;
    return r;
}

const std::string kLocation = R"({"latitude":31.2,"longitude":121.5,"address":"外滩"})";

} // namespace

// The type decides, at the top and inside: a location with empty content is refused, while
// location content under a type that is no number, or under none, may be sent.
TEST(LocationCheck, RefusesLocationsAndEverythingThatHoldsOne)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    struct Case {
        const char *name;
        Json type;
        std::string content;
        bool canSend;
    };
    // Traced for the reply to a merged forward: replyType leads to the forward's text, its message
    // list is walked past the text record, and the second record's type ends the search. The
    // revoke notice also contains an 8, but under a key that is not a message type.
    const Case cases[] = {
        {"text", mt::text, "hello", true},
        {"image", mt::image, "http://x/a.jpg", true},
        {"location", mt::location, kLocation, false},
        {"location without content", mt::location, "", false},
        {"location as decimal text", "8", kLocation, false},
        {"reply to text", mt::reply, replyTo(mt::text, "hi"), true},
        {"reply to location", mt::reply, replyTo(mt::location, kLocation), false},
        {"reply to location typed as text", "9", replyTo("8", kLocation), false},
        {"merged forward of texts", mt::mergedForward,
         mergedOf({recordOf(mt::text, "a"), recordOf(mt::image, "b")}), true},
        {"merged forward holding a location", mt::mergedForward,
         mergedOf({recordOf(mt::text, "a"), recordOf(mt::location, kLocation)}), false},
        {"merged forward holding a location typed as text", mt::mergedForward,
         mergedOf({recordOf("8", kLocation)}), false},
        {"merged forward skipping non-object elements", mt::mergedForward,
         mergedOf({Json(1), Json("x"), Json::array(), recordOf(mt::location, kLocation)}), false},
        {"reply to a merged forward holding a location", mt::reply,
         replyTo(mt::mergedForward, mergedOf({recordOf(mt::text, "a"), recordOf(mt::location, kLocation)})),
         false},
        {"merged forward of a reply to a location", mt::mergedForward,
         mergedOf({recordOf(mt::reply, replyTo(mt::location, kLocation))}), false},
        {"merged forward of a reply to text", mt::mergedForward,
         mergedOf({recordOf(mt::reply, replyTo(mt::text, "hi"))}), true},
        {"revoke notice", mt::revokeNotice, R"({"operatorMsgType":8})", true},
        {"type that is not a number", "eight", kLocation, true},
        {"no type", Json(), kLocation, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MessageHelp::canSendContent(c.type, Json(c.content)), c.canSend);
        // The second overload takes an integer type, so rows whose type is text or null go through
        // the Json overload alone. Both overloads must agree on the others.
        if (c.type.is_number_integer()) {
            EXPECT_EQ(
                MessageHelp::canSendContent(c.type.get<std::int64_t>(), QString::fromStdString(c.content)),
                c.canSend);
        }
    }
}

// Broken content counts as holding no location and may be sent, in contrast to content nested too
// deeply, which is refused.
TEST(LocationCheck, ContentThatIsNotJsonOfTheShapeHoldsNoLocation)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    struct Case {
        const char *name;
        std::int64_t type;
        const char *content;
    };
    // Some rows contain an 8 where a looser search would find it. A quote that is an object is not
    // entered, and neither is a message that is an object instead of a list.
    const Case cases[] = {
        {"reply that is not JSON", mt::reply, "[原消息已被撤回]"},
        {"reply that is a JSON list", mt::reply, "[8]"},
        {"reply without a quoted type", mt::reply, R"({"reply":"x"})"},
        {"reply whose quote is an object, not text", mt::reply, R"({"replyType":9,"reply":{"replyType":8}})"},
        {"merged forward that is not JSON", mt::mergedForward, "{message"},
        {"merged forward whose message is not a list", mt::mergedForward, R"({"message":{"msgType":8}})"},
        {"merged forward without message", mt::mergedForward, R"({"type":2})"},
        {"empty reply", mt::reply, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(MessageHelp::canSendContent(c.type, QString::fromUtf8(c.content)));
    }
}

// Quoted content is escaped once more at every level, so the nesting limit is reached by starting the
// search deep instead of building texts of billions of characters.
TEST(LocationCheck, NestingOf32OrMoreIsRefusedUnchecked)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // These hold one, two and three nesting levels, and each ends in a plain text, so a true
    // result can come from the depth alone.
    const std::string replyToText = replyTo(mt::text, "hi");
    const std::string replyToReply = replyTo(mt::reply, replyToText);
    const std::string replyToForwardOfReply =
        replyTo(mt::mergedForward, mergedOf({recordOf(mt::reply, replyToText)}));
    struct Case {
        const char *name;
        std::int64_t type;
        std::string content;
        int depth;
        bool contains;
    };
    // The depth given is that of the outermost content, and each level adds one. Started at 30,
    // the reply in a reply is reached at 31 and its text at 32, which is fine because text is not
    // nested; started at 31, the inner reply is reached at 32 and counts as a location. With three
    // levels the same border lies between 29 and 30.
    const Case cases[] = {
        {"reply checked at 31", mt::reply, replyToText, 31, false},
        {"reply reached at 32", mt::reply, replyToText, 32, true},
        {"reply reached beyond 32", mt::reply, replyToText, 40, true},
        {"inner reply at 31", mt::reply, replyToReply, 30, false},
        {"inner reply at 32", mt::reply, replyToReply, 31, true},
        {"forward reached at 32", mt::mergedForward, mergedOf({recordOf(mt::text, "a")}), 32, true},
        {"reply, forward and reply ending at 31", mt::reply, replyToForwardOfReply, 29, false},
        {"reply, forward and reply ending at 32", mt::reply, replyToForwardOfReply, 30, true},
        {"text is never nested", mt::text, "hi", 32, false},
        {"location at any depth", mt::location, "", 99, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MessageHelp::_containsLocation(Json(c.type), Json(c.content), c.depth), c.contains);
    }
    // The rows above are written around this number, so changing the limit means moving their
    // depths too.
    EXPECT_EQ(MessageHelp::kMaxLocationCheckDepth, 32);
}

} // namespace location_check_test
