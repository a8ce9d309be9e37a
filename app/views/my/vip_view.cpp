/*
 * Builds a membership page around a small state: the level shown, the durations loaded for it, the
 * chosen duration and the consent. The constructor creates the fixed widgets, and the rebuild
 * methods write that state into them, so a change of state is followed by the rebuilds that show
 * it. A tab drops the choice and starts _load(), which shows a spinner, waits for the price list
 * and picks a duration. The user section follows UserInfoVm and its changed signal instead. Behind
 * the payment gate stand the youth-mode, selection and consent checks; a purchase that succeeds
 * writes the new level into UserInfoVm.
 */
#include "app/views/my/vip_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/components/elided_label.h"
#include "app/components/f_nav_bar.h"
#include "app/components/http_header_net_work_image.h"
#include "app/components/name_badge.h"
#include "app/components/spin_kit_circle.h"
#include "app/desktop/desktop_payment.h"
#include "app/desktop/desktop_scroll_region.h"
#include "app/http/base_response.h"
#include "app/provider/user_info_vm.h"
#include "app/router/router_manager.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/views/my/api_vip_kp.h"
#include "app/views/my/license_agreement_page.h"
#include "app/views/my/set/auto_reply_setting_page.h"
#include "app/views/my/set/youth_mode_service.h"
#include "app/views/my/wallet_page_frame.h"
#include "l10n/s.h"

// The privilege icons are compiled into the static library; a program keeps them only when referenced.
static void initVipViewIcons()
{
    // The static local runs the registration once, for the first page built; later calls find it
    // done. Q_INIT_RESOURCE does not work inside a namespace, so this function has to stay outside
    // vip_view.
    static const bool done = [] {
        Q_INIT_RESOURCE(vip_icons);
        return true;
    }();
    Q_UNUSED(done);
}

namespace vip_view {
namespace {

constexpr int kCardWidth = 104;
constexpr int kCardHeight = 92;
const char kGold[] = "#E6B15C";
const char kHeaderTop[] = "#1F2A44";
const char kHeaderBottom[] = "#34426B";
const char kTabIdle[] = "#9DB7FF";

struct Privilege {
    QString title;
    QString subtitle;
};

// Text is shown literally: with Qt::PlainText the label does not read a price or an end time that
// contains HTML as rich text.
QLabel *plainLabel(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    return label;
}

// Empties the layout but leaves it usable. takeAt(0) hands over the first item until it gives
// null, and nested layouts are emptied by recursion before they are deleted themselves. The layout
// must not be null.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            delete widget;
        else if (QLayout *child = item->layout())
            clearLayout(child);
        // For a widget this frees just the layout item, as the widget is already deleted. A nested
        // layout is its own item, so it goes here, after its contents. A spacer has neither and
        // needs no more than this.
        delete item;
    }
}

} // namespace
} // namespace vip_view

