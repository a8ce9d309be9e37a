/*
 * Runs the contacts tab as a list pane beside a detail pane, both derived from one selection and
 * the friend cache in FriendVm. A tap or a menu entry stores a uid or a path, marks the rows and
 * hands the detail navigator a keyed page; closing that page clears the selection and gives the
 * focus back. Changes of the cache rebuild both panes, while the search text and the font size
 * rebuild only the list. The sign-in state controls the add button and whether the search field
 * can be typed in. The index bar depends on the search and on the heights of the window and list,
 * so it is checked after list rebuilds and when the list area is resized or shown.
 */
#include "app/views/contact/contact.h"

#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/components/card_menu.h"
#include "app/components/f_nav_bar.h"
#include "app/desktop/desktop_detail_navigator.h"
#include "app/desktop/desktop_workspace.h"
#include "app/dynamics/views/interactive_message_view.h"
#include "app/provider/user_info_vm.h"
#include "app/router/login_router.h"
#include "app/styles/f_style.h"
#include "app/styles/font_size_provider.h"
#include "app/utils/detached_task.h"
#include "app/utils/utils.h"
#include "app/views/chat/group/create_group.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/group/my_group.h"
#include "app/views/chat/group/search_group_number.h"
#include "app/views/contact/add_friends.h"
#include "app/views/contact/friend_info.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/contact/new_friends.h"
#include "app/views/contact/star_marking_list.h"
#include "app/views/contact/widget/friends_cell.h"
#include "app/views/contact/widget/index_bar.h"
#include "app/views/message/index_icons.h"
#include "app/views/message/session_entity.h"
#include "l10n/s.h"

namespace {

constexpr int kContactMenuEntryHeight = 48;

bool contactSignedIn()
{
    return UserInfoVm::instance().isSignedIn();
}

// The query must already be in lower case, as only the field is lowered here. A missing field
// counts as empty and so cannot match a query that has text.
bool contactContains(const std::optional<QString> &field, const QString &query)
{
    return field.value_or(QString()).toLower().contains(query);
}

QWidget *contactPlaceholder()
{
    auto *label = new QLabel(S::current()->contact_select_friend_tip());
    label->setObjectName(QStringLiteral("contact-detail-placeholder"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

// The list pane is built first because it creates the button, menu, search field and list that
// syncSignedIn and rebuildList use without a null check. The signals are connected before the
// first requests start, so their results reach the page through FriendVm::changed.
Contact::Contact(OpenChatHandler onOpenChat, QWidget *parent)
    : QWidget(parent), m_onOpenChat(std::move(onOpenChat))
{
    setObjectName(QStringLiteral("Contact"));
    m_listPane = buildListPane();
    m_detail = new DesktopDetailNavigator(contactPlaceholder(), std::nullopt, [this] { _closeFriend(); });
    m_workspace = new DesktopWorkspace(m_listPane, m_detail, false, this);
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_workspace, 0, 0);

    // The detail is rebuilt too, because the selected friend's record may have been replaced or
    // removed in the cache.
    connect(&FriendVm::instance(), &FriendVm::changed, this, [this] {
        rebuildList();
        rebuildDetail();
    });
    connect(&FontSizeProvider::instance(), &FontSizeProvider::changed, this, &Contact::rebuildList);
    connect(&UserInfoVm::instance(), &UserInfoVm::changed, this, &Contact::syncSignedIn);
    syncSignedIn();
    rebuildList();

    startDetached(FriendVm::instance().getFriendList(), "Contact: FriendVm.getFriendList");
    // The request count is asked for only when somebody is signed in; the friend and group lists
    // are requested in either case.
    if (contactSignedIn())
        startDetached(FriendVm::instance().getUnhandledFriendRequestCount(),
                      "Contact: FriendVm.getUnhandledFriendRequestCount");
    startDetached(GroupVm::instance().getGroupList(), "Contact: GroupVm.getGroupList");
}

Contact::~Contact() = default;

QWidget *Contact::buildListPane()
{
    const S &s = *S::current();
    auto *pane = new QWidget;
    pane->setObjectName(QStringLiteral("contact-list"));
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_navBar = new FNavBar(s.tab_bar_friend(), pane);
    m_navBar->setAutomaticallyImplyLeading(false);
    m_addButton = new QToolButton;
    m_addButton->setObjectName(QStringLiteral("contact-add"));
    m_addButton->setAutoRaise(true);
    m_addButton->setIcon(FStyle::iconfont(0xE62D, 20, palette().color(QPalette::WindowText)));
    m_addButton->setIconSize(QSize(20, 20));
    m_addButton->setToolTip(s.contact_add_friend());
    connect(m_addButton, &QToolButton::clicked, this, &Contact::openAddMenu);
    m_navBar->setActions({m_addButton});
    column->addWidget(m_navBar);

    m_addMenu = new CardMenu(this, kContactMenuEntryHeight);
    m_addMenu->setObjectName(QStringLiteral("contact-add-menu"));
    const std::pair<QString, QString> entries[] = {{S::current()->dynamics_create_group(), createGroupPath},
                                                   {S::current()->dynamics_search_group(), searchGroupPath},
                                                   {S::current()->contact_add_friend(), addFriendPath}};
    for (const auto &[text, path] : entries) {
        QAction *action = m_addMenu->addEntry(text);
        action->setData(path);
        // A structured binding cannot be captured by a lambda before C++20, hence the named copy.
        const QString chosen = path;
        connect(action, &QAction::triggered, this, [this, chosen] { chooseMenuPath(chosen); });
    }

    m_search = new QLineEdit(pane);
    m_search->setObjectName(QStringLiteral("contact-search"));
    m_search->setPlaceholderText(s.search());
    m_search->setClearButtonEnabled(true); // the clear icon shows only while there is text
    m_search->addAction(index_icons::icon(index_icons::Glyph::search, 16, QColor(0x99, 0x99, 0x99)),
                        QLineEdit::LeadingPosition);
    m_search->setStyleSheet(QStringLiteral("QLineEdit#contact-search { padding: 6px 8px; border: none; "
                                           "border-radius: 8px; background: rgba(127, 127, 127, 0.12); }"));
    // The filter sees mouse presses before the field does, which lets a signed-out press lead to
    // the login instead.
    m_search->installEventFilter(this);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_query = text;
        rebuildList();
    });
    auto *searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(12, 4, 12, 8);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);

