/*
 * Pins down how a location message is read from JSON, checked and written back. Reading is lenient
 * with fields, where a wrong kind becomes an absent value, but strict with the body, which must be
 * an object. A number that was read may still be out of range or infinite, so validCoordinates has
 * to be asked separately before a position is used. Writing keeps a fixed key order and turns
 * coordinates that arrived as text into numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "app/views/chat/entity/chat_json_error.h"
#include "app/views/chat/entity/location_msg_entity.h"

namespace location_entity_test {

namespace {

struct CoordinateCase {
    const char *name;
    Json value;
    // None means the value must come out as absent, not as 0, which would be a real coordinate.
    std::optional<double> expected;
};

class LocationReadCoordinate : public ::testing::TestWithParam<CoordinateCase> {};

TEST_P(LocationReadCoordinate, readsNumbersAndNumberTextsOnly)
{
    const CoordinateCase &c = GetParam();
    const std::optional<double> got = LocationMsgEntity::_readCoordinate(c.value);
    // Presence has to match before the values are compared, because the check below dereferences
    // the result.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.value.dump();
    if (c.expected) {
        EXPECT_DOUBLE_EQ(*got, *c.expected);
    }
}

// A text has blanks trimmed and must then be a decimal number as a whole: 1.165e2 gives 116.5, but
// 39.9,116.4 is refused instead of stopping at the comma with 39.9. NaN, Infinity and 0x10 are
// spellings that strtod accepts, so a reader built on it alone would fail here. A true must not
// turn into 1.
INSTANTIATE_TEST_SUITE_P(Cases, LocationReadCoordinate,
                         ::testing::Values(CoordinateCase{"integer", Json(116), 116.0},
                                           CoordinateCase{"fraction", Json(39.908722), 39.908722},
                                           CoordinateCase{"negative", Json(-33.5), -33.5},
                                           CoordinateCase{"decimalText", Json("39.908722"), 39.908722},
                                           CoordinateCase{"textWithBlanks", Json("  -12.5\t"), -12.5},
                                           CoordinateCase{"exponentText", Json("1.165e2"), 116.5},
                                           CoordinateCase{"leadingPointText", Json(".5"), 0.5},
                                           CoordinateCase{"signedText", Json("+7"), 7.0},
                                           CoordinateCase{"wordText", Json("north"), std::nullopt},
                                           CoordinateCase{"emptyText", Json(""), std::nullopt},
                                           CoordinateCase{"nanText", Json("NaN"), std::nullopt},
                                           CoordinateCase{"infinityText", Json("Infinity"), std::nullopt},
                                           CoordinateCase{"hexText", Json("0x10"), std::nullopt},
                                           CoordinateCase{"pairText", Json("39.9,116.4"), std::nullopt},
                                           CoordinateCase{"flag", Json(true), std::nullopt},
                                           CoordinateCase{"null", Json(nullptr), std::nullopt},
                                           CoordinateCase{"list", Json::array({1, 2}), std::nullopt}),
                         [](const ::testing::TestParamInfo<CoordinateCase> &info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the case names are written as single words.
                             return std::string(info.param.name);
                         });

TEST(LocationMsgEntityRead, mixedKindsAreReadAsNumbersAndWrongKindsAsAbsent)
{
    const Json body = Json::parse(R"({"locationCover":"https://img.example/c.png","title":7,
        "address":"北京市东城区","longitude":116.397499,"latitude":"39.908722","coordinateSystem":"gaode"})");
    const LocationMsgEntity e = LocationMsgEntity::fromJson(body);
    EXPECT_EQ(e.locationCover, QStringLiteral("https://img.example/c.png"));
    EXPECT_EQ(e.title, std::nullopt); // a number where a text belongs
    EXPECT_EQ(e.address, QStringLiteral("北京市东城区"));
    // Stops the test if either is absent, as both are dereferenced next.
    ASSERT_TRUE(e.longitude && e.latitude);
    EXPECT_DOUBLE_EQ(*e.longitude, 116.397499);
    EXPECT_DOUBLE_EQ(*e.latitude, 39.908722);
    // Both numbers and a coordinateSystem are not enough to make a coordinate share. The body in
    // the write test, which has no cover, title or address, does count as one.
    EXPECT_FALSE(e.isCoordinateShare());
    EXPECT_TRUE(LocationMsgEntity::validCoordinates(e.latitude, e.longitude));

    // One unreadable coordinate does not spoil the reading of the other, but half a pair is not a
    // valid position.
    const LocationMsgEntity noNumber =
        LocationMsgEntity::fromJson(Json::parse(R"({"latitude":"abc","longitude":1})"));
    EXPECT_EQ(noNumber.latitude, std::nullopt);
    EXPECT_FALSE(LocationMsgEntity::validCoordinates(noNumber.latitude, noNumber.longitude));

    // An array is refused, and so is a string, even one whose text spells an object.
    EXPECT_THROW(LocationMsgEntity::fromJson(Json::array()), ChatJsonError);
    EXPECT_THROW(LocationMsgEntity::fromJson(Json("{}")), ChatJsonError);
}

struct ValidityCase {
    std::optional<double> latitude;
    std::optional<double> longitude;
    bool valid;
};

TEST(LocationMsgEntityValidity, boundsIncludedAndNonFiniteRefused)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The limits themselves are valid and a millionth of a degree beyond them is not. (0, 0)
    // passes here, although desktopMapPoint gives no point for it. NaN has rows of its own because
    // it compares false with every number, so a check for "too small or too large" would let it
    // through.
    const ValidityCase cases[] = {
        {90.0, -180.0, true},      {-90.0, 180.0, true},       {0.0, 0.0, true},
        {90.000001, 0.0, false},   {-90.000001, 0.0, false},   {0.0, 180.000001, false},
        {0.0, -180.000001, false}, {std::nullopt, 1.0, false}, {1.0, std::nullopt, false},
        {inf, 0.0, false},         {0.0, -inf, false},         {nan, 0.0, false},
        {0.0, nan, false},
    };
    for (const ValidityCase &c : cases) {
        // The -999 only labels an absent value in the failure message; the check itself receives
        // the empty optional.
        SCOPED_TRACE(testing::Message()
                     << (c.latitude ? *c.latitude : -999) << ", " << (c.longitude ? *c.longitude : -999));
        EXPECT_EQ(LocationMsgEntity::validCoordinates(c.latitude, c.longitude), c.valid);
    }
    // An exponent too large for a double still spells a number; it is read, and it is not valid.
    const LocationMsgEntity huge =
        LocationMsgEntity::fromJson(Json::parse(R"({"latitude":"1e999","longitude":0})"));
    // Without this, an absent latitude would also make the next check pass, and for the wrong
    // reason.
    ASSERT_TRUE(huge.latitude.has_value());
    EXPECT_FALSE(LocationMsgEntity::validCoordinates(huge.latitude, huge.longitude));
}

TEST(LocationMsgEntityWrite, fiveKeysAlwaysAndTheSystemOnlyWhenPresent)
{
    // Comparing the dumped text pins the key order as well, with longitude ahead of latitude.
    // Absent fields are written as null, while an absent coordinateSystem leaves its key out.
    EXPECT_EQ(LocationMsgEntity::fromJson(Json::object()).toJson().dump(),
              R"({"locationCover":null,"title":null,"address":null,"longitude":null,"latitude":null})");

    const Json withoutSystem = Json::parse(R"({"title":"天安门","latitude":"39.5","longitude":116})");
    // The latitude came in as the text 39.5 and goes out as a number. The whole longitude is
    // written as 116, not 116.0, although the field holds a double.
    EXPECT_EQ(LocationMsgEntity::fromJson(withoutSystem).toJson().dump(),
              R"({"locationCover":null,"title":"天安门","address":null,"longitude":116,"latitude":39.5})");

    const LocationMsgEntity share = LocationMsgEntity::fromJson(
        Json::parse(R"({"latitude":1.25,"longitude":2.5,"coordinateSystem":"wgs84"})"));
    EXPECT_TRUE(share.isCoordinateShare());
    const Json written = share.toJson();
    EXPECT_EQ(written.dump(),
              R"({"locationCover":null,"title":null,"address":null,"longitude":2.5,"latitude":1.25,)"
              R"("coordinateSystem":"wgs84"})");
    // What is written reads back the same.
    const LocationMsgEntity again = LocationMsgEntity::fromJson(written);
    EXPECT_EQ(again.latitude, share.latitude);
    EXPECT_EQ(again.longitude, share.longitude);
    EXPECT_EQ(again.coordinateSystem, share.coordinateSystem);
    EXPECT_TRUE(written["latitude"].is_number());
}

} // namespace

} // namespace location_entity_test
