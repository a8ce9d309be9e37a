#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QNetworkReply;

// The one rule for taking in what an outside address serves (pictures of every kind, voice messages, effect
// files, drama videos): the body is held up to a byte cap, refused by its declared Content-Length before a
// byte is kept and by the running count before a chunk joins; the whole fetch, head and body, lasts at most a
// total time; a body that ends before its declared Content-Length is refused as incomplete; a fetch that
// breaks a rule, answers a status outside 200..299 or fails is aborted and nothing of it is kept.
// Addresses in messages, profiles and posts are anyone's to choose, so an endless or slow body must not
// grow the client or hold a fetch open for ever.
namespace bounded_download {

struct Limits {
    qint64 maxBytes = 0;
    std::chrono::milliseconds totalTime{0};
};

// Pictures (message images, avatars, covers, map tiles): 20 MiB, one minute.
inline constexpr Limits kPictures{20 * 1024 * 1024, std::chrono::seconds(60)};
// Voice messages: 16 MiB, two minutes.
inline constexpr Limits kVoice{16 * 1024 * 1024, std::chrono::seconds(120)};

enum class Refusal {
    tooLarge, // over the byte cap, declared or counted
    timedOut, // over the total time
    status,   // a final status outside 200..299
    failed,     // the transfer itself failed
    incomplete, // the body ended short of its declared length
};

struct Outcome {
    std::optional<Refusal> refusal; // none: the whole body arrived within the limits
    int status = 0;                 // the final HTTP status, 0 when none came
    QByteArray bytes;               // the body; empty when refused
    // The most bytes of this body held at any time, by this reader and unread in the reply together.
    qint64 peakHeld = 0;
};

// How much a reply may hold unread before the reader takes it: bounds Qt's own buffer as well.
inline constexpr qint64 kReadBufferBytes = 256 * 1024;

// Reads `reply` (just made, not yet finished) to its end within `limits`. The caller keeps ownership of the
// reply; a refused one is aborted.
QCoro::Task<Outcome> collect(QNetworkReply *reply, Limits limits);

// Takes what `sink` answers for each chunk: true, kept; false, the fetch fails (a full disk).
using Sink = std::function<bool(const QByteArray &chunk)>;
// As collect(), but each chunk goes to `sink` as it arrives instead of into Outcome::bytes (large files
// streamed to disk); the caps count every byte handed over. After a refusal the caller drops what the sink
// took.
QCoro::Task<Outcome> stream(QNetworkReply *reply, Limits limits, Sink sink);

} // namespace bounded_download
