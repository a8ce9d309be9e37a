/*
 * Gives out decoded effect movies by address, from memory when it can. load() tries the cache,
 * then the loads in flight, then checks the address and starts loadAndRemember(), which runs
 * fetchAndDecode() and puts the result in the cache. All of them work on the one LoaderState
 * without a lock, so they must stay on the UI thread; only the decoding leaves it. Failures travel
 * as exceptions up to loadOrReason(), which turns them into text.
 */
#include "app/components/svga/svga_loader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <optional>

#include "app/http/td_dio_instance.h"
#include "app/utils/bounded_download.h"
#include "app/utils/off_thread.h"
#include "app/utils/turn_in_line.h"
#include "engine/process_state.h"
#include "engine/settings.h"

namespace SvgaLoader {

namespace {

struct LoaderState {
    // Newest first.
    QList<QPair<QString, SvgaMovie>> cache;
    // Entries are put in by load() and taken out by loadAndRemember() when the task ends, whether
    // well or badly.
    QHash<QString, SharedOutcome<SvgaMovie>> inFlight;
    // Settles when the last fetch begun has ended; the next one waits for it.
    std::optional<SharedOutcome<void>> lastFetch;
};

LoaderState &state()
{
    static LoaderState s;
    return s;
}

// Loads in flight finish on their own and are then remembered; the cache and the fetch time start over.
PROCESS_STATE_RESET("SvgaLoader", [] {
    state().cache.clear();
    state().lastFetch.reset();
    fetchTime = std::chrono::milliseconds(60000);
});

// Summed afresh on each call; the cache is short, so no running total has to be kept in step.
qint64 cacheBytes()
{
    qint64 bytes = 0;
    for (const auto &entry : state().cache)
        bytes += entry.second.byteCost();
    return bytes;
}

void remember(const QString &url, const SvgaMovie &movie)
{
    // An older entry for the address goes first, so an address appears once and a repeated use
    // moves it to the front.
    auto &cache = state().cache;
    for (qsizetype i = 0; i < cache.size(); ++i) {
        if (cache[i].first == url) {
            cache.removeAt(i);
            break;
        }
    }
    if (movie.byteCost() > kCacheBytes)
        return;
    cache.prepend({url, movie});
    // The oldest entries go until both limits hold: with 40 MiB kept, a new movie of 10 MiB makes
    // 50, over 48, so the last is dropped. The new movie alone fits, as checked above, so the loop
    // ends before reaching it.
    while (cache.size() > kCacheSize || cacheBytes() > kCacheBytes)
        cache.removeLast();
}

// An address carrying a user name or password is refused, whatever its host.
bool fetchable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
           url.userInfo().isEmpty() && Settings::isAllowedEndpoint(url);
}

// The address is taken by value because the coroutine runs on after its caller's string may be
// gone.
QCoro::Task<SvgaMovie> fetchAndDecode(QString url)
{
    // One fetch at a time: this one starts once the one before it has ended.
    TurnInLine turn(state().lastFetch);
    // `turn` is a local of the coroutine, so it lasts through the decoding as well as the
    // download.
    if (turn.previous)
        co_await *turn.previous;
    QNetworkRequest request{QUrl(url)};
    // A redirect may not leave https for http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = TDDioInstance::instance().get(request);
    auto collecting = bounded_download::collect(reply, bounded_download::Limits{kMaxBytes, fetchTime});
    bounded_download::Outcome outcome = co_await std::move(collecting);
    // Released before the outcome is looked at, so a refused download gives up its reply too.
    reply->deleteLater();
    if (outcome.refusal) {
        switch (*outcome.refusal) {
        case bounded_download::Refusal::tooLarge:
            throw SvgaError("the file is larger than " + std::to_string(kMaxBytes >> 20) + " MiB");
        case bounded_download::Refusal::timedOut:
            throw SvgaError("the download took too long");
        case bounded_download::Refusal::status:
            throw SvgaError("the server answered " + std::to_string(outcome.status));
        case bounded_download::Refusal::failed:
            throw SvgaError("the download failed");
        case bounded_download::Refusal::incomplete:
            throw SvgaError("the download ended early");
        }
    }
    // The bytes move into the task, so the worker thread does not depend on this coroutine's
    // locals.
    auto decoding = off_thread::run([bytes = std::move(outcome.bytes)] { return SvgaMovie::decode(bytes); });
    SvgaMovie movie = co_await std::move(decoding);
    co_return movie;
}

QCoro::Task<SvgaMovie> loadAndRemember(QString url)
{
    try {
        auto fetching = fetchAndDecode(url);
        SvgaMovie movie = co_await std::move(fetching);
        state().inFlight.remove(url);
        remember(url, movie);
        co_return movie;
    } catch (...) {
        // A failure is not remembered: with the entry gone, the next load of this address fetches
        // again.
        state().inFlight.remove(url);
        throw;
    }
}

} // namespace

SharedOutcome<SvgaMovie> load(const QString &url)
{
    for (const auto &[cachedUrl, cachedMovie] : state().cache) {
        if (cachedUrl == url) {
            // A copy: moving the entry to the front shifts the ones the loop refers to.
            const SvgaMovie movie = cachedMovie;
            remember(url, movie);
            return SharedOutcome<SvgaMovie>::completed(movie);
        }
    }
    // Later callers get the outcome of the fetch under way, and with it the same movie or the same
    // error.
    if (const auto it = state().inFlight.constFind(url); it != state().inFlight.cend())
        return *it;
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || !fetchable(parsed))
        return SharedOutcome<SvgaMovie>::failed(
            std::make_exception_ptr(SvgaError("not an https address (plain http only on this machine)")));
    // A task that has already settled has also run its inFlight.remove(). Inserting it afterwards
    // would leave an entry that nothing takes out, and later loads would keep getting that old
    // outcome.
    SharedOutcome<SvgaMovie> outcome = SharedOutcome<SvgaMovie>::start(loadAndRemember(url));
    // The task may have settled at once (it never does before its first fetch, but stay exact).
    if (!outcome.isSettled())
        state().inFlight.insert(url, outcome);
    return outcome;
}

QCoro::Task<Loaded> loadOrReason(QString url)
{
    Loaded out;
    try {
        // load() reports a refused address through the outcome too, so the co_await below is where
        // it is thrown. On failure out.movie stays a null movie.
        const SharedOutcome<SvgaMovie> loading = load(url);
        out.movie = co_await loading;
    } catch (const std::exception &error) {
        out.failure = QString::fromUtf8(error.what());
    }
    co_return out;
}

void clearCache()
{
    // Movies already handed out keep their data, which their copies share. A load still in flight
    // adds its movie to the cache when it ends.
    state().cache.clear();
}

qint64 cachedBytes()
{
    return cacheBytes();
}

QStringList cachedUrls()
{
    QStringList urls;
    for (const auto &entry : state().cache)
        urls << entry.first;
    return urls;
}

} // namespace SvgaLoader
