#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "app/views/auth/entity/login_info.h"

class Navigator;
class QLabel;
class QPainter;
class QPushButton;
class QVBoxLayout;
class SpinKitCircle;

// The launch page (route "/loginHelp"), the app's first page and where account switching starts over.
// After its first frame it runs the consent-time setup once per process and restores the kept login: with
// a stored user id and token the home page opens at once and the login is re-validated in the background
// by a silent re-login; without them the password login page opens alone. An error of the restore itself
// shows a card to retry or to go to the login page.
class LoginHelp : public QWidget {
    Q_OBJECT
public:
    // The only trace of a background re-login that raised.
    static inline const char kVerifyUnavailableLine[] = "后台登录验证暂不可用，保留当前账号的本地会话";

    explicit LoginHelp(QWidget *parent = nullptr);

    // One restore attempt; also the action of "重试". Does nothing while one runs.
    QCoro::Task<void> checkLogin();
    // Signs the client out locally (headers, current user) and shows the login page alone; the kept login
    // stays stored. Also the action of "返回登录".
    void _openLogin();
    // The silent re-login on `navigator`'s own context (it outlives this page); its errors end here as a
    // debug line, leaving the restored sign-in as it is.
    static QCoro::Task<void> _verifyCachedLogin(QPointer<Navigator> navigator, LoginInfo info);

    bool isBusy() const { return m_busy; }
    bool hasFailed() const { return m_failed; }
    SpinKitCircle *spinner() const { return m_spinner; }
    // Null until the first failure.
    QWidget *retryCard() const { return m_card; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *backToLoginButton() const { return m_back; }

signals:
    // The busy or failed flag changed.
    void stateChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onFirstFrame();
    void setFlags(bool busy, bool failed);
    void buildRetryCard();
    // The launch background: a blue gradient with two soft light discs covering a page of `page`.
    static void paintBackground(QPainter &painter, const QSize &page);

    bool m_busy = false;
    bool m_failed = false;
    bool m_firstFrameSeen = false;
    SpinKitCircle *m_spinner = nullptr;
    QVBoxLayout *m_layout = nullptr;
    // The retry card and its parts exist from the first failure on.
    QWidget *m_card = nullptr;
    QLabel *m_cardText = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_back = nullptr;
};
