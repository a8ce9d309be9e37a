#pragma once

#include <QDateTime>

#include <cstdint>

// Local wall-clock time of epoch moments without asking the C library for every conversion. A local-time
// QDateTime re-reads the zone (a stat of /etc/localtime) at each conversion, and the time texts of a
// received message need a dozen of them. Here the zone's offset is kept together with the span between
// the zone's transitions that it holds for, so moments inside a known span cost no system call.
//
// The zone is looked at again when the TZ variable changes (checked at every call) and when
// /etc/localtime (the link or the file it names) changes, checked at most once a second, and whenever
// refresh() is called. Each thread keeps its own spans.
namespace local_time {

// The local zone's offset from UTC at `epochMs`, in seconds.
int offsetSeconds(std::int64_t epochMs);

// The local date and time of `epochMs` as a UTC-labelled value: its date() and time() are the wall clock.
// Cheap to make; use it for reading fields and formatting, not for zone-aware arithmetic.
QDateTime wallClock(std::int64_t epochMs);

// Forgets the known spans; the next call reads the zone afresh.
void refresh();

// How often this thread read the zone since it started (tests: spans are reused).
int zoneReads();

} // namespace local_time