VipView::VipView(QWidget *parent) : QWidget(parent)
{
    initVipViewIcons();
    const wallet_page_frame::Frame frame =
        wallet_page_frame::setUp(this, QStringLiteral("VipView"), S::current()->vip_center());
    m_navBar = frame.navBar;
    m_pageColumn = frame.column;
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();

    // The builder fills m_contentColumn, m_userSection, the tabs, the card row and the subtitles.
    // The constructor uses them further down, so it relies on the builder having run by then. The
    // theme is captured by value because it is a local of the constructor.
    auto *region = new DesktopScrollRegion([this, theme](QWidget *context, QScrollBar *) {
        auto *scroll = new QScrollArea(context);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto *inner = new QWidget;
        inner->setObjectName(QStringLiteral("vipContent"));
        m_contentColumn = new QVBoxLayout(inner);
        m_contentColumn->setContentsMargins(0, 0, 0, 0);
        m_contentColumn->setSpacing(0);

        // The dark head: the user and the level tabs.
        auto *head = new QWidget(inner);
        head->setObjectName(QStringLiteral("vipHead"));
        head->setAttribute(Qt::WA_StyledBackground, true);
        head->setStyleSheet(
            QStringLiteral("#vipHead{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 %1,"
                           "stop:1 %2);}")
                .arg(QLatin1String(vip_view::kHeaderTop), QLatin1String(vip_view::kHeaderBottom)));
        auto *headColumn = new QVBoxLayout(head);
        headColumn->setContentsMargins(16, 16, 16, 0);
        headColumn->setSpacing(16);
        m_userSection = new QWidget(head);
        new QHBoxLayout(m_userSection);
        m_userSection->layout()->setContentsMargins(0, 0, 0, 0);
        headColumn->addWidget(m_userSection);
        auto *tabRow = new QHBoxLayout;
        tabRow->setSpacing(0);
        // The index is the level: m_tabs and m_underlines are filled in step, so entry 1 of both
        // belongs to SVIP. _onTab() and levelName() work with the same range, 0 to 2.
        for (int level = 0; level < 3; ++level) {
            auto *cell = new QWidget(head);
            auto *cellColumn = new QVBoxLayout(cell);
            cellColumn->setContentsMargins(0, 0, 0, 6);
            cellColumn->setSpacing(4);
            auto *tab = new QPushButton(levelName(level), cell);
            tab->setObjectName(QStringLiteral("vipTab%1").arg(level));
            tab->setCursor(Qt::PointingHandCursor);
            tab->setFlat(true);
            connect(tab, &QPushButton::clicked, this, [this, level] { _onTab(level); });
            cellColumn->addWidget(tab);
            auto *underline = new QWidget(cell);
            underline->setFixedSize(20, 3);
            underline->setAttribute(Qt::WA_StyledBackground, true);
            underline->setStyleSheet(QStringLiteral("background:white;border-radius:1px;"));
            cellColumn->addWidget(underline, 0, Qt::AlignHCenter);
            tabRow->addWidget(cell, 1);
            m_tabs << tab;
            m_underlines << underline;
        }
        headColumn->addLayout(tabRow);
        m_contentColumn->addWidget(head);

        // The durations.
        auto *durations = new QWidget(inner);
        // The card height plus the row's margins of 12 above and 12 below: 92 + 24 = 116.
        durations->setFixedHeight(vip_view::kCardHeight + 24);
        // The order of adding counts: the spinner becomes page 0 and the scrolling cards page 1,
        // which rebuildDurations() fetches with widget(1).
        m_durationStack = new QStackedLayout(durations);
        m_spinner = new QWidget(durations);
        m_spinner->setObjectName(QStringLiteral("vipSpinner"));
        auto *spinnerColumn = new QVBoxLayout(m_spinner);
        spinnerColumn->addWidget(
            new SpinKitCircle(QColor(QLatin1String(vip_view::kGold)), 32, 1200, m_spinner), 0,
            Qt::AlignCenter);
        m_durationStack->addWidget(m_spinner);
        auto *cardScroll = new QScrollArea(durations);
        cardScroll->setFrameShape(QFrame::NoFrame);
        cardScroll->setWidgetResizable(true);
        cardScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_cardRow = new QWidget;
        m_cardLayout = new QHBoxLayout(m_cardRow);
        m_cardLayout->setContentsMargins(16, 12, 16, 12);
        m_cardLayout->setSpacing(12);
        cardScroll->setWidget(m_cardRow);
        m_durationStack->addWidget(cardScroll);
        m_contentColumn->addWidget(durations);

        // The privileges.
        auto *privileges = new QWidget(inner);
        privileges->setObjectName(QStringLiteral("vipPrivileges"));
        auto *privilegeColumn = new QVBoxLayout(privileges);
        privilegeColumn->setContentsMargins(16, 8, 16, 16);
        privilegeColumn->setSpacing(12);
        auto *headerRow = new QHBoxLayout;
        m_privilegeHeader = vip_view::plainLabel(
            QString(),
            QStringLiteral("font-size:16px;font-weight:bold;color:%1;").arg(theme.onSurface.name()),
            privileges);
        headerRow->addWidget(m_privilegeHeader, 1);
        m_featureLink = new QPushButton(S::current()->vip_feature_settings(), privileges);
        m_featureLink->setObjectName(QStringLiteral("vipFeatureSettings"));
        m_featureLink->setFlat(true);
        m_featureLink->setCursor(Qt::PointingHandCursor);
        m_featureLink->setStyleSheet(QStringLiteral("QPushButton{border:none;color:%1;font-size:13px;}")
                                         .arg(QLatin1String(vip_view::kGold)));
        connect(m_featureLink, &QPushButton::clicked, this, &VipView::openAutoReply);
        headerRow->addWidget(m_featureLink);
        privilegeColumn->addLayout(headerRow);
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(12);
        // The icons are named after the privileges' Chinese titles; the titles shown follow the language.
        static const char16_t *const icons[] = {u"自动回复", u"会员铭牌", u"名称高亮",
                                                u"好友上限", u"超级大群", u"聊天气泡"};
        const S *s = S::current();
        // Icons, titles and the subtitles in rebuildPrivileges() are parallel lists matched by
        // position. A new privilege needs an entry at the same place in all three, or a lookup
        // runs past an end or pairs the wrong texts.
        const QStringList titles = {s->vip_privilege_auto_reply(),     s->vip_privilege_badge(),
                                    s->vip_privilege_name_highlight(), s->vip_privilege_friend_limit(),
                                    s->vip_privilege_big_group(),      s->my_chat_bubbles()};
        for (int i = 0; i < titles.size(); ++i) {
            auto *item = new QWidget(privileges);
            auto *row = new QHBoxLayout(item);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            auto *icon = new QLabel(item);
            icon->setObjectName(QStringLiteral("vipPrivilegeIcon"));
            icon->setFixedSize(36, 36);
            const QPixmap picture(QStringLiteral(":/assets/images/vip/") + QString::fromUtf16(icons[i]) +
                                  QStringLiteral(".png"));
            icon->setPixmap(picture.scaled(36, 36, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            row->addWidget(icon);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto *title = new ElidedLabel(titles.at(i), item);
            title->setObjectName(QStringLiteral("vipPrivilegeTitle"));
            title->setStyleSheet(
                QStringLiteral("font-size:14px;font-weight:600;color:%1;").arg(theme.onSurface.name()));
            texts->addWidget(title);
            auto *subtitle = new ElidedLabel(item);
            subtitle->setObjectName(QStringLiteral("vipPrivilegeSubtitle"));
            subtitle->setStyleSheet(QStringLiteral("font-size:12px;color:#999999;"));
            texts->addWidget(subtitle);
            row->addLayout(texts, 1);
            // Two columns, filled row by row: i = 3 gives row 1, column 1, and i = 4 starts row 2.
            grid->addWidget(item, i / 2, i % 2);
            m_subtitles << subtitle;
        }
        privilegeColumn->addLayout(grid);
        m_contentColumn->addWidget(privileges);
        m_contentColumn->addStretch(1);
        scroll->setWidget(inner);
        return scroll;
    });
    m_pageColumn->addWidget(region, 1);

    // The bottom bar.
    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("vipBottomBar"));
    m_bar->setAttribute(Qt::WA_StyledBackground, true);
    m_bar->setStyleSheet(QStringLiteral("#vipBottomBar{background:%1;border-top:1px solid %2;}")
                             .arg(theme.card.name(), theme.divider.name()));
    auto *barRow = new QHBoxLayout(m_bar);
    barRow->setContentsMargins(16, 10, 16, 10);
    barRow->setSpacing(6);
    auto *barTexts = new QVBoxLayout;
    barTexts->setSpacing(4);
    m_barPrice = vip_view::plainLabel(
        QString(),
        QStringLiteral("font-size:18px;font-weight:bold;color:%1;").arg(QLatin1String(vip_view::kGold)),
        m_bar);
    m_barPrice->setObjectName(QStringLiteral("vipBarPrice"));
    barTexts->addWidget(m_barPrice);
    auto *consentRow = new QHBoxLayout;
    consentRow->setSpacing(4);
    m_consentBox = new QPushButton(m_bar);
    m_consentBox->setObjectName(QStringLiteral("vipConsentBox"));
    m_consentBox->setCheckable(true);
    m_consentBox->setFixedSize(16, 16);
    m_consentBox->setCursor(Qt::PointingHandCursor);
    m_consentText = new QPushButton(S::current()->wallet_read_and_agree(), m_bar);
    m_consentText->setFlat(true);
    m_consentText->setStyleSheet(QStringLiteral("QPushButton{border:none;font-size:12px;color:#999999;}"));
    m_agreementLink = new QPushButton(S::current()->vip_agreement_link(), m_bar);
    m_agreementLink->setObjectName(QStringLiteral("vipAgreementLink"));
    m_agreementLink->setFlat(true);
    m_agreementLink->setCursor(Qt::PointingHandCursor);
    m_agreementLink->setStyleSheet(QStringLiteral("QPushButton{border:none;font-size:12px;color:#487BDF;}"));
    connect(m_consentBox, &QPushButton::clicked, this, &VipView::flipConsent);
    connect(m_consentText, &QPushButton::clicked, this, &VipView::flipConsent);
    connect(m_agreementLink, &QPushButton::clicked, this, [this] {
        startDetached(
            RouterManager::navigateTo(
                this, new LicenseAgreementPage(S::current()->z_vip_tip_4(),
                                               QStringLiteral("assets/agreement/vip_agreement.txt"))),
            "VipView: agreement");
    });
    consentRow->addWidget(m_consentBox);
    consentRow->addWidget(m_consentText);
    consentRow->addWidget(m_agreementLink);
    consentRow->addStretch(1);
    barTexts->addLayout(consentRow);
    barRow->addLayout(barTexts, 1);
    m_openButton = new QPushButton(S::current()->z_vip_tip_5(), m_bar);
    m_openButton->setObjectName(QStringLiteral("vipOpenButton"));
    m_openButton->setCursor(Qt::PointingHandCursor);
    m_openButton->setFixedSize(110, 40);
    m_openButton->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:20px;font-size:15px;"
                       "font-weight:bold;}")
            .arg(QLatin1String(vip_view::kGold)));
    connect(m_openButton, &QPushButton::clicked, this, &VipView::_openVip);
    barRow->addWidget(m_openButton);
    // The bar starts below the scrolling area, in line with m_barFixed being true at first;
    // placeBar() moves it when the height asks for it.
    m_pageColumn->addWidget(m_bar);

    buildUserSection();
    connect(&UserInfoVm::instance(), &UserInfoVm::changed, this, &VipView::buildUserSection);
    rebuildTabs();
    rebuildDurations();
    rebuildPrivileges();
    rebuildBar();
    // A QCoro task starts running when it is called, so _load() has already switched to the
    // spinner when the constructor returns; only what follows the reply happens later.
    startDetached(_load(), "VipView: price list");
}

