/*
 * Covers its parent with a filled surface and lets a guardian end youth mode by PIN. The button
 * and Enter in the field both start the same coroutine, which hands the PIN to the service and
 * waits for the answer. A refusal shows the error line here; on success the guard, told by the
 * service, removes the panel, so the coroutine must expect to outlive it. The event handlers at
 * the end keep input from travelling on to the parent, and Tab circles among the panel's own
 * controls.
 */
#include "app/views/my/set/youth_mode_locked_panel.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/my/set/youth_mode_icon.h"
#include "app/views/my/set/youth_mode_pin_field.h"
#include "app/views/my/set/youth_mode_service.h"
#include "l10n/s.h"

namespace {
constexpr int kLockedPanelColumnWidth = 320;
}

YouthModeLockedPanel::YouthModeLockedPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("youthModeLockPanel"));
    // Not marked opaque, although it fills itself: the pages beneath still draw their frames, and the launch
    // page starts the sign-in check at its first frame. Marked opaque, a start during the rest period stayed
    // on the launch page beneath the panel and never reached the home shell.
    // Clicks on its empty parts keep the focus inside rather than leaving it where it was.
    setFocusPolicy(Qt::ClickFocus);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, ThemeManager::currentTextColor());
    setPalette(pal);

    auto *outer = new QVBoxLayout(this);
    // This stretch and the one added last share the spare height equally, which centres the column
    // vertically.
    outer->addStretch(1);
    auto *column = new QWidget(this);
    column->setFixedWidth(kLockedPanelColumnWidth);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(new YouthModeIcon(YouthModeIcon::Kind::moon, 64, theme_constants::accentColor, column),
                      0, Qt::AlignHCenter);

    auto *title = new QLabel(S::current()->youth_lock_title(), column);
    title->setObjectName(QStringLiteral("youthModeLockTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);

    m_reason = new QLabel(column);
    m_reason->setObjectName(QStringLiteral("youthModeLockReason"));
    m_reason->setTextFormat(Qt::PlainText);
    m_reason->setAlignment(Qt::AlignCenter);
    // The reason comes from the service and may be longer than the column is wide.
    m_reason->setWordWrap(true);
    m_reason->setStyleSheet(QStringLiteral("color:#8A9099;font-size:14px;"));
    layout->addWidget(m_reason);
    layout->addSpacing(10);

    m_pin = new YouthModePinField(S::current()->youth_lock_pin_hint(), column);
    layout->addWidget(m_pin);
    m_error = new QLabel(column);
    m_error->setObjectName(QStringLiteral("youthModeLockError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setStyleSheet(QStringLiteral("color:#E53935;font-size:12px;"));
    m_error->hide();
    layout->addWidget(m_error);

    m_disable = new QPushButton(S::current()->youth_lock_disable(), column);
    m_disable->setObjectName(QStringLiteral("youthModeLockDisable"));
    m_disable->setFixedHeight(48);
    m_disable->setCursor(Qt::PointingHandCursor);
    m_disable->setAutoDefault(false);
    m_disable->setDefault(false);
    m_disable->setStyleSheet(QStringLiteral("QPushButton{background:#0063FF;color:white;border:none;"
                                            "border-radius:8px;font-size:16px;}"
                                            "QPushButton:pressed{background:#0052D6;}"));
    layout->addWidget(m_disable);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    connect(m_disable, &QPushButton::clicked, this,
            [this] { startDetached(_disableMode(), "YouthModeLockedPanel::_disableMode"); });
    // Enter and a click can come in quick succession; m_busy in _disableMode() turns the second
    // start into a no-op.
    connect(m_pin, &QLineEdit::returnPressed, this,
            [this] { startDetached(_disableMode(), "YouthModeLockedPanel::_disableMode"); });
    // The guard calls setFocus() on the panel itself, and the proxy passes that on to the PIN
    // field, so typing can begin at once.
    setFocusProxy(m_pin);
    // Fills in the reason for the first showing; while the lock lasts the guard calls this again
    // on each notification of the service.
    refresh();
}

void YouthModeLockedPanel::refresh()
{
    m_reason->setText(YouthModeService::instance().lockReason());
}

QString YouthModeLockedPanel::error() const
{
    return m_error->text();
}

void YouthModeLockedPanel::setError(const QString &error)
{
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
}

QCoro::Task<void> YouthModeLockedPanel::_disableMode()
{
    // One attempt at a time: a start during a running one returns without a message and without
    // disableFinished.
    if (m_busy)
        co_return;
    m_busy = true;
    // The panel can be destroyed while the coroutine is suspended, so after the co_await its
    // members are reached through this guarded pointer only.
    QPointer<YouthModeLockedPanel> self(this);
    // Read before the wait, so typing during the attempt does not change what is checked.
    const QString pin = m_pin->text();
    bool disabled = false;
    try {
        auto attempt = YouthModeService::instance().disable(pin);
        disabled = co_await std::move(attempt);
    } catch (...) {
        // Without this reset a failed call would leave the panel refusing every later attempt. The
        // exception then goes on to whoever runs the task.
        if (self)
            self->m_busy = false;
        throw;
    }
    // On success the service has told the guard, which takes this panel away.
    if (!self)
        co_return;
    // The panel may still exist after success, as the guard removes it with deleteLater(); the
    // flag is therefore cleared for both outcomes.
    self->m_busy = false;
    if (!disabled)
        self->setError(S::current()->youth_pin_wrong());
    // Emitted last, with the error line already set: a slot may read error() or even delete the
    // panel, and nothing is touched afterwards.
    emit self->disableFinished(disabled);
}

void YouthModeLockedPanel::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), ThemeManager::currentCardColor());
}

bool YouthModeLockedPanel::focusNextPrevChild(bool next)
{
    // Tab and Shift+Tab go round the panel's own controls and never reach the app beneath.
    QList<QWidget *> chain;
    // The order of this list is the Tab order: the PIN field, then the button.
    for (QWidget *w : {static_cast<QWidget *>(m_pin), static_cast<QWidget *>(m_disable)}) {
        if (w->isEnabled() && w->isVisible())
            chain << w;
    }
    // Returning true tells Qt the key was handled; false would let the focus search go on in the
    // parent.
    if (chain.isEmpty())
        return true;
    const int at = chain.indexOf(focusWidget());
    const int count = int(chain.size());
    // With two controls, Tab goes from 0 to 1 and from 1 to (1 + 1) % 2 = 0. Backwards it adds
    // count - 1 instead of subtracting 1, because -1 % 2 is -1 in C++ and no valid index. When
    // neither control has the focus, the chain starts at 0.
    const int to = at < 0 ? 0 : (at + (next ? 1 : count - 1)) % count;
    chain.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// Whatever the controls leave reaches the panel and ends here, never the window's other parts.
void YouthModeLockedPanel::keyPressEvent(QKeyEvent *event)
{
    event->accept();
}

void YouthModeLockedPanel::keyReleaseEvent(QKeyEvent *event)
{
    event->accept();
}

void YouthModeLockedPanel::mousePressEvent(QMouseEvent *event)
{
    // QWidget's own handler ignores a press, which would send it on to the parent widget;
    // accepting it ends it here. The same goes for the other mouse handlers.
    event->accept();
}

void YouthModeLockedPanel::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void YouthModeLockedPanel::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void YouthModeLockedPanel::wheelEvent(QWheelEvent *event)
{
    // An ignored wheel turn would likewise climb to the parent; it also arrives here when a
    // control above the panel leaves it unused.
    event->accept();
}
