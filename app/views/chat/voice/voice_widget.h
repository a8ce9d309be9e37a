#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class DesktopVoiceCapture;
class DesktopVoiceControls;

// The voice mode of the chat input: the desktop recorder (DesktopVoiceControls, 40 high) on the default
// microphone. A finished recording goes to the send callback (recorded file's path, length in whole
// seconds), which answers whether the message went out; a recording that is about to start stops every
// voice message being played. Leaving the voice mode, or the chat, throws away a recording not yet sent.
class VoiceWidget : public QWidget {
    Q_OBJECT
public:
    using SendCallback = std::function<QCoro::Task<bool>(QString path, int seconds)>;
    using CaptureFactory = std::function<std::shared_ptr<DesktopVoiceCapture>()>;

    static constexpr int kHeight = 40;

    // Records with MicrophoneVoiceCapture (or the override's capture).
    explicit VoiceWidget(SendCallback send, QWidget *parent = nullptr);
    VoiceWidget(SendCallback send, CaptureFactory captureFactory, QWidget *parent = nullptr);

    // The capture that voice modes made from now on record with, in place of the microphone (empty: the
    // microphone again); it lets the recorder run where there is no audio hardware.
    static void setCaptureFactoryOverride(CaptureFactory factory);

    const SendCallback &sendCallback() const { return m_send; }
    DesktopVoiceControls *controls() const { return m_controls; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void hideEvent(QHideEvent *event) override;

private:
    SendCallback m_send;
    DesktopVoiceControls *m_controls = nullptr;
};
