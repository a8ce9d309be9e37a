/*
 * Asks a question with a cancel and a confirm button and runs an asynchronous action on
 * confirmation. confirm() blocks further presses and starts a detached coroutine, which awaits the
 * action, dismisses the dialog if the result is true and reports through actionFinished; the
 * constructor's handler for that signal unlocks the button. The dialog can be deleted while the
 * action is running, so the coroutine holds it by QPointer and keeps its own copy of the action.
 */
#include "app/components/confirm_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/components/dialog_button_row.h"
#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/pane_scope.h"
#include "l10n/s.h"

namespace {

constexpr int kConfirmRadius = 12;
const QColor kConfirmPrimary(0x00, 0x63, 0xFF);

QLabel *confirmLabel(const QString &text, int pixelSize, bool bold, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    // Plain text shows a message containing markup characters exactly as given.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ThemeManager::currentTextColor());
    label->setPalette(palette);
    return label;
}

// Runs the action held in this frame (so its captures outlive a dialog closed meanwhile) and closes the
// dialog when the action asks for it and the dialog is still there.
QCoro::Task<void> runConfirmAction(QPointer<ConfirmDialog> dialog, ConfirmDialog::Action action)
{
    // An escaping error still frees the button; the shared helper reports the error.
    struct Release {
        QPointer<ConfirmDialog> dialog;
        bool answered = false;
        // Runs as the coroutine frame unwinds. If the action threw, `answered` is still false and
        // the dialog hears that the action ended without closing it.
        ~Release()
        {
            if (dialog && !answered)
                emit dialog->actionFinished(false);
        }
    } release{dialog};
    const bool close = co_await action();
    // Set as soon as the action has returned, so the destructor does not report a second time.
    release.answered = true;
    // The dialog may have been deleted while the action was awaited; there is nobody left to tell.
    if (!dialog)
        co_return;
    if (close)
        dialog->dismiss();
    emit dialog->actionFinished(close);
}

} // namespace

ConfirmDialog::ConfirmDialog(const QString &message, Action action, QWidget *parent)
    : QWidget(parent), m_action(std::move(action))
{
    setObjectName(QStringLiteral("ConfirmDialog"));
    // Leaves the area outside the rounded corners see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(20, 24, 20, 22);
    column->setSpacing(12);
    m_title = confirmLabel(QString(), 17, true, QStringLiteral("confirmTitle"), this);
    // A hidden label takes neither height nor spacing in the layout, so a dialog without a title
    // has no gap at the top.
    m_title->setVisible(false);
    column->addWidget(m_title);
    m_message = confirmLabel(message, 15, false, QStringLiteral("confirmMessage"), this);
    column->addWidget(m_message, 1);
    outer->addLayout(column, 1);

    const dialog_button_row::Buttons buttons = dialog_button_row::add(
        outer, this, {S::current()->cancel(), QStringLiteral("confirmCancel"), QColor(0x99, 0x99, 0x99)},
        {S::current()->sure(), QStringLiteral("confirmOk"), kConfirmPrimary});
    m_cancel = buttons.cancel;
    m_confirm = buttons.confirm;

    connect(m_cancel, &QPushButton::clicked, this, &ConfirmDialog::dismiss);
    connect(m_confirm, &QPushButton::clicked, this, &ConfirmDialog::confirm);
    // Reached after a normal end and after an error alike. When the action returned false the
    // dialog stays open and can be confirmed again.
    connect(this, &ConfirmDialog::actionFinished, this, [this] {
        m_running = false;
        m_confirm->setEnabled(true);
    });
}

void ConfirmDialog::setTitle(const QString &title)
{
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
}

void ConfirmDialog::confirm()
{
    // A second press during a run is ignored. With an empty action, confirming does nothing and
    // the dialog stays open.
    if (m_running || !m_action)
        return;
    m_running = true;
    m_confirm->setEnabled(false);
    startDetached(runConfirmAction(QPointer<ConfirmDialog>(this), m_action), "ConfirmDialog: action");
}

void ConfirmDialog::dismiss()
{
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this);
}

QCoro::Task<void> ConfirmDialog::show(QWidget *context, ConfirmDialog *dialog)
{
    NavigatorDialogOptions options;
    // From a detail pane the dialog is not sent to the root navigator; from elsewhere it is.
    options.useRootNavigator = !pane_scope::isInDetailPane(context);
    co_await Navigator::showDialog(context, dialog, options);
}

// Returns without waiting for the dialog to finish. The returned pointer turns null once the
// dialog is deleted, so callers have to check it before use.
QPointer<ConfirmDialog> ConfirmDialog::open(QWidget *context, const QString &message, Action action)
{
    QPointer<ConfirmDialog> dialog = new ConfirmDialog(message, std::move(action));
    startDetached(show(context, dialog), "ConfirmDialog: show");
    return dialog;
}

QSize ConfirmDialog::sizeHint() const
{
    // The wrapped labels make the height depend on the width, so it is asked for at the fixed
    // width. A result of 120 becomes 150, while 210 stays as it is.
    const int h =
        layout()->hasHeightForWidth() ? layout()->heightForWidth(kWidth) : layout()->sizeHint().height();
    return QSize(kWidth, std::max(h, 150));
}

void ConfirmDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kConfirmRadius, kConfirmRadius);
    painter.fillPath(path, ThemeManager::currentCardColor());
}
