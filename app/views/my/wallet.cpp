/*
 * Shows the user's balances behind a real-name check. The first show event queues
 * _checkRealNameGate(), and a spinner stands until it answers. A verified user gets the content
 * and a balance request; anyone else gets a dialog that leads to the real-name page and back into
 * the check, or takes the wallet off the navigator. Methods change the flags and the two amount
 * texts, then call rebuild(), which brings the widgets in line. Recharge, withdrawal and the
 * payment password are entered through DesktopPayment, and the first two fetch the balances again
 * when their page returns true.
 */
#include "app/views/my/wallet.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "app/api/api_my_info.h"
#include "app/components/confirm_dialog.h"
#include "app/components/f_nav_bar.h"
#include "app/components/spin_kit_circle.h"
#include "app/desktop/desktop_payment.h"
#include "app/desktop/desktop_workspace.h"
#include "app/http/base_response.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/money.h"
#include "app/views/auth/name_auth_view.h"
#include "app/views/auth/widgets/login_input_row.h"
#include "app/views/live/entity/wallet_balance_entity.h"
#include "app/views/my/bill_details.h"
#include "app/views/my/pay_cards_page.h"
#include "app/views/my/recharge.h"
#include "app/views/my/reset_pay_psw.h"
#include "app/views/my/wallet_page_frame.h"
#include "app/views/my/withdrawal_page.h"
#include "l10n/s.h"

namespace wallet_page {

constexpr int kMaskMin = 4;
constexpr int kMaskMax = 12;
const QString kCardBlue = QStringLiteral("#1677FF");

// A free coroutine that takes its argument by value, so the coroutine frame holds its own share of
// the flag. Were the dialog's lambda itself a coroutine, its captures would live in the lambda
// object and not in the frame.
QCoro::Task<bool> walletGateGo(std::shared_ptr<bool> chosen)
{
    *chosen = true;
    co_return true;
}

QPushButton *flatButton(const QString &text, QWidget *parent, const QString &style)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(style);
    return button;
}

} // namespace wallet_page

// Gives "0.00" for a missing, blank or literal "null" text, the fixed2() form for what Money can
// parse, and the trimmed text itself for anything else, so an unexpected value stays visible
// instead of turning into zero.
QString Wallet::_formatMoney(const std::optional<QString> &text)
{
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("null"))
        return QStringLiteral("0.00");
    const std::optional<Money> value = Money::parse(trimmed);
    return value ? value->fixed2() : trimmed;
}

QString Wallet::_displayMoney(const QString &text, bool visible)
{
    if (visible)
        return text;
    // As many stars as the text has characters, held between 4 and 12: "1234.50" gives 7 and a
    // text of 20 characters gives 12.
    return QString(std::clamp(int(text.size()), wallet_page::kMaskMin, wallet_page::kMaskMax),
                   QLatin1Char('*'));
}

