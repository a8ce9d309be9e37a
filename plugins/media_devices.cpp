/*
 * Opens microphone, loudspeaker and camera through Qt Multimedia and moves their data to and from
 * the room. Captured sound goes from the source's device into a PcmFramer that holds the room's
 * frame handler; played sound is pulled the other way, the sink reading from Feed, which asks the
 * room for frames. Camera frames are converted to images and put into the shared MediaVideoFrames.
 * Each start() first stops what ran before and returns false when there is no device to open.
 */
#include "plugins/media_devices.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "engine/services/media_video_frames.h"

namespace media_devices {

QAudioFormat qtFormat(const MediaAudioFormat &format)
{
    QAudioFormat qt;
    qt.setSampleRate(format.sampleRate);
    qt.setChannelCount(format.channels);
    qt.setSampleFormat(QAudioFormat::Int16);
    return qt;
}

// The device to open: the system's default where it names one, else the first listed; none when nothing is
// listed (nothing is opened then).
std::optional<QAudioDevice> chosen(const AudioDeviceLister &lister, const QAudioDevice &systemDefault)
{
    const QList<QAudioDevice> listed = lister();
    if (listed.isEmpty())
        return std::nullopt;
    return systemDefault.isNull() ? listed.first() : systemDefault;
}

// An empty lister stands for the system's own list; calling an empty std::function would throw.
CameraDeviceLister orSystem(CameraDeviceLister cameras)
{
    return cameras ? std::move(cameras) : CameraDeviceLister(&QMediaDevices::videoInputs);
}

// Both the list offered to the room and QtCameraInput::start() take ids from here, so an id from
// videoInputs() finds the same camera again.
QString idOf(const QCameraDevice &camera)
{
    return QString::fromUtf8(camera.id());
}

QList<MediaRoom::VideoInput> videoInputs(const CameraDeviceLister &cameras)
{
    const QList<QCameraDevice> listed = orSystem(cameras)();
    const QCameraDevice systemDefault = QMediaDevices::defaultVideoInput();
    QList<MediaRoom::VideoInput> inputs;
    // The default goes to the front and the others keep their order: A, B, C with B as default
    // gives B, A, C.
    for (const QCameraDevice &camera : listed) {
        MediaRoom::VideoInput input{idOf(camera), camera.description()};
        if (!systemDefault.isNull() && camera == systemDefault)
            inputs.prepend(std::move(input));
        else
            inputs.append(std::move(input));
    }
    return inputs;
}

} // namespace media_devices

QtAudioInput::QtAudioInput(AudioDeviceLister inputs)
    : m_inputs(inputs ? std::move(inputs) : AudioDeviceLister(&QMediaDevices::audioInputs))
{
}

QtAudioInput::~QtAudioInput()
{
    stop();
}

bool QtAudioInput::start(const MediaAudioFormat &format, FrameHandler onFrame)
{
    stop();
    const auto device = media_devices::chosen(m_inputs, QMediaDevices::defaultAudioInput());
    if (!device)
        return false;
    m_source = std::make_unique<QAudioSource>(*device, media_devices::qtFormat(format));
    m_framer = std::make_unique<PcmFramer>(format, std::move(onFrame));
    m_device = m_source->start();
    if (!m_device) {
        m_source.reset();
        m_framer.reset();
        return false;
    }
    // m_context stands as the receiver, so the connection cannot outlive this object, whose
    // members the lambda uses.
    QObject::connect(m_device, &QIODevice::readyRead, &m_context, [this] {
        const QByteArray bytes = m_device->readAll();
        m_framer->push(bytes.constData(), bytes.size());
    });
    return true;
}

void QtAudioInput::stop()
{
    if (m_source)
        m_source->stop();
    m_device = nullptr;
    m_source.reset();
    m_framer.reset();
}

QtAudioOutput::QtAudioOutput(AudioDeviceLister outputs)
    : m_outputs(outputs ? std::move(outputs) : AudioDeviceLister(&QMediaDevices::audioOutputs))
{
}

QtAudioOutput::~QtAudioOutput()
{
    stop();
}

