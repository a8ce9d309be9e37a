/*
 * Shows the blocked users and lets each be opened or unblocked. A load turns the service's reply
 * into two lists built side by side, the entities kept here and the rows handed to the list
 * widget, and a tap uses its row number to look up the entity. Unblocking goes through a confirm
 * dialog and FriendVm, whose completion starts another load.
 */
#include "app/views/contact/black_list.h"

#include <QPointer>
#include <QVBoxLayout>

#include "app/api/api_contact.h"
#include "app/components/confirm_dialog.h"
#include "app/components/f_nav_bar.h"
#include "app/utils/detached_task.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/contact/router/friend_info_router.h"
#include "app/views/contact/widget/contact_row_list.h"
#include "l10n/s.h"

BlackList::BlackList(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BlackList"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_navBar = new FNavBar(S::current()->set_privacy_tip_4(), this);
    page->addWidget(m_navBar);
    m_list = new ContactRowList(S::current()->set_privacy_tip_4_1(), this);
    page->addWidget(m_list, 1);
    connect(m_list, &ContactRowList::rowTapped, this, &BlackList::onTap);
    startDetached(load(), "BlackList: load");
}

QCoro::Task<void> BlackList::load()
{
    QPointer<BlackList> self(this);
    const BaseResponse response = co_await ApiContact::instance().queryBlackList();
    if (!self)
        co_return;
    // The black list travels plain (not enciphered).
    const auto data = response.read<Json>(ReadMode::tolerant, Decrypt::no);
    if (data && data->is_array()) {
        QList<BlackListEntity> entries;
        QList<ContactListRow> rows;
        for (const Json &element : *data) {
            const auto entry = BlackListEntity::fromJson(element);
            if (!entry)
                continue;
            // Entity and row are appended as a pair, and an unreadable element adds neither, so
            // the indexes stay equal. With three elements of which the second is unreadable, rows
            // 0 and 1 stand for elements 0 and 2.
            entries << *entry;
            ContactListRow row;
            row.uid = entry->toUid.value_or(QString());
            row.actionUid = entry->friendUserUid.value_or(QString());
            row.name = entry->nickname.value_or(QString());
            row.account = entry->account.value_or(QString());
            rows << row;
        }
        m_entries = entries;
        m_list->model()->setRows(rows);
    }
    // Not sent when the page closed during the request, as the coroutine has returned by then.
    emit loaded();
}

void BlackList::onTap(int row, const QString &region)
{
    // Keeps out a row number that the current entries do not hold, for example after a reload made
    // the list shorter.
    if (row < 0 || row >= m_entries.size())
        return;
    if (region == QLatin1String("button"))
        confirmUnblock(row);
    else if (region == QLatin1String("avatar"))
        startDetached(FriendInfoRouter::goToFriendInfo(this, m_entries[row].toUid.value_or(QString())),
                      "BlackList: profile");
}

void BlackList::confirmUnblock(int row)
{
    QPointer<BlackList> self(this);
    // The uid is copied now because a reload may replace m_entries while the dialog is open.
    // Unblocking goes by friendUserUid, while the profile opens by toUid.
    const QString uid = m_entries[row].friendUserUid.value_or(QString());
    ConfirmDialog::open(this, S::current()->contact_remove_black_tip(), [self, uid]() -> QCoro::Task<bool> {
        // The completion runs only when the service agreed: a refusal leaves the dialog open.
        bool unblocked = false;
        // The completion writes to a local of this coroutine, so it has to run before setBlack
        // finishes. The reload is skipped when the page is gone, but the dialog still gets its
        // answer.
        co_await FriendVm::instance().setBlack(uid, false, [self, &unblocked] {
            unblocked = true;
            if (self)
                startDetached(self->load(), "BlackList: reload");
        });
        co_return unblocked;
    });
}
