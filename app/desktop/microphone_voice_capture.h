#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "app/desktop/desktop_voice_capture.h"
#include "engine/services/audio_recording_service.h"
#include "engine/services/permission_service.h"

// Records the default microphone into "voice.m4a" (AAC-LC, 44100 Hz mono, 96000 bit/s) or, where AAC-LC
// cannot be encoded, "voice.wav" (16000 Hz mono), in a private folder "marvo-voice-XXXXXX" of the system's
// temporary directory. The folder exists from start until dispose. Every step of start checks that the
// capture is still open after each wait, so a capture disposed while starting leaves no recorder running
// and no folder behind.
class MicrophoneVoiceCapture : public DesktopVoiceCapture {
public:
    using Recorder = AudioRecordingService::Recorder;
    using PermissionCheck = std::function<QCoro::Task<PermissionService::Status>()>;

    static QString noPermissionText();
    static QString noDeviceText();

    // The platform's recorder (AudioRecordingService) and permissions (PermissionService).
    MicrophoneVoiceCapture();
    // A recorder of the caller's (none: the machine cannot record); no permission check means granted.
    MicrophoneVoiceCapture(std::unique_ptr<Recorder> recorder, PermissionCheck permission);
    ~MicrophoneVoiceCapture() override;

    QCoro::Task<void> start() override;
    QCoro::Task<std::optional<QString>> stop() override;
    QCoro::Task<void> dispose() override;

    // The folder and the file of the recording, empty until start chose them.
    QString folder() const;
    QString outputFile() const;
    bool closed() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};
