#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/desktop/desktop_diagnostics.h"
#include "app/startup/desktop_startup_step.h"
#include "app/utils/shared_outcome.h"

class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class DesktopDiagnosticsButton;
class StartupSpinner;

// A step attempt that outlived its time-out.
class StartupTimeout : public TracedError {
public:
    explicit StartupTimeout(std::source_location where = std::source_location::current()) : TracedError(where)
    {
    }
    QString typeName() const override { return QStringLiteral("_StartupTimeout"); }
    const char *what() const noexcept override { return "start-up step timed out"; }
};

// The start-up screen: runs the steps strictly one after another, each raced against `stepTimeout`,
// shows which one runs, offers a retry after a failure and finally shows the app root in its own place.
//
// A timed-out step keeps its attempt in flight and the retry waits for that very attempt again; an error
// makes the retry call the step's action afresh; passed steps never run again; one run at a time.
class DesktopStartup : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(QWidget *context)>;

    DesktopStartup(QList<DesktopStartupStep> steps, Builder builder, std::chrono::milliseconds stepTimeout,
                   QWidget *parent = nullptr);
    ~DesktopStartup() override;

    // Runs or resumes the sequence; never fails to its caller. The first paint and "重试" call it.
    QCoro::Task<void> _start();

    const QList<DesktopStartupStep> &steps() const { return m_steps; }
    std::chrono::milliseconds stepTimeout() const { return m_stepTimeout; }
    int stepIndex() const { return _stepIndex; }
    bool isRunning() const { return _isRunning; }
    bool hasFailed() const { return _hasFailed; }
    QWidget *builtApp() const { return _builtApp; }
    // The status line as shown.
    QString statusText() const;
    // Made at the first failure; null before it and once the app root is shown.
    QPushButton *retryButton() const { return m_retryButton; }
    DesktopDiagnosticsButton *diagnosticsButton() const { return m_diagnosticsButton; }
    QWidget *spinner() const;

signals:
    // After every state change (tests and the host's layout follow it).
    void stateChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void ensureFailureControls();
    void onFirstFrame();
    QString currentLabel() const;
    DesktopDiagnostics &_diagnostics() const { return DesktopDiagnostics::instance(); }

    const QList<DesktopStartupStep> m_steps;
    const Builder m_builder;
    const std::chrono::milliseconds m_stepTimeout;

    int _stepIndex = 0;
    // The attempt of the current step; kept after a time-out so the retry waits for it instead of calling
    // the action again.
    std::optional<SharedOutcome<void>> _pendingAttempt;
    bool _isRunning = false;
    bool _hasFailed = false;
    QPointer<QWidget> _builtApp;
    bool m_firstFrameSeen = false;

    QStackedLayout *m_stack = nullptr;
    QWidget *m_page = nullptr;
    QLabel *m_status = nullptr;
    StartupSpinner *m_spinner = nullptr;
    QVBoxLayout *m_failureControls = nullptr;
    QPushButton *m_retryButton = nullptr;
    DesktopDiagnosticsButton *m_diagnosticsButton = nullptr;
};
