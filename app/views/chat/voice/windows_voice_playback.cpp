/*
 * Plays one voice message at a time, from a message's address to sound. play checks the address,
 * toggles pause when the same owner asks for the same address, or makes a new entry current and
 * closes the previous one; run then downloads, recognises the format, writes a temporary file and
 * starts a player. The shared state is Core's current entry: a coroutine that resumes compares its
 * own entry with it and leaves quietly if it was replaced. Whoever takes an entry out of current
 * also hands it to close, which waits for the file write and cleans up.
 */
#include "app/views/chat/voice/windows_voice_playback.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorosignal.h>

#include <stdexcept>
#include <utility>

#include "app/http/td_dio_instance.h"
#include "app/utils/app_state.h"
#include "app/utils/detached_task.h"
#include "app/utils/future_awaiter.h"
#include "app/utils/oss_client.h"
#include "engine/plugin_registrar.h"
#include "engine/process_state.h"
#include "engine/services/audio_playback_service.h"
#include "l10n/s.h"

namespace {

// These texts are functions rather than constants, so the wording is looked up when the failure
// happens.
QString kVoicePlayInvalidAddress()
{
    return S::current()->voice_play_invalid_address();
}

QString kVoicePlayDownloadRefused()
{
    return S::current()->voice_play_download_refused();
}

QString kVoicePlayTooLarge()
{
    return S::current()->voice_play_too_large();
}

QString kVoicePlayUnsupported()
{
    return S::current()->voice_play_unsupported();
}

QString kVoicePlayStartFailed()
{
    return S::current()->voice_play_start_failed();
}

QString kVoicePlayPlayerFailed()
{
    return S::current()->voice_play_failed();
}


// A failure whose text the user sees as it is.
struct VoiceDownloadException : std::runtime_error {
    // The type separates texts meant for the user from other exceptions, which run replaces with
    // the general start failure text.
    explicit VoiceDownloadException(QString text)
        : std::runtime_error("voice download"), message(std::move(text))
    {
    }
    QString message;
};

// Disposes a player from the event loop: it may be the one whose signal is being delivered.
struct VoicePlayerLaterDeleter {
    void operator()(AudioPlaybackService *player) const
    {
        if (player)
            player->deleteLater();
    }
};

// Reads four bytes, lowest first: 24 08 00 00 gives 0x0824, or 2084. The quint8 casts stop a byte
// such as 0x80 from being sign-extended into the higher bits. The caller must ensure that at + 3
// is within the array.
quint32 voiceReadLe32(const QByteArray &b, int at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
           quint32(quint8(b[at + 3])) << 24;
}

// The same with the highest byte first: 00 00 00 20 gives 32.
quint32 voiceReadBe32(const QByteArray &b, int at)
{
    return quint32(quint8(b[at])) << 24 | quint32(quint8(b[at + 1])) << 16 | quint32(quint8(b[at + 2])) << 8 |
           quint32(quint8(b[at + 3]));
}

std::unique_ptr<WindowsVoicePlayback> &appVoicePlayback()
{
    static std::unique_ptr<WindowsVoicePlayback> player;
    return player;
}

WindowsVoicePlayback *g_installed = nullptr;

void releaseAppVoicePlayback()
{
    appVoicePlayback().reset();
}

PROCESS_STATE_RESET("WindowsVoicePlayback", [] {
    g_installed = nullptr;
    releaseAppVoicePlayback();
});

} // namespace

// One request to play (the current one, or one being closed).
struct VoicePlaybackEntry {
    // Serves as an identity to compare, not as an object to use.
    const void *owner = nullptr;
    QUrl uri;
    WindowsVoicePlayback::ErrorCallback onError;
    WindowsVoicePlayback::ProgressCallback onProgress;
    // Set while the download runs, so that close can abort it.
    QPointer<QNetworkReply> client;
    QString folder;
    QString file;
    // Stays set after the write has ended; run and close both wait on it.
    std::optional<QFuture<bool>> pendingWrite;
    std::unique_ptr<AudioPlaybackService, VoicePlayerLaterDeleter> player;
    // Becomes true once the player was told to play and the entry is still current. Until then
    // play ignores a repeated request for the same message.
    bool started = false;
    QMetaObject::Connection position;
    QMetaObject::Connection events;
    QMetaObject::Connection completion;

