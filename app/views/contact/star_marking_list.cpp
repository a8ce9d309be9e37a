/*
 * Shows the starred friends in a row list and handles taps on it: one region asks to take the star
 * off, others lead to the profile. The records and the list's model are parallel, so a row number
 * from a tap indexes both, and each insertion or removal has to be made in both. A removal is
 * shown first and sent afterwards, then undone if the cache's answer is negative.
 */
#include "app/views/contact/star_marking_list.h"

#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

#include "app/components/confirm_dialog.h"
#include "app/components/f_nav_bar.h"
#include "app/desktop/desktop_workspace.h"
#include "app/utils/detached_task.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/contact/router/friend_info_router.h"
#include "app/views/contact/widget/contact_row_list.h"
#include "l10n/s.h"

namespace {

ContactListRow starRow(const AuthedInfo &friendInfo)
{
    ContactListRow row;
    row.uid = friendInfo.uid();
    row.actionUid = row.uid;
    row.name = friendInfo.nickname.value_or(QString());
    row.account = friendInfo.accountNumber.value_or(QString());
    return row;
}

} // namespace

StarMarkingList::StarMarkingList(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StarMarkingList"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_navBar = new FNavBar(S::current()->contact_star(), this);
    page->addWidget(m_navBar);
    m_list = new ContactRowList(S::current()->contact_remove_star_user(), this);
    page->addWidget(m_list, 1);
    connect(m_list, &ContactRowList::rowTapped, this, &StarMarkingList::onTap);
    setRecords(FriendVm::instance().getStarList());
}

void StarMarkingList::setRecords(const QList<FriendRecord> &records)
{
    m_records = records;
    QList<ContactListRow> rows;
    for (const FriendRecord &record : records)
        rows << starRow(*record);
    m_list->model()->setRows(rows);
}

// The bounds check comes first because both branches index the records with this row. Outside the
// desktop pane, a tap that hits neither the button nor the avatar does nothing.
void StarMarkingList::onTap(int row, const QString &region)
{
    if (row < 0 || row >= m_records.size())
        return;
    if (region == QLatin1String("button")) {
        confirmRemove(row);
        return;
    }
    // In the desktop pane the whole row opens the profile, elsewhere only the avatar.
    if (region == QLatin1String("avatar") || desktop_workspace::isDesktopDetailContext(this))
        startDetached(FriendInfoRouter::goToFriendInfo(this, m_records[row]->uid()),
                      "StarMarkingList: profile");
}

void StarMarkingList::confirmRemove(int row)
{
    QPointer<StarMarkingList> self(this);
    const FriendRecord record = m_records[row];
    ConfirmDialog::open(
        this, S::current()->contact_remove_star_user_tip(), [self, record]() -> QCoro::Task<bool> {
            if (!self)
                co_return true;
            // The row is looked up again by record, since its number may have changed while the
            // dialog was open; a record already gone just ends the dialog.
            const int at = int(self->m_records.indexOf(record));
            if (at < 0)
                co_return true;
            self->m_records.removeAt(at);
            self->m_list->model()->removeAt(at);
            // The dialog closes and the row goes at once; the answer comes later.
            QPointer<StarMarkingList> page = self;
            // The record, index and page go in as parameters because a coroutine copies those into
            // its frame, whereas captures would die with the temporary lambda at its first
            // suspension.
            startDetached(
                [](QPointer<StarMarkingList> page, FriendRecord record, int at) -> QCoro::Task<void> {
                    const bool agreed = co_await FriendVm::instance().setStar(record, false);
                    if (agreed || !page)
                        co_return;
                    // Refused: the friend is still starred, so the row comes back where it was.
                    const int back = std::min(at, int(page->m_records.size()));
                    page->m_records.insert(back, record);
                    page->m_list->model()->insertAt(back, starRow(*record));
                }(page, record, at),
                "StarMarkingList: remove star");
            co_return true;
        });
}
