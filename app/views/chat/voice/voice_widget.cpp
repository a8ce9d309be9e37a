/*
 * Hosts the desktop recorder inside the chat input and connects it to its surroundings. The
 * recorder gets three things at construction: a send function wrapping the page's callback, a
 * function that fires the pause event on the bus, and a factory for its capture. Hiding the widget
 * from within the application discards the recording.
 */
#include "app/views/chat/voice/voice_widget.h"

#include <QHideEvent>
#include <QVBoxLayout>

#include <utility>

#include "app/desktop/desktop_voice_controls.h"
#include "app/desktop/microphone_voice_capture.h"
#include "app/event/chat_voice_pause_event.h"
#include "app/event/event_bus.h"
#include "app/main.h"
#include "engine/process_state.h"

namespace {

VoiceWidget::CaptureFactory &captureFactoryOverride()
{
    // Built at first use, so the order of static initialisation does not matter.
    static VoiceWidget::CaptureFactory factory;
    return factory;
}

PROCESS_STATE_RESET("VoiceWidget capture override", [] { captureFactoryOverride() = nullptr; });

// The parameters are taken by value, so they stay in the coroutine while the send is awaited. An
// empty callback answers false, as a failed send does.
QCoro::Task<bool> sendThrough(VoiceWidget::SendCallback send, QString path, int seconds)
{
    if (!send)
        co_return false;
    auto sending = send(std::move(path), seconds);
    const bool sent = co_await std::move(sending);
    co_return sent;
}

} // namespace

// The override is read here, once; changing it later leaves existing widgets as they are.
VoiceWidget::VoiceWidget(SendCallback send, QWidget *parent)
    : VoiceWidget(std::move(send), captureFactoryOverride() ? captureFactoryOverride() : CaptureFactory([] {
                      return std::make_shared<MicrophoneVoiceCapture>();
                  }),
                  parent)
{
}

void VoiceWidget::setCaptureFactoryOverride(CaptureFactory factory)
{
    captureFactoryOverride() = std::move(factory);
}

VoiceWidget::VoiceWidget(SendCallback send, CaptureFactory captureFactory, QWidget *parent)
    : QWidget(parent), m_send(std::move(send))
{
    setObjectName(QStringLiteral("voice-recorder"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The lambda holds its own copy of the callback, so it does not depend on this widget's
    // members.
    SendCallback sender = m_send;
    m_controls = new DesktopVoiceControls(
        [sender](QString path, int seconds) { return sendThrough(sender, std::move(path), seconds); },
        [] { app_main::eventBus().fire(ChatVoicePauseEvent{}); }, std::move(captureFactory), this);
    column->addWidget(m_controls);
}

QSize VoiceWidget::sizeHint() const
{
    return {200, kHeight};
}

QSize VoiceWidget::minimumSizeHint() const
{
    return {kHeight * 2, kHeight};
}

void VoiceWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Leaving the voice mode (or the chat page going out of view); a minimised window is the lifecycle's.
    if (!event->spontaneous())
        m_controls->discard();
}