    void progress(std::chrono::milliseconds at) const
    {
        if (onProgress)
            onProgress(at);
    }
};

// The player's state, shared with the coroutines still running so they outlive nothing they touch.
struct WindowsVoicePlayback::Core {
    PlayerFactory players;
    std::chrono::milliseconds stageTimeout;
    std::shared_ptr<VoicePlaybackEntry> current;

    // Callers take the entry out of current first, so a run that wakes during the clean-up sees
    // that it was replaced. The shared pointer by value keeps the entry alive until the last step.
    static QCoro::Task<void> close(std::shared_ptr<VoicePlaybackEntry> playback)
    {
        // Aborting finishes the reply, which can resume the waiting download before this call
        // returns.
        if (playback->client)
            playback->client->abort();
        // If no player was made yet, these connections are empty and disconnecting them does
        // nothing.
        QObject::disconnect(playback->position);
        QObject::disconnect(playback->events);
        QObject::disconnect(playback->completion);
        // The worker may still have the file open or be about to create it; removing before it
        // ends could leave a file behind.
        if (playback->pendingWrite) {
            FutureAwaiter<bool> writing(*playback->pendingWrite);
            co_await writing;
        }
        playback->player.reset();
        if (!playback->file.isEmpty()) {
            QFile::remove(playback->file);
            // rmdir removes just an empty folder, so the file has to go first.
            QDir().rmdir(playback->folder);
        }
    }

    void stop(const void *owner)
    {
        if (!current || current->owner != owner)
            return;
        // The entry leaves current before the callback runs, so a callback that calls play or stop
        // finds this playback already over.
        std::shared_ptr<VoicePlaybackEntry> playback = std::exchange(current, nullptr);
        playback->progress(std::chrono::milliseconds(0));
        startDetached(close(std::move(playback)), "WindowsVoicePlayback: close");
    }

    // Ends the playback with a text for the user; a failure of a replaced entry is dropped here,
    // so run can report without checking first. The argument must be the caller's own pointer, not
    // a reference to current, because the reset below would empty it.
    void fail(const std::shared_ptr<VoicePlaybackEntry> &playback, const QString &text)
    {
        if (current != playback)
            return;
        current.reset();
        playback->progress(std::chrono::milliseconds(0));
        if (playback->onError)
            playback->onError(text);
        startDetached(close(playback), "WindowsVoicePlayback: close");
    }

    static QCoro::Task<QByteArray> download(std::shared_ptr<Core> core,
                                            std::shared_ptr<VoicePlaybackEntry> playback);
    static QCoro::Task<void> run(std::shared_ptr<Core> core, std::shared_ptr<VoicePlaybackEntry> playback);
};

WindowsVoicePlayback::WindowsVoicePlayback()
    : WindowsVoicePlayback([]() -> std::unique_ptr<AudioPlaybackService> {
          // The factory is looked up for each playback, not once. With no registrar or no service
          // the result is null, which run turns into the start failure text.
          PluginRegistrar *registrar = app_state::pluginRegistrar();
          const std::shared_ptr<AudioPlayerFactory> factory =
              registrar ? registrar->service<AudioPlayerFactory>() : nullptr;
          return factory ? factory->createPlayer() : nullptr;
      })
{
}

WindowsVoicePlayback::WindowsVoicePlayback(PlayerFactory players, std::chrono::milliseconds stageTimeout)
    : m_core(std::make_shared<Core>())
{
    m_core->players = std::move(players);
    m_core->stageTimeout = stageTimeout;
}

WindowsVoicePlayback::~WindowsVoicePlayback()
{
    // What plays ends with the player; its clean-up may still finish a pending write later. Its owner is not
    // told: a player outlives the rows that play through it, so by now the owner may be gone.
    if (std::shared_ptr<VoicePlaybackEntry> playback = std::exchange(m_core->current, nullptr))
        startDetached(Core::close(std::move(playback)), "WindowsVoicePlayback: close");
}

WindowsVoicePlayback &WindowsVoicePlayback::instance()
{
    // An installed player wins, and then the app's own is not even created.
    if (g_installed)
        return *g_installed;
    std::unique_ptr<WindowsVoicePlayback> &player = appVoicePlayback();
    if (!player) {
        player = std::make_unique<WindowsVoicePlayback>();
        // Its player holds an audio output: it goes while the application still runs.
        app_state::releaseBeforeTheAppEnds(releaseAppVoicePlayback);
    }
    return *player;
}