// Levels outside the range are clamped instead of refused: -1 reads as VIP and 7 as SSVIP.
QString VipView::levelName(int level)
{
    static const QString names[] = {QStringLiteral("VIP"), QStringLiteral("SVIP"), QStringLiteral("SSVIP")};
    return names[std::clamp(level, 0, 2)];
}

// Level plus one as text, after clamping: level 1 gives "2" and level 9 gives "3". The same text
// selects the price list, is compared with a duration's categoryId and is stored as userVip after
// a purchase.
QString VipView::categoryOf(int level)
{
    return QString::number(std::clamp(level, 0, 2) + 1);
}

QString VipView::defaultLimit(int level)
{
    static const QString limits[] = {QStringLiteral("2000"), QStringLiteral("5000"), QStringLiteral("10000")};
    return limits[std::clamp(level, 0, 2)];
}

// Without a chosen duration, as right after a tab change, or with one whose limit is empty, the
// level's default stands: on the SVIP tab that is 5000.
QString VipView::friendLimit() const
{
    const QString own = m_selected ? m_selected->friendLimit() : QString();
    return own.isEmpty() ? defaultLimit(m_level) : own;
}

QString VipView::groupLimit() const
{
    const QString own = m_selected ? m_selected->groupMemberLimit() : QString();
    return own.isEmpty() ? defaultLimit(m_level) : own;
}

