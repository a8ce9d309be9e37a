/*
 * Shows a waiting page while the start-up steps run in order, then replaces that page with the
 * widget the builder returns. The first paint queues _start(), which walks _stepIndex through the
 * steps and keeps its state in the members; rebuild() turns that state into text and visible
 * controls and then emits stateChanged(). A failure ends the run but leaves _stepIndex where it
 * was, so the retry button calls the same _start() and it goes on from there. The widget can be
 * destroyed during a wait, so code after a co_await checks `self` before it touches a member.
 */
#include "app/startup/desktop_startup.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

#include "app/desktop/desktop_diagnostics_button.h"
#include "app/startup/startup_spinner.h"
#include "app/utils/detached_task.h"
#include "l10n/s.h"

namespace {

// Gives the event names "startup.<id>", "startup.<id>.failed" and, once the root is built,
// "startup.ready".
const QString kEventPrefix = QStringLiteral("startup.");

// Turns a null result of the builder into an exception, so that it takes the same failure path as
// a builder that throws.
class AppBuildError : public TracedError {
public:
    // The default argument is evaluated at the throw, so `where` names the throwing line and not
    // this constructor.
    explicit AppBuildError(std::source_location where = std::source_location::current()) : TracedError(where)
    {
    }
    QString typeName() const override { return QStringLiteral("AppBuildError"); }
    const char *what() const noexcept override { return "the app root builder returned no widget"; }
};

} // namespace