Wallet::Wallet(QWidget *parent) : QWidget(parent)
{
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    const wallet_page_frame::Frame frame =
        wallet_page_frame::setUp(this, QStringLiteral("Wallet"), S::current()->my_wallet());
    m_navBar = frame.navBar;
    m_bills = wallet_page::flatButton(S::current()->z_my_wallet_tip_1(), this,
                                      QStringLiteral("QPushButton{border:none;background:transparent;"
                                                     "font-size:15px;color:%1;}")
                                          .arg(theme.onSurface.name()));
    m_bills->setObjectName(QStringLiteral("walletBills"));
    connect(m_bills, &QPushButton::clicked, this,
            [this] { startDetached(RouterManager::navigateTo(this, new BillDetails), "Wallet: bills"); });
    // The bar takes it once the user is verified.
    m_bills->hide();

    auto *bodyBox = new QWidget(this);
    // rebuild() picks a page by its number, so the order of adding matters: 0 is the spinner, 1 an
    // empty page for a user who is not verified, 2 the content.
    m_body = new QStackedLayout(bodyBox);
    auto *spinnerBox = new QWidget(bodyBox);
    auto *spinnerColumn = new QVBoxLayout(spinnerBox);
    spinnerColumn->addWidget(new SpinKitCircle(QColor(0x16, 0x77, 0xFF), 32, 1200, spinnerBox), 0,
                             Qt::AlignCenter);
    m_body->addWidget(spinnerBox);
    m_body->addWidget(new QWidget(bodyBox));

    auto *scroll = new QScrollArea(bodyBox);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("walletContent"));
    content->setStyleSheet(QStringLiteral("#walletContent{background:transparent;}"));
    scroll->viewport()->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 20);
    column->setSpacing(14);
    scroll->setWidget(content);
    m_body->addWidget(scroll);
    frame.column->addWidget(bodyBox, 1);

    // The blue card.
    auto *card = new QWidget(content);
    card->setObjectName(QStringLiteral("walletCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(
        QStringLiteral("#walletCard{background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 #3D8BFF,"
                       "stop:1 #1677FF);border-radius:14px;}"
                       "#walletCard QLabel{color:white;background:transparent;}"));
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(18, 16, 18, 16);
    cardColumn->setSpacing(12);
    auto *head = new QHBoxLayout;
    auto *headTitle = new QLabel(S::current()->my_wallet(), card);
    headTitle->setStyleSheet(QStringLiteral("font-size:16px;font-weight:bold;"));
    head->addWidget(headTitle);
    const QString white =
        QStringLiteral("QPushButton{border:none;background:transparent;color:white;font-size:14px;}");
    m_eye = wallet_page::flatButton(QString(), card, white);
    m_eye->setObjectName(QStringLiteral("walletEye"));
    m_eye->setIconSize(QSize(18, 18));
    connect(m_eye, &QPushButton::clicked, this, &Wallet::toggleVisible);
    head->addWidget(m_eye);
    head->addStretch(1);
    m_recharge = wallet_page::flatButton(S::current()->wallet_recharge_more(), card, white);
    m_recharge->setObjectName(QStringLiteral("walletRecharge"));
    connect(m_recharge, &QPushButton::clicked, this, [this] {
        if (DesktopPayment::allow(this))
            startDetached(_openRechargeBehindGate(), "Wallet: recharge");
    });
    head->addWidget(m_recharge);
    cardColumn->addLayout(head);

    // value is a reference to the member pointer: the lambda creates the label and stores it
    // there, so m_spendingLabel and m_incomeLabel can be used only after their call. trailing is
    // optional and may be null.
    auto balanceRow = [&](const QString &caption, QLabel *&value, QPushButton *trailing) {
        auto *row = new QHBoxLayout;
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto *captionLabel = new QLabel(caption, card);
        captionLabel->setStyleSheet(QStringLiteral("font-size:13px;color:rgba(255,255,255,0.85);"));
        texts->addWidget(captionLabel);
        value = new QLabel(card);
        value->setStyleSheet(QStringLiteral("font-size:26px;font-weight:bold;"));
        texts->addWidget(value);
        row->addLayout(texts, 1);
        if (trailing)
            row->addWidget(trailing, 0, Qt::AlignBottom);
        cardColumn->addLayout(row);
    };
    balanceRow(S::current()->wallet_spending(), m_spendingLabel, nullptr);
    m_withdraw =
        wallet_page::flatButton(S::current()->z_my_wallet_tip_4(), card,
                                QStringLiteral("QPushButton{border:1px solid white;border-radius:13px;"
                                               "background:rgba(255,255,255,0.15);color:white;"
                                               "font-size:13px;padding:3px 14px;}"));
    m_withdraw->setObjectName(QStringLiteral("walletWithdraw"));
    connect(m_withdraw, &QPushButton::clicked, this, [this] {
        if (DesktopPayment::allow(this))
            startDetached(_openWithdrawalBehindGate(), "Wallet: withdraw");
    });
    balanceRow(S::current()->wallet_income(), m_incomeLabel, m_withdraw);
    m_spendingLabel->setObjectName(QStringLiteral("walletSpending"));
    m_incomeLabel->setObjectName(QStringLiteral("walletIncome"));

    m_payCards = new QPushButton(card);
    m_payCards->setObjectName(QStringLiteral("walletPayCards"));
    m_payCards->setCursor(Qt::PointingHandCursor);
    m_payCards->setFixedHeight(62);
    m_payCards->setStyleSheet(
        QStringLiteral("QPushButton{background:white;border:none;border-radius:10px;}"));
    auto *tileRow = new QHBoxLayout(m_payCards);
    tileRow->setContentsMargins(12, 8, 12, 8);
    auto *tileIcon = new QLabel(m_payCards);
    tileIcon->setPixmap(QIcon(QStringLiteral(":/assets/images/icon_wallet_card.svg")).pixmap(24, 24));
    tileRow->addWidget(tileIcon);
    auto *tileTexts = new QVBoxLayout;
    tileTexts->setSpacing(2);
    auto *tileTitle = new QLabel(S::current()->pay_cards_title(), m_payCards);
    // The card's style sheet colours the labels inside it white, and this tile is a white child of
    // the card. Each text label here needs its own colour, or it would vanish.
    tileTitle->setStyleSheet(QStringLiteral("color:#1F1F1F;font-size:15px;font-weight:600;"));
    auto *tileSub = new QLabel(S::current()->wallet_accounts_manage(), m_payCards);
    tileSub->setStyleSheet(QStringLiteral("color:#999999;font-size:12px;"));
    tileTexts->addWidget(tileTitle);
    tileTexts->addWidget(tileSub);
    tileRow->addLayout(tileTexts, 1);
    auto *tileChevron = new QLabel(QStringLiteral("›"), m_payCards);
    tileChevron->setStyleSheet(QStringLiteral("color:#BBBBBB;font-size:20px;"));
    tileRow->addWidget(tileChevron);
    // The labels lie over the button; letting mouse events through makes a click on an icon or a
    // text reach it.
    for (QLabel *label : {tileIcon, tileTitle, tileSub, tileChevron})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_payCards, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pushPage(new PayCardsPage);
    });
    cardColumn->addWidget(m_payCards);
    column->addWidget(card);

    m_resetPassword = new QPushButton(content);
    m_resetPassword->setObjectName(QStringLiteral("walletResetPassword"));
    m_resetPassword->setCursor(Qt::PointingHandCursor);
    m_resetPassword->setFixedHeight(52);
    m_resetPassword->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;border:none;border-radius:10px;}").arg(theme.card.name()));
    auto *resetRow = new QHBoxLayout(m_resetPassword);
    resetRow->setContentsMargins(14, 0, 14, 0);
    auto *resetIcon = new QLabel(m_resetPassword);
    resetIcon->setPixmap(LoginInputRow::tintedIcon(QStringLiteral(":/assets/images/icon_wallet_4.svg"),
                                                   theme.onSurface, 20, devicePixelRatioF()));
    auto *resetText = new QLabel(S::current()->z_my_wallet_tip_8(), m_resetPassword);
    resetText->setStyleSheet(QStringLiteral("font-size:15px;color:%1;").arg(theme.onSurface.name()));
    auto *resetChevron = new QLabel(QStringLiteral("›"), m_resetPassword);
    resetChevron->setStyleSheet(QStringLiteral("color:#BBBBBB;font-size:20px;"));
    resetRow->addWidget(resetIcon);
    resetRow->addWidget(resetText, 1);
    resetRow->addWidget(resetChevron);
    for (QLabel *label : {resetIcon, resetText, resetChevron})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_resetPassword, &QPushButton::clicked, this, [this] {
        if (DesktopPayment::allow(this))
            _openResetPayPswBehindGate();
    });
    column->addWidget(m_resetPassword);
    column->addStretch(1);

    rebuild();
}