// An end time that is set is shown as stored, even an empty text; the invitation appears only when
// userVipEndTime has no value.
QString VipView::userEndText() const
{
    const std::optional<QString> &end = UserInfoVm::instance().currentUser().userVipEndTime;
    return end ? *end : S::current()->vip_user_pitch();
}

// Runs once in the constructor and again on each UserInfoVm::changed. The old widgets are deleted
// and new ones made, so a pointer to the name or the end label must not be kept across calls.
void VipView::buildUserSection()
{
    auto *row = qobject_cast<QHBoxLayout *>(m_userSection->layout());
    vip_view::clearLayout(row);
    row->setSpacing(12);
    const AuthedInfo &user = UserInfoVm::instance().currentUser();
    row->addWidget(new HttpHeaderNetWorkImage(user.uid(), 56, 56, {}, m_userSection));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto *badge = new NameBadge(user.userVip.value_or(QStringLiteral("0")), user.nickname.value_or(QString()),
                                17, Qt::white, m_userSection);
    badge->setObjectName(QStringLiteral("vipUserName"));
    texts->addWidget(badge, 0, Qt::AlignLeft);
    auto *end = vip_view::plainLabel(
        userEndText(), QStringLiteral("font-size:13px;color:rgba(255,255,255,0.8);"), m_userSection);
    end->setObjectName(QStringLiteral("vipUserEnd"));
    texts->addWidget(end);
    row->addLayout(texts, 1);
}

