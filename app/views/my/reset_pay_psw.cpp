/*
 * Builds the form for a new payment password and runs its two requests, the SMS code and the
 * update. Each request has an entry that asks the payment gate first and a counterpart that starts
 * behind it; the button handlers use the gated ones. The fields themselves hold the input: both
 * requests read the phone from the disabled phone field, and the update reads the code and
 * password at the moment it is sent. Since the page can close while a reply is awaited, the
 * coroutines hold it through a QPointer and test that before touching it again.
 */
#include "app/views/my/reset_pay_psw.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/api/api_login.h"
#include "app/api/api_my_info.h"
#include "app/components/f_nav_bar.h"
#include "app/desktop/desktop_payment.h"
#include "app/http/base_response.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/styles/f_style.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/text_toast.h"
#include "app/views/auth/widgets/login_input_row.h"
#include "app/views/auth/widgets/pill_button.h"
#include "app/views/auth/widgets/sms_code_button.h"
#include "app/views/my/payment_secret_field.h"
#include "l10n/s.h"

namespace reset_pay_psw {

// Shared by the icons at the start of the rows and by the eye, so they stay one shade.
const QColor kIconGrey = QColor(0x99, 0x99, 0x99);

// A pill of the card colour, 52 high, with the grey icon at its start and `field` filling the rest.
QWidget *pillRow(QWidget *parent, const QString &icon, QLineEdit *field, const AppTheme &theme)
{
    auto *row = new QWidget(parent);
    // The style sheet below selects by this name, so the fill and the round ends stay on the row
    // and do not reach the label or field inside it.
    row->setObjectName(QStringLiteral("resetPayPswRow"));
    row->setAttribute(Qt::WA_StyledBackground, true);
    // The radius in the sheet is half of this height: 52 / 2 = 26 gives full half-circle ends.
    // Change the two together.
    row->setFixedHeight(52);
    row->setStyleSheet(
        QStringLiteral("#resetPayPswRow{background:%1;border-radius:26px;}").arg(theme.card.name()));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(20, 0, 12, 0);
    layout->setSpacing(12);
    auto *mark = new QLabel(row);
    // One box size for every icon makes the texts of the rows start at the same place: 20 margin +
    // 17 icon + 12 spacing = 49 from the row's left edge.
    mark->setFixedSize(17, 22);
    mark->setAlignment(Qt::AlignCenter);
    mark->setPixmap(LoginInputRow::tintedIcon(icon, kIconGrey, 17, row->devicePixelRatioF()));
    layout->addWidget(mark);
    // The callers create the field without a parent; from here the row owns it and deletes it.
    field->setParent(row);
    // The password character has an effect only while the echo mode masks the text, so one sheet
    // serves the phone, code and password rows alike.
    field->setStyleSheet(
        QStringLiteral("QLineEdit{border:none;background:transparent;font-size:15px;color:%1;"
                       "lineedit-password-character:8226;}")
            .arg(theme.onSurface.name()));
    // The stretch lets the field take the free width and pushes whatever a caller adds to the row
    // later, such as the code button or the eye, to its end.
    layout->addWidget(field, 1);
    return row;
}

// The SMS code of the page's phone for the payment-password scene; true when it was sent. The page is a
// parameter, so it lives in the coroutine's own frame whatever becomes of the request that started it.
QCoro::Task<bool> askCode(QPointer<ResetPayPsw> page)
{
    // The request can outlive the page it was made for, so a tap that arrives too late answers
    // false without sending.
    if (!page)
        co_return false;
    // Copied before the wait, as the field may be gone when the reply comes.
    const QString phone = page->phoneField()->text();
    const BaseResponse reply = co_await ApiLogin::instance().getCode(phone, ResetPayPsw::kCodeScene);
    // A page closed during the wait counts as not sent, even when the service did send the code.
    co_return page &&reply.isSuccess();
}

// Wraps askCode in the form the code button takes. The lambda is no coroutine itself: it passes
// its pointer on by value and returns the running task.
SmsCodeButton::Request codeRequest(QPointer<ResetPayPsw> page)
{
    return [page] { return askCode(page); };
}

} // namespace reset_pay_psw

