/*
 * Pins how the JSON records for posts, pages, comments, media sizes and topics are read and
 * written. Each reader returns an optional, and the readers given an error text explain there why
 * a record was refused. Tables of named cases cover which odd values a field tolerates and which
 * ones spoil the whole record. Round trips then show what survives writing and reading, and what
 * is dropped or changed on the way. The comment tests run under a fixed clock, since a comment's
 * display time depends on the current day.
 */
#include <QDateTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "app/dynamics/entity/comment.h"
#include "app/dynamics/entity/comment_vo.h"
#include "app/dynamics/entity/dynamics_detail_entity.h"
#include "app/dynamics/entity/dynamics_list_entity.h"
#include "app/dynamics/entity/img_size.h"
#include "app/dynamics/entity/topic_entity.h"
#include "app/utils/app_clock.h"

namespace notes_records_test {

namespace {

// A text that doesn't parse fails the test and gives a null Json, so the caller can go on without
// a check of its own.
Json parsed(const char *text)
{
    auto json = json_util::parse(QString::fromUtf8(text));
    EXPECT_TRUE(json.has_value()) << text;
    return json.value_or(Json());
}

// A post with the one key the reader requires plus `extra`.
Json post(const Json &extra = Json::object())
{
    Json p = Json{{"collectTotal", 0}};
    // Keys in `extra` replace those already set and new ones are appended, so post({{"id", 1}})
    // holds collectTotal 0 and then id 1.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        p[it.key()] = it.value();
    return p;
}

// The counterpart of post(): createTime is the one key a comment can't be read without. A case may
// override it, as the reply dated 2024-05-14 does.
Json comment(const Json &extra = Json::object())
{
    Json c = Json{{"createTime", "2024-05-15 09:30:00"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        c[it.key()] = it.value();
    return c;
}

// This URL has a comma of its own, in "resize,w_100". Splitting at each comma would cut it in two,
// which is why the reader must look for a comma followed by an absolute URL.
const QString kUrlA = QStringLiteral("https://img.example/a.jpg?x-oss-process=image/resize,w_100");
const QString kUrlB = QStringLiteral("https://img.example/b.jpg");

} // namespace

TEST(NotesRecords, PostFieldsReadByTheirRules)
{
    struct Case {
        const char *name;
        Json json;
        // A predicate instead of an expected entity, so that a case names just the fields it is
        // about.
        std::function<bool(const DynamicsDetailEntity &)> holds;
    };
    const std::string a = kUrlA.toStdString();
    const std::string b = kUrlB.toStdString();
    const QStringList both{kUrlA, kUrlB};
    // Two kinds of leniency meet here. A fileUrls of the wrong type becomes absent without failing
    // the post, and likeTotal takes "", null and the text "null" as 0. An absent userId turns into
    // the four letters "null", not into an empty string. In the first case the spaces around the
    // separating comma must be trimmed for the result to equal `both`.
    const std::vector<Case> cases = {
        {"fileUrls as one text split at the comma before an absolute URL",
         post({{"fileUrls", a + " , " + b}}), [&](const auto &p) { return p.fileUrls == both; }},
        {"fileUrls as a list", post({{"fileUrls", Json::array({a, b})}}),
         [&](const auto &p) { return p.fileUrls == both; }},
        {"fileUrls as a number is absent", post({{"fileUrls", 7}}),
         [](const auto &p) { return !p.fileUrls; }},
        {"fileUrls as a list with a number is absent", post({{"fileUrls", Json::array({a, 3})}}),
         [](const auto &p) { return !p.fileUrls; }},
        {"userId absent is the text null", post(), [](const auto &p) { return p.userId == "null"; }},
        {"userId as a number is its digits", post({{"userId", 90032}}),
         [](const auto &p) { return p.userId == "90032"; }},
        {"likeTotal empty text", post({{"likeTotal", ""}}), [](const auto &p) { return p.likeTotal == 0; }},
        {"likeTotal null", post({{"likeTotal", nullptr}}), [](const auto &p) { return p.likeTotal == 0; }},
        {"likeTotal the text null", post({{"likeTotal", "null"}}),
         [](const auto &p) { return p.likeTotal == 0; }},
        {"likeTotal a number", post({{"likeTotal", 12}}), [](const auto &p) { return p.likeTotal == 12; }},
        {"vipType null", post({{"vipType", nullptr}}), [](const auto &p) { return p.vipType == 0; }},
        {"absent defaults", post(),
         [](const auto &p) {
             // Absent isn't uniform: oldIsDelStatus falls back to 1, oldPostId and vipType to 0,
             // while tagse, size and id stay without a value.
             return p.oldIsDelStatus == 1 && p.oldPostId == 0 && p.vipType == 0 && !p.tagse && !p.size &&
                    !p.id && p.showUserIds.is_null();
         }},
        {"null keeps the defaults",
         post({{"oldIsDelStatus", nullptr}, {"oldPostId", nullptr}, {"tagse", nullptr}}),
         [](const auto &p) { return p.oldIsDelStatus == 1 && p.oldPostId == 0 && !p.tagse; }},
        {"given values replace them",
         post({{"oldIsDelStatus", 0}, {"oldPostId", 41}, {"tagse", Json::array({"t"})}}),
         [](const auto &p) {
             // 0 has to win over the default 1 here, so a reader that took 0 for "not given" would
             // fail.
             return p.oldIsDelStatus == 0 && p.oldPostId == 41 && p.tagse == QStringList{QStringLiteral("t")};
         }},
        {"check is never read", post({{"check", true}}), [](const auto &p) { return !p.check; }},
        {"any-JSON fields keep what was sent",
         post({{"showUserIds", Json::array({1, "2"})}, {"userAvatar", 5}}),
         [](const auto &p) {
             // The array keeps its mixed number and text, and a number is accepted as userAvatar,
             // because these fields hold raw JSON.
             return p.showUserIds == Json::array({1, "2"}) && p.userAvatar == Json(5);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const auto read = DynamicsDetailEntity::fromJson(c.json, &error);
        ASSERT_TRUE(read.has_value()) << error.toStdString();
        EXPECT_TRUE(c.holds(*read));
    }
}

// Counterpart of the lenient cases: each of these refuses the whole post and must also say why.
TEST(NotesRecords, APostOfTheWrongShapeCannotBeRead)
{
    struct Case {
        const char *name;
        Json json;
    };
    // Mind the contrasts with the table above. A number is converted in userId but refused in
    // topicId; likeTotal accepts an empty text but not "4"; a list with a number is merely absent
    // in fileUrls but an error in tagse. collectTotal has no fallback at all, so missing, null and
    // text each fail.
    const std::vector<Case> cases = {
        {"collectTotal missing", Json{{"id", 1}}},
        {"collectTotal as a text", Json{{"collectTotal", "3"}}},
        {"collectTotal null", Json{{"collectTotal", nullptr}}},
        {"a number in topicId", post({{"topicId", 5}})},
        {"a text in an integer field", post({{"commentTotal", "4"}})},
        {"a text in likeTotal", post({{"likeTotal", "4"}})},
        {"a fraction in an integer field", post({{"type", 1.5}})},
        {"a list with a number in tagse", post({{"tagse", Json::array({1})}})},
        {"not an object", Json::array()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(DynamicsDetailEntity::fromJson(c.json, &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
}

// Equality is checked on the entities and not on the JSON, because the first read already
// normalises some values.
TEST(NotesRecords, APostWrittenAndReadBackIsTheSameButForCheck)
{
    // The keys stand in the order the writer is expected to use, since the same object later
    // supplies the expected key list. Several values have deliberately loose forms: fileUrls is
    // one text, userId a number, likeTotal empty and vipType null.
    const Json full =
        parsed(R"({"id":7,"type":1,"title":"t","content":"c #{\"name\":\"n\",\"id\":1,\"type\":1} ",
        "fileUrls":"https://a.example/1.jpg,https://a.example/2.jpg","categoryId":3,"userId":90032,"topicId":"9",
        "location":"l","locationStr":"ls","showType":2,"showUserIds":["u1"],"excludeUserIds":null,
        "createTime":"2024-05-15 09:30:00","updateTime":null,"categoryStr":{"k":1},"likeTotal":"",
        "commentTotal":4,"collectTotal":5,"isLike":1,"isCollect":0,"isFollowerAuthor":1,"userAvatar":"av",
        "userNickName":"Ann","topicList":[{"id":1}],"size":"{\"width\":3,\"height\":4}","productId":"p",
        "productName":"pn","productImg":"pi","groupId":"g","groupName":"gn","groupAvatarUpdateTime":"1",
        "userSex":1,"distanceStr":"1km","age":30,"isShow":1,"isOpenComment":1,"excludeNames":"e",
        "showNames":"s","circleName":"cn","circleId":"12","auditStatus":1,"vipType":null,"tagsCount":2,
        "isTop":1,"isSub":0,"circleLevel":2,"shareCount":3,"dataType":1,"circleMasterType":2,
        "impressionDivide":5,"oldPostId":6,"oldIsDelStatus":0,"tagse":["a","b"]})");
    auto first = DynamicsDetailEntity::fromJson(full);
    ASSERT_TRUE(first.has_value());
    // Set by hand because reading leaves it false; with true, the test can tell that it is written
    // and yet not read back.
    first->check = true;
    const Json written = first->toJson();
    EXPECT_EQ(written["check"], Json(true));
    // The one text from the wire is written as a list, and below, the number 90032 as a text. Both
    // are forms the reader also accepts, so a second read gives the same entity.
    EXPECT_EQ(written["fileUrls"], Json::array({"https://a.example/1.jpg", "https://a.example/2.jpg"}));
    EXPECT_EQ(written["userId"], Json("90032"));
    // The writer keeps the wire's order: its keys are those of the table, in order.
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    std::vector<std::string> sent;
    for (auto it = full.begin(); it != full.end(); ++it)
        sent.push_back(it.key());
    // The wire sample has no "check", but the writer emits it just before "size", so it is slipped
    // in between topicList and size. A new field in the writer's table needs its place in the
    // sample as well.
    sent.insert(std::find(sent.begin(), sent.end(), "size"), "check");
    EXPECT_EQ(keys, sent);

    const auto again = DynamicsDetailEntity::fromJson(written);
    ASSERT_TRUE(again.has_value());
    // Start from the first entity, then undo the one field that doesn't survive.
    DynamicsDetailEntity expected = *first;
    expected.check = false;
    EXPECT_EQ(*again, expected);
    // A post made in code round-trips too, its defaults included.
    DynamicsDetailEntity made;
    // The optional is compared with the entity itself, so a failed read counts as unequal. As
    // reading demands collectTotal, a default post must write that key as a number.
    EXPECT_EQ(DynamicsDetailEntity::fromJson(made.toJson()), made);
}

// A page has no partial result: its posts are read by the post reader, and one failure fails the
// page.
TEST(NotesRecords, APageIsReadWholeOrNotAtAll)
{
    const auto page =
        DynamicsListEntity::fromJson(Json{{"count", 2},
                                          {"pageNo", 1},
                                          {"pageSize", 10},
                                          {"extend", {{"x", 1}}},
                                          {"lists", Json::array({post({{"id", 1}}), post({{"id", 2}})})}});
    ASSERT_TRUE(page.has_value());
    ASSERT_TRUE(page->lists.has_value());
    ASSERT_EQ(page->lists->size(), 2);
    // The second entry is the one with id 2, so the order of the list is kept.
    EXPECT_EQ(page->lists->at(1).id, 2);
    // Both sides are optionals; `page` is known to hold a value, so a failed second read can't
    // pass as equal.
    EXPECT_EQ(DynamicsListEntity::fromJson(page->toJson()), page);

    // Absent or null lists stay absent and are not written.
    for (const Json &json : {Json{{"count", 0}}, Json{{"lists", nullptr}}}) {
        const auto empty = DynamicsListEntity::fromJson(json);
        ASSERT_TRUE(empty.has_value());
        // No value is distinct from an empty list, and toJson keeps that distinction by leaving
        // the key out.
        EXPECT_FALSE(empty->lists.has_value());
        EXPECT_FALSE(empty->toJson().contains("lists"));
    }

    // One post without collectTotal spoils the page.
    QString error;
    // The first post is fine and the second lacks collectTotal.
    EXPECT_FALSE(DynamicsListEntity::fromJson(
                     Json{{"lists", Json::array({post({{"id", 1}}), Json{{"id", 2}}})}}, &error)
                     .has_value());
    // The reason names the key at fault inside the nested post, not just the list.
    EXPECT_TRUE(error.contains(QStringLiteral("collectTotal"))) << error.toStdString();
}

// Holds the current time at 2024-05-15 10:00, half an hour after the default createTime of
// comment(). Without it the expected display times would change with the day the tests run.
class NotesComments : public ::testing::Test {
protected:
    void SetUp() override { app_clock::fix(QDateTime(QDate(2024, 5, 15), QTime(10, 0))); }
};

TEST_F(NotesComments, ParentIdAndHasMoreRepliesForms)
{
    struct Case {
        const char *name;
        Json extra;
        std::int64_t parentId;
        std::int64_t hasMoreReplies;
    };
    // parentId is forgiving: a text of digits is converted and anything unusable becomes 0. The
    // largest unsigned 64-bit value lies beyond std::int64_t and must give 0, not wrap round to
    // -1, while an unsigned 7 fits and stays 7.
    const std::vector<Case> cases = {
        {"numbers", Json{{"parentId", 12}, {"hasMoreReplies", 3}}, 12, 3},
        {"parentId as its text", Json{{"parentId", "12"}}, 12, 0},
        {"parentId not a number", Json{{"parentId", "x"}}, 0, 0},
        {"parentId a fraction", Json{{"parentId", 1.5}}, 0, 0},
        {"parentId beyond the integers", Json{{"parentId", std::uint64_t(18446744073709551615u)}}, 0, 0},
        {"parentId an unsigned in range", Json{{"parentId", std::uint64_t(7)}}, 7, 0},
        {"both absent", Json::object(), 0, 0},
        {"both null", Json{{"parentId", nullptr}, {"hasMoreReplies", nullptr}}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = Comment::fromJson(comment(c.extra));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->parentId, c.parentId);
        EXPECT_EQ(read->hasMoreReplies, c.hasMoreReplies);
    }
}

// Null and absent fields take their defaults, and replies are read as full comments with display
// times of their own.
TEST_F(NotesComments, DefaultsDisplayTimeAndReplies)
{
    // The inner comment() call replaces the default createTime by one on the day before the fixed
    // clock.
    const auto read = Comment::fromJson(
        comment({{"images", nullptr},
                 {"likes", nullptr},
                 {"isLike", nullptr},
                 {"replies", Json::array({comment({{"id", 2}, {"createTime", "2024-05-14 21:05:00"}})})}}));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->images, QString());
    EXPECT_EQ(read->likes, 0);
    EXPECT_EQ(read->isLike, 0);
    // isTop has no default, unlike likes and isLike, so "not said" stays distinguishable from
    // false.
    EXPECT_FALSE(read->isTop.has_value());
    // Same day as the fixed clock, so no day is named: just the part of the day and the time on a
    // twelve-hour dial.
    EXPECT_EQ(read->displayTime, QStringLiteral("上午 09:30"));
    ASSERT_TRUE(read->replies.has_value());
    ASSERT_EQ(read->replies->size(), 1u);
    EXPECT_EQ(read->replies->front().id, 2);
    // 21:05 on the previous day: "yesterday", then "evening", then 21 - 12 = 9 as the hour.
    EXPECT_EQ(read->replies->front().displayTime, QStringLiteral("昨天 晚上 09:05"));
    // Without the key there is no list, not an empty one.
    EXPECT_FALSE(Comment::fromJson(comment()).value().replies.has_value());
}

TEST_F(NotesComments, ACommentOfTheWrongShapeCannotBeRead)
{
    struct Case {
        const char *name;
        Json json;
    };
    // createTime must be present and parse as a date. A number in userId is refused here, though a
    // post converts it. Replies go through the same reader, so one without createTime makes its
    // parent unreadable too.
    const std::vector<Case> cases = {
        {"createTime missing", Json{{"id", 1}}},
        {"createTime unparsable", Json{{"createTime", "yesterday"}}},
        {"a number in userId", comment({{"userId", 90032}})},
        {"a text in likes", comment({{"likes", "2"}})},
        {"a text in hasMoreReplies", comment({{"hasMoreReplies", "2"}})},
        {"a reply that is no object", comment({{"replies", Json::array({1})}})},
        {"a reply without createTime", comment({{"replies", Json::array({Json{{"id", 2}}})}})},
        {"replies not a list", comment({{"replies", "x"}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(Comment::fromJson(c.json, &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
}

// Writing uses other key names than reading for the people involved, so a round trip loses them by
// design of the two formats.
TEST_F(NotesComments, WrittenAndReadBackKeepsContentIdsAndCountsOnly)
{
    // Gives a value to each field checked below, so that a loss can't be mistaken for a default.
    const auto original = Comment::fromJson(comment({{"id", 5},
                                                     {"content", "好"},
                                                     {"province", "浙江"},
                                                     {"userId", "u1"},
                                                     {"nickName", "Ann"},
                                                     {"userAvatarFileName", "a.jpg"},
                                                     {"parentId", 3},
                                                     {"targetReplyUid", "u2"},
                                                     {"targetReplyNickname", "Bo"},
                                                     {"images", "https://img.example/c.jpg"},
                                                     {"likes", 4},
                                                     {"hasMoreReplies", 2},
                                                     {"isTop", true},
                                                     {"isLike", 1},
                                                     {"replies", Json::array({comment()})}}));
    ASSERT_TRUE(original.has_value());
    const Json written = original->toJson();
    // The names are written under these keys, while the reader looks for userId, nickName and the
    // like. That is why they come back empty further down.
    for (const char *key : {"commentUserId", "commentUserName", "commentUserAvatar", "replyUserName"})
        EXPECT_TRUE(written.contains(key)) << key;
    // Besides the renamed keys, replies aren't written, and neither is displayTime, which follows
    // from createTime.
    for (const char *key : {"userId", "nickName", "replies", "displayTime"})
        EXPECT_FALSE(written.contains(key)) << key;
    const auto back = Comment::fromJson(written);
    ASSERT_TRUE(back.has_value());
    // targetReplyNickname is lost with the author's details, but targetReplyUid keeps its key and
    // survives.
    EXPECT_FALSE(back->userId || back->nickName || back->userAvatarFileName || back->targetReplyNickname);
    EXPECT_FALSE(back->replies.has_value());
    EXPECT_EQ(back->id, 5);
    EXPECT_EQ(back->content, QStringLiteral("好"));
    EXPECT_EQ(back->province, QStringLiteral("浙江"));
    EXPECT_EQ(back->parentId, 3);
    EXPECT_EQ(back->targetReplyUid, QStringLiteral("u2"));
    EXPECT_EQ(back->images, QStringLiteral("https://img.example/c.jpg"));
    EXPECT_EQ(back->likes, 4);
    EXPECT_EQ(back->hasMoreReplies, 2);
    EXPECT_EQ(back->isTop, true);
    EXPECT_EQ(back->isLike, 1);
    EXPECT_EQ(back->createTime, original->createTime);
    // Worked out anew from createTime on reading; it matches because the clock stands still
    // between the two reads.
    EXPECT_EQ(back->displayTime, original->displayTime);
}

TEST_F(NotesComments, TheNamedConstructorAndTheReplyPaging)
{
    // Designated initialisers must follow the declaration order of Fields. A missing images
    // becomes an empty string, as a null does when read from JSON.
    const Comment made(Comment::Fields{.id = 9, .images = std::nullopt, .hasMoreReplies = Json("4")});
    EXPECT_EQ(made.images, QString());
    // The constructor turns the text "4" into 4, whereas fromJson refuses a text in
    // hasMoreReplies. Null and "x" give 0 below.
    EXPECT_EQ(made.hasMoreReplies, 4);
    EXPECT_EQ(Comment(Comment::Fields{.hasMoreReplies = Json()}).hasMoreReplies, 0);
    EXPECT_EQ(Comment(Comment::Fields{.hasMoreReplies = Json("x")}).hasMoreReplies, 0);

    // A fresh view of a comment has no replies, isn't loading and stands at page 1 with ten to a
    // page; hasMore is true from the start, so an empty list doesn't mean there is nothing to
    // fetch.
    const CommentVO vo({}, made);
    EXPECT_EQ(vo.comment.id, 9);
    EXPECT_TRUE(vo.replies.empty());
    EXPECT_TRUE(vo.hasMore);
    EXPECT_FALSE(vo.loading);
    EXPECT_EQ(vo.page, 1);
    EXPECT_EQ(vo.pageSize, 10);
}

// An unknown side is written as null and not left out, so both keys are there in a fixed order. A
// text such as "3" isn't converted but fails the read.
TEST(NotesRecords, MediaSizeWritesBothKeys)
{
    EXPECT_EQ(json_util::dump(ImgSize{}.toJson()), QStringLiteral(R"({"width":null,"height":null})"));
    const auto read = ImgSize::fromJson(Json{{"height", 640}});
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(json_util::dump(read->toJson()), QStringLiteral(R"({"width":null,"height":640})"));
    EXPECT_FALSE(ImgSize::fromJson(Json{{"width", "3"}}).has_value());
}

TEST(NotesRecords, TopicFieldsOrderAndTheCircleMasterId)
{
    struct Case {
        const char *name;
        Json json;
        std::function<bool(const TopicEntity &)> holds;
    };
    // Absent values again differ by field: image and icon become empty, while todayActive,
    // circlePlace and circleMasterId become the text "null". Numbers in those last three are
    // turned into their digits, so 12 gives "12".
    const std::vector<Case> cases = {
        {"an id as a text of digits", Json{{"id", "42"}}, [](const auto &t) { return t.id == 42; }},
        {"absent texts", Json::object(),
         [](const auto &t) {
             return t.image.isEmpty() && t.icon.isEmpty() && t.todayActive == "null" &&
                    t.circlePlace == "null" && t.circleMasterId == "null" && !t.isSign && !t.isSubscribe;
         }},
        {"nulls", Json{{"image", nullptr}, {"icon", nullptr}, {"isSign", nullptr}, {"isSubscribe", nullptr}},
         [](const auto &t) { return t.image.isEmpty() && t.icon.isEmpty() && !t.isSign && !t.isSubscribe; }},
        {"text forms", Json{{"todayActive", 12}, {"circlePlace", "1"}, {"circleMasterId", 900}},
         [](const auto &t) {
             return t.todayActive == "12" && t.circlePlace == "1" && t.circleMasterId == "900";
         }},
        {"any-JSON fields", Json{{"description", 3}, {"img", Json{{"u", 1}}}, {"parentId", "p"}},
         [](const auto &t) {
             // The raw JSON is kept beside a text form: the number 3 reads as "3", but an object
             // has no text form and gives an empty string.
             return t.description == Json(3) && t.descriptionText() == "3" && t.img == Json{{"u", 1}} &&
                    t.imgText().isEmpty() && t.parentId == Json("p");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = TopicEntity::fromJson(c.json);
        ASSERT_TRUE(read.has_value());
        EXPECT_TRUE(c.holds(*read));
    }
    // Each of these fails on one field. An id may be a text of digits, but "c7" isn't one, and
    // level doesn't share that leniency: "2" is refused.
    for (const Json &bad :
         {Json{{"id", "c7"}}, Json{{"name", 5}}, Json{{"isSign", "1"}}, Json{{"level", "2"}}}) {
        SCOPED_TRACE(json_util::dump(bad).toStdString());
        EXPECT_FALSE(TopicEntity::fromJson(bad).has_value());
    }

    // Sets circleMasterId to a real value, so that its loss in the round trip can be seen.
    const auto circle = TopicEntity::fromJson(
        Json{{"id", 7}, {"name", "读书会"}, {"circleMasterId", "u9"}, {"isSubscribe", true}, {"status", 1}});
    ASSERT_TRUE(circle.has_value());
    const Json written = circle->toJson();
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    // The exact list of keys in writing order. circleMasterId is missing from it because the
    // writer leaves it out; a field added to the writer must be added here at its place.
    const std::vector<std::string> order = {
        "id",          "name",      "description", "parentId", "browses",    "img",         "createTime",
        "updateTime",  "postCount", "image",       "icon",     "subscribes", "isSubscribe", "isSign",
        "circleName",  "notice",    "circleLevel", "level",    "profile",    "introduce",   "todayActive",
        "circlePlace", "showInfo",  "isCanApply",  "avatar",   "status"};
    EXPECT_EQ(keys, order);
    const auto back = TopicEntity::fromJson(written);
    ASSERT_TRUE(back.has_value());
    // With the key not written, the second read sees it as absent and falls back to the text
    // "null".
    EXPECT_EQ(back->circleMasterId, QStringLiteral("null"));
    TopicEntity expected = *circle;
    expected.circleMasterId = QStringLiteral("null");
    EXPECT_EQ(*back, expected);

    // Made in code, a circle is not followed until the service says so; reading keeps what it says.
    const TopicEntity made;
    // The default differs with the origin: false for a topic made in code, no value for one read
    // from JSON without the key.
    EXPECT_EQ(made.isSubscribe, std::optional<bool>(false));
    EXPECT_EQ(made.toJson()["isSubscribe"], Json(false));
    // Holds although circleMasterId isn't written, because a topic made in code compares equal to
    // one that was read with that key absent.
    EXPECT_EQ(TopicEntity::fromJson(made.toJson()), made);
    EXPECT_FALSE(TopicEntity::fromJson(Json::object())->isSubscribe.has_value());
    // An explicit false is kept and isn't folded into "not said".
    EXPECT_EQ(TopicEntity::fromJson(Json{{"isSubscribe", false}})->isSubscribe, std::optional<bool>(false));
}

} // namespace notes_records_test
