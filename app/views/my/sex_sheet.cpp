#include "app/views/my/sex_sheet.h"

#include "app/provider/user_info_vm.h"
#include "app/utils/detached_task.h"
#include "l10n/s.h"

namespace {

void chooseSex(const QString &sex)
{
    // The reload after the service took it shows the new value; the panel does not wait for it.
    startDetached(UserInfoVm::instance().updateUserInfoApi(std::nullopt, sex), "SexSheet: update sex");
}

} // namespace

SexSheet::SexSheet(QWidget *parent) : ChoiceSheet(kHeight, parent)
{
    setObjectName(QStringLiteral("SexSheet"));
    const S &s = *S::current();
    m_man = addRow(s.my_info_sex_man(), QStringLiteral("sexMan"), [] { chooseSex(QStringLiteral("1")); });
    addDivider();
    m_woman =
        addRow(s.my_info_sex_woman(), QStringLiteral("sexWoman"), [] { chooseSex(QStringLiteral("0")); });
    addDivider();
    m_cancel = addRow(s.cancel(), QStringLiteral("sexCancel"), nullptr, true);
}
