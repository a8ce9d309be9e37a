/*
 * Builds the narrow rail at the side of the desktop window: the avatar, four tab buttons and the
 * settings button, in a column inside a scroll area. Clicks only call the handlers given to the
 * constructor; the highlight moves when the owner calls setCurrentIndex() or
 * setSettingsSelected(). Badges and avatar follow the change signals of the view models. One
 * column serves tall and short windows alike, as applyLayoutMode() only swaps which of two spacers
 * takes the spare height.
 */
#include "app/desktop/desktop_navigation.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "app/components/cached_network_image.h"
#include "app/components/floating_room_window.h"
#include "app/components/http_header_net_work_image.h"
#include "app/desktop/desktop_rail_button.h"
#include "app/provider/user_info_vm.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/message/session_vm.h"
#include "l10n/s.h"

namespace {

constexpr int kAvatarSide = 36;
constexpr int kAvatarRadius = 9;
constexpr int kAvatarBlockMargin = 14;
constexpr int kSettingsAbove = 8;
constexpr int kSettingsBelow = 14;
// Applied above and below a button, so two neighbouring tabs are 6 apart.
constexpr int kButtonMargin = 3;

QColor railBackground()
{
    return QColor(0x10, 0x1A, 0x33);
}

// A button centred in a row of the rail's width, with `above` and `below` around it.
QWidget *centredRow(DesktopRailButton *button, int above, int below, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, above, 0, below);
    layout->setSpacing(0);
    // Adding the button to this layout moves it from the rail content to the row, which becomes
    // its parent.
    layout->addWidget(button, 0, Qt::AlignHCenter);
    // The fixed height keeps rows from growing, so the spare height goes to the spacers in the
    // column.
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return row;
}

// The count as the current language writes numbers.
QString localisedCount(int count)
{
    return QLocale().toString(count);
}

QString spokenUnread(int count)
{
    // A count of 0 gives an empty text, so there is no number to speak when there is no badge to
    // show.
    return count >= 1 ? localisedCount(count) : QString();
}

QString spokenRequests(int count)
{
    // The number alone would not say what is counted, so the catalogue's text for new friends goes
    // before it.
    return count >= 1 ? S::current()->contact_new_friend() + QLatin1Char(' ') + localisedCount(count)
                      : QString();
}

} // namespace

// Q_INIT_RESOURCE cannot be used inside a namespace, so this function is static at file scope and
// not part of the unnamed namespace above.
static void initDesktopIcons()
{
    Q_INIT_RESOURCE(desktop_icons);
}