    m_listArea = new QWidget(pane);
    m_listArea->setObjectName(QStringLiteral("contact-list-area"));
    // The index bar depends on this area's height, so its resize and show events are watched.
    m_listArea->installEventFilter(this);
    auto *stack = new QGridLayout(m_listArea);
    stack->setContentsMargins(0, 0, 0, 0);
    m_list = new FriendsCellList(m_listArea);
    m_list->setObjectName(QStringLiteral("contact-friends"));
    // A cell with a uid that is not empty is a friend; otherwise its path makes it a shortcut. A
    // cell with neither does nothing.
    m_list->setOnSelect([this](const FriendsCell &cell, FriendsCellList::RestoreFocus restore) {
        if (cell.userId && !cell.userId->isEmpty())
            _selectFriend(*cell.userId, std::move(restore));
        else if (cell.path)
            _selectShortcut(*cell.path, std::move(restore));
    });
    stack->addWidget(m_list, 0, 0);
    m_emptySearch = new QLabel(s.contact_search_no_people(), m_listArea);
    m_emptySearch->setObjectName(QStringLiteral("contact-search-empty"));
    m_emptySearch->setTextFormat(Qt::PlainText);
    m_emptySearch->setAlignment(Qt::AlignCenter);
    QPalette grey = m_emptySearch->palette();
    grey.setColor(QPalette::WindowText, QColor(0x99, 0x99, 0x99));
    m_emptySearch->setPalette(grey);
    m_emptySearch->hide();
    // The label shares grid cell 0,0 with the list, and rebuildList shows exactly one of the two.
    stack->addWidget(m_emptySearch, 0, 0);
    QPointer<Contact> self(this);
    m_indexBar = new IndexBar(
        [self](const QString &letter) {
            if (self)
                self->scrollToLetter(letter);
        },
        m_listArea);
    m_indexBar->hide();
    column->addWidget(m_listArea, 1);
    return pane;
}

