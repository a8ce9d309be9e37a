#pragma once

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>

#include "app/components/video_player.h"
#include "tests/support/wait_until.h"

// Whether the video service registered now can play a clip here: the tests of the real player skip with
// the answer when it cannot.
namespace real_player_probe {

// Empty when a player for `url` opens; else why not (no video service in this build, or the media backend
// fails to open the clip, or does not answer within 20 s).
inline QString whyNot(const QUrl &url)
{
    std::unique_ptr<VideoPlayer> probe = VideoPlayer::create(url);
    if (!probe)
        return QStringLiteral("no video player service in this build");
    bool ready = false;
    QString failure;
    auto probing = [](VideoPlayer *player, bool *ok, QString *why) -> QCoro::Task<void> {
        try {
            auto initializing = player->initialize();
            co_await std::move(initializing);
            *ok = true;
        } catch (const std::exception &e) {
            *why = QString::fromStdString(e.what());
        }
    }(probe.get(), &ready, &failure);
    if (!test_wait::until([&] { return ready || !failure.isEmpty(); }, 20000) || !ready)
        return QStringLiteral("the media backend cannot play the clip here: ") + failure;
    return QString();
}

} // namespace real_player_probe