void VipView::rebuildTabs()
{
    for (int i = 0; i < m_tabs.size(); ++i) {
        const bool current = i == m_level;
        m_tabs.at(i)->setStyleSheet(
            current ? QStringLiteral("QPushButton{border:none;color:white;font-size:16px;font-weight:bold;}")
                    : QStringLiteral("QPushButton{border:none;color:%1;font-size:15px;}")
                          .arg(QLatin1String(vip_view::kTabIdle)));
        m_underlines.at(i)->setVisible(current);
    }
}

void VipView::rebuildDurations()
{
    m_durationStack->setCurrentWidget(m_loading ? m_spinner : m_durationStack->widget(1));
    // The cards must go through m_cards first: Qt takes a deleted widget out of its layout, so
    // clearLayout() then finds just the stretch. The other way round, m_cards would hold dangling
    // pointers and the cards would be deleted twice.
    qDeleteAll(m_cards);
    m_cards.clear();
    vip_view::clearLayout(m_cardLayout);
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    for (int i = 0; i < m_items.size(); ++i) {
        const VipCategoryKpModel &item = m_items.at(i);
        // Compared by id because m_selected is a copy, not a pointer into m_items, so it stays
        // valid when a reload replaces the list.
        const bool chosen = m_selected && m_selected->id == item.id;
        auto *card = new QPushButton(m_cardRow);
        card->setObjectName(QStringLiteral("vipDuration%1").arg(i));
        card->setFixedSize(vip_view::kCardWidth, vip_view::kCardHeight);
        card->setCursor(Qt::PointingHandCursor);
        card->setProperty("selected", chosen);
        card->setStyleSheet(
            chosen ? QStringLiteral("QPushButton{background:#FFF6E5;border:2px solid %1;border-radius:10px;}")
                         .arg(QLatin1String(vip_view::kGold))
                   : QStringLiteral("QPushButton{background:%1;border:1px solid %2;border-radius:10px;}")
                         .arg(theme.card.name(), theme.divider.name()));
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(8, 10, 8, 10);
        const QString label = item.vipTimeName ? *item.vipTimeName : item.name.value_or(QString());
        auto *name = new ElidedLabel(label, card);
        name->setObjectName(QStringLiteral("vipDurationName"));
        name->setAlignment(Qt::AlignCenter);
        // The labels cover the button; this lets mouse events through to it, so a click on the
        // text still chooses the duration.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        name->setStyleSheet(QStringLiteral("font-size:14px;color:%1;")
                                .arg(chosen ? QStringLiteral("#8A5A00") : theme.onSurface.name()));
        column->addWidget(name);
        auto *price = vip_view::plainLabel(
            S::current()->vip_coin_price(item.iosCoinPrice()),
            QStringLiteral("font-size:16px;font-weight:bold;color:%1;").arg(QLatin1String(vip_view::kGold)),
            card);
        price->setObjectName(QStringLiteral("vipDurationPrice"));
        price->setAlignment(Qt::AlignCenter);
        price->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(price);
        connect(card, &QPushButton::clicked, this, [this, i] { selectItem(i); });
        m_cardLayout->addWidget(card);
        m_cards << card;
    }
    // Keeps a few cards at the left edge. The next rebuild removes it through clearLayout(), so
    // stretches do not pile up.
    m_cardLayout->addStretch(1);
}

