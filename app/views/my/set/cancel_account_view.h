#pragma once

#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include "app/views/my/set/widgets/settings_scroll_page.h"

class AuthForm;
class PillButton;
class QLineEdit;
class QToolButton;

// The account cancellation: the conditions, the login password as the user's consent, and the button.
// When the service agrees, this installation signs out with the shared clear sequence and the login page
// is left alone on the root navigator. The list of accounts used on this computer is not touched.
class CancelAccountView : public SettingsScrollPage {
    Q_OBJECT
public:
    static constexpr int kFieldHeight = 52;
    static constexpr int kButtonHeight = 46;

    explicit CancelAccountView(QWidget *parent = nullptr);

    // The button's action: an empty password only gets a toast; otherwise the request, and on success the
    // clear sequence and the login page. A press while one runs does nothing.
    QCoro::Task<void> handleSubmit();

    // "pwd" (the typed text) and "isVisiblePwd" (true while the text is hidden).
    const QVariantMap &form() const;
    QLineEdit *passwordField() const { return m_password; }
    QToolButton *eyeButton() const { return m_eye; }
    PillButton *button() const { return m_button; }

private:
    void _toggleVisible();

    AuthForm *m_form = nullptr;
    QLineEdit *m_password = nullptr;
    QToolButton *m_eye = nullptr;
    PillButton *m_button = nullptr;
    bool m_submitting = false;
};
