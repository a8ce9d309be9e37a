#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/utils/app_lifecycle_state.h"

class DesktopVoiceCapture;
class Navigator;
class QAbstractButton;
class QToolButton;

// The voice recorder of the chat input on the desktop: one row, 40 high. One click starts recording the
// default microphone, the next stops it, the third sends the file (its path and whole seconds go to onSend);
// the cancel button on the right throws the recording away at any point before sending. The row ticks every
// second while recording (on ui_clock), stops by itself at kMaxSeconds and throws away recordings under one
// second. Failures end in the idle row with their text on the button. A recording never outlives the chat:
// the app being hidden, paused or detached, the chat's page being covered, or the row going away discards
// it; only a send in progress is let finish.
class DesktopVoiceControls : public QWidget {
    Q_OBJECT
public:
    enum class Phase { idle, starting, recording, stopping, ready, sending, cancelling };
    Q_ENUM(Phase)

    using SendCallback = std::function<QCoro::Task<bool>(QString path, int seconds)>;
    using CaptureFactory = std::function<std::shared_ptr<DesktopVoiceCapture>()>;

    static constexpr int kHeight = 40;
    static constexpr int kMaxSeconds = 120;
    static constexpr std::chrono::milliseconds kTick{1000};

    DesktopVoiceControls(SendCallback onSend, std::function<void()> onRecordingStarted,
                         CaptureFactory captureFactory, QWidget *parent = nullptr);
    ~DesktopVoiceControls() override;

    Phase phase() const { return m_phase; }
    int elapsedSeconds() const { return m_elapsed; }
    std::optional<QString> errorText() const { return m_error; }
    // The text button's label (also its tooltip), and whether it can be pressed.
    QString label() const;
    bool buttonEnabled() const;
    bool cancelVisible() const;
    QAbstractButton *button() const { return m_button; }
    QToolButton *cancelButton() const { return m_cancel; }

    // The lifecycle reaction: hidden, paused and detached discard the recording.
    void didChangeAppLifecycleState(AppLifecycleState state);
    // Throws away the recording in hand (the voice mode is being left).
    void discard();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<void> _start();
    QCoro::Task<void> _stop();
    QCoro::Task<void> _send();
    QCoro::Task<void> _discard(std::optional<QString> error = std::nullopt);
    bool _owns(const std::shared_ptr<DesktopVoiceCapture> &capture) const;
    bool routeIsCurrent() const;
    void watchRoute();
    void onPressed();
    void startTicker();
    void armTick(quint64 generation, int count);
    void cancelTicker();
    void refresh();

    SendCallback m_onSend;
    std::function<void()> m_onRecordingStarted;
    CaptureFactory m_captureFactory;

    Phase m_phase = Phase::idle;
    std::shared_ptr<DesktopVoiceCapture> m_capture;
    std::optional<QString> m_recordedFile;
    int m_elapsed = 0;
    std::optional<QString> m_error;
    // Bumped to cancel the ticker: a tick armed before belongs to no ticker any more.
    quint64 m_tickerGeneration = 0;
    bool m_mounted = true;

    QAbstractButton *m_button = nullptr;
    QToolButton *m_cancel = nullptr;
    QPointer<Navigator> m_navigator;
};
