/*
 * Fills in the shared SMS code page for the phone change and runs the change as two service calls
 * in a row. submit() starts the save() coroutine detached; save() has the code checked, then the
 * number changed, and goes no further after a failed answer or once the page is gone.
 */
#include "app/views/auth/reset_phone2.h"

#include <QPointer>

#include "app/api/api_login.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/utils/text_toast.h"
#include "app/views/auth/widgets/auth_form.h"
#include "l10n/s.h"

// `argument` is passed without std::move because the subtitle built in the same call reads it too,
// and the order in which arguments are evaluated is not fixed. Without an argument the subtitle is
// the fixed text alone.
ResetPhone2::ResetPhone2(std::optional<QVariant> argument, QWidget *parent)
    : SmsCodeStepPage(argument, S::current()->reset_psw_title_2(),
                      S::current()->reset_phone_title_bottom_2() +
                          (argument ? argument->toString() : QString()),
                      QStringLiteral("tel_change"), S::current()->complete(),
                      {QStringLiteral("resetPhone2CodeRow"), QStringLiteral("resetPhone2Code"),
                       QStringLiteral("resetPhone2Save")},
                      parent)
{
    setObjectName(QStringLiteral("ResetPhone2"));
}

void ResetPhone2::submit()
{
    startDetached(save(), "ResetPhone2: save");
}

QCoro::Task<void> ResetPhone2::save()
{
    // The page can be destroyed during either wait, so `self` is tested after each one before
    // `this` is used again.
    QPointer<ResetPhone2> self(this);
    const QString tel = authForm()->text(AuthForm::kTel);
    const QString code = authForm()->text(AuthForm::kCode);
    auto checking = ApiLogin::instance().checkCode(code, tel); // docs/coroutines.md
    const BaseResponse checked = co_await std::move(checking);
    if (!self || !checked.isSuccess())
        co_return;
    auto changing = ApiLogin::instance().changePhone(code, tel); // docs/coroutines.md
    const BaseResponse changed = co_await std::move(changing);
    if (!self || !changed.isSuccess())
        co_return;
    startDetached(UserInfoVm::instance().getUserInfo(), "ResetPhone2: reload the own record");
    Navigator *nav = Navigator::of(this);
    if (!nav)
        co_return;
    // The route goes first, so that topPage() below no longer finds this page.
    nav->removeRoute(this);
    // Told on the page that opened the flow: this one is closing.
    TextToast::show(nav->topPage(), S::current()->contact_group_operate_success());
}
