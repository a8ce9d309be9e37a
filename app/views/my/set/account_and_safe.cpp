/*
 * Lists the account data of the signed-in user and leads to the pages that change the phone,
 * change the password or cancel the account. The rows are built once; showUser fills in the
 * account number and phone, first at the end of the constructor and then on every change signal of
 * the user model. A change made on one of the opened pages thus appears here as soon as it reaches
 * that model.
 */
#include "app/views/my/set/account_and_safe.h"

#include <QVBoxLayout>

#include "app/provider/user_info_vm.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/other_utils.h"
#include "app/views/auth/reset_phone1.h"
#include "app/views/auth/reset_psw1.h"
#include "app/views/my/set/cancel_account_view.h"
#include "app/views/my/set/widgets/settings_card.h"
#include "app/views/my/set/widgets/settings_row.h"
#include "l10n/s.h"

AccountAndSafe::AccountAndSafe(QWidget *parent)
    : SettingsScrollPage(S::current()->set_account(), QMargins(15, 15, 15, 15), parent)
{
    setObjectName(QStringLiteral("AccountAndSafe"));
    const S &s = *S::current();

    auto *first = new SettingsCard(content());
    first->setObjectName(QStringLiteral("accountAndSafeCard"));
    // Created with false and left without a click handler, as the account number can only be read
    // here.
    m_account = new SettingsRow(s.set_account_tip_1(), false);
    m_account->setObjectName(QStringLiteral("accountAndSafeAccount"));
    first->addRow(m_account);
    first->addDivider();
    m_phone = new SettingsRow(s.set_account_tip_2());
    m_phone->setObjectName(QStringLiteral("accountAndSafePhone"));
    first->addRow(m_phone);
    first->addDivider();
    m_password = new SettingsRow(s.set_account_tip_3());
    m_password->setObjectName(QStringLiteral("accountAndSafePassword"));
    // A fixed word in place of a value, set once; showUser leaves this row alone.
    m_password->setValue(s.modify());
    first->addRow(m_password);
    column()->addWidget(first);
    column()->addSpacing(15);

    auto *second = new SettingsCard(content());
    second->setObjectName(QStringLiteral("accountAndSafeCancelCard"));
    m_cancel = new SettingsRow(s.set_account_tip_4());
    m_cancel->setObjectName(QStringLiteral("accountAndSafeCancel"));
    second->addRow(m_cancel);
    column()->addWidget(second);
    column()->addStretch(1);

    connect(m_phone, &QAbstractButton::clicked, this, [this] {
        startDetached(RouterManager::navigateTo(this, new ResetPhone1()), "AccountAndSafe.resetPhone");
    });
    connect(m_password, &QAbstractButton::clicked, this, [this] {
        startDetached(RouterManager::navigateTo(this, new ResetPsw1()), "AccountAndSafe.resetPsw");
    });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        startDetached(RouterManager::navigateTo(this, new CancelAccountView()), "AccountAndSafe.cancel");
    });
    // The page is the receiver, so Qt drops the connection when it is destroyed; the model lives
    // on without it.
    connect(&UserInfoVm::instance(), &UserInfoVm::changed, this, &AccountAndSafe::showUser);
    // The signal reports later changes only, so the present user has to be shown by hand, after
    // the rows exist.
    showUser();
}

// Reads the whole record afresh instead of tracking what changed. A missing field becomes an empty
// string, so no old value stays behind after a change of user.
void AccountAndSafe::showUser()
{
    const AuthedInfo &user = UserInfoVm::instance().currentUser();
    // The two spaces are part of the value: "abc" is set as "abc" followed by two blanks, and a
    // missing number as the blanks alone.
    m_account->setValue(user.accountNumber.value_or(QString()) + QStringLiteral("  "));
    m_phone->setValue(OtherUtils::formatPhoneNumber(user.phone.value_or(QString())));
}