QList<FriendRecord> Contact::_searchFriends(const QList<FriendRecord> &friends, const QString &query)
{
    // The needle is normalised once for all friends: " Bob " becomes "bob" and finds the nickname
    // "Bobby". A query of spaces alone becomes empty and returns the whole list.
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return friends;
    QList<FriendRecord> out;
    for (const FriendRecord &record : friends) {
        if (contactContains(record->friendRemark, needle) || contactContains(record->nickname, needle) ||
            contactContains(record->accountNumber, needle) || contactContains(record->phone, needle) ||
            contactContains(record->friendMobileNum, needle))
            out.append(record);
    }
    return out;
}

// Trims as _searchFriends does, so a field holding only spaces still shows the shortcuts and the
// full list.
bool Contact::searching() const
{
    return !m_query.trimmed().isEmpty();
}

// Brings the controls in line with the sign-in state. An open add menu is closed on sign-out,
// since hiding its button alone would leave it on screen.
void Contact::syncSignedIn()
{
    const bool signedIn = contactSignedIn();
    m_addButton->setVisible(signedIn);
    if (!signedIn)
        m_addMenu->hide();
    m_search->setReadOnly(!signedIn);
}

// Rebuilds all cells from the cache, the query and the selection, in the order shortcuts, then
// friends. While searching, the shortcuts are left out and the friends are filtered.
void Contact::rebuildList()
{
    const FriendVm &friends = FriendVm::instance();
    const bool isSearching = searching();
    QList<FriendsCell> cells;
    if (!isSearching) {
        const S &s = *S::current();
        const auto shortcut = [](const QString &label, const QString &icon, const QString &path, int badge) {
            FriendsCell cell;
            cell.name = label;
            cell.icon = icon;
            cell.path = path;
            // A count of zero leaves the dot unset instead of storing 0.
            if (badge > 0)
                cell.dot = badge;
            return cell;
        };
        cells << shortcut(s.contact_new_friend(),
                          QStringLiteral("assets/images/home/icon_contact_new_friend.png"), newFriendsPath,
                          friends.unhandledFriendRequestCount())
              << shortcut(s.tab_bar_msg_top_1(), QStringLiteral("assets/dynamics/icon_message_top_1.png"),
                          interactivePath, friends.interactionTotal())
              << shortcut(s.contact_my_group(),
                          QStringLiteral("assets/images/home/icon_contact_my_group.png"), myGroupPath, 0)
              << shortcut(s.contact_star(), QStringLiteral("assets/images/home/icon_contact_star.png"),
                          starPath, 0);
    }
    const QList<FriendRecord> shown =
        isSearching ? _searchFriends(friends.friendList(), m_query) : friends.friendList();
    cells << FriendsCellListModel::fromFriends(shown);
    // Both sides are tested for a value first because two empty optionals compare equal. Without
    // that test a friend cell, which has no path, would be marked whenever no path is selected.
    for (FriendsCell &cell : cells)
        cell.selected =
            (cell.userId && cell.userId == m_selectedUid) || (cell.path && cell.path == m_selectedPath);
    m_list->setCells(std::move(cells));
    // Decided from the friends, not from the cells, and only for a search: an empty friend list
    // without a query still shows the four shortcuts.
    const bool noHit = isSearching && shown.isEmpty();
    m_list->setVisible(!noHit);
    m_emptySearch->setVisible(noHit);
    QFont empty = m_emptySearch->font();
    // QFont rejects a pixel size of zero or less, so the rounded size is held at 1 or more.
    empty.setPixelSize(std::max(1, qRound(FStyle::fontSize14())));
    m_emptySearch->setFont(empty);
    updateIndexBar();
}

