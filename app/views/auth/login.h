#pragma once

#include <QColor>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

#include "app/http/base_response.h"
#include "app/views/auth/agreement_dialog.h"
#include "app/views/auth/entity/login_info.h"

class AuthForm;
class ConsentRow;
class DesktopLoginLayout;
class LoginInputRow;
class Navigator;
class PillButton;
class QLabel;
class QLineEdit;
class QToolButton;

// The phone and password login page, in the desktop login frame. Its form lives in a small map ("tel",
// "pwd", "isVisiblePwd" — true while the password is hidden — and "agree"), starts empty on every visit and
// is never stored. The login button is always enabled; its colour says whether both fields are filled.
class Login : public QWidget, public OnDialogClickListener {
    Q_OBJECT
public:
    // How the page starts a login: ApiLogin's login unless a test puts something else here. The page does
    // not look at the outcome.
    using LoginCall = std::function<QCoro::Task<BaseResponse>(QPointer<QWidget> context, LoginInfo info)>;
    static void setLoginCall(LoginCall call);

    explicit Login(QWidget *parent = nullptr);

    QString title() const { return m_title; }
    DesktopLoginLayout *frame() const { return m_frame; }

    // The login button's action: checks the inputs in order, asks for consent, logs in.
    void handleSubmit();
    // The consent dialog's confirmation: consent given, and the login starts without a second check.
    void onConfirm() override;
    // Empties the phone field.
    void handleClear();

    const QVariantMap &form() const;
    QColor buttonColor() const;

    QLineEdit *phoneField() const;
    QLineEdit *passwordField() const;
    LoginInputRow *phoneRow() const { return m_phone; }
    LoginInputRow *passwordRow() const { return m_password; }
    QToolButton *clearMark() const { return m_clear; }
    QToolButton *eyeMark() const { return m_eye; }
    ConsentRow *consentRow() const { return m_consent; }
    PillButton *loginButton() const { return m_button; }
    QWidget *backButton() const { return m_back; }
    QLabel *forgetLink() const { return m_forget; }
    QLabel *codeLoginLink() const { return m_codeLogin; }
    QLabel *registerLink() const { return m_register; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void login();
    void updateBackButton();
    void openPage(QWidget *page);
    void openLegal(const QString &url);

    QString m_title;
    AuthForm *m_form = nullptr;
    DesktopLoginLayout *m_frame = nullptr;
    QWidget *m_back = nullptr;
    LoginInputRow *m_phone = nullptr;
    LoginInputRow *m_password = nullptr;
    QToolButton *m_clear = nullptr;
    QToolButton *m_eye = nullptr;
    ConsentRow *m_consent = nullptr;
    PillButton *m_button = nullptr;
    QLabel *m_forget = nullptr;
    QLabel *m_codeLogin = nullptr;
    QLabel *m_register = nullptr;
    QPointer<Navigator> m_watched;
};