void WindowsVoicePlayback::setInstance(WindowsVoicePlayback *player)
{
    g_installed = player;
}

const void *WindowsVoicePlayback::currentOwner() const
{
    return m_core->current ? m_core->current->owner : nullptr;
}

QString WindowsVoicePlayback::currentFolder() const
{
    return m_core->current ? m_core->current->folder : QString();
}

// Turns a message's text into a web address in two steps: a relative object key is first joined to
// the bucket's host, then whatever came out must be http or https with a host. So a "file:"
// address skips the first step and is refused by the second.
std::optional<QUrl> WindowsVoicePlayback::attachmentUri(const QString &text)
{
    QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1String("//")))
        trimmed.prepend(QLatin1String("https:"));
    QUrl uri(trimmed, QUrl::StrictMode);
    if (!uri.isValid() || !uri.userInfo().isEmpty())
        return std::nullopt;
    if (uri.scheme().isEmpty() && uri.authority().isEmpty()) {
        // No scheme and no authority means an object key. A leading slash is dropped, so
        // "/chat_voice/a.wav" and "chat_voice/a.wav" name the same object, while "other/a.wav" is
        // refused.
        QString key = uri.path();
        if (key.startsWith(QLatin1Char('/')))
            key.remove(0, 1);
        const QStringList segments = key.split(QLatin1Char('/'));
        if (!key.startsWith(QLatin1String("chat_voice/")) || segments.size() < 2 ||
            segments.first() != QLatin1String("chat_voice"))
            return std::nullopt;
        // The bucket's host setting brings its own scheme (https; http only on loopback), or none at all.
        const QString base = OssClient::bucketBaseUrl();
        if (base.isEmpty())
            return std::nullopt;
        QString address = base + QLatin1Char('/') + key;
        // path() left the query out, so it is added back in encoded form.
        if (uri.hasQuery())
            address += QLatin1Char('?') + uri.query(QUrl::FullyEncoded);
        uri = QUrl(address, QUrl::StrictMode);
        if (!uri.isValid())
            return std::nullopt;
    }
    const QString scheme = uri.scheme().toLower();
    if ((scheme != QLatin1String("https") && scheme != QLatin1String("http")) || uri.host().isEmpty())
        return std::nullopt;
    return uri;
}

// Tests for WAV, then MP4, then a bare AAC stream. Once the first two signatures match, a wrong
// length ends the search, with no try at the next format.
std::optional<QString> WindowsVoicePlayback::audioExtension(const QByteArray &bytes)
{
    const qint64 n = bytes.size();
    // Also keeps empty input away from the frame loop below, which would run zero times and answer
    // "aac".
    if (n < 8)
        return std::nullopt;
    if (n >= 44 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WAVE") {
        // The RIFF size leaves out the first 8 bytes: a stored 2084 means 2092 bytes, so a shorter
        // download counts as cut off, while extra bytes at the end are accepted. A stored 36 gives
        // 44, a header without sound, and is refused. The 64-bit type keeps the sum from wrapping.
        const qint64 size = voiceReadLe32(bytes, 4);
        if (size + 8 > 44 && size + 8 <= n)
            return QStringLiteral("wav");
        return std::nullopt;
    }
    if (n >= 16 && bytes.mid(4, 4) == "ftyp") {
        // The first box must end before the data does, so a file holding nothing else is refused:
        // a box of 32 needs at least 33 bytes.
        const qint64 box = voiceReadBe32(bytes, 0);
        if (box >= 16 && box < n)
            return QStringLiteral("m4a");
        return std::nullopt;
    }
    // Walks the ADTS stream frame by frame, and the frames must end exactly at the last byte.
    // Stray bytes or a truncated last frame make the answer none.
    qint64 at = 0;
    while (at < n) {
        if (n - at < 7)
            return std::nullopt;
        const auto byte = [&](qint64 i) { return quint32(quint8(bytes[int(at + i)])); };
        // The sync word is twelve set bits. The mask 0xF6 ignores the version and checksum bits
        // but requires a layer of zero, so F0, F1, F8 and F9 pass as second byte.
        if (byte(0) != 0xFF || (byte(1) & 0xF6) != 0xF0)
            return std::nullopt;
        // The four-bit sampling index names a rate from 0 to 12; 0x50, for example, holds index 4.
        if (((byte(2) >> 2) & 0x0F) > 12)
            return std::nullopt;
        // The 13-bit frame length spans three bytes and includes the header: 80 2E 7F gives 0 +
        // 368 + 3 = 371.
        const qint64 frame = qint64((byte(3) & 0x03) << 11 | byte(4) << 3 | byte(5) >> 5);
        // A cleared lowest bit means a two-byte checksum follows the seven header bytes. Requiring
        // more than the header also guarantees that the loop moves forward.
        const qint64 header = (byte(1) & 0x01) ? 7 : 9;
        if (frame <= header || frame > n - at)
            return std::nullopt;
        at += frame;
    }
    return QStringLiteral("aac");
}