// Moves the selection mark without rebuilding the list. Only rows whose mark differs are replaced:
// going from one friend to another touches those two rows. The test must stay the same as the one
// in rebuildList.
void Contact::syncSelectedRows()
{
    FriendsCellListModel *model = m_list->cellModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        FriendsCell cell = model->cellAt(row);
        const bool selected =
            (cell.userId && cell.userId == m_selectedUid) || (cell.path && cell.path == m_selectedPath);
        if (cell.selected != selected) {
            cell.selected = selected;
            model->replaceCell(row, std::move(cell));
        }
    }
}

// Looks the record up in the cache each time, so a refreshed record is picked up. A selected uid
// that has left the cache gives null, and rebuildDetail then hides the detail pane.
std::shared_ptr<AuthedInfo> Contact::selectedFriend() const
{
    if (!m_selectedUid)
        return nullptr;
    for (const FriendRecord &record : FriendVm::instance().friendList()) {
        if (record->uid() == *m_selectedUid)
            return record;
    }
    return nullptr;
}

// Creates the page without a parent, so the caller takes it over. A new shortcut or menu path
// needs a branch here, otherwise it yields null.
QWidget *Contact::buildDetailPage(const QString &path) const
{
    if (path == newFriendsPath)
        return new NewFriends;
    if (path == myGroupPath)
        return new MyGroup(false, m_onOpenChat);
    if (path == interactivePath)
        return new InteractiveMessageView;
    if (path == createGroupPath)
        return new CreateGroup;
    if (path == searchGroupPath)
        return new SearchGroupNumber;
    if (path == addFriendPath)
        return new AddFriends;
    if (path == starPath)
        return new StarMarkingList;
    return nullptr;
}

// Derives the detail page from the selection: a path comes first, then a friend found in the
// cache, otherwise no page. The path or uid serves as the key that identifies the page to the
// navigator.
void Contact::rebuildDetail()
{
    std::optional<Navigator::KeyedPage> page;
    if (m_selectedPath) {
        const QString path = *m_selectedPath;
        page = Navigator::KeyedPage{path, [this, path] { return buildDetailPage(path); }};
    } else if (const FriendRecord record = selectedFriend()) {
        const OpenChatHandler open = m_onOpenChat;
        // The builder holds its own share of the record and a copy of the opener, so it stays
        // usable if the cache drops the friend before it runs.
        page = Navigator::KeyedPage{
            record->uid(), [record, open] { return new FriendInfo(QVariant::fromValue(record), 0, open); }};
    }
    // Read before the move, after which the content of page is no longer to be relied on.
    const bool show = page.has_value();
    m_detail->setPage(std::move(page));
    m_workspace->setShowDetail(show);
}

// The path is cleared before the uid is set, which keeps the two exclusive. The selection must be
// complete before the two calls at the end, as both read it.
void Contact::_selectFriend(const QString &uid, RestoreFocus restore)
{
    m_selectedPath.reset();
    m_selectedUid = uid;
    m_restoreFocus = std::move(restore);
    ++m_selectionSerial;
    syncSelectedRows();
    rebuildDetail();
}

void Contact::_selectShortcut(const QString &path, RestoreFocus restore)
{
    // Opening the interaction notices sets the like count to zero. The update runs on its own, so
    // the page opens without waiting for it.
    if (path == interactivePath) {
        InteractionCounterChange change;
        change.like = 0;
        startDetached(FriendVm::instance().updateInteractionMsgCount(false, change),
                      "Contact: reset the likes counter");
    }
    m_selectedUid.reset();
    m_selectedPath = path;
    m_restoreFocus = std::move(restore);
    ++m_selectionSerial;
    syncSelectedRows();
    rebuildDetail();
}

// Clears the selection, hides the detail pane and then returns the focus. This also covers a page
// that closed itself.
void Contact::_closeFriend()
{
    const RestoreFocus kept = std::move(m_restoreFocus);
    // A moved-from std::function has an unspecified state, so the member is emptied explicitly.
    m_restoreFocus = {};
    m_selectedUid.reset();
    m_selectedPath.reset();
    // The serial marks this close. If it becomes 5 here and a new selection raises it to 6 before
    // the timer fires, 6 differs from 5 and the focus is left alone.
    const quint64 serial = ++m_selectionSerial;
    syncSelectedRows();
    rebuildDetail();
    QPointer<Contact> self(this);
    // A delay of zero puts the focus step after the current event, when the rebuild above has been
    // carried out.
    QTimer::singleShot(0, this, [self, serial, kept] {
        if (!self || self->m_selectionSerial != serial)
            return;
        // An absent handler, or one that answers false because its target is gone, falls back to
        // the search field.
        if (kept && kept())
            return;
        self->m_search->setFocus(Qt::OtherFocusReason);
    });
}

