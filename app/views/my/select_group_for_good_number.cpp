#include "app/views/my/select_group_for_good_number.h"

#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

#include <chrono>

#include "app/components/f_nav_bar.h"
#include "app/router/navigator.h"
#include "app/utils/snack_bar.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/group/my_group_list.h"
#include "l10n/s.h"

SelectGroupForGoodNumber::SelectGroupForGoodNumber(QWidget *parent) : MyGroup(true, {}, parent)
{
    setObjectName(QStringLiteral("SelectGroupForGoodNumber"));
    navBar()->setTitle(S::current()->good_number_select_group());
    rowDelegate()->setMarkRights(true);

    m_empty = new QLabel(S::current()->dynamics_group_square_hit_2(), this);
    m_empty->setObjectName(QStringLiteral("selectGroupEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color:#999999;font-size:14px;"));
    if (auto *column = qobject_cast<QVBoxLayout *>(layout()))
        column->addWidget(m_empty, 1);

    // Groups that reach the cache after opening (the reload, or any other change) are shown at once in the
    // tab on screen, not only after the next tab change.
    connect(&GroupVm::instance(), &GroupVm::changed, this, &SelectGroupForGoodNumber::refilter);
    refilter();
}

void SelectGroupForGoodNumber::refilter()
{
    // Filtering notifies too: that notification is the one being answered.
    if (!m_filtering) {
        m_filtering = true;
        GroupVm::instance().filterGroupListByGroupId(currentTab());
        m_filtering = false;
    }
    showRowsOrEmpty();
}

void SelectGroupForGoodNumber::showRowsOrEmpty()
{
    const bool empty = GroupVm::instance().groupList().isEmpty();
    list()->setVisible(!empty);
    m_empty->setVisible(empty);
}

void SelectGroupForGoodNumber::openRow(int row)
{
    const QList<GroupInfoEntity> &groups = GroupVm::instance().groupList();
    if (row < 0 || row >= groups.size())
        return;
    if (!MyGroupRowDelegate::runsGroup(groups.at(row))) {
        SnackBar::show(S::current()->good_number_no_right(), std::chrono::milliseconds(2000));
        return;
    }
    MyGroup::openRow(row);
}
