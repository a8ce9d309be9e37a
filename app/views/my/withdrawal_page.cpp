/*
 * Lets the user withdraw income to a stored payout account, with a live preview of fee and
 * arrival. The constructor builds the widgets, calls rebuild, then starts three independent loads
 * for accounts, fee configuration and income; each writes its members when its data arrives and
 * calls rebuild, which redraws the changing parts from them. Typing an amount refreshes only the
 * preview. Preview and submission share _calculateWithdrawFee, so both follow one rounding rule.
 * Adding an account and submitting first pass DesktopPayment::allow, then run as detached
 * coroutines that check a QPointer before touching the page after an await.
 */
#include "app/views/my/withdrawal_page.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/api/api_app_config.h"
#include "app/api/api_my_info.h"
#include "app/components/f_nav_bar.h"
#include "app/desktop/desktop_payment.h"
#include "app/desktop/desktop_workspace.h"
#include "app/http/base_response.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/snack_bar.h"
#include "app/views/live/entity/wallet_balance_entity.h"
#include "app/views/my/payment_secret_field.h"
#include "app/views/my/wallet_page_frame.h"
#include "app/views/my/withdrawal_card_dialog.h"
#include "l10n/s.h"

namespace withdrawal_page {

constexpr std::chrono::milliseconds kMessageTime{2000};
const QString kGrey = QStringLiteral("#999999");

QString cardText(const Json &card, const char *key)
{
    return card.contains(key) && !card[key].is_null() ? BaseResponse::textOf(card[key]) : QString();
}

QString yuan(const Money &m)
{
    return QStringLiteral("¥ ") + m.fixed2();
}

} // namespace withdrawal_page

// Money() is zero and rate is a percentage, so the fee is amount times rate over 100, rounded up
// to a cent and raised to minFee. With 33.33 at 0.6 the share is 0.19998 and the fee 0.20; a
// minFee of 1 makes it 1. A zero amount or rate costs nothing, even with a minFee. The result can
// exceed the amount, which callers handle after subtracting.
Money WithdrawalPage::_calculateWithdrawFee(const Money &amount, const Money &rate, const Money &minFee)
{
    if (amount <= Money() || rate <= Money())
        return Money();
    const std::optional<Money> product = amount.times(rate);
    const std::optional<Money> share = product ? product->dividedByPowerOfTen(2) : std::nullopt;
    // Beyond the exact range the whole amount counts as fee: nothing could arrive.
    if (!share)
        return amount;
    const Money fee = share->ceilToCent();
    return fee > Money() && fee < minFee ? minFee : fee;
}

