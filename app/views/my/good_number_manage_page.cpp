/*
 * Shows the user's good numbers of one kind at a time, personal or group, and lets one be put to
 * use. m_kind, m_owned and m_loading hold the state: loadData fetches the list for m_kind,
 * rebuildCards turns m_owned into cards, and showState picks the spinner, the empty text or the
 * cards. A tab change and a successful equip both end in loadData, so the cards follow the
 * service's answer and are not patched in place. m_loadTurn lets only the latest load write its
 * reply.
 */
#include "app/views/my/good_number_manage_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/components/f_nav_bar.h"
#include "app/components/spin_kit_circle.h"
#include "app/desktop/desktop_scroll_region.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/views/contact/entity/group_info_entity.h"
#include "app/views/my/good_number_page.h"
#include "app/views/my/select_group_for_good_number.h"
#include "app/views/my/wallet_page_frame.h"
#include "l10n/s.h"

namespace {

const QColor kManageBlue = QColor::fromRgba(0xFF0063FF);
const QColor kManageGrey(0x99, 0x99, 0x99);
constexpr int kManageSwitchHeight = 36;
constexpr int kManageSwitchRadius = 14;

} // namespace

GoodNumberManagePage::GoodNumberManagePage(QWidget *parent) : QWidget(parent)
{
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    const wallet_page_frame::Frame frame = wallet_page_frame::setUp(
        this, QStringLiteral("GoodNumberManagePage"), S::current()->good_number_manage());
    m_navBar = frame.navBar;
    QVBoxLayout *column = frame.column;

    auto *switchRow = new QHBoxLayout;
    switchRow->setContentsMargins(16, 12, 16, 12);
    m_switch = new QWidget(this);
    m_switch->setObjectName(QStringLiteral("goodNumberSwitch"));
    m_switch->setAttribute(Qt::WA_StyledBackground, true);
    m_switch->setFixedHeight(kManageSwitchHeight);
    m_switch->setStyleSheet(QStringLiteral("#goodNumberSwitch{background:%1;border-radius:%2px;}")
                                .arg(theme.card.name())
                                .arg(kManageSwitchRadius));
    // The thumb is created before the tabs, so it lies beneath them and shows through their
    // transparent background. It is in no layout; placeIndicator sets its geometry.
    m_indicator = new QWidget(m_switch);
    m_indicator->setObjectName(QStringLiteral("goodNumberSwitchThumb"));
    m_indicator->setAttribute(Qt::WA_StyledBackground, true);
    m_indicator->setStyleSheet(QStringLiteral("#goodNumberSwitchThumb{background:%1;border-radius:%2px;}")
                                   .arg(kManageBlue.name())
                                   .arg(kManageSwitchRadius));
    auto *tabRow = new QHBoxLayout(m_switch);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(0);
    const QString labels[2] = {S::current()->good_number_personal(), S::current()->good_number_group_chats()};
    for (int i = 0; i < 2; ++i) {
        auto *tab = new QPushButton(labels[i], m_switch);
        tab->setObjectName(QStringLiteral("goodNumberTab%1").arg(i + 1));
        tab->setFlat(true);
        tab->setCheckable(true);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setFixedHeight(kManageSwitchHeight);
        tab->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:%1;"
                                          "font-size:14px;}QPushButton:checked{color:white;}")
                               .arg(theme.onSurface.name()));
        const int kind = i + 1;
        connect(tab, &QPushButton::clicked, this, [this, kind] { switchType(kind); });
        tabRow->addWidget(tab, 1);
        m_tabs[i] = tab;
    }
    m_tabs[0]->setChecked(true);
    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(kSwitchMs);
    connect(m_slide, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_indicator->setGeometry(value.toRect()); });
    switchRow->addWidget(m_switch);
    column->addLayout(switchRow);

    auto *body = new QWidget(this);
    m_body = new QStackedLayout(body);
    auto *spinnerBox = new QWidget(body);
    auto *spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->addWidget(new SpinKitCircle(kManageBlue, 32, 1200, spinnerBox), 0, Qt::AlignCenter);
    // showState selects the pages by index, so the order of the addWidget calls matters: 0 is the
    // spinner, 1 the empty text, 2 the cards.
    m_body->addWidget(spinnerBox);

    auto *emptyBox = new QWidget(body);
    auto *emptyColumn = new QVBoxLayout(emptyBox);
    emptyColumn->addStretch(1);
    auto *ticket = new QLabel(QStringLiteral("🎫"), emptyBox);
    ticket->setAlignment(Qt::AlignCenter);
    ticket->setStyleSheet(QStringLiteral("color:#BBBBBB;font-size:56px;"));
    emptyColumn->addWidget(ticket);
    m_emptyText = new QLabel(emptyBox);
    m_emptyText->setObjectName(QStringLiteral("goodNumberEmpty"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setStyleSheet(QStringLiteral("color:%1;font-size:14px;").arg(kManageGrey.name()));
    emptyColumn->addWidget(m_emptyText);
    emptyColumn->addStretch(2);
    m_body->addWidget(emptyBox);

    auto *region = new DesktopScrollRegion([this](QWidget *context, QScrollBar *) {
        auto *scroll = new QScrollArea(context);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        // m_cards and m_cardColumn are set only when the region runs this function, which is why
        // rebuildCards and actionButtons test them for null.
        m_cards = new QWidget;
        m_cards->setObjectName(QStringLiteral("goodNumberCards"));
        m_cardColumn = new QVBoxLayout(m_cards);
        m_cardColumn->setContentsMargins(16, 0, 16, 16);
        m_cardColumn->setSpacing(kCardGap);
        m_cardColumn->addStretch(1);
        // The layout must be in place before setWidget(), or the contents do not show. The scroll
        // area then owns m_cards.
        scroll->setWidget(m_cards);
        return scroll;
    });
    m_body->addWidget(region);
    column->addWidget(body, 1);

    showState();
    startDetached(loadData(), "GoodNumberManagePage.load");
}

// A group number is described by the group it is bound to, a personal one by whether it is in use.
// An empty group name counts as unbound, whatever `active` says.
QString GoodNumberManagePage::subText(const OwnedGoodNumber &number) const
{
    if (m_kind == good_number_kind::group)
        return number.bindGroupName.isEmpty() ? S::current()->good_number_unbound()
                                              : S::current()->good_number_bound(number.bindGroupName);
    return number.active ? S::current()->good_number_in_use_now() : S::current()->good_number_switchable();
}

QList<QPushButton *> GoodNumberManagePage::actionButtons() const
{
    return m_cards ? m_cards->findChildren<QPushButton *>(QStringLiteral("goodNumberAction"))
                   : QList<QPushButton *>();
}

void GoodNumberManagePage::switchType(int kind)
{
    // Runs before the early return because a click toggles a checkable button: clicking the
    // selected tab would otherwise leave it unchecked.
    m_tabs[0]->setChecked(kind == good_number_kind::personal);
    m_tabs[1]->setChecked(kind == good_number_kind::group);
    if (kind == m_kind)
        return;
    m_kind = kind;
    // The old kind's numbers are dropped before the cards are rebuilt, since makeCard and subText
    // read m_kind and would label them as the new kind.
    m_owned.clear();
    placeIndicator(true);
    rebuildCards();
    startDetached(loadData(), "GoodNumberManagePage.switch");
}

QCoro::Task<void> GoodNumberManagePage::loadData()
{
    const QString uid = UserInfoVm::instance().currentUser().uid();
    if (uid.isEmpty()) {
        IMToast::showDetached(S::current()->error_40000());
        m_loading = false;
        showState();
        co_return;
    }
    m_loading = true;
    showState();
    // Each load takes a new turn. If one load has turn 4 and a tab change starts turn 5, the reply
    // to 4 is dropped below, whichever arrives first; otherwise personal numbers could end up
    // under the group tab. m_loading is left alone there, as it belongs to the newer load.
    const quint64 turn = ++m_loadTurn;
    const int kind = m_kind;
    QPointer<GoodNumberManagePage> self(this);
    const BaseResponse reply = co_await ApiGoodNumber::instance().selectMyGoodNumbers(kind, uid);
    if (!self || turn != m_loadTurn)
        co_return;
    QList<OwnedGoodNumber> owned;
    // The list is read whatever the status: a refusal simply shows the empty state.
    if (reply.data.is_array()) {
        for (const Json &member : reply.data) {
            if (member.is_object())
                owned.append(OwnedGoodNumber::fromJson(member));
        }
    }
    m_owned = owned;
    m_loading = false;
    rebuildCards();
}

// For a group number the user first picks the group; then the service is asked and the list is
// loaded again. The number is a copy and the kind is read once, because both the cards and m_kind
// can change while the coroutine waits.
QCoro::Task<void> GoodNumberManagePage::equip(OwnedGoodNumber number)
{
    QPointer<GoodNumberManagePage> self(this);
    const int kind = m_kind;
    QString gId;
    if (kind == good_number_kind::group) {
        Navigator *navigator = Navigator::maybeOf(this);
        if (!navigator)
            co_return;
        const std::optional<QVariant> chosen = co_await navigator->push(new SelectGroupForGoodNumber);
        // Leaving the picker without a choice, or the page closing meanwhile, ends this without a
        // request or a message.
        if (!self || !chosen || !chosen->canConvert<GroupInfoEntity>())
            co_return;
        gId = chosen->value<GroupInfoEntity>().gid();
        if (gId.isEmpty()) {
            IMToast::showDetached(S::current()->circle_change_tip_4());
            co_return;
        }
    }
    const QString uid = UserInfoVm::instance().currentUser().uid();
    if (uid.isEmpty()) {
        IMToast::showDetached(S::current()->error_40000());
        co_return;
    }
    // gId stays empty for a personal number. From here to the reload no member of the page is
    // used, so a reply that comes after the page has closed is still handled.
    const BaseResponse reply = co_await ApiGoodNumber::instance().equipGoodNumber(gId, number.id, uid);
    if (!reply.isSuccess()) {
        const QString msg = reply.serviceMsg();
        IMToast::showDetached(msg.isEmpty() ? S::current()->good_number_switch_failed() : msg);
        co_return;
    }
    if (kind == good_number_kind::personal) {
        // The user is read again after the wait, so changes made meanwhile are kept and only the
        // account number is replaced. With an empty uid there is no user to update.
        AuthedInfo user = UserInfoVm::instance().currentUser();
        if (!user.uid().isEmpty()) {
            user.accountNumber = number.number;
            UserInfoVm::instance().updateUserInfo(user);
        }
    }
    IMToast::showDetached(S::current()->good_number_switched());
    if (self)
        co_await loadData();
}

void GoodNumberManagePage::showState()
{
    // Loading is tested first: during the reload after an equip, m_owned still holds the previous
    // list, which would otherwise stay on view.
    if (m_loading) {
        m_body->setCurrentIndex(0);
        return;
    }
    if (m_owned.isEmpty()) {
        m_emptyText->setText(m_kind == good_number_kind::group ? S::current()->good_number_none_group()
                                                               : S::current()->good_number_none_personal());
        m_body->setCurrentIndex(1);
        return;
    }
    m_body->setCurrentIndex(2);
}

void GoodNumberManagePage::rebuildCards()
{
    // Inserting at i keeps the order of m_owned and puts the cards above whatever the column still
    // holds after discardRows.
    if (m_cardColumn) {
        good_number_market::discardRows(m_cardColumn);
        for (int i = 0; i < m_owned.size(); ++i)
            m_cardColumn->insertWidget(i, makeCard(m_owned.at(i)));
    }
    showState();
}

QWidget *GoodNumberManagePage::makeCard(const OwnedGoodNumber &number)
{
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    auto *card = new QWidget(m_cards);
    card->setObjectName(QStringLiteral("goodNumberCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(
        QStringLiteral("#goodNumberCard{background:%1;border-radius:12px;}").arg(theme.card.name()));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    auto *star = new QLabel(QStringLiteral("★"), card);
    star->setAlignment(Qt::AlignCenter);
    star->setFixedSize(44, 44);
    star->setStyleSheet(
        QStringLiteral("background:#FFF1DC;color:#FF8A00;border-radius:10px;font-size:22px;"));
    row->addWidget(star);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *numberLabel = new QLabel(number.number, card);
    numberLabel->setObjectName(QStringLiteral("goodNumberNumber"));
    numberLabel->setTextFormat(Qt::PlainText);
    numberLabel->setStyleSheet(
        QStringLiteral("color:%1;font-size:20px;font-weight:bold;").arg(theme.onSurface.name()));
    texts->addWidget(numberLabel);
    auto *sub = new QLabel(subText(number), card);
    sub->setObjectName(QStringLiteral("goodNumberSub"));
    sub->setTextFormat(Qt::PlainText);
    sub->setStyleSheet(QStringLiteral("color:%1;font-size:13px;").arg(kManageGrey.name()));
    texts->addWidget(sub);
    row->addLayout(texts, 1);

    QString text;
    // Only a personal number already in use gets a disabled grey button. A group number stays
    // clickable when active, so that another group can be chosen.
    bool reacts = true;
    if (m_kind == good_number_kind::group) {
        text =
            number.active ? S::current()->good_number_switch_group() : S::current()->good_number_bind_group();
    } else if (number.active) {
        text = S::current()->good_number_in_use();
        reacts = false;
    } else {
        text = S::current()->good_number_switch_use();
    }
    auto *action = new QPushButton(text, card);
    action->setObjectName(QStringLiteral("goodNumberAction"));
    action->setEnabled(reacts);
    action->setCursor(reacts ? Qt::PointingHandCursor : Qt::ArrowCursor);
    action->setFixedHeight(32);
    action->setStyleSheet(
        QStringLiteral("QPushButton{border:none;border-radius:16px;padding:0 14px;color:white;"
                       "background:%1;font-size:13px;}")
            .arg(reacts ? kManageBlue.name() : QStringLiteral("#BBBBBB")));
    // `number` refers to an element of m_owned, which the next load replaces, so the slot keeps
    // its own copy.
    connect(action, &QPushButton::clicked, this,
            [this, number] { startDetached(equip(number), "GoodNumberManagePage.equip"); });
    row->addWidget(action);
    return card;
}

void GoodNumberManagePage::placeIndicator(bool animate)
{
    // With an odd width the thumb takes the extra pixel: at 301 pixels `half` is 150 and the thumb
    // 151 wide, so it starts at 0 for personal, or at 150 for group and ends exactly at the right
    // edge.
    const int half = m_switch->width() / 2;
    const QRect target(m_kind == good_number_kind::group ? half : 0, 0, m_switch->width() - half,
                       m_switch->height());
    // A slide still running would overwrite the geometry set below with its next step.
    m_slide->stop();
    if (!animate || !isVisible()) {
        m_indicator->setGeometry(target);
        return;
    }
    // Starts from where the thumb is now, so a tab change in the middle of a slide does not make
    // it jump.
    m_slide->setStartValue(m_indicator->geometry());
    m_slide->setEndValue(target);
    m_slide->start();
}

void GoodNumberManagePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width moves the halves, and the thumb has no layout to follow them, so it is placed
    // again at once.
    placeIndicator(false);
}