void Contact::openAddMenu()
{
    if (!contactSignedIn())
        return;
    // The icons take the menu's text colour of the theme shown now.
    index_icons::setAddMenuIcons(m_addMenu->actions(), m_addMenu->palette().color(QPalette::Text));
    // The menu is placed from the button's lower right corner, and the list pane's rectangle goes
    // with it; both are in global coordinates.
    const QPoint underButton = m_addButton->mapToGlobal(QPoint(m_addButton->width(), m_addButton->height()));
    m_addMenu->popup(underButton, Qt::AlignRight,
                     QRect(m_listPane->mapToGlobal(QPoint()), m_listPane->size()));
}

// Opens a menu entry like a shortcut, but closing its page returns the focus to the search field.
// The field is held by QPointer because the handler is kept for as long as the page stays open.
void Contact::chooseMenuPath(const QString &path)
{
    QPointer<QLineEdit> field = m_search;
    _selectShortcut(path, [field] {
        if (!field)
            return false;
        field->setFocus(Qt::OtherFocusReason);
        return true;
    });
}

bool Contact::indexBarShown() const
{
    // Asks isHidden rather than isVisible, so the answer reflects updateIndexBar's decision even
    // while the window itself is not shown.
    return m_indexBar && !m_indexBar->isHidden();
}

void Contact::updateIndexBar()
{
    const int windowHeight = Utils::screenHeight(this);
    // The 5/8 rule is tested by multiplication, so no integer division rounds it. For a window
    // height of 600, a list of 375 gives 3000 against 3000 and shows the bar, while 374 gives 2992
    // and hides it.
    const bool shown = !searching() && windowHeight >= kIndexBarMinWindowHeight &&
                       m_listArea->height() * 8 >= windowHeight * 5;
    m_indexBar->setVisible(shown);
    // The strip takes the list's right edge; the wheel and the letters scroll the list meanwhile.
    m_list->setVerticalScrollBarPolicy(shown ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // The bar lies over the list in the same parent and outside the layout, so it has to be on top
    // to be seen and clicked.
    if (shown)
        m_indexBar->raise();
}

int Contact::firstRowOfLetter(const QString &letter) const
{
    return firstRowOfLetter(*m_list->cellModel(), letter);
}

// Rows are counted over all cells, so the shortcuts before the friends are part of the result:
// with four shortcuts, the first friend is row 4. Shortcuts are skipped by their missing uid.
int Contact::firstRowOfLetter(const FriendsCellListModel &model, const QString &letter)
{
    // Only the first friend of a letter run carries the header, so the header marks the row.
    const QList<FriendsCell> &cells = model.cells();
    for (int row = 0; row < cells.size(); ++row) {
        const FriendsCell &cell = cells.at(row);
        if (cell.userId && cell.letter == letter)
            return row;
    }
    return -1;
}

// The row is looked up at the moment of the call, so it fits the cells shown now. A letter without
// a friend passes -1 on.
void Contact::scrollToLetter(const QString &letter)
{
    const int row = firstRowOfLetter(letter);
    m_list->scrollRowToTop(row, letterScrollDuration);
}

// A press on the search field while signed out starts the login, and returning true keeps the
// press from the field. Events of the list area are only observed and still reach it.
bool Contact::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && event->type() == QEvent::MouseButtonPress && !contactSignedIn()) {
        startDetached(LoginRouter::goToLogin(this), "Contact: goToLogin");
        return true;
    }
    if (watched == m_listArea && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        updateIndexBar();
    return QWidget::eventFilter(watched, event);
}