Wallet::~Wallet() = default;

void Wallet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_gateStarted)
        return;
    // Once, after the page's first frame: a wallet held behind another gate (youth mode) asks nothing
    // until it is shown.
    m_gateStarted = true;
    // Queued, so the check starts from the event loop after this event is done. With the page as
    // the context, Qt drops the call if the page is destroyed first. The flag above is already
    // set, so hiding and showing the page meanwhile queues no second check.
    QMetaObject::invokeMethod(
        this, [this] { startDetached(_checkRealNameGate(), "Wallet: real-name gate"); },
        Qt::QueuedConnection);
}

// Changes the display alone: m_spending and m_income keep the full texts, so showing them again
// needs no request.
void Wallet::toggleVisible()
{
    m_visible = !m_visible;
    rebuild();
}

// Finds the navigator's entry that is this wallet or holds it, because the wallet may sit inside
// another widget that is the actual entry. Null when there is no navigator or no entry contains
// the wallet.
QWidget *Wallet::routeWidget() const
{
    Navigator *navigator = Navigator::maybeOf(const_cast<Wallet *>(this));
    if (!navigator)
        return nullptr;
    for (QWidget *entry : navigator->widgets()) {
        if (entry == this || entry->isAncestorOf(this))
            return entry;
    }
    return nullptr;
}

