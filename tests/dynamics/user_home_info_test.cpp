/*
 * Checks how DynamicsUserHomeInfo is read from JSON and written back. A full record, a sparse one
 * and several malformed ones go through fromJson, which gives an empty result and an error text
 * when it refuses. The two accepted records then go through toJson, to check the order of the
 * keys, the nulls and the round trip.
 */
#include <gtest/gtest.h>

#include "app/dynamics/entity/dynamics_user_home_info.h"

namespace user_home_info_test {

// Every key may be missing or null; a key of another kind refuses the record and names the key.
TEST(DynamicsUserHomeInfoTest, ReadsWhatIsThereAndRefusesOtherKinds)
{
    const auto full = DynamicsUserHomeInfo::fromJson(Json{{"subCount", 2},
                                                          {"funsCount", 5},
                                                          {"likeCount", 7},
                                                          {"postCount", 3},
                                                          {"getLikesCount", 8},
                                                          {"getCollectCount", 1},
                                                          {"backgroudImage", "https://b/x.png"},
                                                          {"isSub", 1}});
    ASSERT_TRUE(full);
    EXPECT_EQ(full->funsCount, 5);
    EXPECT_EQ(full->likeCount, 7);
    EXPECT_EQ(full->getLikesCount, 8);
    EXPECT_EQ(full->backgroudImage, QStringLiteral("https://b/x.png"));
    EXPECT_TRUE(full->followed());

    // Here postCount is null and subCount is missing; both read as no value.
    const auto sparse = DynamicsUserHomeInfo::fromJson(Json{{"postCount", nullptr}, {"isSub", 0}});
    ASSERT_TRUE(sparse);
    EXPECT_FALSE(sparse->postCount);
    EXPECT_FALSE(sparse->subCount);
    EXPECT_FALSE(sparse->followed());
    // Written back: all eight keys in the service's order, the absent ones null.
    const Json written = sparse->toJson();
    // Collecting the keys in iteration order makes the comparison cover their order as well as
    // their presence.
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"subCount", "funsCount", "likeCount", "postCount", "getLikesCount",
                                        "getCollectCount", "backgroudImage", "isSub"}));
    EXPECT_TRUE(written["postCount"].is_null());
    EXPECT_EQ(written["isSub"], 0);
    // Nothing is lost on the way out and back in: the record read again equals the first one.
    EXPECT_EQ(DynamicsUserHomeInfo::fromJson(full->toJson()), full);

    struct Bad {
        Json json;
        const char *key;
    };
    // The first four rows each give one key a wrong kind: text, a boolean or a fraction for a
    // whole number, and a number for text. The last is no object at all, so its error has to
    // mention "object" instead of a key.
    const Bad bad[] = {{Json{{"funsCount", "5"}}, "funsCount"},
                       {Json{{"isSub", true}}, "isSub"},
                       {Json{{"likeCount", 1.5}}, "likeCount"},
                       {Json{{"backgroudImage", 3}}, "backgroudImage"},
                       {Json::array(), "object"}};
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.json.dump());
        QString error;
        EXPECT_FALSE(DynamicsUserHomeInfo::fromJson(b.json, &error));
        EXPECT_TRUE(error.contains(QLatin1String(b.key))) << error.toStdString();
    }
}

} // namespace user_home_info_test
