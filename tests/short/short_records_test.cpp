/*
 * These tests feed small JSON texts to the drama, episode and page records and check what reading
 * accepts, what it refuses and what writing gives back. A record is read with fromJson, which
 * yields no value when a member has the wrong kind, and written with toJson in a fixed key order.
 * Dramas and pages must read back equal from their own written form. Episodes must not, because
 * they read their counts as decimal texts but write them as numbers. The helpers at the top parse
 * the texts, list the keys and build an episode from a base record and its counts.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include <functional>

#include "app/views/short/entity/short_home_list_entity.h"

namespace short_records_test {

namespace {

// A text that does not parse is reported with its content and yields a null Json, so the test goes
// on and the other cases still run.
Json parse(const char *text)
{
    auto json = json_util::parse(QString::fromUtf8(text));
    EXPECT_TRUE(json.has_value()) << text;
    return json.value_or(Json());
}

// Lists the keys in iteration order. The order checks below rest on the Json type keeping the
// order in which keys were inserted.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

// Passes a null error pointer, which fromJson accepts when the caller needs only the outcome.
std::optional<ShortHomeListDetailEntity> drama(const Json &j)
{
    return ShortHomeListDetailEntity::fromJson(j, nullptr);
}

// An episode as the service writes it, with the four counts given by the case.
Json episodeWith(const char *countsJson)
{
    // The base mixes kinds on purpose: userId and updateTime are numbers, isLike and userAvatar
    // are null. It has no counts, so a count missing from countsJson is missing from the episode.
    Json e =
        parse(R"({"id":3,"shortId":"42","episodesId":"e3","userId":9,"userNickName":"林","userAvatar":null,
      "title":"第3集","content":"c","coverUrl":"c.png","episodes":"3","duration":"01:02","fileUrls":"v.mp4",
      "isFollowerAuthor":false,"isCollect":true,"isLike":null,"createTime":"t","updateTime":7})");
    const Json counts = parse(countsJson);
    for (const auto &[key, value] : counts.items())
        e[key] = value;
    return e;
}

// The likeTotal of "1" here is what a case sees when it overrides nothing.
const char *const kCounts = R"({"likeTotal":"1","commentTotal":"2","collectTotal":"3","shareTotal":"4"})";

} // namespace

// Every case is a small JSON text and what reading it must give; "fails" means the record must not read.
TEST(ShortRecords, DramaReadingCases)
{
    // Each check receives the optional itself, so it has to test that a drama is there before it
    // looks at a field.
    struct Case {
        const char *name;
        const char *json;
        std::function<bool(const std::optional<ShortHomeListDetailEntity> &)> check;
    };
    const auto fails = [](const auto &d) { return !d.has_value(); };
    // The id rows fix the precedence: an integer id wins and shortId is then not even parsed ("x"
    // does no harm), while a missing or null id falls back to shortId, which must be a strict
    // decimal text. The text-form rows show that a number keeps its spelling, so 12.0 becomes
    // "12.0" and not "12".
    const std::vector<Case> cases = {
        {"id integer", R"({"id":7})", [](const auto &d) { return d && d->id == 7; }},
        {"shortId text instead of id", R"({"shortId":"42"})", [](const auto &d) { return d && d->id == 42; }},
        {"null id falls back to shortId", R"({"id":null,"shortId":"-3"})",
         [](const auto &d) { return d && d->id == -3; }},
        {"id wins over shortId", R"({"id":5,"shortId":"x"})", [](const auto &d) { return d && d->id == 5; }},
        {"shortId number fails", R"({"shortId":42})", fails},
        {"shortId not decimal fails", R"({"shortId":"4x"})", fails},
        {"shortId blank-padded fails", R"({"shortId":" 42"})", fails},
        {"neither key fails", R"({"name":"x"})", fails},
        {"id as text fails", R"({"id":"7"})", fails},
        {"episodes number becomes its text", R"({"id":1,"episodes":12})",
         [](const auto &d) { return d && d->episodes == QStringLiteral("12"); }},
        {"decimal number keeps its text", R"({"id":1,"playedCount":12.0})",
         [](const auto &d) { return d && d->playedCount == QStringLiteral("12.0"); }},
        {"text form of a text", R"({"id":1,"authorUserId":"u9","shareTotal":"3"})",
         [](const auto &d) { return d && d->authorUserId == QStringLiteral("u9") && d->shareTotal == "3"; }},
        {"missing and null text forms stay null", R"({"id":1,"episodes":null})",
         [](const auto &d) {
             return d && !d->authorUserId && !d->episodes && !d->playedCount && !d->collectTotal &&
                    !d->shareTotal;
         }},
        {"tags as a list are joined by blanks", R"({"id":1,"tags":["都市","爱情"]})",
         [](const auto &d) { return d && d->tags == QStringLiteral("都市 爱情"); }},
        {"tags as a text stay unchanged", R"({"id":1,"tags":"都市,爱情"})",
         [](const auto &d) { return d && d->tags == QStringLiteral("都市,爱情"); }},
        {"tags list with a number fails", R"({"id":1,"tags":["a",1]})", fails},
        {"number in a text field fails", R"({"id":1,"name":5})", fails},
        {"text in an integer field fails", R"({"id":1,"commentTotal":"5"})", fails},
        {"number in a boolean field fails", R"({"id":1,"isFollowerAuthor":1})", fails},
        {"not an object fails", R"([1])", fails},
    };
    for (const Case &c : cases) {
        // Names the row in a failure message, since the expectation itself is the same line for
        // every case.
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.check(drama(parse(c.json))));
    }
}

TEST(ShortRecords, DramaCardHoldsAll21KeysInOrder)
{
    // Only id and name are set, so the written card must hold null for the other 19 of its 21
    // keys. An unset field is written as null and is not left out.
    ShortHomeListDetailEntity d;
    d.id = 7;
    d.name = QStringLiteral("x");
    const Json card = d.toJson();
    EXPECT_EQ(keysOf(card), QStringList({"id",
                                         "name",
                                         "intro",
                                         "coverUrl",
                                         "authorUserId",
                                         "userNickName",
                                         "tags",
                                         "episodes",
                                         "playedCount",
                                         "collectTotal",
                                         "shareTotal",
                                         "lastPublishTime",
                                         "sort",
                                         "status",
                                         "updateStatus",
                                         "createTime",
                                         "updateTime",
                                         "delFlag",
                                         "isFollowerAuthor",
                                         "watchTime",
                                         "commentTotal"}));
    int nulls = 0;
    for (const auto &value : card)
        nulls += value.is_null() ? 1 : 0;
    EXPECT_EQ(nulls, 19);
    EXPECT_TRUE(card["id"].is_number_integer());
    EXPECT_EQ(card["id"], 7);
    EXPECT_EQ(card["name"], "x");
}

TEST(ShortRecords, DramaWritesTextFormsAsTextsAndReadsBackEqual)
{
    // The input uses the loosest accepted forms: shortId in place of id, a list of tags, and
    // numbers where the record keeps texts. Writing must bring them to one form, for example 1.5
    // to "1.5" and ["a","b"] to "a b".
    const Json full = parse(R"({"shortId":"42","name":"n","intro":"i","coverUrl":"c","authorUserId":20002,
      "userNickName":"林","tags":["a","b"],"episodes":12,"playedCount":"300","collectTotal":1.5,"shareTotal":0,
      "lastPublishTime":"p","sort":1,"status":2,"commentTotal":3,"updateStatus":4,"createTime":"ct",
      "updateTime":"ut","delFlag":0,"isFollowerAuthor":true,"watchTime":"w"})");
    const auto d = drama(full);
    ASSERT_TRUE(d);
    const Json written = d->toJson();
    EXPECT_EQ(written["id"], 42);
    EXPECT_EQ(written["authorUserId"], "20002");
    EXPECT_EQ(written["episodes"], "12");
    EXPECT_EQ(written["collectTotal"], "1.5");
    EXPECT_EQ(written["shareTotal"], "0");
    EXPECT_EQ(written["tags"], "a b");
    // commentTotal is an integer field, so it stays a number, unlike the text forms around it.
    EXPECT_EQ(written["commentTotal"], 3);
    // The written form differs from the input but gives the same drama, so one round of reading
    // and writing loses nothing.
    EXPECT_EQ(drama(written), d);
    // The card travels as JSON text; a receiver reads the same drama from it.
    EXPECT_EQ(drama(parse(json_util::dump(written).toUtf8().constData())), d);
}

TEST(ShortRecords, EpisodeCountsMustBeDecimalTexts)
{
    struct Case {
        const char *name;
        const char *counts;                    // null: no shareTotal
        std::optional<std::int64_t> likeTotal; // none: the episode does not read
    };
    // Each row changes the counts from kCounts. The first row changes none and so expects 1; a
    // null pointer takes the branch that erases shareTotal, because an override can replace a key
    // but not remove one.
    const std::vector<Case> cases = {
        {"texts", R"({})", 1},
        {"text 12", R"({"likeTotal":"12"})", 12},
        {"negative text", R"({"likeTotal":"-2"})", -2},
        {"number 12", R"({"likeTotal":12})", std::nullopt},
        {"null", R"({"likeTotal":null})", std::nullopt},
        {"other text", R"({"likeTotal":"12a"})", std::nullopt},
        {"empty text", R"({"commentTotal":""})", std::nullopt},
        {"missing shareTotal", nullptr, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json e = episodeWith(kCounts);
        if (c.counts) {
            const Json counts = parse(c.counts);
            for (const auto &[key, value] : counts.items())
                e[key] = value;
        } else {
            e.erase("shareTotal");
        }
        QString error;
        const auto read = ShortEpisodeDetailEntity::fromJson(e, &error);
        EXPECT_EQ(read ? std::optional<std::int64_t>(read->likeTotal) : std::nullopt, c.likeTotal);
        // The error text and the result must agree: a record that reads leaves the error empty,
        // and one that does not read fills it.
        EXPECT_EQ(read.has_value(), error.isEmpty()) << error.toStdString();
        // One bad episode fails the whole page.
        Json page = parse(R"({"count":2,"pageNo":1,"pageSize":500,"extend":null})");
        // The first member always reads, so the outcome of the page depends on the second one
        // alone.
        page["lists"] = Json::array({episodeWith(kCounts), e});
        EXPECT_EQ(ShortEpisodeListEntity::fromJson(page, nullptr).has_value(), c.likeTotal.has_value());
    }
}

TEST(ShortRecords, EpisodeWritesAll21KeysAndReadsBackEqual)
{
    const auto e = ShortEpisodeDetailEntity::fromJson(episodeWith(R"({"likeTotal":"12","commentTotal":"0",
      "collectTotal":"5","shareTotal":"6"})"),
                                                      nullptr);
    ASSERT_TRUE(e);
    const Json written = e->toJson();
    EXPECT_EQ(
        keysOf(written),
        QStringList(
            {"id",        "shortId",      "episodesId",   "userId",     "userNickName",     "userAvatar",
             "title",     "content",      "coverUrl",     "episodes",   "duration",         "fileUrls",
             "likeTotal", "commentTotal", "collectTotal", "shareTotal", "isFollowerAuthor", "isCollect",
             "isLike",    "createTime",   "updateTime"}));
    EXPECT_EQ(written["likeTotal"], 12);
    // The text "12" from the wire is held and written as an integer, which is why the written form
    // cannot be read again as it is.
    EXPECT_TRUE(written["likeTotal"].is_number_integer());
    // "Any value" keys keep their kind.
    EXPECT_EQ(written["userId"], 9);
    EXPECT_EQ(written["updateTime"], 7);
    // Written counts are numbers, which the wire form refuses: the written form is not the wire form.
    EXPECT_FALSE(ShortEpisodeDetailEntity::fromJson(written, nullptr));
    // Turning the four counts back into texts is all it takes to get the wire form again: the
    // number 12 is dumped as the two characters 12 and stored as a string.
    Json wire = written;
    for (const char *key : {"likeTotal", "commentTotal", "collectTotal", "shareTotal"})
        wire[key] = json_util::dump(written[key]).toStdString();
    EXPECT_EQ(ShortEpisodeDetailEntity::fromJson(wire, nullptr), e);
}

TEST(ShortRecords, PagesKeepListsNullWhenAbsentAndReadBackEqual)
{
    struct Case {
        const char *json;
        bool hasLists;
    };
    // An absent list and a null list both read as no list, and writing then leaves the key out.
    // The rows also carry an object, a text and no extend at all, to show that its kind is kept.
    for (const Case &c :
         std::vector<Case>{{R"({"count":0,"pageNo":1,"pageSize":10,"extend":{"a":[1]}})", false},
                           {R"({"count":0,"lists":null})", false},
                           {R"({"count":1,"lists":[{"id":4,"name":"n"}],"extend":"e"})", true}}) {
        SCOPED_TRACE(c.json);
        const auto page = ShortHomeListEntity::fromJson(parse(c.json), nullptr);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->lists.has_value(), c.hasLists);
        const Json written = page->toJson();
        EXPECT_EQ(written.contains("lists"), c.hasLists);
        // The first four keys are written whether or not the page has them; lists is the optional
        // one and does not come among them.
        EXPECT_EQ(keysOf(written).mid(0, 4), QStringList({"count", "pageNo", "pageSize", "extend"}));
        // The default of null matches what is written for a page whose input had no extend.
        EXPECT_EQ(written["extend"], parse(c.json).value("extend", Json()));
        EXPECT_EQ(ShortHomeListEntity::fromJson(written, nullptr), page);
    }
    const auto page =
        ShortHomeListEntity::fromJson(parse(R"({"lists":[{"id":4},{"shortId":"5"}]})"), nullptr);
    ASSERT_TRUE(page && page->lists && page->lists->size() == 2);
    // The shortId fallback also holds for a drama inside a page: the text "5" becomes the id 5.
    EXPECT_EQ((*page->lists)[1].id, 5);
    // A member that does not read, or a page number of another kind, fails the page.
    EXPECT_FALSE(ShortHomeListEntity::fromJson(parse(R"({"lists":[{"id":4},{"name":"no id"}]})"), nullptr));
    EXPECT_FALSE(ShortHomeListEntity::fromJson(parse(R"({"pageNo":"1"})"), nullptr));
    EXPECT_FALSE(ShortHomeListEntity::fromJson(parse(R"({"lists":{}})"), nullptr));
}

} // namespace short_records_test