void VipView::rebuildPrivileges()
{
    m_privilegeHeader->setText(S::current()->vip_privileges_header(levelName(m_level)));
    const QStringList subtitles = {S::current()->vip_privilege_auto_reply_sub(),
                                   S::current()->vip_privilege_badge_sub(),
                                   S::current()->vip_privilege_name_sub(),
                                   S::current()->vip_privilege_friend_sub(friendLimit()),
                                   S::current()->vip_privilege_group_sub(groupLimit()),
                                   S::current()->vip_privilege_bubble_sub()};
    for (int i = 0; i < m_subtitles.size(); ++i)
        m_subtitles.at(i)->setText(subtitles.at(i));
}

void VipView::rebuildBar()
{
    m_barPrice->setText(
        S::current()->vip_bar_price(m_selected ? m_selected->iosCoinPrice() : QStringLiteral("0")));
    m_consentBox->setChecked(m_consent);
    m_consentBox->setStyleSheet(
        m_consent ? QStringLiteral("QPushButton{background:%1;border:1px solid %1;border-radius:8px;}")
                        .arg(QLatin1String(vip_view::kGold))
                  : QStringLiteral(
                        "QPushButton{background:transparent;border:1px solid #BBBBBB;border-radius:8px;}"));
}

void VipView::selectItem(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    m_selected = m_items.at(index);
    rebuildDurations();
    rebuildPrivileges();
    rebuildBar();
}

// Serves the box and the text beside it. A click on the text does not toggle the box, so the flag
// is flipped here and rebuildBar() puts the box in line with it.
void VipView::flipConsent()
{
    m_consent = !m_consent;
    rebuildBar();
}

void VipView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBar();
}

// Moves the one bar between two layouts instead of keeping two bars, so its labels, its
// connections and the consent state carry over.
void VipView::placeBar()
{
    // A page 280 high keeps the bar fixed; at 279 the bar scrolls with the content.
    const bool fixed = height() >= kFixedBarMinHeight;
    if (fixed == m_barFixed && m_bar->parentWidget())
        return;
    m_barFixed = fixed;
    if (fixed) {
        m_contentColumn->removeWidget(m_bar);
        m_bar->setParent(this);
        m_pageColumn->addWidget(m_bar);
    } else {
        m_pageColumn->removeWidget(m_bar);
        QWidget *content = m_contentColumn->parentWidget();
        m_bar->setParent(content);
        m_contentColumn->addWidget(m_bar);
    }
    // setParent() hides a widget, so the bar has to be shown again after either move.
    m_bar->show();
}