ResetPayPsw::ResetPayPsw(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ResetPayPsw"));
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    const S &s = *S::current();
    // A child widget does not paint its palette's window colour by itself; without this the colour
    // set below would not show.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.scaffoldBackground);
    palette.setColor(QPalette::WindowText, theme.onSurface);
    setPalette(palette);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body grows to the height of the viewport, which gives the stretch at the end of the
    // column something to fill; on a low window it scrolls instead.
    scroll->setWidgetResizable(true);
    // Neither the viewport nor the body paints a background, so the page's own colour shows
    // through both.
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("resetPayPswBody"));
    body->setStyleSheet(QStringLiteral("#resetPayPswBody{background:transparent;}"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 30, 24, 24);
    column->setSpacing(0);
    scroll->setWidget(body);
    outer->addWidget(scroll);

    m_back = FNavBar::backButton(body);
    column->addWidget(m_back, 0, Qt::AlignLeft);
    column->addSpacing(20);
    auto *title = new QLabel(s.z_my_wallet_tip_8(), body);
    QFont titleFont = title->font();
    titleFont.setPixelSize(qRound(FStyle::fontSize20()));
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title);
    column->addSpacing(10);
    auto *subtitle = new QLabel(s.z_my_wallet_tip_10(), body);
    subtitle->setStyleSheet(QStringLiteral("font-size:14px;"));
    column->addWidget(subtitle);
    column->addSpacing(30);

    m_phone = new QLineEdit;
    m_phone->setObjectName(QStringLiteral("resetPayPswPhone"));
    m_phone->setPlaceholderText(s.login_account_tip());
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // The number comes from the user record and cannot be edited; the code request and the update
    // both take it from this field. With no phone on record it stays empty and the submit stops at
    // its first check.
    m_phone->setEnabled(false);
    const QString phone = UserInfoVm::instance().currentUser().phone.value_or(QString());
    if (!phone.isEmpty())
        m_phone->setText(phone);
    column->addWidget(reset_pay_psw::pillRow(
        body, QStringLiteral(":/assets/images/login/icon_login_phone.svg"), m_phone, theme));
    column->addSpacing(16);

    // The lower bound of 0 lets the user delete everything and type digit by digit, so a short
    // entry is still possible and the submit has to check the length. The 6 is written out here
    // and must follow kPasswordLength.
    const QRegularExpression digits(QStringLiteral("[0-9]{0,6}"));
    m_code = new QLineEdit;
    m_code->setObjectName(QStringLiteral("resetPayPswCode"));
    m_code->setPlaceholderText(s.login_code_hit());
    m_code->setMaxLength(kPasswordLength);
    m_code->setValidator(new QRegularExpressionValidator(digits, m_code));
    m_code->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_code->setContextMenuPolicy(Qt::NoContextMenu);
    QWidget *codeRow = reset_pay_psw::pillRow(
        body, QStringLiteral(":/assets/images/login/icon_login_code.svg"), m_code, theme);
    m_codeButton = new SmsCodeButton(codeRow);
    QFont small = m_codeButton->font();
    small.setPixelSize(12);
    m_codeButton->setFont(small);
    // Added after the stretched field, so the button sits at the right end of the pill.
    codeRow->layout()->addWidget(m_codeButton);
    column->addWidget(codeRow);
    column->addSpacing(16);
    // The gate comes first and the request second. The request gets a guarded pointer, since its
    // reply may come after the page has closed.
    m_codeButton->setRequest([this] { return DesktopPayment::allow(this); },
                             reset_pay_psw::codeRequest(QPointer<ResetPayPsw>(this)));
    connect(m_codeButton, &SmsCodeButton::countdownChanged, this, [this] { update(); });

    m_password = new QLineEdit;
    m_password->setObjectName(QStringLiteral("resetPayPswPassword"));
    m_password->setPlaceholderText(s.z_my_wallet_tip_9());
    m_password->setMaxLength(kPasswordLength);
    m_password->setValidator(new QRegularExpressionValidator(digits, m_password));
    payment_secret_field::harden(m_password);
    // Added to the hints already there; setting the digits hint alone would drop those the field
    // got before.
    m_password->setInputMethodHints(m_password->inputMethodHints() | Qt::ImhDigitsOnly);
    QWidget *passwordRow = reset_pay_psw::pillRow(
        body, QStringLiteral(":/assets/images/login/icon_login_psw.svg"), m_password, theme);
    m_eye = new QToolButton(passwordRow);
    m_eye->setObjectName(QStringLiteral("resetPayPswEye"));
    m_eye->setAutoRaise(true);
    m_eye->setCursor(Qt::PointingHandCursor);
    m_eye->setIconSize(QSize(16, 16));
    m_eye->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"));
    connect(m_eye, &QToolButton::clicked, this, &ResetPayPsw::flipPasswordHidden);
    passwordRow->layout()->addWidget(m_eye);
    column->addWidget(passwordRow);
    column->addSpacing(40);

    m_confirm = new QPushButton(s.sure(), body);
    m_confirm->setObjectName(QStringLiteral("resetPayPswConfirm"));
    m_confirm->setFixedHeight(45);
    m_confirm->setCursor(Qt::PointingHandCursor);
    m_confirm->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:22px;"
                       "font-size:16px;}")
            .arg(theme.primary.name()));
    connect(m_confirm, &QPushButton::clicked, this, &ResetPayPsw::handleSubmit);
    column->addWidget(m_confirm);
    column->addStretch(1);
    // Needs both the eye button and the initial m_hidden, so it runs last; before it the button
    // has no icon.
    showEye();
}

