/*
 * Shows how many sub-leaders a circle has and opens a picker that appoints or dismisses them. The
 * first page counts the sub-leaders and reloads that count whenever a picker closes. The picker
 * loads its candidates once, filters them locally and collects the choice in m_chosen, which
 * drives the row marks, the button text and the request. Dismissing passes through a confirmation
 * first, appointing doesn't. After a successful request the picker removes itself, which lets the
 * first page's waiting openPicker go on.
 */
#include "app/views/circle/circle_leader_admin_set_little_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/components/confirm_dialog.h"
#include "app/components/f_nav_bar.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/views/circle/widget/circle_member_rows.h"
#include "app/views/contact/utils/contact_page_kit.h"
#include "app/views/uzone/api_circle.h"
#include "l10n/s.h"

namespace circle_leader_admin_set_little_view {

// A card row: the title, an optional grey value and the chevron; the row is one button.
QPushButton *subLeaderRow(const QString &title, const QString &name, QLabel **value, QWidget *card)
{
    QPushButton *row = contact_page_kit::chevronRow(title, name, card);
    // Recolours the labels the row already has, leaving out the chevron. This must come before the
    // value label is added, or that label would lose its grey.
    for (QLabel *label : row->findChildren<QLabel *>()) {
        if (label->objectName() != QLatin1String("chevron"))
            label->setStyleSheet(QStringLiteral("color:%1;").arg(ThemeManager::currentTextColor().name()));
    }
    // Callers that want no value pass nullptr. The label ignores the mouse so that a click on it
    // still presses the row.
    if (value) {
        *value = contact_page_kit::text(QString(), 14, row, contact_page_kit::kGrey);
        (*value)->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Puts the value before the layout's last item, the chevron: with three items it goes in
        // at index 2 and the chevron moves to 3.
        if (auto *line = qobject_cast<QHBoxLayout *>(row->layout()))
            line->insertWidget(line->count() - 1, *value);
    }
    return row;
}

} // namespace circle_leader_admin_set_little_view

CircleLeaderAdminSetLittleView::CircleLeaderAdminSetLittleView(std::int64_t circleId, QWidget *parent)
    : QWidget(parent), m_circleId(circleId)
{
    using namespace contact_page_kit;
    using circle_leader_admin_set_little_view::subLeaderRow;
    setObjectName(QStringLiteral("CircleLeaderAdminSetLittleView"));
    circle_member_rows::paintPageBackground(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new FNavBar(S::current()->circle_leader_tip_8(), this));
    auto *body = new QVBoxLayout();
    body->setContentsMargins(12, 12, 12, 12);
    body->setSpacing(8);
    QLabel *caption = text(S::current()->chat_group_info_people_admin(), 13, this, kGrey);
    caption->setContentsMargins(4, 0, 0, 0);
    body->addWidget(caption);
    auto *card = new ContactCard(this);
    m_appoint =
        subLeaderRow(S::current()->circle_leader_tip_13(), QStringLiteral("appointSubLeaders"), &m_count, card);
    m_count->setObjectName(QStringLiteral("subLeaderCount"));
    card->column()->addWidget(m_appoint);
    card->column()->addWidget(divider(card));
    m_dismiss =
        subLeaderRow(S::current()->circle_leader_tip_14(), QStringLiteral("dismissSubLeaders"), nullptr, card);
    card->column()->addWidget(m_dismiss);
    body->addWidget(card);
    body->addStretch(1);
    layout->addLayout(body, 1);
    // Stands until the first reply. The "/5" is plain label text, written here and again in
    // reload, so the two must be changed together.
    m_count->setText(QStringLiteral("0/5"));

    connect(m_appoint, &QPushButton::clicked, this, [this] {
        startDetached(openPicker(CircleLeaderAdminSelectPeopleView::kAppoint), "sub-leader picker");
    });
    connect(m_dismiss, &QPushButton::clicked, this, [this] {
        startDetached(openPicker(CircleLeaderAdminSelectPeopleView::kDismiss), "sub-leader picker");
    });
    startDetached(reload(), "sub-leaders");
}

QCoro::Task<void> CircleLeaderAdminSetLittleView::reload()
{
    QPointer<CircleLeaderAdminSetLittleView> self(this);
    const BaseResponse response = co_await ApiCircle::instance().getCircleLeaderList(m_circleId);
    if (!self)
        co_return;
    // A failed or unreadable reply keeps the sub-leaders known so far. The count is written and
    // reloaded is emitted in either case, so a listener learns that the attempt is over, not that
    // it succeeded.
    if (response.isSuccess()) {
        if (auto members = circleMembersFromJson(response.data))
            m_subLeaders = std::move(*members);
    }
    m_count->setText(QString::number(m_subLeaders.size()) + QStringLiteral("/5"));
    emit reloaded();
}

