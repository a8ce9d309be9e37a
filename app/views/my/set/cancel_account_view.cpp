/*
 * Asks for the login password, sends the request to end the account and, once the service agrees,
 * puts the login page in place of everything else. The constructor builds the widgets and ties
 * them to an AuthForm, which carries the typed password and the hidden flag between the field, the
 * eye and the submit step. The button and the return key both start handleSubmit() as a detached
 * coroutine. The page may be deleted while that coroutine waits, so what it uses afterwards is
 * held in guarded pointers.
 */
#include "app/views/my/set/cancel_account_view.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/api/api_login.h"
#include "app/api/api_my_info.h"
#include "app/router/navigator.h"
#include "app/styles/f_style.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/text_toast.h"
#include "app/views/auth/login.h"
#include "app/views/auth/widgets/auth_form.h"
#include "app/views/auth/widgets/login_input_row.h"
#include "app/views/auth/widgets/pill_button.h"
#include "l10n/s.h"

namespace {

// The placeholder and the eye share this grey. fromRgba() reads the top byte as alpha, here FF for
// opaque.
const QColor kCancelAccountGrey = QColor::fromRgba(0xFF999999);
const char kCancelAccountLock[] = ":/assets/images/login/icon_login_psw.svg";
const char kCancelAccountEyeOpen[] = ":/assets/images/login/eye_open.svg";
const char kCancelAccountEyeClosed[] = ":/assets/images/login/eye_closed.svg";

// The lock, 17 by 22, in the primary blue. The login icons are loaded by the first tinted icon.
QPixmap cancelAccountLock(qreal dpr)
{
    // The returned icon is dropped; the call has to come before the open() below, because it makes
    // the icon resources available.
    LoginInputRow::tintedIcon(QString::fromLatin1(kCancelAccountLock), PillButton::kPrimary, 1, dpr);
    QFile file(QString::fromLatin1(kCancelAccountLock));
    // Without the file the caller gets a null pixmap; the label then stays blank but keeps its
    // fixed size, so the row does not shift.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    // The recolouring is a plain text replacement before the SVG is parsed: only colours written
    // exactly as #000000 change. HexRgb gives the same #rrggbb form, without alpha.
    svg.replace("#000000", PillButton::kPrimary.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    QPixmap pixmap(QSize(17, 22) * dpr);
    // A new QPixmap has undefined content, so it is cleared before the icon is drawn over part of
    // it.
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 2.5, 17, 17));
    }
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

// The rounded box around the password field, in the card colour.
class CancelAccountBox : public QWidget {
public:
    explicit CancelAccountBox(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(CancelAccountView::kFieldHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Half the height turns the short ends into half circles: 52 / 2 = 26.
        const qreal radius = CancelAccountView::kFieldHeight / 2.0;
        path.addRoundedRect(QRectF(rect()), radius, radius);
        // The colour is read at each paint, so a repaint after a theme change picks up the new
        // one. The text colours of this page are set once, when it is built.
        painter.fillPath(path, ThemeManager::currentCardColor());
    }
};

QLabel *cancelAccountText(const QString &text, double size, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Keeps Qt from detecting rich text, so markup characters in a translation are shown as they
    // are.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(qRound(size));
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, ThemeManager::currentTextColor());
    label->setPalette(pal);
    return label;
}

} // namespace