DesktopStartup::DesktopStartup(QList<DesktopStartupStep> steps, Builder builder,
                               std::chrono::milliseconds stepTimeout, QWidget *parent)
    : QWidget(parent), m_steps(std::move(steps)), m_builder(std::move(builder)), m_stepTimeout(stepTimeout)
{
    setWindowTitle(QStringLiteral("Telvi"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_page = new QWidget(this);
    // Makes the page opaque, which is why the first frame is normally noticed in eventFilter() and
    // not in paintEvent().
    m_page->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(m_page);
    column->addStretch(1);

    auto *name = new QLabel(QStringLiteral("Telvi"), m_page);
    QFont nameFont = name->font();
    nameFont.setPixelSize(30);
    name->setFont(nameFont);
    name->setAlignment(Qt::AlignHCenter);
    column->addWidget(name, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    m_status = new QLabel(m_page);
    // Step labels are shown literally; a "<" in one is not taken for markup.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_status, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    m_spinner = new StartupSpinner(m_page);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    // "重试" and the diagnostics button join here after a failure. Built only then: the first frame draws
    // what a start that goes well shows, and measures and styles nothing else.
    m_failureControls = new QVBoxLayout;
    m_failureControls->setContentsMargins(0, 0, 0, 0);
    m_failureControls->setSpacing(8);
    column->addLayout(m_failureControls);
    column->addStretch(1);

    rebuild();
    m_stack->addWidget(m_page);
    m_page->installEventFilter(this);
}

// Called by rebuild() on each failure; the first test keeps it to one pair of buttons and does
// nothing once the page is gone.
void DesktopStartup::ensureFailureControls()
{
    if (m_retryButton || !m_page)
        return;
    m_retryButton = new QPushButton(S::current()->general_retry(), m_page);
    m_retryButton->setDefault(true);
    // A pill: the radius is half the height (text 20 + padding 2 × 8).
    m_retryButton->setStyleSheet(QStringLiteral(
        "QPushButton{background:palette(highlight);color:palette(highlighted-text);border:none;"
        "border-radius:18px;padding:8px 24px;min-height:20px;}"));
    connect(m_retryButton, &QPushButton::clicked, this,
            [this] { startDetached(_start(), "DesktopStartup::_start (retry)"); });
    m_failureControls->addWidget(m_retryButton, 0, Qt::AlignHCenter);
    m_diagnosticsButton = new DesktopDiagnosticsButton(m_page);
    m_failureControls->addWidget(m_diagnosticsButton, 0, Qt::AlignHCenter);
}

DesktopStartup::~DesktopStartup() = default;

QWidget *DesktopStartup::spinner() const
{
    return m_spinner;
}

// The index equals the step count while the root is being built: with three steps, 0 to 2 give
// their own labels and 3 gives the app label.
QString DesktopStartup::currentLabel() const
{
    return _stepIndex < m_steps.size() ? m_steps.at(_stepIndex).label : S::current()->startup_step_app();
}

QString DesktopStartup::statusText() const
{
    return m_status ? m_status->text() : QString();
}

void DesktopStartup::rebuild()
{
    // After the root has taken over there is no page to update, and only the signal remains.
    if (m_page) {
        m_status->setText(_hasFailed ? S::current()->startup_failed(currentLabel())
                                     : S::current()->startup_starting(currentLabel()));
        // Hiding the spinner also stops its animation, through its hideEvent().
        m_spinner->setVisible(!_hasFailed);
        if (_hasFailed)
            ensureFailureControls();
        // Once made, the buttons are hidden during a retry and not deleted, so a later failure
        // shows the same pair again.
        if (m_retryButton) {
            m_retryButton->setVisible(_hasFailed);
            m_diagnosticsButton->setVisible(_hasFailed);
        }
    }
    emit stateChanged();
}

void DesktopStartup::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    onFirstFrame();
}

bool DesktopStartup::eventFilter(QObject *watched, QEvent *event)
{
    // The opaque page covers this widget, so Qt paints the page and skips this one.
    if (watched == m_page && event->type() == QEvent::Paint)
        onFirstFrame();
    return QWidget::eventFilter(watched, event);
}

void DesktopStartup::onFirstFrame()
{
    if (m_firstFrameSeen)
        return;
    // Set before the timer is queued, so further paints in the meantime don't queue a second
    // start.
    m_firstFrameSeen = true;
    // Start after this frame is on screen, not from inside the paint.
    QTimer::singleShot(0, this, [this] { startDetached(_start(), "DesktopStartup::_start"); });
}

QCoro::Task<void> DesktopStartup::_start()
{
    if (_isRunning)
        co_return;
    QPointer<DesktopStartup> self(this);
    _isRunning = true;
    _hasFailed = false;
    rebuild();

    // Fetched before the first wait, because a failure is still recorded when the widget has gone
    // and _diagnostics() can't be called.
    DesktopDiagnostics &diagnostics = _diagnostics();
    const int stepCount = static_cast<int>(m_steps.size());
    std::exception_ptr failure;
    bool timedOut = false;
    QString failedName;

    while (_stepIndex < stepCount) {
        // Copied: the screen may be gone when the wait ends.
        const DesktopStartupStep step = m_steps.at(_stepIndex);
        // Recorded per attempt: a step that timed out and is retried appears again.
        diagnostics.record(kEventPrefix + step.id);
        if (!_pendingAttempt)
            _pendingAttempt = SharedOutcome<void>::run(step.action);
        // A local copy, since error() is read below before `self` is checked.
        const SharedOutcome<void> attempt = *_pendingAttempt;
        auto waiting = attempt.waitFor(m_stepTimeout);
        const bool settled = co_await std::move(waiting);
        if (!settled) {
            timedOut = true;
            failure = std::make_exception_ptr(StartupTimeout());
            failedName = step.id;
            break;
        }
        // Tested before `self`, so that a step's error reaches diagnostics even when the screen
        // has been destroyed.
        if (attempt.error()) {
            failure = attempt.error();
            failedName = step.id;
            break;
        }
        if (!self)
            co_return; // passed after the screen went away: nothing more to record
        // Must be emptied before the next round; otherwise the next step would find this settled
        // attempt and its own action would never be called.
        _pendingAttempt.reset();
        ++_stepIndex;
        rebuild();
    }

    // With all steps passed, a retry after a failed build skips the loop and comes straight here,
    // calling the builder again.
    if (!failure && self) {
        try {
            QWidget *root = m_builder(this);
            if (!root)
                throw AppBuildError();
            diagnostics.record(kEventPrefix + QStringLiteral("ready"));
            _builtApp = root;
            // The root is current before the page is removed, so the layout goes directly from one
            // to the other.
            m_stack->addWidget(root);
            m_stack->setCurrentWidget(root);
            m_stack->removeWidget(m_page);
            // removeWidget() doesn't delete the page. Deletion is deferred because a retry that
            // only rebuilds the root runs inside the clicked signal of a button on this very page.
            m_page->deleteLater();
            // The page takes its children with it; the null pointers keep the rebuild() below and
            // the accessors off them.
            m_page = nullptr;
            m_status = nullptr;
            m_spinner = nullptr;
            m_failureControls = nullptr;
            m_retryButton = nullptr;
            m_diagnosticsButton = nullptr;
            root->setFocus();
        } catch (...) {
            failure = std::current_exception();
            failedName = QStringLiteral("app");
        }
    }

    if (failure) {
        // An error drops the attempt so that the retry calls the action anew; a time-out keeps it.
        if (self && !timedOut)
            _pendingAttempt.reset();
        diagnostics.recordException(kEventPrefix + failedName + QStringLiteral(".failed"), failure);
        if (self)
            _hasFailed = true;
    }
    if (self) {
        // Cleared before rebuild(), whose signal lets listeners read the final state.
        _isRunning = false;
        rebuild();
    }
}
