// Chat cards (live room, short drama, circle) as they are stored: read once, clipped to what a row shows,
// and opening only with an id that is an id.
#include <gtest/gtest.h>

#include "app/views/chat/entity/chat_card_body.h"
#include "app/views/chat/rows/chat_item_type.h"
#include "tests/render/rows_test_support.h"
#include "tests/support/wait_until.h"

namespace rows_chat_cards_test {

using namespace chat_rows;
using namespace rows_test;

namespace {

ChatRecord stored(std::int64_t type, const QString &body)
{
    ChatRecord r = record(type, body);
    chat_card_body::settle(r);
    return r;
}

// What a tap on the card reaches; none when the card has nothing to tap.
QStringList tapCard(const ChatRecord &r, const QString &area)
{
    const RowViewModel vm = ChatItemType::layout(r, {}, env(), 600, nullptr);
    const HitArea *hit = vm.hit(area);
    if (!hit)
        return {};
    RecordingActions actions;
    ChatItemType::perform(*hit, r, {}, std::make_shared<ChatRowState>(), nullptr, actions);
    test_wait::drain();
    return actions.calls;
}

QString json(const Json &value)
{
    return QString::fromStdString(value.dump());
}

} // namespace

TEST(RowsChatCards, ACardIsStoredClippedAndOpensOnlyByItsId)
{
    loadChinese();
    const std::string huge(3 * 1024 * 1024, 'd');
    const std::string longTitle(5000, 't');
    struct Case {
        const char *name;
        std::int64_t type;
        QString body;
        const char *area;
        QStringList calls; // what a tap reaches; empty: nothing to tap
    };
    const Case cases[] = {
        {"a live card with a 3 MB description", 17,
         json({{"liveRoomTitle", longTitle}, {"liveDescription", huge}, {"liveRoomCode", "RC"},
               {"liveRoomNo", "42"}}),
         "live", {"live(RC,42)"}},
        {"an empty live card", 17, QStringLiteral("{}"), "live", {}},
        {"a live card whose code is a path", 17,
         json({{"liveRoomTitle", "x"}, {"liveRoomCode", "../../etc/passwd"}, {"liveRoomNo", "42"}}), "live", {}},
        {"a live card whose number is a path", 17,
         json({{"liveRoomTitle", "x"}, {"liveRoomCode", "RC"}, {"liveRoomNo", "../42"}}), "live", {"live(RC,)"}},
        {"a live card with numbers for ids", 17, json({{"liveRoomCode", 20002}, {"liveRoomNo", 42}}), "live",
         {"live(20002,42)"}},
        {"a drama card with a 3 MB intro and tags", 18,
         json({{"id", 7}, {"name", longTitle}, {"intro", huge}, {"tags", huge}}), "drama", {"drama"}},
        {"a drama card without its id", 18, json({{"name", "短剧"}}), "drama", {}},
        {"a circle card with a 3 MB description", 19, json({{"id", 3}, {"name", "读书会"}, {"description", huge}}),
         "circle", {"circle"}},
        {"a circle card with a nested description", 19,
         json({{"id", 3}, {"name", "读书会"}, {"description", Json::array({huge, huge})}}), "circle", {"circle"}},
        {"a circle card without its id", 19, json({{"name", "读书会"}}), "circle", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChatRecord r = stored(c.type, c.body);
        const QString text = r.text.value_or(QString());
        // Every text clipped: the stored body stays small, whatever came in. (A drama without any id does not
        // read as a drama: stored empty.)
        EXPECT_LT(text.size(), 8 * 1024);
        const std::optional<Json> body = json_util::parse(text);
        EXPECT_EQ(text.isEmpty(), c.type == 18 && c.calls.isEmpty());
        const Json fields = body && body->is_object() ? *body : Json::object();
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            EXPECT_FALSE(it.value().is_object() || it.value().is_array()) << it.key();
            if (it.value().is_string())
                EXPECT_LE(QString::fromStdString(it.value().get<std::string>()).size(),
                          chat_card_body::kTextChars)
                    << it.key();
        }
        EXPECT_EQ(tapCard(r, QString::fromLatin1(c.area)), c.calls);
    }
}

// A card that does not read as its record is stored empty and shows as unreadable; other messages are
// stored as they came.
TEST(RowsChatCards, AnUnreadableCardIsStoredEmptyAndOtherMessagesAsTheyCame)
{
    loadChinese();
    for (const QString &body : {QStringLiteral("[1,2]"), QStringLiteral("not json"),
                                QStringLiteral(R"({"liveRoomCode":{"a":1}})")}) {
        SCOPED_TRACE(body.toStdString());
        EXPECT_EQ(stored(17, body).text, QString());
    }
    const QString plain = QStringLiteral("<b>x</b> and a long text ") + QString(10000, QLatin1Char('y'));
    EXPECT_EQ(stored(0, plain).text, plain);
    EXPECT_FALSE(chat_card_body::isCard(record(0, plain)));
}

// Room ids: letters, digits, '-' and '_', 1 to 64 of them.
TEST(RowsChatCards, ARoomIdIsLettersDigitsDashAndUnderscore)
{
    for (const QString &id : {QStringLiteral("RC"), QStringLiteral("20002"), QStringLiteral("a-b_c"),
                              QString(chat_card_body::kRoomIdChars, QLatin1Char('7'))})
        EXPECT_TRUE(chat_card_body::isRoomId(id)) << id.toStdString();
    for (const QString &id : {QString(), QStringLiteral("../../etc/passwd"), QStringLiteral("a/b"),
                              QStringLiteral("a b"), QStringLiteral("房间"), QStringLiteral("%2e%2e"),
                              QString(chat_card_body::kRoomIdChars + 1, QLatin1Char('7'))})
        EXPECT_FALSE(chat_card_body::isRoomId(id)) << id.toStdString();
}

} // namespace rows_chat_cards_test