// Compares entries rather than the wallet itself, so a wrapped wallet counts as current too.
// Without a navigator or an entry the answer is false, and no dialog is shown.
bool Wallet::isCurrentRoute() const
{
    Navigator *navigator = Navigator::maybeOf(const_cast<Wallet *>(this));
    QWidget *entry = routeWidget();
    return navigator && entry && navigator->topWidget() == entry;
}

// Runs after the first show and again after a return from the real-name page. With the dialog and
// _goRealName() it forms a loop that ends when the user is verified or declines, or when the page
// is gone or covered.
QCoro::Task<void> Wallet::_checkRealNameGate()
{
    QPointer<Wallet> self(this);
    auto checking = UserInfoVm::instance().refreshRealNameAuthenticationFlag();
    const bool verified = co_await std::move(checking);
    if (!self)
        co_return;
    m_verified = verified;
    m_pending = false;
    // Drawn before the next wait, so a verified user sees the content while the balances are still
    // being fetched.
    rebuild();
    if (verified)
        co_await fetchBalance();
    else
        co_await _showRealNameRequiredDialog();
}

QCoro::Task<void> Wallet::_showRealNameRequiredDialog()
{
    if (m_dialogShowing || !isCurrentRoute())
        co_return;
    QPointer<Wallet> self(this);
    m_dialogShowing = true;
    // The flag is shared by this coroutine and the dialog's callback, so it lives as long as
    // either needs it. It stays false unless the callback runs, so closing the dialog without it
    // counts as declining.
    auto chosen = std::make_shared<bool>(false);
    auto *dialog = new ConfirmDialog(S::current()->wallet_real_name_needed(),
                                     [chosen] { return wallet_page::walletGateGo(chosen); });
    dialog->setObjectName(QStringLiteral("walletGateDialog"));
    dialog->setTitle(S::current()->wallet_real_name_title());
    // Appended to the existing style sheet, so the rest of the button's look stays and the later
    // rule decides the colour.
    dialog->cancelButton()->setStyleSheet(dialog->cancelButton()->styleSheet() +
                                          QStringLiteral("QPushButton{color:#999999;}"));
    dialog->confirmButton()->setText(S::current()->wallet_real_name_go());
    dialog->confirmButton()->setStyleSheet(
        dialog->confirmButton()->styleSheet() +
        QStringLiteral("QPushButton{color:%1;}").arg(wallet_page::kCardBlue));
    NavigatorDialogOptions options;
    options.useRootNavigator = desktop_workspace::useRootNavigator(this);
    options.barrierDismissible = false;
    auto shown = Navigator::showDialog(this, dialog, options);
    co_await std::move(shown);
    if (!self)
        co_return;
    // Cleared before _goRealName(): that ends in a new check, which may have to open the dialog
    // again while this coroutine is still waiting, and the test at the top would refuse it.
    m_dialogShowing = false;
    if (!isCurrentRoute())
        co_return;
    if (*chosen) {
        co_await _goRealName();
        co_return;
    }
    // Declined: the wallet's own entry is removed, which may be a widget around it.
    // isCurrentRoute() has just shown that the entry exists.
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(routeWidget());
}

