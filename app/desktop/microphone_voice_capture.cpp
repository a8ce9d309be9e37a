#include "app/desktop/microphone_voice_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <stdexcept>
#include <utility>

#include "app/desktop/desktop_voice_exception.h"
#include "app/utils/app_state.h"
#include "app/utils/detached_task.h"
#include "engine/plugin_registrar.h"
#include "l10n/s.h"

QString MicrophoneVoiceCapture::noPermissionText()
{
    return S::current()->mic_no_permission();
}

QString MicrophoneVoiceCapture::noDeviceText()
{
    return S::current()->mic_no_device();
}


struct MicrophoneVoiceCapture::State {
    std::unique_ptr<Recorder> recorder;
    PermissionCheck permission;
    QString folder;
    QString file;
    bool closed = false;
    bool disposing = false;

    void checkOpen() const
    {
        if (closed)
            throw std::logic_error("Desktop voice capture is closed");
    }
};

namespace {

// Clean-up that must not fail the discard: file-system trouble is ignored.
void removeVoiceDirectory(const QString &folder, const QString &file)
{
    if (!file.isEmpty() && QFileInfo::exists(file))
        QFile::remove(file);
    QDir().rmdir(folder);
}

QCoro::Task<PermissionService::Status> askMicrophone()
{
    PluginRegistrar *registrar = app_state::pluginRegistrar();
    const std::shared_ptr<PermissionService> permissions =
        registrar ? registrar->service<PermissionService>() : nullptr;
    if (!permissions)
        co_return PermissionService::Status::Granted;
    auto asking = permissions->request(PermissionService::Kind::Microphone);
    const PermissionService::Status status = co_await std::move(asking);
    co_return status;
}

std::unique_ptr<AudioRecordingService::Recorder> platformRecorder()
{
    PluginRegistrar *registrar = app_state::pluginRegistrar();
    const std::shared_ptr<AudioRecordingService> service =
        registrar ? registrar->service<AudioRecordingService>() : nullptr;
    return service ? service->createRecorder() : nullptr;
}

} // namespace

MicrophoneVoiceCapture::MicrophoneVoiceCapture() : MicrophoneVoiceCapture(platformRecorder(), askMicrophone)
{
}

MicrophoneVoiceCapture::MicrophoneVoiceCapture(std::unique_ptr<Recorder> recorder, PermissionCheck permission)
    : m_state(std::make_shared<State>())
{
    m_state->recorder = std::move(recorder);
    m_state->permission = std::move(permission);
}

MicrophoneVoiceCapture::~MicrophoneVoiceCapture()
{
    // A capture dropped without dispose still gives back the microphone and its folder.
    if (!m_state->disposing)
        startDetached(dispose(), "MicrophoneVoiceCapture: dispose");
}

QString MicrophoneVoiceCapture::folder() const
{
    return m_state->folder;
}

QString MicrophoneVoiceCapture::outputFile() const
{
    return m_state->file;
}

bool MicrophoneVoiceCapture::closed() const
{
    return m_state->closed;
}

QCoro::Task<void> MicrophoneVoiceCapture::start()
{
    const std::shared_ptr<State> s = m_state;
    PermissionService::Status status = PermissionService::Status::Granted;
    if (s->permission) {
        auto asking = s->permission();
        status = co_await std::move(asking);
    }
    if (status == PermissionService::Status::Denied || status == PermissionService::Status::PermanentlyDenied)
        throw DesktopVoiceException(noPermissionText());
    s->checkOpen();
    if (!s->recorder)
        throw DesktopVoiceException(noDeviceText());
    auto askingRecorder = s->recorder->hasPermission();
    const bool allowed = co_await std::move(askingRecorder);
    if (!allowed)
        throw DesktopVoiceException(noPermissionText());

    s->checkOpen();
    // A platform that restricts the microphone has none to offer.
    QList<Recorder::InputDevice> devices;
    if (status != PermissionService::Status::Restricted) {
        auto listing = s->recorder->listInputDevices();
        devices = co_await std::move(listing);
    }
    if (devices.isEmpty())
        throw DesktopVoiceException(noDeviceText());

    s->checkOpen();
    auto probing = s->recorder->isEncoderSupported(Recorder::Encoder::aacLc);
    const bool aacLc = co_await std::move(probing);

    s->checkOpen();
    const QString temporary = QDir::tempPath();
    s->checkOpen();
    QTemporaryDir made(QDir(temporary).filePath(QStringLiteral("marvo-voice-XXXXXX")));
    if (!made.isValid())
        throw std::runtime_error("no temporary folder");
    made.setAutoRemove(false);
    if (s->closed) {
        QDir().rmdir(made.path());
        co_return;
    }
    s->folder = made.path();
    s->file = QDir(s->folder).filePath(aacLc ? QStringLiteral("voice.m4a") : QStringLiteral("voice.wav"));

    Recorder::Configuration configuration;
    if (aacLc) {
        configuration.encoder = Recorder::Encoder::aacLc;
        configuration.sampleRate = 44100;
        configuration.bitRate = 96000;
    } else {
        configuration.encoder = Recorder::Encoder::wav;
        configuration.sampleRate = 16000;
        configuration.bitRate = 128000;
    }
    configuration.numChannels = 1;
    auto starting = s->recorder->start(configuration, s->file);
    co_await std::move(starting);
    if (s->closed) {
        // Disposed while the recorder was starting: it must not go on recording.
        try {
            auto cancelling = s->recorder->cancel();
            co_await std::move(cancelling);
        } catch (...) {
        }
    }
}

QCoro::Task<std::optional<QString>> MicrophoneVoiceCapture::stop()
{
    const std::shared_ptr<State> s = m_state;
    s->checkOpen();
    if (!s->recorder)
        co_return std::nullopt;
    auto stopping = s->recorder->stop();
    const std::optional<QString> written = co_await std::move(stopping);
    if (s->closed || !written || s->file.isEmpty())
        co_return std::nullopt;
    const QFileInfo file(s->file);
    if (!file.exists() || file.size() == 0)
        co_return std::nullopt;
    // A copy: returning the member itself would move it out of the capture, which still deletes it.
    const QString recorded = s->file;
    co_return recorded;
}

QCoro::Task<void> MicrophoneVoiceCapture::dispose()
{
    const std::shared_ptr<State> s = m_state;
    if (s->disposing)
        co_return;
    s->disposing = true;
    s->closed = true;
    if (s->recorder) {
        try {
            auto cancelling = s->recorder->cancel();
            co_await std::move(cancelling);
        } catch (...) {
        }
        try {
            auto disposing = s->recorder->dispose();
            co_await std::move(disposing);
        } catch (...) {
        }
    }
    if (!s->folder.isEmpty())
        removeVoiceDirectory(s->folder, s->file);
}