// Both view models are kept by reference and have to outlive the rail.
DesktopNavigation::DesktopNavigation(int currentIndex, SelectHandler onSelect, PressHandler onProfile,
                                     PressHandler onSettings, bool settingsSelected, SessionVm &sessionVm,
                                     FriendVm &friendVm, QWidget *parent)
    : QWidget(parent), m_currentIndex(currentIndex), m_onSelect(std::move(onSelect)),
      m_onProfile(std::move(onProfile)), m_onSettings(std::move(onSettings)),
      m_settingsSelected(settingsSelected), m_sessionVm(sessionVm), m_friendVm(friendVm)
{
    // Has to run before the glyph paths below are used, as it makes the resources behind them
    // available.
    initDesktopIcons();
    setObjectName(QStringLiteral("DesktopNavigation"));
    // A call's or a meeting's floating window stays clear of the rail and the user's avatar on it.
    FloatingRoomWindow::keepClear(this);
    setFixedWidth(kWidth);
    // Qt no longer clears the background before painting, so paintEvent() has to cover the whole
    // exposed area with an opaque colour.
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("rail-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));

    // Created without a parent, as setWidget() below hands it to the scroll area.
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("rail-content"));
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    // The labels start empty here and on the buttons below; retranslate() fills them in at the end
    // of the constructor.
    m_avatar = new DesktopRailButton(QString(), false, m_content);
    m_avatar->setObjectName(QStringLiteral("rail-avatar"));
    m_messages = new DesktopRailButton(QString(), true, m_content);
    m_messages->setObjectName(QStringLiteral("rail-messages"));
    m_messages->setGlyph(QStringLiteral(":/desktop/icons/rail_messages.svg"));
    m_contacts = new DesktopRailButton(QString(), true, m_content);
    m_contacts->setObjectName(QStringLiteral("rail-contacts"));
    m_contacts->setGlyph(QStringLiteral(":/desktop/icons/rail_contacts.svg"));
    m_discover = new DesktopRailButton(QString(), true, m_content);
    m_discover->setObjectName(QStringLiteral("rail-discover"));
    m_discover->setGlyph(QStringLiteral(":/desktop/icons/rail_discover.svg"));
    m_me = new DesktopRailButton(QString(), true, m_content);
    m_me->setObjectName(QStringLiteral("rail-me"));
    m_me->setGlyph(QStringLiteral(":/desktop/icons/rail_me.svg"));
    m_settings = new DesktopRailButton(QString(), true, m_content);
    m_settings->setObjectName(QStringLiteral("rail-settings"));
    m_settings->setGlyph(QStringLiteral(":/desktop/icons/rail_settings.svg"));

    m_column->addWidget(centredRow(m_avatar, kAvatarBlockMargin, kAvatarBlockMargin, m_content));
    for (DesktopRailButton *b : {m_messages, m_contacts, m_discover, m_me})
        m_column->addWidget(centredRow(b, kButtonMargin, kButtonMargin, m_content));
    // This spacer and the one after settings are kept as members because applyLayoutMode() changes
    // their policies later.
    m_gap = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_column->addItem(m_gap);
    // The settings row adds the button margin to its own spacing: 8 + 3 = 11 above and 14 + 3 = 17
    // below.
    m_column->addWidget(
        centredRow(m_settings, kSettingsAbove + kButtonMargin, kSettingsBelow + kButtonMargin, m_content));
    m_tail = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_column->addItem(m_tail);
    m_scroll->setWidget(m_content);
    // The scroll area paints its widget's background by default; the rail's own colour shows through.
    m_content->setAutoFillBackground(false);

    connect(m_avatar, &QAbstractButton::clicked, this, [this] {
        if (m_onProfile)
            m_onProfile();
    });
    // These indices are the ones updateSelection() compares with, so the two places have to change
    // together. Settings is not in the list, as it has a handler of its own and no tab index.
    const std::pair<DesktopRailButton *, int> tabs[] = {
        {m_messages, 0}, {m_contacts, 1}, {m_discover, 2}, {m_me, 3}};
    for (const auto &[b, index] : tabs) {
        // The init-capture is needed because C++17 does not allow a structured binding to be
        // captured directly.
        connect(b, &QAbstractButton::clicked, this, [this, index = index] {
            if (m_onSelect)
                m_onSelect(index);
        });
    }
    connect(m_settings, &QAbstractButton::clicked, this, [this] {
        if (m_onSettings)
            m_onSettings();
    });

    // Only a change of the number itself touches a badge.
    connect(&m_sessionVm, &SessionVm::changed, this, &DesktopNavigation::updateUnreadBadge);
    connect(&m_friendVm, &FriendVm::changed, this, &DesktopNavigation::updateRequestBadge);
    connect(&UserInfoVm::instance(), &UserInfoVm::changed, this, &DesktopNavigation::rebuildAvatar);

    // Brings the new widgets to the current state, since the signals report only later changes. A
    // count equal to the one a button already has makes the badge updates return early; the spoken
    // value is still right then, because retranslate() has set it from that count.
    rebuildAvatar();
    retranslate();
    updateUnreadBadge();
    updateRequestBadge();
    updateSelection();
    applyLayoutMode();
}

DesktopRailButton *DesktopNavigation::button(Button which) const
{
    switch (which) {
    case Button::avatar:
        return m_avatar;
    case Button::messages:
        return m_messages;
    case Button::contacts:
        return m_contacts;
    case Button::discover:
        return m_discover;
    case Button::me:
        return m_me;
    case Button::settings:
        return m_settings;
    }
    return nullptr;
}

void DesktopNavigation::setCurrentIndex(int index)
{
    // Setting the same index again does nothing, and a new one does not call the select handler,
    // so the owner can call this while handling a click.
    if (index == m_currentIndex)
        return;
    m_currentIndex = index;
    updateSelection();
}

void DesktopNavigation::setSettingsSelected(bool selected)
{
    if (selected == m_settingsSelected)
        return;
    m_settingsSelected = selected;
    updateSelection();
}