// Runs before QWidget's destructor deletes the children, so both fields still exist and can be
// wiped.
ResetPayPsw::~ResetPayPsw()
{
    // The countdown's tick belongs to the button, which goes with the page; the secrets go first.
    payment_secret_field::wipe(m_password);
    payment_secret_field::wipe(m_code);
}

// The flag changes first, because the field's echo and the icon are both derived from it.
void ResetPayPsw::flipPasswordHidden()
{
    m_hidden = !m_hidden;
    payment_secret_field::setShown(m_password, !m_hidden);
    showEye();
}

// Draws the state and changes nothing in the field: a closed eye while the password is hidden, an
// open one while it is shown. The "crossed" property repeats the flag, since an icon cannot be
// asked which picture it holds.
void ResetPayPsw::showEye()
{
    const QString path = m_hidden ? QStringLiteral(":/assets/images/login/eye_closed.svg")
                                  : QStringLiteral(":/assets/images/login/eye_open.svg");
    m_eye->setIcon(QIcon(LoginInputRow::tintedIcon(path, reset_pay_psw::kIconGrey, 16, devicePixelRatioF())));
    m_eye->setProperty("crossed", m_hidden);
}

void ResetPayPsw::getCode()
{
    m_codeButton->tap();
}

void ResetPayPsw::_getCodeBehindGate()
{
    // The button's own tap with the gate passed: the request, then the countdown on a sent code.
    const SmsCodeButton::Request request = reset_pay_psw::codeRequest(QPointer<ResetPayPsw>(this));
    // The empty gate holds for this one tap.
    m_codeButton->setRequest({}, request);
    m_codeButton->tap();
    // Put back as soon as tap() returns, though the request may still be running; left out, every
    // later tap would pass without the gate.
    m_codeButton->setRequest([this] { return DesktopPayment::allow(this); }, request);
}

void ResetPayPsw::handleSubmit()
{
    if (!DesktopPayment::allow(this))
        return;
    // The button's signal cannot wait for a coroutine, so the submit runs on its own under this
    // label.
    startDetached(_handleSubmitBehindGate(), "ResetPayPsw: submit");
}

// Checks from top to bottom and stops at the first failure with the hint of that field. The code
// need only be non-empty, so "12" goes on to the service, while a password of "12345" stops here
// because 5 < 6.
QCoro::Task<void> ResetPayPsw::_handleSubmitBehindGate()
{
    const S &s = *S::current();
    if (m_phone->text().isEmpty()) {
        TextToast::show(this, s.login_account_tip());
        co_return;
    }
    if (m_code->text().isEmpty()) {
        TextToast::show(this, s.login_code_hit());
        co_return;
    }
    if (m_password->text().size() < kPasswordLength) {
        TextToast::show(this, s.z_my_wallet_tip_9());
        co_return;
    }
    // Taken before the wait; afterwards the raw this pointer may be dangling.
    QPointer<ResetPayPsw> self(this);
    const BaseResponse reply = co_await ApiMyInfo::instance().updatePayPwd(
        UserInfoVm::instance().currentUser().uid(), m_phone->text(), m_code->text(), m_password->text());
    // A failed reply leaves the page open with its entries, so the user can try again.
    if (!self || !reply.isSuccess())
        co_return;
    TextToast::show(this, s.save_suc());
    Navigator *navigator = Navigator::maybeOf(this);
    // Another page may have been opened on top during the wait; pop() would then close that one
    // instead of this.
    if (navigator && navigator->topWidget() == this)
        navigator->pop();
}
