#pragma once

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

#include "engine/services/media_audio.h"
#include "engine/services/media_room.h"
#include "engine/services/media_video_frames.h"

class QAudioDevice;
class QAudioSink;
class QAudioSource;
class QCamera;
class QCameraDevice;
class QIODevice;
class QMediaCaptureSession;
class QVideoSink;

// The system's microphone, loudspeaker and camera for media rooms, on Qt Multimedia. Each is opened only
// where the system lists such a device: without an audio output no QAudioSink is made at all (making one on
// such a machine brought the whole process down). The device lists are passed in so that tests can give none.
using AudioDeviceLister = std::function<QList<QAudioDevice>()>;

class QtAudioInput : public AudioInput {
public:
    explicit QtAudioInput(AudioDeviceLister inputs = {});
    ~QtAudioInput() override;
    bool start(const MediaAudioFormat &format, FrameHandler onFrame) override;
    void stop() override;

private:
    AudioDeviceLister m_inputs;
    std::unique_ptr<QAudioSource> m_source;
    std::unique_ptr<PcmFramer> m_framer;
    QIODevice *m_device = nullptr;
    QObject m_context;
};

// The loudspeaker reads its frames from the room as the device takes them (Qt's pull mode), with a device
// buffer of kBufferMs.
class QtAudioOutput : public AudioOutput {
public:
    static constexpr int kBufferMs = 40;

    explicit QtAudioOutput(AudioDeviceLister outputs = {});
    ~QtAudioOutput() override;
    bool start(const MediaAudioFormat &format, FrameSource next) override;
    void stop() override;
    bool isOpen() const { return m_sink != nullptr; }

private:
    class Feed;
    AudioDeviceLister m_outputs;
    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<Feed> m_feed;
};

using CameraDeviceLister = std::function<QList<QCameraDevice>()>;

namespace media_devices {

// The cameras a room may switch between, the system's default first (the one a room opens first); a
// camera's id is its system id.
QList<MediaRoom::VideoInput> videoInputs(const CameraDeviceLister &cameras = {});

} // namespace media_devices

// One of the system's cameras, by its id (`videoInputs`); an empty id is the system's default camera.
class QtCameraInput : public QObject, public CameraInput {
public:
    explicit QtCameraInput(QString deviceId = QString(), CameraDeviceLister cameras = {});
    ~QtCameraInput() override;
    // False when the system lists no such camera.
    bool start(std::shared_ptr<MediaVideoFrames> into) override;
    void stop() override;

private:
    QString m_deviceId;
    CameraDeviceLister m_cameras;
    std::shared_ptr<MediaVideoFrames> m_frames;
    QCamera *m_camera = nullptr;
    QMediaCaptureSession *m_session = nullptr;
    QVideoSink *m_sink = nullptr;
};
