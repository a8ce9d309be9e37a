#include "app/views/chat/voice/windows_voice_playback.h"

#include "engine/process_state.h"

namespace {

WindowsVoicePlayback *g_installed = nullptr;

PROCESS_STATE_RESET("WindowsVoicePlayback", [] { g_installed = nullptr; });

} // namespace

WindowsVoicePlayback &WindowsVoicePlayback::instance()
{
    static WindowsVoicePlayback builtIn;
    return g_installed ? *g_installed : builtIn;
}

void WindowsVoicePlayback::setInstance(WindowsVoicePlayback *player)
{
    g_installed = player;
}

QCoro::Task<void> WindowsVoicePlayback::play(const void *, QString, ErrorCallback onError, ProgressCallback)
{
    if (onError)
        onError(QStringLiteral("当前版本暂不支持播放语音"));
    co_return;
}

void WindowsVoicePlayback::stop(const void *) {}
