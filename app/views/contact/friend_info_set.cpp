/*
 * Shows two switches and a delete row for one friend and turns clicks on them into requests. State
 * flows one way: rebuild() copies the record's flags to the switches, after construction, after a
 * change made here and whenever FriendVm emits changed. A star change shows before the service has
 * answered, while blocking waits for its agreement. Deleting goes through a confirmation dialog
 * and ends with this page closing. Requests run detached and can outlast the page, so their
 * continuations test a QPointer first.
 */
#include "app/views/contact/friend_info_set.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/api/api_contact.h"
#include "app/components/confirm_dialog.h"
#include "app/components/f_nav_bar.h"
#include "app/desktop/desktop_scroll_region.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/contact/utils/contact_page_kit.h"
#include "app/views/message/session_vm.h"
#include "l10n/s.h"

namespace {

// The switch arrives without a parent and is owned by the row from here on. Fixing it to its size
// hint keeps the layout from stretching it.
QWidget *infoSetSwitchRow(const QString &text, ChatSettingSwitch *toggle, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setFixedHeight(contact_page_kit::kRowHeight);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 14, 0);
    layout->addWidget(contact_page_kit::text(text, 16, row));
    layout->addStretch(1);
    toggle->setParent(row);
    toggle->setFixedSize(toggle->sizeHint());
    layout->addWidget(toggle);
    return row;
}

} // namespace

FriendInfoSet::FriendInfoSet(std::optional<QVariant> argument, QWidget *parent)
    : QWidget(parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("FriendInfoSet"));
    // May be null. The rows are then disabled, and rebuild(), onStar(), onBlack() and
    // confirmDelete() return early.
    m_record = contact_page_kit::cachedRecordOf(m_argument);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_navBar = new FNavBar(S::current()->my_user_info_set(), this);
    page->addWidget(m_navBar);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 10, 12, 20);
    column->setSpacing(0);
    auto *switches = new ContactCard(content);
    m_star = new ChatSettingSwitch;
    m_star->setObjectName(QStringLiteral("starSwitch"));
    switches->column()->addWidget(infoSetSwitchRow(S::current()->contact_set_star_user(), m_star, switches));
    switches->column()->addWidget(contact_page_kit::divider(switches));
    m_black = new ChatSettingSwitch;
    m_black->setObjectName(QStringLiteral("blackSwitch"));
    switches->column()->addWidget(infoSetSwitchRow(S::current()->contact_add_black(), m_black, switches));
    column->addWidget(switches);
    column->addSpacing(15);
    auto *deleteCard = new ContactCard(content);
    m_delete =
        contact_page_kit::chevronRow(S::current()->contact_del(), QStringLiteral("deleteFriend"), deleteCard);
    deleteCard->column()->addWidget(m_delete);
    column->addWidget(deleteCard);
    column->addStretch(1);

    auto *region =
        new DesktopScrollRegion([content](QWidget *context, QScrollBar *) -> QAbstractScrollArea * {
            return contact_page_kit::scrollBody(content, context);
        });
    page->addWidget(region, 1);

    // A record without a uid counts as none, since star, block and delete each name the friend by
    // uid.
    const bool usable = m_record && !m_record->uid().isEmpty();
    m_star->setEnabled(usable);
    m_black->setEnabled(usable);
    m_delete->setEnabled(usable);
    connect(m_star, &ChatSettingSwitch::clicked, this, &FriendInfoSet::onStar);
    connect(m_black, &ChatSettingSwitch::clicked, this, &FriendInfoSet::onBlack);
    connect(m_delete, &QPushButton::clicked, this, &FriendInfoSet::confirmDelete);
    // A refused star change puts the record back and notifies: the switch follows.
    connect(&FriendVm::instance(), &FriendVm::changed, this, &FriendInfoSet::rebuild);
    rebuild();
}

// Only "1" means on. A missing value, "0" and the "2" that FriendVm::setBlack() stores after
// unblocking all show as off.
void FriendInfoSet::rebuild()
{
    if (!m_record)
        return;
    m_star->setChecked(m_record->isStar.value_or(QString()) == QLatin1String("1"));
    m_black->setChecked(m_record->isBlackmail.value_or(QString()) == QLatin1String("1"));
}

void FriendInfoSet::onStar(bool on)
{
    if (!m_record)
        return;
    // A QCoro task runs up to its first wait as soon as it is called. setStar() has therefore
    // already written the new flag when rebuild() reads the record on the next line.
    startDetached(FriendVm::instance().setStar(m_record, on), "FriendInfoSet: star");
    rebuild();
}

// The click has already flipped the switch. When blocking, it is put back first, and the callback
// turns it on after the service has agreed: it writes "1" to the record, and rebuild() shows it.
void FriendInfoSet::onBlack(bool on)
{
    if (!m_record)
        return;
    // Blocking shows only once the service agreed; unblocking shows at once.
    if (on)
        m_black->setChecked(false);
    QPointer<FriendInfoSet> self(this);
    // Copied so that the request and the callback do not have to reach into the page for it.
    const QString uid = m_record->uid();
    startDetached(FriendVm::instance().setBlack(uid, on,
                                                [self, uid, on] {
                                                    // The callback runs on success only, but possibly
                                                    // after the page has been closed.
                                                    if (!self)
                                                        return;
                                                    ChatVM::instance().getBlackStatus(uid);
                                                    // setBlack() marks the record it found in the friend
                                                    // cache. m_record can be a different object, for
                                                    // instance when the user is not in the list, so it
                                                    // is marked here too. This write emits no signal,
                                                    // hence the direct rebuild().
                                                    self->m_record->isBlackmail =
                                                        on ? QStringLiteral("1") : QStringLiteral("0");
                                                    self->rebuild();
                                                }),
                  "FriendInfoSet: black list");
}

// The dialog runs the callback as a coroutine. With the page gone there is nothing left to delete
// from here, and it reports true.
void FriendInfoSet::confirmDelete()
{
    if (!m_record)
        return;
    QPointer<FriendInfoSet> self(this);
    ConfirmDialog::open(this, S::current()->contact_del_tip(), [self]() -> QCoro::Task<bool> {
        if (!self)
            co_return true;
        co_return co_await self->deleteFriend();
    });
}

// Needs a non-null m_record, which confirmDelete() has checked. Returns false only when the
// service did not accept the deletion; a page closed meanwhile still counts as success.
QCoro::Task<bool> FriendInfoSet::deleteFriend()
{
    QPointer<FriendInfoSet> self(this);
    const QString uid = m_record->uid();
    const BaseResponse response = co_await ApiContact::instance().deleteFriend(uid);
    if (!response.isSuccess())
        co_return false;
    // Both calls come before the check of the page because they update shared data: the
    // conversation and the friend must disappear even if the user has already left this page.
    startDetached(SessionVm::instance().deleteSession(uid, 0), "FriendInfoSet: delete conversation");
    startDetached(FriendVm::instance().getFriendList(), "FriendInfoSet: reload friends");
    if (!self)
        co_return true;
    IMToast::showDetached(S::current()->contact_group_operate_success());
    // The settings page and the profile below it both close.
    if (Navigator *navigator = Navigator::of(self))
        navigator->popUntil([](QWidget *) { return false; });
    co_return true;
}