QCoro::Task<QByteArray> WindowsVoicePlayback::Core::download(std::shared_ptr<Core> core,
                                                             std::shared_ptr<VoicePlaybackEntry> playback)
{
    QNetworkRequest request(playback->uri);
    // One limit for every stage: Qt restarts it with each byte that arrives (connecting, the head, the gaps
    // between chunks).
    request.setTransferTimeout(int(core->stageTimeout.count()));
    QNetworkReply *reply = TDDioInstance::instance().get(request);
    playback->client = reply;
    auto collecting = bounded_download::collect(reply, bounded_download::Limits{kMaxBytes, kTotalTimeout});
    bounded_download::Outcome outcome = co_await std::move(collecting);
    playback->client = nullptr;
    reply->deleteLater();
    if (outcome.refusal == bounded_download::Refusal::tooLarge)
        throw VoiceDownloadException(kVoicePlayTooLarge());
    // Only a whole answer is a sound; a partial or empty one is no download either.
    if (outcome.refusal == bounded_download::Refusal::status || (!outcome.refusal && outcome.status != 200))
        throw VoiceDownloadException(kVoicePlayDownloadRefused());
    // Remaining refusals, such as a time limit, have no text of their own and end as the general
    // start failure.
    if (outcome.refusal)
        throw std::runtime_error("voice download failed");
    co_return std::move(outcome.bytes);
}