QCoro::Task<void> Wallet::_goRealName()
{
    Navigator *navigator = Navigator::maybeOf(this);
    if (!navigator)
        co_return;
    QPointer<Wallet> self(this);
    auto verifying = navigator->push(new NameAuthView);
    // What the page returns is not used; the check that follows asks UserInfoVm for the flag
    // afresh.
    co_await std::move(verifying);
    if (self)
        co_await _checkRealNameGate();
}

QCoro::Task<void> Wallet::fetchBalance()
{
    const QString uid = UserInfoVm::instance().currentUser().uid();
    if (uid.isEmpty())
        co_return;
    QPointer<Wallet> self(this);
    const BaseResponse reply = co_await ApiMyInfo::instance().custAccountGetAllByUserId(uid);
    // A failed request leaves the amounts as they were.
    if (!self || !reply.isSuccess())
        co_return;
    applyBalance(reply);
}

// An object sets both amounts, other JSON such as 42 or a list changes nothing, and data that does
// not decode is taken as the spending balance, with the income set to "0". An empty text changes
// neither amount.
void Wallet::applyBalance(const BaseResponse &reply)
{
    const std::optional<Json> decoded = reply.decodedData();
    std::optional<live::WalletBalanceEntity> record;
    if (decoded && decoded->is_object())
        record = live::WalletBalanceEntity::fromJson(*decoded, nullptr);
    if (decoded && !decoded->is_object())
        return; // a number or a list says nothing about the balances
    if (record) {
        m_spending = _formatMoney(record->amount);
        m_income = _formatMoney(record->income);
    } else {
        // No JSON, or a record that does not read: the text itself stands for the spending balance.
        const QString text = reply.getData();
        if (!text.isEmpty()) {
            m_spending = _formatMoney(text);
            m_income = QStringLiteral("0");
        }
    }
    rebuild();
}

QCoro::Task<void> Wallet::_openRechargeBehindGate()
{
    QPointer<Wallet> self(this);
    auto opening = RouterManager::navigateTo(this, new Recharge);
    const std::optional<QVariant> result = co_await std::move(opening);
    // Only a page that returns true causes a new request; closing it without a result leaves the
    // balances alone.
    if (self && result && result->toBool())
        co_await fetchBalance();
}

QCoro::Task<void> Wallet::_openWithdrawalBehindGate()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    QPointer<Wallet> self(this);
    // Hands over the full income text: m_income is not masked, the stars exist in the label only.
    auto opening = navigator->push(new WithdrawalPage(m_income));
    const std::optional<QVariant> result = co_await std::move(opening);
    if (self && result && result->toBool())
        co_await fetchBalance();
}

void Wallet::_openResetPayPswBehindGate()
{
    startDetached(RouterManager::navigateTo(this, new ResetPayPsw), "Wallet: payment password");
}

void Wallet::rebuild()
{
    // m_pending wins: while it is set the spinner shows, whatever m_verified says. After that a
    // verified user gets page 2 and others the empty page 1.
    m_body->setCurrentIndex(m_pending ? 0 : m_verified ? 2 : 1);
    // rebuild() also runs on each toggle of the eye, so the bills button is given to the bar only
    // while the bar has no actions.
    if (m_verified && m_navBar->actions().isEmpty())
        m_navBar->setActions({m_bills});
    m_eye->setIcon(
        QIcon(LoginInputRow::tintedIcon(m_visible ? QStringLiteral(":/assets/images/login/eye_open.svg")
                                                  : QStringLiteral(":/assets/images/login/eye_closed.svg"),
                                        Qt::white, 18, devicePixelRatioF())));
    m_eye->setProperty("crossed", !m_visible);
    m_spendingLabel->setText(QStringLiteral("¥") + _displayMoney(m_spending, m_visible));
    m_incomeLabel->setText(QStringLiteral("¥") + _displayMoney(m_income, m_visible));
}
