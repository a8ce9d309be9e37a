#include "app/utils/local_time.h"

#include <QTimeZone>

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <string>

namespace local_time {

namespace {

constexpr std::chrono::seconds kZoneFileCheckPeriod{1};
constexpr const char *kZoneFile = "/etc/localtime";

// A stretch of time over which the zone keeps one offset: [from, to) in epoch ms.
struct Span {
    std::int64_t from = 0;
    std::int64_t to = 0;
    int offset = 0;
};

// What identifies the zone file: the link itself and what it names (a link pointed at another zone
// changes the first, a zone file replaced in place the second).
struct ZoneFileStamp {
    bool present = false;
    std::int64_t linkSeconds = 0, linkNanos = 0;
    std::int64_t fileSeconds = 0, fileNanos = 0;
    std::uint64_t fileInode = 0;

    static ZoneFileStamp read()
    {
        ZoneFileStamp stamp;
        struct stat link {};
        if (::lstat(kZoneFile, &link) != 0)
            return stamp;
        stamp.present = true;
        stamp.linkSeconds = link.st_mtim.tv_sec;
        stamp.linkNanos = link.st_mtim.tv_nsec;
        struct stat file {};
        if (::stat(kZoneFile, &file) == 0) {
            stamp.fileSeconds = file.st_mtim.tv_sec;
            stamp.fileNanos = file.st_mtim.tv_nsec;
            stamp.fileInode = std::uint64_t(file.st_ino);
        }
        return stamp;
    }

    friend bool operator==(const ZoneFileStamp &, const ZoneFileStamp &) = default;
};

std::atomic<std::uint64_t> g_refreshes{0};
thread_local int t_zoneReads = 0;

struct Cache {
    static constexpr int kSpans = 4;
    std::array<Span, kSpans> spans;
    int count = 0;
    int next = 0; // the slot the next span replaces

    std::uint64_t refreshes = 0;
    bool tzKnown = false;
    bool tzSet = false;
    std::string tz;
    bool fileChecked = false;
    std::chrono::steady_clock::time_point fileCheckedAt;
    ZoneFileStamp file;

    void forget() { count = next = 0; }

    // Forgets the spans when the zone may have changed since they were made.
    void checkZone()
    {
        const std::uint64_t wanted = g_refreshes.load(std::memory_order_relaxed);
        if (refreshes != wanted) {
            refreshes = wanted;
            forget();
        }
        const char *variable = std::getenv("TZ");
        const bool set = variable != nullptr;
        if (!tzKnown || set != tzSet || (set && tz != variable)) {
            tzKnown = true;
            tzSet = set;
            tz = set ? variable : "";
            forget();
        }
        const auto now = std::chrono::steady_clock::now();
        if (!fileChecked || now - fileCheckedAt >= kZoneFileCheckPeriod) {
            const ZoneFileStamp stamp = ZoneFileStamp::read();
            if (fileChecked && !(stamp == file))
                forget();
            file = stamp;
            fileChecked = true;
            fileCheckedAt = now;
        }
    }

    // The span holding `epochMs`, read from the zone. The zone database's answer is taken only where the
    // C library (what Qt's local-time conversions use) agrees with it; elsewhere the library's offset
    // holds for that one moment.
    static Span readSpan(std::int64_t epochMs)
    {
        ++t_zoneReads;
        const int system = QDateTime::fromMSecsSinceEpoch(epochMs).offsetFromUtc();
        Span single{epochMs, epochMs + 1, system};
        const QTimeZone zone = QTimeZone::systemTimeZone();
        if (!zone.isValid())
            return single;
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(epochMs, Qt::UTC);
        if (zone.offsetFromUtc(at) != system)
            return single;
        Span span{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), system};
        if (zone.hasTransitions()) {
            // The last change at or before the moment, and the first one after it.
            const QTimeZone::OffsetData previous = zone.previousTransition(at.addMSecs(1));
            const QTimeZone::OffsetData following = zone.nextTransition(at);
            if (previous.atUtc.isValid())
                span.from = previous.atUtc.toMSecsSinceEpoch();
            if (following.atUtc.isValid())
                span.to = following.atUtc.toMSecsSinceEpoch();
            if (span.from > epochMs || span.to <= epochMs)
                return single;
            // The span's ends must agree with the library too, or only the moment itself is known.
            const std::int64_t last =
                span.to == std::numeric_limits<std::int64_t>::max() ? epochMs : span.to - 1;
            if ((span.from != std::numeric_limits<std::int64_t>::min() &&
                 QDateTime::fromMSecsSinceEpoch(span.from).offsetFromUtc() != system) ||
                QDateTime::fromMSecsSinceEpoch(last).offsetFromUtc() != system)
                return single;
        }
        return span;
    }

    int offsetAt(std::int64_t epochMs)
    {
        checkZone();
        for (int i = 0; i < count; ++i) {
            const Span &s = spans[std::size_t(i)];
            if (epochMs >= s.from && epochMs < s.to)
                return s.offset;
        }
        const Span span = readSpan(epochMs);
        spans[std::size_t(next)] = span;
        next = (next + 1) % kSpans;
        count = std::min(count + 1, kSpans);
        return span.offset;
    }
};

Cache &cache()
{
    thread_local Cache c;
    return c;
}

} // namespace

int offsetSeconds(std::int64_t epochMs)
{
    return cache().offsetAt(epochMs);
}

QDateTime wallClock(std::int64_t epochMs)
{
    return QDateTime::fromMSecsSinceEpoch(epochMs + std::int64_t(offsetSeconds(epochMs)) * 1000, Qt::UTC);
}

void refresh()
{
    g_refreshes.fetch_add(1, std::memory_order_relaxed);
}

int zoneReads()
{
    return t_zoneReads;
}

} // namespace local_time
