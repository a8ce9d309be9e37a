#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>

#include <QCoro/QCoroTask>

#include "app/components/svga/svga_movie.h"
#include "app/utils/shared_outcome.h"

// Fetches and decodes effect files. Their addresses come from other people in a room, so only https is
// fetched (plain http only from a loopback host), through the app's one network access manager, at most
// kMaxBytes, one fetch at a time (a load waits for the one before it to end); decoding runs off the UI
// thread. The last movies used stay in memory by address, at most kCacheSize of them and kCacheBytes
// together (by SvgaMovie::byteCost; a larger movie plays but is not kept), and loads of an address already in
// flight share that one fetch. UI thread only.
namespace SvgaLoader {

inline constexpr qint64 kMaxBytes = 8LL * 1024 * 1024;
inline constexpr int kCacheSize = 16;
inline constexpr qint64 kCacheBytes = 48LL * 1024 * 1024;
// The effects a room keeps waiting behind the one playing; a gift past them shows without its effect.
inline constexpr int kMaxQueuedEffects = 20;
// The whole fetch may take this long. Tests shorten it.
inline std::chrono::milliseconds fetchTime{60000};

// The movie at `url`; fails with SvgaError (the reason) when the address is refused, the fetch fails or
// the file does not decode.
SharedOutcome<SvgaMovie> load(const QString &url);

// What a load came to, for players that go on either way.
struct Loaded {
    SvgaMovie movie;
    QString failure; // the reason, empty when the movie was had
};
// As load(), with a failure given back as its reason instead of thrown.
QCoro::Task<Loaded> loadOrReason(QString url);

// Forgets every cached movie (tests; the memory of a logged-out session).
void clearCache();
// The addresses cached, newest first.
QStringList cachedUrls();
// What the cached movies hold together (their byteCost).
qint64 cachedBytes();

} // namespace SvgaLoader
