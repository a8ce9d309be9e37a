#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

// Every time text of the chat features: the send time kept in each record, the label of a conversation
// row and of the header above chat messages, when a message gets a header, and the revoke window. "Now"
// is the app clock (app/utils/app_clock.h); texts come from the current catalogue.
class MessageDateUtils {
public:
    MessageDateUtils() = delete;

    // Now as "yyyy-MM-dd HH:mm", local time: the `time` of every record the client builds.
    static QString getNowDate();

    // The pattern with its letters replaced: yyyy / yy, then M, d, H, m, s and S, each in its short form
    // (the plain value) or its long form (one leading "0" below 10, so "SSS" gives "05" for 5 ms).
    static QString formatDate(const QDateTime &dateTime, const QString &pattern);

    // The decimal text with a leading "0" for 9 or less.
    static QString numberUtils(std::int64_t n);
    // Whether the moment falls on today's local date; false for 0.
    static bool isToday(std::int64_t epochMs);
    // "星期一" ... "星期日" in the current language.
    static QString getWeekday(const QDateTime &dateTime);

    // The label of a conversation row (startTime2, epoch ms) or of a chat header (startTime, a time text
    // such as a record's `time`). startTime wins when it is not empty. Empty when neither gives a moment.
    static QString timeUtils(const QString &startTime = QString(),
                             std::optional<std::int64_t> startTime2 = std::nullopt);

    // A record more than this newer than the record above it opens a new time group.
    static constexpr std::int64_t kTimeHeaderGapMs = 5 * 60 * 1000;

    // Whether a record dated `newDate` gets a time header below a top record dated `topDate` (none: no
    // top record): none means "leave it as it is". Empty dates count as 0.
    static std::optional<bool> showTopTimeFor(std::optional<std::int64_t> newDate, bool hasTop,
                                              std::optional<std::int64_t> topDate);

    // The same on records with `date` (optional epoch ms) and `showTopTime` (optional flag); `top` may
    // be null when the chat has no record yet.
    template <class Record> static void setMessageShowTopTime(Record &record, const Record *top)
    {
        const auto show = showTopTimeFor(record.date, top != nullptr,
                                         top ? top->date : decltype(record.date)(std::nullopt));
        if (show)
            record.showTopTime = *show;
    }

    // The one rule by which a message list shows time headers, whether its records arrived live or came
    // in pages of any size: a record shows its time above it when no record is above it (the oldest one
    // loaded) or when it is more than kTimeHeaderGapMs newer than the record directly above it. It reads
    // only the two dates (empty ones count as 0), never a flag the record carried in, so a history shows
    // the same headers live, after a reload and on every client.
    template <class Record> static bool showsTimeHeader(const Record &record, const Record *above)
    {
        return !above || record.date.value_or(0) - above->date.value_or(0) > kTimeHeaderGapMs;
    }

    // Whether a message sent at `time` may still be revoked: fewer than 3 whole minutes have passed since
    // the moment the text names. A text that names no moment is outside the window.
    static bool isWithinLastTwoMinutes(const QString &time);

    // A time text as the client and the service write it ("yyyy-MM-dd HH:mm", with seconds, fractions,
    // a "T" or a zone), in local time; none when it is not one.
    static std::optional<QDateTime> parseLocal(const QString &text);
};