// Gives at most two decimals without trailing zeros: 0.60 shows as 0.6. The caller adds the
// percent sign.
QString WithdrawalPage::_formatRate(const Money &rate)
{
    if (rate.isWhole())
        return rate.plainText();
    QString text = rate.fixed2();
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// An empty text counts as zero, 12.5 becomes 12.50 and a text that Money cannot parse comes back
// unchanged.
QString WithdrawalPage::_formatMoneyValue(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("0.00");
    const std::optional<Money> value = Money::parse(text);
    return value ? value->fixed2() : text;
}

// incomeText is what the page works with until _loadIncome brings a fresh figure; if that load
// fails, it stays in use.
WithdrawalPage::WithdrawalPage(QString incomeText, QWidget *parent)
    : QWidget(parent), m_income(std::move(incomeText))
{
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    const wallet_page_frame::Frame frame =
        wallet_page_frame::setUp(this, QStringLiteral("WithdrawalPage"), S::current()->z_my_wallet_tip_4());
    m_navBar = frame.navBar;
    QPalette palette = this->palette();
    // setUp has already set a page palette, so this override has to come after it; a dark theme
    // keeps the scaffold colour and a light one gets its own grey.
    palette.setColor(QPalette::Window, theme.dark ? theme.scaffoldBackground : QColor(0xF5, 0xF6, 0xF8));
    setPalette(palette);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("withdrawalBody"));
    body->setStyleSheet(QStringLiteral("#withdrawalBody{background:transparent;}"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(14, 12, 14, 20);
    column->setSpacing(12);
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    frame.column->addWidget(scroll, 1);

    // The dark balance card.
    auto *card = new QWidget(body);
    card->setObjectName(QStringLiteral("withdrawalBalanceCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(QStringLiteral("#withdrawalBalanceCard{background:#1F2430;border-radius:12px;}"));
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(18, 16, 18, 18);
    auto *caption = new QLabel(S::current()->wallet_income_balance(), card);
    caption->setStyleSheet(QStringLiteral("color:#C8CCD6;font-size:14px;"));
    cardColumn->addWidget(caption);
    m_balance = new QLabel(card);
    m_balance->setObjectName(QStringLiteral("withdrawalBalance"));
    m_balance->setStyleSheet(QStringLiteral("color:white;font-size:28px;font-weight:bold;"));
    cardColumn->addWidget(m_balance);
    column->addWidget(card);

    const QString sectionStyle =
        QStringLiteral("#withdrawalSection{background:%1;border-radius:12px;}").arg(theme.card.name());
    // Each call appends a titled box to the page column and returns its inner layout, so the order
    // of the calls is the order on the page. trailing may be null; otherwise the box adopts it and
    // places it beside the title.
    auto section = [&](const QString &title, QWidget *trailing) {
        auto *box = new QWidget(body);
        box->setObjectName(QStringLiteral("withdrawalSection"));
        box->setAttribute(Qt::WA_StyledBackground, true);
        box->setStyleSheet(sectionStyle);
        auto *inner = new QVBoxLayout(box);
        inner->setContentsMargins(16, 12, 16, 14);
        inner->setSpacing(8);
        auto *head = new QHBoxLayout;
        auto *label = new QLabel(title, box);
        label->setStyleSheet(QStringLiteral("color:%1;font-size:14px;").arg(withdrawal_page::kGrey));
        head->addWidget(label, 1);
        if (trailing) {
            trailing->setParent(box);
            head->addWidget(trailing);
        }
        inner->addLayout(head);
        column->addWidget(box);
        return inner;
    };

    QVBoxLayout *amountSection = section(S::current()->wallet_withdraw_amount(), nullptr);
    auto *amountRow = new QHBoxLayout;
    auto *prefix = new QLabel(QStringLiteral("¥ "), body);
    prefix->setStyleSheet(
        QStringLiteral("font-size:26px;font-weight:600;color:%1;").arg(theme.onSurface.name()));
    amountRow->addWidget(prefix);
    m_amount = new QLineEdit(body);
    m_amount->setObjectName(QStringLiteral("withdrawalAmount"));
    m_amount->setPlaceholderText(S::current()->wallet_withdraw_amount_hint());
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_amount->setStyleSheet(QStringLiteral("QLineEdit{border:none;background:transparent;font-size:26px;"
                                           "font-weight:600;color:%1;}")
                                .arg(theme.onSurface.name()));
    amountRow->addWidget(m_amount, 1);
    amountSection->addLayout(amountRow);

    QVBoxLayout *previewSection = section(S::current()->wallet_withdraw_preview(), nullptr);
    m_preview = new QWidget(body);
    auto *previewColumn = new QVBoxLayout(m_preview);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    previewColumn->setSpacing(6);
    // The five label pairs are made once and filled by index in rebuildPreview, whose list of rows
    // must not grow longer than this.
    for (int i = 0; i < 5; ++i) {
        auto *row = new QHBoxLayout;
        auto *label = new QLabel(m_preview);
        label->setStyleSheet(QStringLiteral("color:%1;font-size:14px;").arg(withdrawal_page::kGrey));
        auto *value = new QLabel(m_preview);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(label);
        row->addWidget(value, 1);
        previewColumn->addLayout(row);
        m_previewRows.append(qMakePair(label, value));
    }
    previewSection->addWidget(m_preview);

    m_add = new QPushButton(S::current()->add());
    m_add->setObjectName(QStringLiteral("withdrawalAddCard"));
    m_add->setFlat(true);
    m_add->setCursor(Qt::PointingHandCursor);
    m_add->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:#1677FF;"
                                        "font-size:14px;}"));
    connect(m_add, &QPushButton::clicked, this, &WithdrawalPage::_showAddCardDialog);
    QVBoxLayout *accountSection = section(S::current()->pay_cards_title(), m_add);
    auto *accountBox = new QWidget(body);
    m_accountStack = new QStackedLayout(accountBox);
    m_accountHint = new QLabel(accountBox);
    m_accountHint->setObjectName(QStringLiteral("withdrawalAccountHint"));
    m_accountHint->setStyleSheet(QStringLiteral("color:%1;font-size:14px;").arg(withdrawal_page::kGrey));
    m_accountBox = new QComboBox(accountBox);
    m_accountBox->setObjectName(QStringLiteral("withdrawalAccounts"));
    m_accountBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_accountBox->setMinimumContentsLength(10);
    m_accountBox->setStyleSheet(QStringLiteral("QComboBox{border:none;background:transparent;font-size:15px;"
                                               "color:%1;}")
                                    .arg(theme.onSurface.name()));
    // activated fires for a choice by the user and not for changes made in code, so clearing and
    // refilling the box in rebuild leaves m_selected alone.
    connect(m_accountBox, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { m_selected = index; });
    m_accountStack->addWidget(m_accountHint);
    m_accountStack->addWidget(m_accountBox);
    accountSection->addWidget(accountBox);

    QVBoxLayout *passwordSection = section(S::current()->z_my_wallet_tip_7(), nullptr);
    m_password = new QLineEdit(body);
    m_password->setObjectName(QStringLiteral("withdrawalPassword"));
    m_password->setPlaceholderText(S::current()->wallet_pay_password_hint());
    payment_secret_field::harden(m_password);
    m_password->setInputMethodHints(m_password->inputMethodHints() | Qt::ImhDigitsOnly);
    m_password->setStyleSheet(QStringLiteral("QLineEdit{border:none;background:transparent;font-size:16px;"
                                             "color:%1;}")
                                  .arg(theme.onSurface.name()));
    passwordSection->addWidget(m_password);

    m_submit = new QPushButton(body);
    m_submit->setObjectName(QStringLiteral("withdrawalSubmit"));
    m_submit->setFixedHeight(48);
    m_submit->setCursor(Qt::PointingHandCursor);
    m_submit->setStyleSheet(QStringLiteral("QPushButton{background:#1F2430;color:white;border:none;"
                                           "border-radius:24px;font-size:16px;}"
                                           "QPushButton:disabled{background:#8A8F99;}"));
    connect(m_submit, &QPushButton::clicked, this, &WithdrawalPage::_submit);
    column->addWidget(m_submit);
    auto *note = new QLabel(S::current()->wallet_withdraw_note(), body);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(withdrawal_page::kGrey));
    column->addWidget(note);
    column->addStretch(1);

    connect(m_amount, &QLineEdit::textChanged, this, &WithdrawalPage::rebuildPreview);
    // The first rebuild fills the widgets from the defaults. QCoro tasks start running when
    // called, and _loadCards calls rebuild before its first await, so all widgets must exist by
    // now.
    rebuild();
    startDetached(_loadCards(), "WithdrawalPage: accounts");
    startDetached(_loadWithdrawConfig(), "WithdrawalPage: configuration");
    startDetached(_loadIncome(), "WithdrawalPage: income");
}

// The field is still alive here, because child widgets are deleted later by the QWidget
// destructor.
WithdrawalPage::~WithdrawalPage()
{
    payment_secret_field::wipe(m_password);
}

// A text that does not parse counts as zero, so no amount can then pass the balance check in
// _submitBehindGate.
Money WithdrawalPage::_availableIncome() const
{
    return Money::parse(m_income).value_or(Money());
}

Money WithdrawalPage::_inputAmount() const
{
    return Money::parse(m_amount->text().trimmed()).value_or(Money());
}

Money WithdrawalPage::_withdrawFee() const
{
    return _calculateWithdrawFee(_inputAmount(), m_rate, m_minFee);
}

// Never negative: with a rate set, an amount of 1 and a minimum fee of 2 give 0 here, while
// _submitBehindGate refuses that amount.
Money WithdrawalPage::_actualAmount() const
{
    const std::optional<Money> left = _inputAmount().minus(_withdrawFee());
    return left && *left > Money() ? *left : Money();
}

std::optional<Json> WithdrawalPage::selectedAccount() const
{
    if (m_selected < 0 || m_selected >= m_accounts.size())
        return std::nullopt;
    return m_accounts.at(m_selected);
}

// Brings the configuration into a usable range: a negative rate becomes 0, a minimum amount of 0
// or less becomes 1, and a negative minimum fee becomes 0.01. Other minimum fees are rounded up to
// a whole cent, so 0.015 counts as 0.02 and a fee raised to the minimum is still in whole cents.
void WithdrawalPage::applyConfig(const Money &rate, const Money &minAmount, const Money &minFee)
{
    m_rate = rate.isNegative() ? Money() : rate;
    m_minAmount = minAmount > Money() ? minAmount : Money::fromInteger(1);
    m_minFee = minFee.isNegative() ? *Money::fromUnits(1, 2) : minFee.ceilToCent();
    rebuild();
}

QCoro::Task<void> WithdrawalPage::_loadWithdrawConfig()
{
    QPointer<WithdrawalPage> self(this);
    // The three calls are made before the first await, so their waits can overlap; the values are
    // applied together once the last is there, and the preview never shows a mix of old and new
    // ones.
    auto rate = ApiAppConfig::instance().getWithdrawCashRate();
    auto minAmount = ApiAppConfig::instance().getWithdrawMinAmount();
    auto minFee = ApiAppConfig::instance().getWithdrawMinFee();
    const Money r = co_await std::move(rate);
    const Money a = co_await std::move(minAmount);
    const Money f = co_await std::move(minFee);
    if (self)
        applyConfig(r, a, f);
}

// Every early return leaves m_income as it was: no user id, a failed reply, or data that is no
// balance object.
QCoro::Task<void> WithdrawalPage::_loadIncome()
{
    const QString uid = UserInfoVm::instance().currentUser().uid();
    if (uid.isEmpty())
        co_return;
    QPointer<WithdrawalPage> self(this);
    const BaseResponse reply = co_await ApiMyInfo::instance().custAccountGetAllByUserId(uid);
    if (!self || !reply.isSuccess())
        co_return;
    const std::optional<Json> object = reply.decodedData();
    if (!object || !object->is_object())
        co_return;
    const std::optional<live::WalletBalanceEntity> balance =
        live::WalletBalanceEntity::fromJson(*object, nullptr);
    if (!balance)
        co_return;
    m_income = _formatMoneyValue(balance->income);
    rebuild();
}

// Replaces the whole list and selects the first account, also after an account was added, so an
// earlier choice is not kept. Without a user id nothing changes.
QCoro::Task<void> WithdrawalPage::_loadCards()
{
    const QString uid = UserInfoVm::instance().currentUser().uid();
    if (uid.isEmpty())
        co_return;
    QPointer<WithdrawalPage> self(this);
    m_loadingAccounts = true;
    rebuild();
    const BaseResponse reply = co_await ApiMyInfo::instance().queryPayCards(uid);
    if (!self)
        co_return;
    m_accounts.clear();
    // A reply whose data is not an array leaves the list empty, and array entries that are not
    // objects are dropped, so cardText can rely on objects.
    if (reply.data.is_array()) {
        for (const Json &card : reply.data) {
            if (card.is_object())
                m_accounts.append(card);
        }
    }
    // -1 stands for no account; selectedAccount and the combo box both read it that way.
    m_selected = m_accounts.isEmpty() ? -1 : 0;
    m_loadingAccounts = false;
    rebuild();
}

void WithdrawalPage::_showAddCardDialog()
{
    if (!DesktopPayment::allow(this))
        return;
    startDetached(_showAddCardDialogBehindGate(), "WithdrawalPage: add an account");
}

// The account list is loaded again only when the dialog closes with true; a cancelled dialog or
// one closed without a result changes nothing.
QCoro::Task<void> WithdrawalPage::_showAddCardDialogBehindGate()
{
    QPointer<WithdrawalPage> self(this);
    // The save step is handed to the dialog and holds the page through a QPointer, so if the page
    // is gone it merely skips the message. Returning false keeps the dialog open for another try.
    auto *dialog = new WithdrawalCardDialog([self](QString name, QString account) -> QCoro::Task<bool> {
        if (name.isEmpty() || account.isEmpty()) {
            if (self)
                self->_showMessage(S::current()->wallet_withdraw_account_missing());
            co_return false;
        }
        const QString uid = UserInfoVm::instance().currentUser().uid();
        const BaseResponse reply = co_await ApiMyInfo::instance().addPayCard(account, name, uid);
        co_return reply.isSuccess();
    });
    NavigatorDialogOptions options;
    options.useRootNavigator = desktop_workspace::useRootNavigator(this);
    auto shown = Navigator::showDialog(this, dialog, options);
    const std::optional<QVariant> result = co_await std::move(shown);
    if (!self || !result || !result->toBool())
        co_return;
    co_await self->_loadCards();
}

void WithdrawalPage::_submit()
{
    if (!DesktopPayment::allow(this))
        return;
    startDetached(_submitBehindGate(), "WithdrawalPage: submit");
}

// Checks run from the amount to the account to the password, and the first failure shows its
// message and ends the attempt before anything is sent or m_submitting is set.
QCoro::Task<void> WithdrawalPage::_submitBehindGate()
{
    // A second start while a reply is pending ends here, whatever state the button is in.
    if (m_submitting)
        co_return;
    const QString amountText = m_amount->text().trimmed();
    const std::optional<Money> amount = Money::parse(amountText);
    if (!amount || *amount <= Money()) {
        _showMessage(S::current()->wallet_withdraw_amount_bad());
        co_return;
    }
    if (*amount < m_minAmount) {
        _showMessage(S::current()->wallet_withdraw_min_amount(m_minAmount.fixed2()));
        co_return;
    }
    if (*amount > _availableIncome()) {
        _showMessage(S::current()->wallet_withdraw_over_balance());
        co_return;
    }
    // With a balance of 50, a minimum amount of 1, a rate of 1 and a minimum fee of 2, an amount
    // of 1.5 passes the checks above. Its fee of 0.015 is rounded to 0.02 and raised to 2, so
    // nothing would arrive and it is refused.
    const std::optional<Money> arriving = amount->minus(_calculateWithdrawFee(*amount, m_rate, m_minFee));
    if (!arriving || *arriving <= Money()) {
        _showMessage(S::current()->wallet_withdraw_net_positive());
        co_return;
    }
    const std::optional<Json> account = selectedAccount();
    // An account without an id cannot be named in the request, so it counts as not picked.
    if (!account || !account->contains("id") || (*account)["id"].is_null()) {
        _showMessage(S::current()->wallet_withdraw_pick_account());
        co_return;
    }
    const QString password = m_password->text().trimmed();
    if (password.isEmpty()) {
        _showMessage(S::current()->wallet_pay_password_hint());
        co_return;
    }
    QPointer<WithdrawalPage> self(this);
    m_submitting = true;
    rebuild();
    const BaseResponse reply =
        co_await ApiMyInfo::instance().submitWithdrawal(amountText, withdrawal_page::cardText(*account, "id"),
                                                        password, UserInfoVm::instance().currentUser().uid());
    if (!self)
        co_return;
    // Cleared before the result is read, so a failed submission gives the button back and leaves
    // the entries for another try.
    m_submitting = false;
    rebuild();
    if (!reply.isSuccess())
        co_return;
    // The message comes before the pop because _showMessage needs the page to be visible.
    _showMessage(S::current()->wallet_withdraw_submitted());
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->pop(QVariant(true));
}

// Stays silent when the page is not visible, for example when a reply comes after it was hidden.
void WithdrawalPage::_showMessage(const QString &text)
{
    if (isVisible())
        SnackBar::show(text, withdrawal_page::kMessageTime);
}

// isHidden reflects the explicit setHidden calls, so the answer does not depend on the page itself
// being shown.
QList<QPair<QString, QString>> WithdrawalPage::previewRows() const
{
    QList<QPair<QString, QString>> rows;
    for (const auto &[label, value] : m_previewRows) {
        if (!label->isHidden())
            rows.append({label->text(), value->text()});
    }
    return rows;
}

// Redraws from the members and changes none of them, so it can follow any change of state.
void WithdrawalPage::rebuild()
{
    m_balance->setText(withdrawal_page::yuan(_availableIncome()));
    m_accountStack->setCurrentIndex(m_loadingAccounts || m_accounts.isEmpty() ? 0 : 1);
    m_accountHint->setText(m_loadingAccounts ? S::current()->wallet_accounts_loading()
                                             : S::current()->wallet_accounts_none());
    m_accountBox->clear();
    for (const Json &card : std::as_const(m_accounts)) {
        const QString entry = withdrawal_page::cardText(card, "realName") + QStringLiteral("  ") +
                              withdrawal_page::cardText(card, "cardNo");
        m_accountBox->addItem(entry);
    }
    // clear has dropped the selection, so it is restored from m_selected; -1 shows no entry.
    m_accountBox->setCurrentIndex(m_selected);
    m_submit->setText(m_submitting ? S::current()->wallet_submitting()
                                   : S::current()->wallet_withdraw_submit());
    m_submit->setEnabled(!m_submitting);
    rebuildPreview();
}

// The arrival row shows a placeholder text until a positive amount is typed. With 100 typed, a
// rate of 0.6 and a minimum fee of 1, the share of 0.60 is raised, so the fee row shows 1 and the
// arrival row 99.
void WithdrawalPage::rebuildPreview()
{
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    const Money typed = _inputAmount();
    const QList<QPair<QString, QString>> rows = {
        {S::current()->wallet_withdraw_min(), withdrawal_page::yuan(m_minAmount)},
        {S::current()->wallet_withdraw_rate(), _formatRate(m_rate) + QLatin1Char('%')},
        {S::current()->wallet_withdraw_min_fee(), withdrawal_page::yuan(m_minFee)},
        {S::current()->wallet_withdraw_fee(), withdrawal_page::yuan(_withdrawFee())},
        {S::current()->wallet_withdraw_arrival(),
         typed > Money() ? withdrawal_page::yuan(_actualAmount()) : S::current()->wallet_withdraw_auto()},
    };
    const QString grey = QStringLiteral("color:%1;font-size:14px;").arg(withdrawal_page::kGrey);
    const QString strong = QStringLiteral("color:%1;font-size:15px;font-weight:600;")
                               .arg(theme.dark ? theme.onSurface.name() : QStringLiteral("#1F1F1F"));
    for (int i = 0; i < rows.size(); ++i) {
        auto &[label, value] = m_previewRows[i];
        label->setText(rows.at(i).first);
        value->setText(rows.at(i).second);
        value->setStyleSheet(i == rows.size() - 1 ? strong : grey);
        // The minimum fee applies only where there is a rate.
        const bool shown = i != 2 || m_rate > Money();
        // Label and value are hidden together, since previewRows tests only the label.
        label->setHidden(!shown);
        value->setHidden(!shown);
    }
}