QCoro::Task<void> VipView::_load()
{
    // The page can be closed while the reply is under way. The QPointer turns null then, and it
    // has to be tested before a member is read, as the condition after the wait does by naming
    // self first.
    QPointer<VipView> self(this);
    // Remembers the level this request is for, since m_level may move on during the wait. If the
    // user goes from VIP to SVIP, the first reply holds 0 against 1 and is dropped, which leaves
    // m_loading to the request that replaced it.
    const int level = m_level;
    m_loading = true;
    rebuildDurations();
    const BaseResponse reply = co_await ApiVipKp::instance().getVipPriceList(categoryOf(level));
    // A reply for a level no longer shown belongs to a load that was replaced.
    if (!self || level != m_level)
        co_return;
    m_loading = false;
    // A failed reply, or data that is not an array, empties the list, so durations of the previous
    // level do not reappear under the new tab.
    if (reply.isSuccess() && reply.data.is_array()) {
        QList<VipCategoryKpModel> items;
        for (const Json &element : reply.data)
            if (element.is_object())
                items << VipCategoryKpModel::fromJson(element);
        m_items = items;
        if (!items.isEmpty()) {
            const QString category = categoryOf(level);
            // A choice is kept only if it belongs to this category, so a reload of the same level
            // does not undo it. After a tab change there is no choice, and the first duration is
            // taken. An empty list leaves m_selected alone.
            if (!m_selected || m_selected->categoryId.value_or(QString()) != category)
                m_selected = items.first();
        }
    } else {
        m_items.clear();
    }
    rebuildDurations();
    rebuildPrivileges();
    rebuildBar();
}

// A tap on the shown tab does nothing, so it neither drops the choice nor asks for the list again.
// The level has to change before _load() is called, because that reads m_level for its request.
void VipView::_onTab(int level)
{
    if (level == m_level || level < 0 || level > 2)
        return;
    m_level = level;
    // Without this reset the limits and the price of the old level's duration would stay under the
    // new header until the reply; now SVIP starts with 5000 and a price of 0.
    m_selected.reset();
    rebuildTabs();
    rebuildPrivileges();
    rebuildBar();
    startDetached(_load(), "VipView: price list");
}

void VipView::openAutoReply()
{
    const std::optional<QString> &vip = UserInfoVm::instance().currentUser().userVip;
    // isPresent() is asked first, so the value is read only after that test has passed. A level of
    // "0" counts as no membership.
    if (!VipCategoryKpModel::isPresent(vip) || *vip == QLatin1String("0")) {
        IMToast::showDetached(S::current()->vip_open_first());
        return;
    }
    startDetached(RouterManager::navigateTo(this, new AutoReplySettingPage), "VipView: auto reply");
}

void VipView::_openVip()
{
    // Memberships are paid in the app; on the desktop every tap ends here.
    if (!DesktopPayment::allow(this))
        return;
    startDetached(_openVipBehindGate(), "VipView: open membership");
}

QCoro::Task<void> VipView::_openVipBehindGate()
{
    QPointer<VipView> self(this);
    const bool allowed =
        co_await YouthModeService::instance().allowFeature(this, S::current()->youth_feature_vip());
    // During the wait the page may have been closed, or a tab change may have reset the choice.
    // The page is tested first because m_selected belongs to it.
    if (!allowed || !self || !m_selected)
        co_return;
    if (!m_consent) {
        IMToast::showDetached(S::current()->vip_agree_first());
        co_return;
    }
    const QString uid = UserInfoVm::instance().currentUser().uid();
    if (uid.isEmpty())
        co_return;
    // Taken before the purchase is sent: if the user changes the tab during the wait, the record
    // still gets the level that was bought.
    const QString category = categoryOf(m_level);
    const BaseResponse reply =
        co_await ApiVipKp::instance().purchaseVip(uid, m_selected->id.value_or(QString()));
    // From here on the code uses locals and singletons, no member of the page. It therefore needs
    // no test of self, and the membership is recorded even when the page is gone.
    if (reply.status != 10000 && reply.status != 200)
        co_return;
    IMToast::showDetached(S::current()->z_vip_tip_7());
    AuthedInfo record = UserInfoVm::instance().currentUser();
    record.userVip = category;
    // The end time is replaced only if the reply carries one that is not null; otherwise the
    // earlier value stays beside the new level.
    if (reply.data.is_object() && reply.data.contains("userVipEndTime") &&
        !reply.data["userVipEndTime"].is_null())
        record.userVipEndTime = BaseResponse::textOf(reply.data["userVipEndTime"]);
    UserInfoVm::instance().updateUserInfo(record);
}