CancelAccountView::CancelAccountView(QWidget *parent)
    : SettingsScrollPage(S::current()->set_account_tip_4(), QMargins(16, 16, 16, 16), parent)
{
    setObjectName(QStringLiteral("CancelAccountView"));
    const S &s = *S::current();
    m_form =
        new AuthForm({{AuthForm::kPwd, QString()}, {AuthForm::kIsVisiblePwd, true}}, {AuthForm::kPwd}, this);

    QLabel *notice = cancelAccountText(s.cancel_account_notice(), FStyle::fontSize16(), content());
    notice->setObjectName(QStringLiteral("cancelAccountNotice"));
    column()->addWidget(notice);
    column()->addSpacing(10);
    const QString points[] = {
        s.cancel_account_point_1(),
        s.cancel_account_point_2(),
        s.cancel_account_point_3(),
    };
    // The gap goes before each point but the first, which leaves 4 pixels between points and none
    // above them. The object names count from 1: i = 0 becomes cancelAccountPoint1.
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            column()->addSpacing(4);
        QLabel *point = cancelAccountText(points[i], FStyle::fontSize14(), content());
        point->setObjectName(QStringLiteral("cancelAccountPoint%1").arg(i + 1));
        column()->addWidget(point);
    }
    column()->addSpacing(50);

    auto *box = new CancelAccountBox(content());
    box->setObjectName(QStringLiteral("cancelAccountPasswordBox"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(20, 0, 18, 0);
    row->setSpacing(10);
    auto *lock = new QLabel(box);
    lock->setObjectName(QStringLiteral("cancelAccountLock"));
    lock->setFixedSize(17, 22);
    lock->setPixmap(cancelAccountLock(devicePixelRatioF()));
    row->addWidget(lock);
    m_password = new QLineEdit(box);
    m_password->setObjectName(QStringLiteral("cancelAccountPassword"));
    m_password->setFrame(false);
    m_password->setPlaceholderText(s.login_password_tip());
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setAttribute(Qt::WA_MacShowFocusRect, false);
    QFont fieldFont = m_password->font();
    fieldFont.setPixelSize(qRound(FStyle::fontSize16()));
    m_password->setFont(fieldFont);
    // The mask character is given by its code point, so it does not depend on the platform's
    // style.
    m_password->setStyleSheet(
        QStringLiteral("QLineEdit{background:transparent;border:none;lineedit-password-character:8226;}"));
    QPalette fieldPalette = m_password->palette();
    fieldPalette.setColor(QPalette::PlaceholderText, kCancelAccountGrey);
    fieldPalette.setColor(QPalette::Text, ThemeManager::currentTextColor());
    m_password->setPalette(fieldPalette);
    row->addWidget(m_password, 1);
    m_eye = new QToolButton(box);
    m_eye->setObjectName(QStringLiteral("cancelAccountEye"));
    m_eye->setAutoRaise(true);
    m_eye->setCursor(Qt::PointingHandCursor);
    m_eye->setFixedSize(24, 24);
    m_eye->setIconSize(QSize(16, 16));
    m_eye->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"));
    row->addWidget(m_eye);
    column()->addSpacing(15);
    column()->addWidget(box);
    column()->addSpacing(15);

    m_button = new PillButton(s.set_account_tip_4(), content());
    m_button->setObjectName(QStringLiteral("cancelAccountButton"));
    m_button->setFixedHeight(kButtonHeight);
    QFont buttonFont = m_button->font();
    buttonFont.setPixelSize(qRound(FStyle::fontSize14()));
    buttonFont.setWeight(QFont::Normal);
    m_button->setFont(buttonFont);
    m_form->bindButton(m_button);
    column()->addSpacing(10);
    column()->addWidget(m_button);
    column()->addSpacing(10);
    column()->addStretch(1);

    // handleSubmit() reads the password from the form and not from the field, so this binding is
    // what brings the typed text there.
    m_form->bindField(AuthForm::kPwd, m_password);
    connect(m_eye, &QToolButton::clicked, this, &CancelAccountView::_toggleVisible);
    connect(m_button, &QAbstractButton::clicked, this,
            [this] { startDetached(handleSubmit(), "CancelAccountView.handleSubmit"); });
    // Return reaches handleSubmit() without going through the button, so the empty check and the
    // m_submitting guard have to sit in handleSubmit() itself.
    connect(m_password, &QLineEdit::returnPressed, this,
            [this] { startDetached(handleSubmit(), "CancelAccountView.handleSubmit"); });
    // Hidden at first, with the crossed eye.
    m_form->set(AuthForm::kIsVisiblePwd, false);
    // Goes through the toggle so that echo mode, icon and accessible name are set in one place.
    // The flag was just set to false, so the toggle turns it to true, which means hidden. Without
    // that line the form's initial true would flip to false and the password would start readable.
    _toggleVisible();
}

const QVariantMap &CancelAccountView::form() const
{
    return m_form->values();
}

void CancelAccountView::_toggleVisible()
{
    const bool hidden = !m_form->flag(AuthForm::kIsVisiblePwd);
    m_form->set(AuthForm::kIsVisiblePwd, hidden);
    m_password->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    const char *icon = hidden ? kCancelAccountEyeClosed : kCancelAccountEyeOpen;
    m_eye->setIcon(QIcon(
        LoginInputRow::tintedIcon(QString::fromLatin1(icon), kCancelAccountGrey, 16, devicePixelRatioF())));
    // The name tells what a press will do, not the present state: while the text is hidden it says
    // "show".
    m_eye->setAccessibleName(hidden ? S::current()->auth_show_password()
                                    : S::current()->auth_hide_password());
}

QCoro::Task<void> CancelAccountView::handleSubmit()
{
    const QString pwd = m_form->text(AuthForm::kPwd);
    if (pwd.isEmpty()) {
        TextToast::show(this, S::current()->login_error_tip_3());
        co_return;
    }
    if (m_submitting)
        co_return;
    // Set before the first wait, with nothing suspending between the check and here, so a second
    // press or return cannot send a second request.
    m_submitting = true;
    QPointer<CancelAccountView> self(this);
    // Taken now: the page may be gone when the answer comes, the root navigator usually is not.
    QPointer<Navigator> root = Navigator::root();
    auto cancelling = ApiMyInfo::instance().cancelAccount(pwd); // docs/coroutines.md
    const BaseResponse response = co_await std::move(cancelling);
    // On success the flag stays set: the page is on its way out, and a press during the clearing
    // below must not start another request.
    if (!response.isSuccess()) {
        // The pipeline has shown the service's message; the user stays signed in here.
        if (self)
            self->m_submitting = false;
        co_return;
    }
    // Runs whether or not the page still exists, since the account is gone either way. It is
    // awaited before the login page is created, so that page starts from the cleared state.
    auto clearing = ApiLogin::clearSignedInState(); // docs/coroutines.md
    co_await std::move(clearing);
    if (root)
        root->pushAndRemoveAllPage(new Login());
}