// Sets every text taken from the catalogue and has to run again after a language change. The
// spoken values are formed again here because the badge updates return early while their counts
// stay the same.
void DesktopNavigation::retranslate()
{
    const S *s = S::current();
    m_avatar->setLabel(s->my_user_info());
    m_messages->setLabel(s->tab_bar_msg());
    m_contacts->setLabel(s->tab_bar_friend());
    m_discover->setLabel(s->dynamics_home_recommend_title());
    m_me->setLabel(s->tab_bar_me());
    m_settings->setLabel(s->set_name());
    // The spoken values carry catalogue text and the language's digits.
    m_messages->setSpokenValue(spokenUnread(m_messages->badgeCount()));
    m_contacts->setSpokenValue(spokenRequests(m_contacts->badgeCount()));
}

void DesktopNavigation::updateSelection()
{
    m_messages->setSelected(m_currentIndex == 0);
    m_contacts->setSelected(m_currentIndex == 1);
    m_discover->setSelected(m_currentIndex == 2);
    // Settings takes the highlight from the me tab only: with index 3 and settings selected, just
    // settings is lit. The other tabs depend on the index alone, and an index outside 0 to 3
    // lights none of them.
    m_me->setSelected(m_currentIndex == 3 && !m_settingsSelected);
    m_settings->setSelected(m_settingsSelected);
}

void DesktopNavigation::updateUnreadBadge()
{
    // The button's own badge count serves as the last shown value. A negative total becomes 0;
    // going from 5 to 5 changes nothing, while 5 to 0 sets the count to 0 and empties the spoken
    // value.
    const int count = std::max(0, m_sessionVm.totalFlagNum());
    if (count == m_messages->badgeCount())
        return;
    m_messages->setBadgeCount(count);
    m_messages->setSpokenValue(spokenUnread(count));
}

void DesktopNavigation::updateRequestBadge()
{
    // Follows the same steps as the unread badge, but the spoken value also carries the words for
    // new friends.
    const int count = std::max(0, m_friendVm.unhandledFriendRequestCount());
    if (count == m_contacts->badgeCount())
        return;
    m_contacts->setBadgeCount(count);
    m_contacts->setSpokenValue(spokenRequests(count));
}

void DesktopNavigation::rebuildAvatar()
{
    // Runs on every change of the user info, whichever field changed, and builds a new image
    // widget from the current user id each time.
    auto *avatar =
        new HttpHeaderNetWorkImage(UserInfoVm::instance().currentUser().uid(), kAvatarSide, kAvatarSide);
    avatar->setObjectName(QStringLiteral("rail-avatar-image"));
    avatar->setFixedSize(kAvatarSide, kAvatarSide);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(0, 0, kAvatarSide, kAvatarSide), kAvatarRadius, kAvatarRadius);
    // A mask clips the widget to whole pixels, so the rounded corners hold whatever the image
    // paints, though their edges are not smoothed.
    avatar->setMask(QRegion(corners.toFillPolygon().toPolygon()));
    m_avatar->setIconView(avatar);
}

void DesktopNavigation::applyLayoutMode()
{
    const bool scrolling = height() < kColumnMinHeight;
    // m_layoutApplied lets the first call through even when the mode equals the starting value of
    // m_scrolling; after that, the spacers change only when the height crosses kColumnMinHeight. A
    // height of exactly kColumnMinHeight still counts as the column.
    if (scrolling != m_scrolling || !m_layoutApplied) {
        m_scrolling = scrolling;
        m_layoutApplied = true;
        // The column pins settings to the bottom with a flexible gap; the list has no gap, so settings
        // follows the me button and what is left over stays below it.
        m_gap->changeSize(0, 0, QSizePolicy::Minimum,
                          scrolling ? QSizePolicy::Fixed : QSizePolicy::Expanding);
        m_tail->changeSize(0, 0, QSizePolicy::Minimum,
                           scrolling ? QSizePolicy::Expanding : QSizePolicy::Fixed);
        // A layout does not notice a changeSize() on its spacer by itself; without this call it
        // would go on using the old sizes.
        m_column->invalidate();
    }
    // Stands outside the condition because the scroll area has no layout around it and has to
    // follow every resize, also when the mode stays the same.
    m_scroll->setGeometry(rect());
}

void DesktopNavigation::resizeEvent(QResizeEvent *)
{
    applyLayoutMode();
}

void DesktopNavigation::paintEvent(QPaintEvent *event)
{
    // Filling just the exposed part is enough, as the rest of the rail keeps its earlier pixels.
    QPainter(this).fillRect(event->rect(), railBackground());
}