// What the sink reads: whole 10 ms frames asked of the room, as many as the device wants; the part of a frame
// it did not take waits for its next read.
class QtAudioOutput::Feed : public QIODevice {
public:
    Feed(const MediaAudioFormat &format, FrameSource next)
        : m_frame(std::size_t(format.samplesPer10Ms())), m_next(std::move(next))
    {
    }
    // Reports a full frame even when nothing is buffered, since readData() can make one at any
    // time; a sink that saw zero could stop asking.
    qint64 bytesAvailable() const override
    {
        return qint64(m_frame.size() * sizeof(qint16)) + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 frameBytes = qint64(m_frame.size() * sizeof(qint16));
        qint64 done = 0;
        // With 960-byte frames, a first read of 1500 bytes takes one whole frame and 540 bytes of
        // the next; the following read starts with the remaining 420. A frame size of zero would
        // never advance the loop, hence the second condition.
        while (done < maxSize && frameBytes > 0) {
            if (m_offset == frameBytes || !m_filled) {
                // A source that fills only part of the frame, or nothing, leaves silence there
                // instead of the previous sound.
                std::fill(m_frame.begin(), m_frame.end(), qint16(0));
                m_next(m_frame);
                m_offset = 0;
                m_filled = true;
            }
            const qint64 part = std::min(maxSize - done, frameBytes - m_offset);
            std::memcpy(data + done, reinterpret_cast<const char *>(m_frame.data()) + m_offset,
                        std::size_t(part));
            m_offset += part;
            done += part;
        }
        return done;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::vector<qint16> m_frame;
    FrameSource m_next;
    qint64 m_offset = 0;
    bool m_filled = false;
};

bool QtAudioOutput::start(const MediaAudioFormat &format, FrameSource next)
{
    stop();
    const auto device = media_devices::chosen(m_outputs, QMediaDevices::defaultAudioOutput());
    if (!device)
        return false;
    m_sink = std::make_unique<QAudioSink>(*device, media_devices::qtFormat(format));
    // At 48000 Hz and one channel this is 48000 * 1 * 2 * 40 / 1000 = 3840 bytes. The first factor
    // is widened so that the product is not computed in int.
    m_sink->setBufferSize(qsizetype(format.sampleRate) * format.channels * qsizetype(sizeof(qint16)) *
                          kBufferMs / 1000);
    m_feed = std::make_unique<Feed>(format, std::move(next));
    m_feed->open(QIODevice::ReadOnly);
    m_sink->start(m_feed.get());
    if (m_sink->error() != QAudio::NoError) {
        m_sink.reset();
        m_feed.reset();
        return false;
    }
    return true;
}

void QtAudioOutput::stop()
{
    // The sink reads from the feed through a plain pointer, so it is stopped and destroyed before
    // the feed.
    if (m_sink)
        m_sink->stop();
    m_sink.reset();
    m_feed.reset();
}

QtCameraInput::QtCameraInput(QString deviceId, CameraDeviceLister cameras)
    : m_deviceId(std::move(deviceId)), m_cameras(media_devices::orSystem(std::move(cameras)))
{
}

QtCameraInput::~QtCameraInput()
{
    stop();
}

bool QtCameraInput::start(std::shared_ptr<MediaVideoFrames> into)
{
    stop();
    const QList<QCameraDevice> listed = m_cameras();
    std::optional<QCameraDevice> device;
    for (const QCameraDevice &camera : listed) {
        if (m_deviceId.isEmpty() ? camera == QMediaDevices::defaultVideoInput()
                                 : media_devices::idOf(camera) == m_deviceId)
            device = camera;
    }
    // Only an empty id falls back to the first camera; an id that is not listed fails instead of
    // opening another camera.
    if (!device && m_deviceId.isEmpty() && !listed.isEmpty())
        device = listed.first();
    if (!device)
        return false;
    m_frames = std::move(into);
    m_camera = new QCamera(*device, this);
    m_session = new QMediaCaptureSession(this);
    m_sink = new QVideoSink(this);
    m_session->setCamera(m_camera);
    m_session->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        if (m_frames)
            m_frames->setFrame(frame.toImage());
    });
    m_camera->start();
    return true;
}

void QtCameraInput::stop()
{
    if (m_camera)
        m_camera->stop();
    // The session refers to the sink and the camera, so it goes first.
    delete m_session;
    delete m_sink;
    delete m_camera;
    m_session = nullptr;
    m_sink = nullptr;
    m_camera = nullptr;
    m_frames.reset();
}