// Takes the entry from address to running player. After each wait it checks that the entry is
// still current; if not, it returns without cleaning up, since close has that task. Exceptions end
// in fail, so the caller sees none of them.
QCoro::Task<void> WindowsVoicePlayback::Core::run(std::shared_ptr<Core> core,
                                                  std::shared_ptr<VoicePlaybackEntry> playback)
{
    try {
        auto downloading = download(core, playback);
        const QByteArray bytes = co_await std::move(downloading);
        if (core->current != playback)
            co_return;
        const std::optional<QString> extension = audioExtension(bytes);
        if (!extension) {
            core->fail(playback, kVoicePlayUnsupported());
            co_return;
        }

        QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("marvo-voice-play-XXXXXX")));
        if (!folder.isValid())
            throw std::runtime_error("no temporary folder");
        // The folder must outlive this local object, as the player reads from it after run has
        // returned; close removes it.
        folder.setAutoRemove(false);
        if (core->current != playback) {
            QDir().rmdir(folder.path());
            co_return;
        }
        // Both paths are recorded before the write starts, so close knows what to remove however
        // the write ends.
        playback->folder = folder.path();
        playback->file = QDir(folder.path()).filePath(QStringLiteral("voice.") + *extension);

        const QString path = playback->file;
        // Writing happens on a worker thread to keep the event loop free. The lambda has its own
        // path and bytes and does not touch the entry, which belongs to the other thread.
        playback->pendingWrite = QtConcurrent::run([path, bytes]() {
            QFile out(path);
            return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.flush();
        });
        FutureAwaiter<bool> writing(*playback->pendingWrite);
        const bool written = co_await writing;
        if (core->current != playback)
            co_return;
        if (!written)
            throw std::runtime_error("voice file not written");

        std::unique_ptr<AudioPlaybackService> made = core->players ? core->players() : nullptr;
        if (!made)
            throw std::runtime_error("no audio player");
        // Ownership moves by hand because the entry's pointer has a different deleter, which the
        // default one does not convert to.
        playback->player.reset(made.release());
        AudioPlaybackService *player = playback->player.get();
        // The entry owns the player, and the player's connections own these lambdas; strong
        // pointers here would form a ring that keeps all of them alive. The lookup returns strong
        // pointers for one signal, so core and entry last through a handler that calls stop or
        // fail.
        std::weak_ptr<Core> weakCore = core;
        std::weak_ptr<VoicePlaybackEntry> weak = playback;
        const auto currentPair =
            [weakCore, weak]() -> std::pair<std::shared_ptr<Core>, std::shared_ptr<VoicePlaybackEntry>> {
            std::shared_ptr<Core> c = weakCore.lock();
            std::shared_ptr<VoicePlaybackEntry> p = weak.lock();
            if (!c || !p || c->current != p)
                return {};
            return {c, p};
        };
        playback->position = QObject::connect(player, &AudioPlaybackService::positionChanged, player,
                                              [currentPair](qint64 positionMs) {
                                                  auto [c, p] = currentPair();
                                                  if (p)
                                                      p->progress(std::chrono::milliseconds(positionMs));
                                              });
        playback->events = QObject::connect(player, &AudioPlaybackService::errorOccurred, player,
                                            [currentPair](const QString &) {
                                                auto [c, p] = currentPair();
                                                if (p)
                                                    c->fail(p, kVoicePlayPlayerFailed());
                                            });
        // A normal end goes the same way as a stop: the row gets zero and the file is removed, so
        // playing the message again downloads it again.
        playback->completion =
            QObject::connect(player, &AudioPlaybackService::finished, player, [currentPair]() {
                auto [c, p] = currentPair();
                if (p)
                    c->stop(p->owner);
            });
        player->play(QUrl::fromLocalFile(playback->file));
        // An error signal may arrive while play is still running and fail the entry, hence the
        // check before marking it started.
        if (core->current == playback)
            playback->started = true;
    } catch (const VoiceDownloadException &refused) {
        core->fail(playback, refused.message);
    } catch (...) {
        core->fail(playback, kVoicePlayStartFailed());
    }
}

QCoro::Task<void> WindowsVoicePlayback::play(const void *owner, QString url, ErrorCallback onError,
                                             ProgressCallback onProgress)
{
    // The coroutine works on its own reference to the state, so it can go on after this object is
    // destroyed.
    std::shared_ptr<Core> core = m_core;
    const std::optional<QUrl> uri = attachmentUri(url);
    // A bad address is reported before anything is changed, so a message already playing
    // continues.
    if (!uri) {
        if (onError)
            onError(kVoicePlayInvalidAddress());
        co_return;
    }
    if (const std::shared_ptr<VoicePlaybackEntry> same = core->current;
        same && same->owner == owner && same->uri == *uri) {
        // Still downloading or writing: a second press neither restarts nor cancels it.
        if (!same->started)
            co_return;
        if (same->player) {
            try {
                switch (same->player->state()) {
                case AudioPlaybackService::State::Playing:
                    same->player->pause();
                    co_return;
                case AudioPlaybackService::State::Paused:
                    same->player->resume();
                    co_return;
                // A stopped player is not reused; the request goes on below as a new playback.
                case AudioPlaybackService::State::Stopped:
                    break;
                }
            } catch (...) {
                core->fail(same, kVoicePlayPlayerFailed());
                co_return;
            }
        }
    }

    auto playback = std::make_shared<VoicePlaybackEntry>();
    playback->owner = owner;
    playback->uri = *uri;
    playback->onError = std::move(onError);
    playback->onProgress = std::move(onProgress);
    // The new entry becomes current before the old one is closed. That makes the old run stale at
    // once, and a further request during the wait finds this entry rather than the old one.
    std::shared_ptr<VoicePlaybackEntry> previous = std::exchange(core->current, playback);
    if (previous) {
        previous->progress(std::chrono::milliseconds(0));
        auto closing = Core::close(std::move(previous));
        co_await std::move(closing);
        // Another play or stop came during the wait, and this request gives way to it.
        if (core->current != playback)
            co_return;
    }
    auto running = Core::run(core, playback);
    co_await std::move(running);
}

void WindowsVoicePlayback::stop(const void *owner)
{
    m_core->stop(owner);
}
