#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <time.h>

#include <cstdint>
#include <random>

#include "app/utils/local_time.h"

namespace local_time_test {

namespace {

// Sets TZ for the test's duration (and tells the C library), restoring what was there.
class ZoneScope {
public:
    explicit ZoneScope(const QByteArray &zone)
        : m_saved(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        set(zone);
    }
    ~ZoneScope()
    {
        if (m_had)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }
    ZoneScope(const ZoneScope &) = delete;
    ZoneScope &operator=(const ZoneScope &) = delete;

    static void set(const QByteArray &zone)
    {
        qputenv("TZ", zone);
        tzset();
    }

private:
    QByteArray m_saved;
    bool m_had;
};

constexpr std::int64_t kMinute = 60 * 1000;
constexpr std::int64_t kHour = 60 * kMinute;

// Moments to check in a zone: every quarter of an hour across two days around each change of its offset
// in 2024 and 2026, and moments scattered over 1971 .. 2100.
std::vector<std::int64_t> momentsAround(const QTimeZone &zone)
{
    std::vector<std::int64_t> moments;
    for (int year : {2024, 2026}) {
        const QDateTime from(QDate(year, 1, 1), QTime(0, 0), Qt::UTC);
        for (const QTimeZone::OffsetData &change : zone.transitions(from, from.addYears(1))) {
            const std::int64_t at = change.atUtc.toMSecsSinceEpoch();
            for (std::int64_t t = at - 24 * kHour; t <= at + 24 * kHour; t += 15 * kMinute)
                moments.push_back(t);
            // The last millisecond before the change and the change itself.
            moments.push_back(at - 1);
            moments.push_back(at);
        }
    }
    std::mt19937_64 random(7);
    const std::int64_t first = QDateTime(QDate(1971, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const std::int64_t last = QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    for (int i = 0; i < 2000; ++i)
        moments.push_back(first + std::int64_t(random() % std::uint64_t(last - first)));
    return moments;
}

} // namespace

// The cached offsets give the same wall clock as Qt's own local-time conversion, also right at and around
// the changes to and from summer time, in zones with whole-hour, half-hour and no changes.
TEST(LocalTimeTest, TheWallClockIsQtsLocalTimeAcrossOffsetChanges)
{
    for (const char *zone :
         {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Shanghai", "UTC"}) {
        SCOPED_TRACE(zone);
        ZoneScope scope(zone);
        const QTimeZone tz(zone);
        ASSERT_TRUE(tz.isValid());
        int mismatches = 0;
        for (const std::int64_t t : momentsAround(tz)) {
            const QDateTime local = QDateTime::fromMSecsSinceEpoch(t).toLocalTime();
            const QDateTime wall = local_time::wallClock(t);
            if (local_time::offsetSeconds(t) != local.offsetFromUtc() || wall.date() != local.date() ||
                wall.time() != local.time()) {
                if (++mismatches <= 5)
                    ADD_FAILURE() << t << ": " << wall.toString(Qt::ISODateWithMs).toStdString()
                                  << " but Qt says " << local.toString(Qt::ISODateWithMs).toStdString();
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

// A span between two changes is read from the zone once: a day of conversions costs no further reads.
TEST(LocalTimeTest, MomentsBetweenTwoChangesReuseOneReadOfTheZone)
{
    ZoneScope scope("Europe/Berlin");
    // Spans another test left for the same zone would still be good; start without any.
    local_time::refresh();
    const std::int64_t noon = QDateTime(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    local_time::offsetSeconds(noon);
    const int reads = local_time::zoneReads();
    for (std::int64_t t = noon - 12 * kHour; t < noon + 12 * kHour; t += 7919)
        EXPECT_EQ(local_time::offsetSeconds(t), 2 * 3600);
    EXPECT_EQ(local_time::zoneReads(), reads);
    // Across the change in October: the winter span is read once more, then reused as well.
    const std::int64_t winter = QDateTime(QDate(2026, 11, 2), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    EXPECT_EQ(local_time::offsetSeconds(winter), 3600);
    EXPECT_EQ(local_time::offsetSeconds(winter + kHour), 3600);
    EXPECT_EQ(local_time::zoneReads(), reads + 1);
}

// Another zone in TZ counts from the next call on: no second passes before it is seen.
TEST(LocalTimeTest, AnotherZoneIsSeenAtTheNextCall)
{
    ZoneScope scope("Asia/Shanghai");
    const std::int64_t t = QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    EXPECT_EQ(local_time::offsetSeconds(t), 8 * 3600);
    EXPECT_EQ(local_time::wallClock(t).time(), QTime(20, 0));
    ZoneScope::set("America/New_York");
    EXPECT_EQ(local_time::offsetSeconds(t), -5 * 3600);
    EXPECT_EQ(local_time::wallClock(t).time(), QTime(7, 0));
    ZoneScope::set("Asia/Shanghai");
    EXPECT_EQ(local_time::offsetSeconds(t), 8 * 3600);
    // And a refresh on demand reads the zone again.
    const int reads = local_time::zoneReads();
    local_time::refresh();
    EXPECT_EQ(local_time::offsetSeconds(t), 8 * 3600);
    EXPECT_EQ(local_time::zoneReads(), reads + 1);
}

} // namespace local_time_test
