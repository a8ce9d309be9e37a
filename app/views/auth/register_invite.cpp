/*
 * Takes an invite code, has ApiLogin check it and opens CodeLogin with that code when the check
 * succeeds. Button and Return key both enter submit(), which refuses empty input and starts
 * verify() detached; setVerifying() keeps the flag, the inputs and the button text in step for the
 * length of the run.
 */
#include "app/views/auth/register_invite.h"

#include <QLineEdit>
#include <QPointer>

#include "app/api/api_login.h"
#include "app/router/router_manager.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/text_toast.h"
#include "app/views/auth/code_login.h"
#include "app/views/auth/widgets/pill_button.h"
#include "l10n/s.h"

RegisterInvite::RegisterInvite(QWidget *parent)
    : AuthFormPage(S::current()->register_invite_title(), S::current()->register_invite_subtitle(), Options{},
                   parent)
{
    setObjectName(QStringLiteral("RegisterInvite"));
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("registerInviteField"));
    m_field->setPlaceholderText(S::current()->register_invite_hint());
    m_field->setFrame(false);
    m_field->setFixedHeight(48);
    m_field->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    QFont f = m_field->font();
    f.setPixelSize(16);
    m_field->setFont(f);
    // Filled with the card colour and without a visible border.
    m_field->setStyleSheet(
        QStringLiteral("QLineEdit{background:%1;border:none;padding:0 12px;border-radius:8px;}")
            .arg(ThemeManager::currentCardColor().name(QColor::HexArgb)));
    addToColumn(m_field);

    m_button = new PillButton(S::current()->reset_psw_next());
    m_button->setObjectName(QStringLiteral("registerInviteSubmit"));
    m_button->setColor(PillButton::primary(true));
    addMainButton(m_button);

    connect(m_button, &QAbstractButton::clicked, this, &RegisterInvite::submit);
    connect(m_field, &QLineEdit::returnPressed, this, &RegisterInvite::submit);
}

void RegisterInvite::submit()
{
    // Guards direct calls of this public method as well, which disabled widgets alone would not
    // stop.
    if (m_verifying)
        return;
    const QString invitCode = m_field->text().trimmed();
    if (invitCode.isEmpty()) {
        TextToast::show(this, S::current()->register_invite_hint());
        return;
    }
    startDetached(verify(invitCode), "RegisterInvite: verify");
}

void RegisterInvite::setVerifying(bool verifying)
{
    m_verifying = verifying;
    m_field->setEnabled(!verifying);
    m_button->setEnabled(!verifying);
    m_button->setText(verifying ? S::current()->auth_verifying() : S::current()->reset_psw_next());
    m_button->update();
}

// The code is taken by value so that it lives in the coroutine's frame across the suspensions,
// after submit() has returned.
QCoro::Task<void> RegisterInvite::verify(QString invitCode)
{
    QPointer<RegisterInvite> self(this);
    setVerifying(true);
    try {
        auto checking = ApiLogin::instance().checkRegisterInvite(invitCode); // docs/coroutines.md
        const BaseResponse response = co_await std::move(checking);
        // An unsuccessful reply opens nothing and just falls through to enabling the inputs again.
        if (self && response.isSuccess()) {
            auto next = RouterManager::navigateTo(this, new CodeLogin(true, invitCode));
            // Navigation is awaited too, so the inputs stay disabled until it finishes.
            co_await std::move(next);
        }
    } catch (...) {
        // The inputs are restored before the error travels on to the detached runner, otherwise
        // the page would stay locked after a failed request.
        if (self)
            self->setVerifying(false);
        throw;
    }
    if (self)
        setVerifying(false);
}
