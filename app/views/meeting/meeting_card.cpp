/*
 * Turns a room record into the short texts and the join decision of a meeting card. The functions
 * keep no state and build on each other: detailLine joins timeRange and roomCodeOf, and joinable
 * needs both a running status and a code. Absent values become empty text or a default label
 * instead of errors.
 */
#include "app/views/meeting/meeting_card.h"

#include "app/views/voice_live/entity/room_info_entity.h"
#include "l10n/s.h"

namespace meeting_card {

namespace {

// The hours and minutes of "yyyy-MM-dd HH:mm:ss".
constexpr int kClockFrom = 11;
// From "2024-03-05 14:00:00", five characters at position 11 give "14:00".
constexpr int kClockLength = 5;
// 11 + 5, the shortest text that holds the minutes in full.
constexpr int kDateTimeMinLength = 16;

// A time as the record carries it, taken as text: a text as it is, a number as its digits.
std::optional<QString> recordTimeText(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // A number 1700 becomes "1700".
    return json_util::dump(value);
}

} // namespace

QString timeRange(const voice_live::RoomInfoEntity &room)
{
    try {
        const std::optional<QString> start = recordTimeText(room.startTime);
        // A lastEndTime that is present wins even when it is empty; endTime is then not looked at.
        const std::optional<QString> end = room.lastEndTime ? room.lastEndTime : recordTimeText(room.endTime);
        if (!start && !end)
            return QString();
        const QString s = start.value_or(QString());
        const QString e = end.value_or(QString());
        if (s.isEmpty() && e.isEmpty())
            return QString();
        // A full start with a full end gives "14:00-15:30"; with an absent or shorter end it gives
        // "14:00" alone.
        if (s.size() >= kDateTimeMinLength) {
            QString range = s.mid(kClockFrom, kClockLength);
            if (e.size() >= kDateTimeMinLength)
                range += QLatin1Char('-') + e.mid(kClockFrom, kClockLength);
            return range;
        }
        // A short start is returned uncut and the end is dropped. With no start, the end is
        // returned uncut, date included.
        return s.isEmpty() ? e : s;
    } catch (const std::exception &) {
        // A value that cannot be read as text costs the card its time range, and detailLine then
        // shows the code alone.
        return QString();
    }
}

QString roomCodeOf(const voice_live::RoomInfoEntity &room)
{
    return room.roomCode.value_or(QString());
}

QString detailLine(const voice_live::RoomInfoEntity &room)
{
    const QString range = timeRange(room);
    return range.isEmpty() ? roomCodeOf(room) : range + QStringLiteral("  ") + roomCodeOf(room);
}

QString statusLabel(const QString &status)
{
    if (status == QLatin1String("1"))
        return S::current()->meeting_running();
    if (status == QLatin1String("2"))
        return S::current()->meeting_ended();
    if (status == QLatin1String("3"))
        return S::current()->meeting_not_started();
    // An unrecognised status is named as unknown here, whereas badgeText counts it as ended.
    return S::current()->meeting_unknown();
}

QString badgeText(const voice_live::RoomInfoEntity &room, bool joining)
{
    if (room.status == QLatin1String("1"))
        return joining ? S::current()->meeting_joining() : S::current()->dynamics_create_group_join();
    if (room.status == QLatin1String("3"))
        return S::current()->meeting_not_started();
    return S::current()->meeting_ended();
}

bool joinable(const voice_live::RoomInfoEntity &room)
{
    // Without a code a running meeting has nothing to join by.
    return room.status == QLatin1String("1") && !roomCodeOf(room).isEmpty();
}

QString dateLine(const QDate &today)
{
    return S::current()->meeting_today_date(today.month(), today.day());
}

} // namespace meeting_card