QCoro::Task<void> CircleLeaderAdminSetLittleView::openPicker(int mode)
{
    QPointer<CircleLeaderAdminSetLittleView> self(this);
    // Resumes when the picker has closed. Its result isn't looked at: the list is fetched again
    // even if the user just went back. This page may have been destroyed during the wait, hence
    // the check before reload.
    co_await RouterManager::navigateTo(this, new CircleLeaderAdminSelectPeopleView(m_circleId, mode));
    if (self)
        co_await self->reload();
}

// ---- The picker

CircleLeaderAdminSelectPeopleView::CircleLeaderAdminSelectPeopleView(std::int64_t circleId, int mode,
                                                                     QWidget *parent)
    : QWidget(parent), m_circleId(circleId), m_mode(mode)
{
    setObjectName(QStringLiteral("CircleLeaderAdminSelectPeopleView"));
    circle_member_rows::paintPageBackground(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar =
        new FNavBar(mode == kAppoint ? S::current()->circle_leader_tip_13() : S::current()->circle_leader_tip_14(), this);
    // Nothing is chosen yet, so actionText gives the bare verb; it relies on m_mode, which the
    // initialiser list has already set.
    m_action = circle_member_rows::navAction(actionText(), QStringLiteral("pickerAction"), bar);
    layout->addWidget(bar);
    auto *card = new ContactCard(this);
    card->column()->setContentsMargins(0, 12, 0, 4);
    m_search = circle_member_rows::searchBox(S::current()->dynamics_search_people(), card);
    auto *searchRow = new QHBoxLayout();
    searchRow->setContentsMargins(12, 0, 12, 6);
    searchRow->addWidget(m_search);
    card->column()->addLayout(searchRow);
    // Has no page loader: search hands it finished lists through setRecords.
    m_model = new CircleMemberModel({}, this);
    // The delegate asks isSelect for a row's mark instead of reading it from the record, so a
    // changed choice needs a repaint but no change to the model.
    m_delegate = new CircleMemberRowDelegate(
        CircleMemberRowDelegate::Mode::pick, [this](std::int64_t uid) { return isSelect(uid); }, this);
    m_list = new QListView(card);
    m_list->setObjectName(QStringLiteral("pickerList"));
    m_list->setItemDelegate(m_delegate);
    m_list->setUniformItemSizes(true);
    circle_member_rows::styleList(m_list);
    m_list->setModel(m_model);
    card->column()->addWidget(m_list, 1);
    auto *body = new QVBoxLayout();
    body->setContentsMargins(12, 12, 12, 12);
    body->addWidget(card, 1);
    layout->addLayout(body, 1);

    connect(m_search, &QLineEdit::returnPressed, this, [this] { search(m_search->text()); });
    // The region is ignored, so a tap on any part the delegate reports toggles the member.
    connect(m_delegate, &RowDelegate::regionClicked, this, [this](const QModelIndex &index, const QString &) {
        if (const CircleAdminPeopleDetailEntity *member = CircleMemberModel::recordAt(index))
            toggle(*member);
    });
    connect(m_action, &QPushButton::clicked, this, &CircleLeaderAdminSelectPeopleView::submit);
    startDetached(loadCandidates(), "sub-leader candidates");
}

CircleLeaderAdminSelectPeopleView::~CircleLeaderAdminSelectPeopleView() = default;

QCoro::Task<void> CircleLeaderAdminSelectPeopleView::loadCandidates()
{
    QPointer<CircleLeaderAdminSelectPeopleView> self(this);
    // One request for page 1 with kCandidateLimit as its size and no keyword. Later searches work
    // on this result and send nothing.
    const BaseResponse response =
        co_await ApiCircle::instance().getCircleUserList(m_circleId, 1, kCandidateLimit, QString());
    if (!self)
        co_return;
    const std::optional<CircleAdminPeopleEntity> page =
        response.isSuccess() ? CircleAdminPeopleEntity::fromJson(response.data) : std::nullopt;
    // On failure the list stays as it was, yet candidatesLoaded is still emitted.
    if (page)
        showCandidates(*page);
    emit candidatesLoaded();
}

void CircleLeaderAdminSelectPeopleView::showCandidates(const CircleAdminPeopleEntity &page)
{
    m_candidates.clear();
    for (const CircleAdminPeopleDetailEntity &member :
         page.list.value_or(QList<CircleAdminPeopleDetailEntity>())) {
        // Appointing offers plain members; dismissing every manager, the leader too (the service refuses).
        if ((member.circlePlace.value_or(0) == 0) == (m_mode == kAppoint))
            m_candidates << member;
    }
    // An empty text lets every candidate through, so this fills the list for the first time.
    search(QString());
}

void CircleLeaderAdminSelectPeopleView::search(const QString &text)
{
    // Filters m_candidates, not the rows now shown, so a shorter text brings members back. Case
    // counts: "An" finds "Anna" but not "Joanna". A member without a nickname passes any search.
    // m_chosen isn't touched, so members picked earlier stay chosen and are sent even while a
    // search hides them.
    std::vector<CircleAdminPeopleDetailEntity> shown;
    for (const CircleAdminPeopleDetailEntity &member : std::as_const(m_candidates)) {
        if (text.isEmpty() || !member.nickname || member.nickname->contains(text, Qt::CaseSensitive))
            shown.push_back(member);
    }
    m_model->setRecords(std::move(shown));
}

bool CircleLeaderAdminSelectPeopleView::isSelect(std::int64_t userId) const
{
    // A chosen member without a userId never matches here, as an empty optional differs from any
    // number.
    return std::any_of(m_chosen.cbegin(), m_chosen.cend(),
                       [userId](const CircleAdminPeopleDetailEntity &m) { return m.userId == userId; });
}

void CircleLeaderAdminSelectPeopleView::toggle(const CircleAdminPeopleDetailEntity &member)
{
    // Compares by userId and not by row or object, because each search gives the model new copies;
    // a member picked under one search can thus be unpicked under another.
    const auto same = [&member](const CircleAdminPeopleDetailEntity &m) { return m.userId == member.userId; };
    if (std::any_of(m_chosen.cbegin(), m_chosen.cend(), same))
        m_chosen.removeIf(same);
    else
        m_chosen << member;
    showChoice();
}

QString CircleLeaderAdminSelectPeopleView::actionText() const
{
    const QString verb = m_mode == kAppoint ? S::current()->add() : S::current()->remove();
    // With three members chosen the button reads the verb followed by "(3)".
    return m_chosen.isEmpty() ? verb : verb + QStringLiteral("(%1)").arg(m_chosen.size());
}

void CircleLeaderAdminSelectPeopleView::showChoice()
{
    // Every change to m_chosen has to end here, or the button's number and the row marks would go
    // stale.
    m_action->setText(actionText());
    m_list->viewport()->update();
}

void CircleLeaderAdminSelectPeopleView::submit()
{
    // An empty choice gets a hint and sends nothing.
    if (m_chosen.isEmpty()) {
        IMToast::showDetached(S::current()->contact_select_friend_tip());
        return;
    }
    if (m_mode == kAppoint) {
        startDetached(addOrRemove(), "sub-leader change");
        return;
    }
    QPointer<CircleLeaderAdminSelectPeopleView> self(this);
    // The dialog's own action does nothing but agree; the request starts from actionFinished,
    // after the dialog reports that it closed. The request's outcome therefore can't hold the
    // dialog open.
    QPointer<ConfirmDialog> dialog = ConfirmDialog::open(this, S::current()->circle_leader_tip_19(),
                                                         []() -> QCoro::Task<bool> { co_return true; });
    if (!dialog)
        return;
    dialog->setTitle(S::current()->dynamics_dialog_prompt());
    connect(dialog, &ConfirmDialog::actionFinished, this, [self](bool closed) {
        if (closed && self)
            startDetached(self->addOrRemove(), "sub-leader change");
    });
}

QCoro::Task<void> CircleLeaderAdminSelectPeopleView::addOrRemove()
{
    // m_sending stops a second press from sending the same choice twice while a reply is due.
    if (m_sending || m_chosen.isEmpty())
        co_return;
    QList<std::int64_t> ids;
    for (const CircleAdminPeopleDetailEntity &member : std::as_const(m_chosen))
        ids << member.userId.value_or(0);
    QPointer<CircleLeaderAdminSelectPeopleView> self(this);
    m_sending = true;
    // m_mode goes out as it is, so the values of kAppoint and kDismiss are also what the service
    // receives and can't be renumbered freely.
    const BaseResponse response =
        co_await ApiCircle::instance().addOrRemoveCircleLeader(m_circleId, m_mode, ids);
    if (!self)
        co_return;
    // Cleared before the result is examined, so that a failed attempt can be repeated. It must
    // follow the check above, since the member is gone if the page is.
    m_sending = false;
    if (!response.isSuccess())
        co_return; // the request's toast told why; the choice stays for another try
    // Closes this page with 1 as its result. Without a navigator around it the page simply stays.
    if (Navigator *nav = Navigator::maybeOf(this))
        nav->removeRoute(this, QVariant(1));
}
