/*
 * Runs the two-pane messages page around one piece of state: a selected conversation, a tool key,
 * or neither. Row clicks, shell updates, tool buttons and filter changes set that state, and
 * syncDetail turns it into a keyed page for the navigator, the highlighted row and the visibility
 * of the detail pane. Records come from SessionVm, so clicks and menu choices carry a cache key
 * and look the record up when they act. Signals for session, user, socket, language and font size
 * lead to methods that reread the current values and can be repeated freely. The widgets of the
 * list pane must exist before those methods run, which fixes the order in the constructor.
 */
#include "app/views/message/index.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/api/api_message.h"
#include "app/components/card_menu.h"
#include "app/components/elided_label.h"
#include "app/desktop/desktop_brand_logo.h"
#include "app/desktop/desktop_detail_navigator.h"
#include "app/desktop/desktop_workspace.h"
#include "app/im/global_web_socket_vm.h"
#include "app/provider/user_info_vm.h"
#include "app/router/login_router.h"
#include "app/styles/f_style.h"
#include "app/styles/font_size_provider.h"
#include "app/utils/detached_task.h"
#include "app/utils/locale_tool.h"
#include "app/utils/sp_util.h"
#include "app/views/chat/chat.h"
#include "app/views/chat/chat_group.h"
#include "app/views/chat/group/create_group.h"
#include "app/views/chat/group/search_group_number.h"
#include "app/views/chat/search/search_all_chat_history.h"
#include "app/views/contact/add_friends.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/message/announcement_bar.h"
#include "app/views/message/index_icons.h"
#include "app/views/message/session_list_view.h"
#include "app/views/message/session_row_delegate.h"
#include "app/views/message/session_vm.h"
#include "l10n/s.h"

namespace {

constexpr int kMessageLogoSide = 76;
constexpr int kRowMenuEntryHeight = 48;
constexpr int kAddMenuEntryHeight = 44;

// What the detail pane shows while nothing is open.
class EmptyConversationPane : public QWidget {
public:
    // The column has a stretch at both ends, so logo, name and hint stay in the vertical middle at
    // any pane height. retranslate comes last because it writes to m_hint.
    EmptyConversationPane()
    {
        setObjectName(QStringLiteral("index-empty-pane"));
        auto *column = new QVBoxLayout(this);
        column->setSpacing(12);
        column->addStretch(1);
        auto *logo = new DesktopBrandLogo(kMessageLogoSide, 18, this);
        logo->setFixedSize(kMessageLogoSide, kMessageLogoSide);
        column->addWidget(logo, 0, Qt::AlignHCenter);
        auto *name = new QLabel(QStringLiteral("Telvi"), this);
        name->setObjectName(QStringLiteral("index-empty-name"));
        name->setTextFormat(Qt::PlainText);
        QFont nameFont = name->font();
        nameFont.setPixelSize(20);
        nameFont.setWeight(QFont::Bold);
        name->setFont(nameFont);
        column->addWidget(name, 0, Qt::AlignHCenter);
        m_hint = new QLabel(this);
        m_hint->setObjectName(QStringLiteral("index-empty-hint"));
        m_hint->setTextFormat(Qt::PlainText);
        m_hint->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(m_hint, 0, Qt::AlignHCenter);
        column->addStretch(1);
        retranslate();
    }

protected:
    // The pane has no connection to LocaleTool; the hint follows the language through Qt's
    // LanguageChange event alone.
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            retranslate();
        QWidget::changeEvent(event);
    }

private:
    void retranslate() { m_hint->setText(Index::emptyHint()); }

    QLabel *m_hint = nullptr;
};

// Makes a new page without a parent at each call, so the receiver has to take it over. A key
// outside the four gives null. openTool does not check its key, so a new tool needs a branch here
// as well as its constant.
QWidget *buildTool(const QString &key)
{
    if (key == Index::newGroupTool)
        return new CreateGroup();
    if (key == Index::findGroupTool)
        return new SearchGroupNumber();
    if (key == Index::addFriendsTool)
        return new AddFriends();
    if (key == Index::messageHistoryTool)
        return new SearchAllChatHistory();
    return nullptr;
}

} // namespace

QString Index::emptyHint()
{
    return S::current()->message_pick_conversation();
}


// Takes the shell's first values straight into the fields. The order of the body matters: panes
// first, then the signal connections, then one run of each sync method to fill in texts, fonts and
// visibility, and last the selection and the announcement request.
Index::Index(bool isActive, std::optional<SessionEntity> desktopSession, QWidget *parent)
    : QWidget(parent), m_isActive(isActive), m_desktopSession(std::move(desktopSession))
{
    setObjectName(QStringLiteral("Index"));
    // Goes before everything else because it creates m_list, m_model, the chips and the
    // announcement bar, which the connections and sync calls below dereference without a null
    // check.
    QWidget *listPane = buildListPane();
    m_detail =
        new DesktopDetailNavigator(new EmptyConversationPane, std::nullopt, [this] { closeDesktopDetail(); });
    m_workspace = new DesktopWorkspace(listPane, m_detail, false, this);
    auto *layout = new QStackedLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_workspace);

    connect(&SessionVm::instance(), &SessionVm::changed, this, &Index::checkDesktopSession);
    connect(&GlobalWebSocketVm::instance(), &GlobalWebSocketVm::changed, this, &Index::syncUserParts);
    connect(&UserInfoVm::instance(), &UserInfoVm::changed, this, &Index::syncUserParts);
    connect(&LocaleTool::instance(), &LocaleTool::changed, this, &Index::retranslate);
    connect(&FontSizeProvider::instance(), &FontSizeProvider::changed, this, &Index::applyFontSize);
    // One-to-one rows show the friend's remark.
    connect(&FriendVm::instance(), &FriendVm::changed, m_list->viewport(), qOverload<>(&QWidget::update));
    retranslate();
    applyFontSize();
    syncUserParts();
    syncAnnouncementBar();

    // A page built inactive leaves its conversation waiting in m_desktopSession. updateFromShell
    // opens it on activation, since coming from inactive is enough there even when the
    // conversation is unchanged.
    if (m_isActive && m_desktopSession)
        selectSession(m_desktopSession);
    startDetached(loadAnnouncement(), "Index.loadAnnouncement");
}

Index::~Index() = default;

// Builds the pane from top to bottom without a parent; the constructor hands it to the workspace.
// Labels, chips and menu entries get no text or font here: retranslate and applyFontSize supply
// them and so must follow.
QWidget *Index::buildListPane()
{
    auto *pane = new QWidget;
    m_listPane = pane;
    pane->setObjectName(QStringLiteral("index-list"));
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 10, 6);
    header->setSpacing(4);
    // However long the catalogue's title, it gives way to the buttons and ends in an ellipsis.
    m_title = new ElidedLabel(pane);
    m_title->setObjectName(QStringLiteral("index-title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_title, 1);
    m_refresh = new QToolButton(pane);
    m_refresh->setObjectName(QStringLiteral("index-refresh"));
    m_refresh->setAutoRaise(true);
    m_refresh->setIconSize(QSize(20, 20));
    connect(m_refresh, &QToolButton::clicked, this, [this] { startDetached(refresh(), "Index.refresh"); });
    header->addWidget(m_refresh);
    m_add = new QToolButton(pane);
    m_add->setObjectName(QStringLiteral("index-add"));
    m_add->setAutoRaise(true);
    m_add->setIconSize(QSize(20, 20));
    // Needs both buttons, so it stands after the second one is made.
    drawHeaderIcons();
    m_addMenu = new CardMenu(this, kAddMenuEntryHeight);
    m_addMenu->setObjectName(QStringLiteral("index-add-menu"));
    // retranslate labels these entries by position, so the order here must match its label array.
    // The message history tool is left out because the search entry opens it.
    const QString tools[] = {newGroupTool, findGroupTool, addFriendsTool};
    for (const QString &key : tools) {
        QAction *action = m_addMenu->addEntry(QString());
        action->setData(key);
        connect(action, &QAction::triggered, this, [this, key] { openTool(key); });
    }
    connect(m_add, &QToolButton::clicked, this, &Index::openAddMenu);
    header->addWidget(m_add);
    column->addLayout(header);

    // Search entry.
    m_search = new QPushButton(pane);
    m_search->setObjectName(QStringLiteral("index-search"));
    m_search->setIcon(index_icons::icon(index_icons::Glyph::search, 16, QColor(0x99, 0x99, 0x99)));
    m_search->setCursor(Qt::PointingHandCursor);
    m_search->setStyleSheet(QStringLiteral("QPushButton#index-search { text-align: left; padding: 7px 10px; "
                                           "border: none; border-radius: 8px; color: #999999; "
                                           "background: rgba(127, 127, 127, 0.12); }"));
    // The phone number is checked at the click, not when the button is built, so a user who gains
    // one later gets the history page without any rewiring. Without a number the click leads to
    // the login page.
    connect(m_search, &QPushButton::clicked, this, [this] {
        if (!hasPhone()) {
            startDetached(LoginRouter::goToLogin(this), "Index.goToLogin");
            return;
        }
        openTool(messageHistoryTool);
    });
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 4, 12, 8);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);

    // Filter chips.
    auto *chips = new QHBoxLayout;
    chips->setContentsMargins(12, 0, 12, 8);
    chips->setSpacing(8);
    const ConversationFilter filters[] = {ConversationFilter::all, ConversationFilter::direct,
                                          ConversationFilter::group};
    const char *chipNames[] = {"index-chip-all", "index-chip-direct", "index-chip-group"};
    // The loop index doubles as the filter's integer value: chip() and retranslate reach into
    // m_chips by int(filter). The filters array must therefore stay in the order of the enum
    // values.
    for (int i = 0; i < 3; ++i) {
        auto *chip = new QPushButton(pane);
        chip->setObjectName(QString::fromLatin1(chipNames[i]));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(
            QStringLiteral("QPushButton { border: none; border-radius: 13px; padding: 4px 14px; "
                           "background: rgba(127, 127, 127, 0.12); }"
                           "QPushButton:checked { background: #0063FF; color: white; }"));
        const ConversationFilter filter = filters[i];
        connect(chip, &QPushButton::clicked, this, [this, filter] { chooseFilter(filter); });
        m_chips[i] = chip;
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);

    auto *divider = new QFrame(pane);
    divider->setObjectName(QStringLiteral("index-divider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);

    m_connection = new QLabel(pane);
    m_connection->setObjectName(QStringLiteral("index-connecting"));
    m_connection->setTextFormat(Qt::PlainText);
    m_connection->setAlignment(Qt::AlignCenter);
    m_connection->setForegroundRole(QPalette::PlaceholderText);
    m_connection->setContentsMargins(0, 4, 0, 4);
    column->addWidget(m_connection);

    m_model = new SessionFilterModel(SessionVm::instance(), this);
    m_list = new SessionListView(pane);
    m_list->setSessionModel(m_model);
    // The announcement is the list's first item: it scrolls with the rows and a pull on it refreshes.
    m_announcementBar = new AnnouncementBar(pane);
    connect(m_announcementBar, &AnnouncementBar::closeClicked, this, &Index::dismissAnnouncement);
    m_list->setLeadingWidget(m_announcementBar);
    // The task is returned rather than detached, so the list holds something it can wait on until
    // the refresh is over.
    m_list->setRefreshAction([this]() -> QCoro::Task<void> { return refresh(); });
    connect(m_list, &SessionListView::rowClicked, this, &Index::onRowClicked);
    connect(m_list, &SessionListView::rowMenuRequested, this,
            [this](const QString &key, const QPoint &at) { openRowMenu(key, at); });
    column->addWidget(m_list, 1);
    return pane;
}

// Sets the chip marks as well as the texts, which is why it is also called after each filter
// change and not just for a new language.
void Index::retranslate()
{
    const S &s = *S::current();
    m_title->setText(s.tab_bar_msg());
    m_refresh->setToolTip(s.message_refresh());
    m_refresh->setAccessibleName(m_refresh->toolTip());
    m_add->setToolTip(s.message_new());
    m_add->setAccessibleName(m_add->toolTip());
    // Entries and labels are paired by index; the double bound keeps the loop inside both if their
    // counts ever differ.
    const QList<QAction *> actions = m_addMenu->actions();
    const QString labels[] = {s.dynamics_create_group(),
                              s.dynamics_search_group(),
                              s.contact_add_friend()};
    for (int i = 0; i < actions.size() && i < 3; ++i)
        actions.at(i)->setText(labels[i]);
    m_search->setText(s.contact_search_content());
    m_chips[0]->setText(s.all_circles());
    m_chips[1]->setText(s.message_single_chats());
    m_chips[2]->setText(s.set_privacy_tip_3_1());
    m_connection->setText(s.tab_bar_msg_progress());
    m_list->setEmptyText(s.message_no_conversations());
    m_list->viewport()->update();
    // Exactly the chip whose index equals the filter's value ends up checked: for value 1 the
    // three get false, true, false. setChecked does not emit clicked, so this cannot call
    // chooseFilter again.
    for (int i = 0; i < 3; ++i)
        m_chips[i]->setChecked(int(filter()) == i);
}

// Each font starts from the widget's own and changes the size, plus the weight for the title, so
// the family is kept.
void Index::applyFontSize()
{
    // Qt requires a pixel size above zero. A size of 13.6 becomes 14, while 0.3 rounds to 0 and is
    // raised to 1.
    const auto pixels = [](double size) { return std::max(1, int(std::lround(size))); };
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(pixels(FStyle::fontSize20()));
    titleFont.setWeight(QFont::Bold);
    m_title->setFont(titleFont);
    QFont body = m_search->font();
    body.setPixelSize(pixels(FStyle::fontSize14()));
    m_search->setFont(body);
    for (QPushButton *chip : m_chips)
        chip->setFont(body);
    QFont small = m_connection->font();
    small.setPixelSize(pixels(FStyle::fontSize12()));
    m_connection->setFont(small);
    m_list->emptyLabel()->setFont(body);
    m_list->viewport()->update();
}

void Index::drawHeaderIcons()
{
    const QColor colour = palette().color(QPalette::WindowText);
    m_refresh->setIcon(index_icons::icon(index_icons::Glyph::refresh, 20, colour));
    m_add->setIcon(FStyle::iconfont(0xE62D, 20, colour));
}

// The null checks on the two buttons let a palette change pass before buildListPane has made them.
void Index::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    // Drawn in one colour: a glyph kept from the other theme would vanish into the new background.
    if (event->type() == QEvent::PaletteChange && m_refresh && m_add)
        drawHeaderIcons();
    QWidget::changeEvent(event);
}

// The enum value is used as an array index unchecked, so it must stay within 0 to 2.
QPushButton *Index::chip(ConversationFilter filter) const
{
    return m_chips[int(filter)];
}

// A missing number and one made of blanks both count as no phone: "  " trims to empty and gives
// false.
bool Index::hasPhone() const
{
    return !UserInfoVm::instance().currentUser().phone.value_or(QString()).trimmed().isEmpty();
}

// Serves both user and socket changes, so each call works out both widgets afresh. Without a phone
// number the connection line stays hidden even when the socket is down.
void Index::syncUserParts()
{
    const bool phone = hasPhone();
    m_add->setVisible(phone);
    m_connection->setVisible(phone && !GlobalWebSocketVm::instance().isConnected());
}

// ---- selection and the detail pane

void Index::updateFromShell(bool isActive, std::optional<SessionEntity> desktopSession)
{
    // The old activity flag and the old conversation are kept before being overwritten, because
    // the decisions below compare old with new.
    const bool wasActive = m_isActive;
    const std::optional<SessionEntity> previous = std::exchange(m_desktopSession, std::move(desktopSession));
    m_isActive = isActive;
    // The selection is cleared just on the change from active to inactive; further inactive
    // updates merely store their values. m_desktopSession is kept, so with conversation A stored,
    // leaving and returning opens A again.
    if (!isActive) {
        if (wasActive)
            selectSession(std::nullopt);
        return;
    }
    // A repeated update with the same conversation does nothing while the tab is active. If the
    // shell handed over A and the user then opened B, another update with A leaves B open. An
    // empty conversation does not close the current one either.
    if (m_desktopSession && (!wasActive || previous != m_desktopSession)) {
        // The filter goes back to all so that it cannot hide the row of the conversation being
        // opened. It is set on the model directly, without the scrolling and selection check of
        // chooseFilter; retranslate then moves the chip mark.
        if (filter() != ConversationFilter::all) {
            m_model->setFilter(ConversationFilter::all);
            retranslate();
        }
        selectSession(m_desktopSession);
    }
}

// The argument is copied into a by-value parameter, so the exchange inside updateFromShell does
// not disturb the value being passed, and old and new compare equal.
void Index::setActive(bool isActive)
{
    updateFromShell(isActive, m_desktopSession);
}

void Index::setDesktopSession(std::optional<SessionEntity> session)
{
    updateFromShell(m_isActive, std::move(session));
}

// Walks the list and returns a copy of the first record with that key, so the result stays usable
// when the list changes later. None means the conversation is no longer listed, which callers
// treat as nothing to do.
std::optional<SessionEntity> Index::listedSession(const QString &cacheKey) const
{
    for (const SessionEntity &record : SessionVm::instance().sessionList()) {
        if (record.cacheKey() == cacheKey)
            return record;
    }
    return std::nullopt;
}

// Does not compare with the current selection, so a search hit in the conversation already open
// still reaches the navigator. Clearing the tool key first keeps a conversation and a tool from
// being set together.
void Index::selectSession(std::optional<SessionEntity> session)
{
    m_toolKey.reset();
    if (!session) {
        m_selected.reset();
        m_selectedInList = false;
        syncDetail();
        return;
    }
    // Membership is recorded even when the given record is used instead of the list's, since
    // checkDesktopSession needs it to tell a removed conversation from one not yet listed.
    const std::optional<SessionEntity> listed = listedSession(session->cacheKey());
    m_selectedInList = listed.has_value();
    const bool atMessage = !session->fp.value_or(QString()).isEmpty();
    // A listed conversation without a fingerprint takes the list's record. A listed one with a
    // fingerprint keeps the given record, because the list's copy would lose the message to open
    // at. An unlisted one has nothing but the given record.
    m_selected = listed && !atMessage ? *listed : *session;
    syncDetail();
}

// Equality is by cache key, so clicking the open row again does not rebuild anything. This guard
// lives here and not in selectSession, which other callers use to reopen a conversation at a
// message.
void Index::openSession(const SessionEntity &record)
{
    if (record.idText().isEmpty())
        return;
    if (m_selected && m_selected->cacheKey() == record.cacheKey())
        return;
    selectSession(record);
}

// Clears the conversation before setting the key, because syncDetail looks at m_selected first and
// would otherwise go on showing the chat.
void Index::openTool(const QString &key)
{
    m_selected.reset();
    m_selectedInList = false;
    m_toolKey = key;
    syncDetail();
}

// Leaves m_desktopSession alone. After a close, an active tab handed the same conversation again
// does not reopen it, since updateFromShell sees no change.
void Index::closeDesktopDetail()
{
    if (!m_selected && !m_toolKey)
        return;
    m_selected.reset();
    m_selectedInList = false;
    m_toolKey.reset();
    syncDetail();
}

// The single place where selection state reaches the widgets. Whoever changes m_selected or
// m_toolKey must call it afterwards, or the highlighted row and the pane keep showing the earlier
// state.
void Index::syncDetail()
{
    std::optional<Navigator::KeyedPage> page;
    const QPointer<Index> self(this);
    if (m_selected) {
        // The builder captures a copy, so it does not depend on m_selected still holding this
        // conversation when the navigator calls it.
        const SessionEntity conversation = *m_selected;
        page = Navigator::KeyedPage{conversation.cacheKey(), [conversation, self]() -> QWidget * {
                                        const QVariant argument = QVariant::fromValue(conversation);
                                        // The close callback is handed to the chat screen, so it
                                        // checks through the QPointer that the page still exists
                                        // before calling it.
                                        auto onClose = [self] {
                                            if (self)
                                                self->closeDesktopDetail();
                                        };
                                        // Type 2 is the group chat. Every other value opens the
                                        // one-to-one screen, and so does a record without a type,
                                        // because an empty optional does not equal 2.
                                        if (conversation.chatType == 2)
                                            return new ChatGroup(argument, onClose);
                                        return new Chat(argument, onClose);
                                    }};
    } else if (m_toolKey) {
        const QString key = *m_toolKey;
        page = Navigator::KeyedPage{key, [key] { return buildTool(key); }};
    }
    // With a tool page or nothing open the key is empty, which takes the highlight off the
    // previous row.
    m_list->rowDelegate()->setSelectedKey(m_selected ? m_selected->cacheKey() : QString());
    m_list->viewport()->update();
    // An empty page sends the navigator back to its placeholder; the workspace is then told
    // whether there is a detail to show.
    m_detail->setPage(page);
    m_workspace->setShowDetail(page.has_value());
}

void Index::checkDesktopSession()
{
    SessionRowDelegate *delegate = m_list->rowDelegate();
    // Rows whose swipe actions are uncovered are remembered by key, so keys that left the list
    // have to be dropped. The key set is built just when some row is uncovered, sparing that work
    // on the other session changes.
    if (!delegate->revealedKeys().isEmpty()) {
        QSet<QString> keys;
        for (const SessionEntity &record : SessionVm::instance().sessionList())
            keys.insert(record.cacheKey());
        delegate->retainReveals(keys);
    }
    if (!m_selected)
        return;
    // Closes on the step from listed to unlisted, not on mere absence. A chat opened before its
    // first message starts as false and stays open; once its row appears the flag becomes true,
    // and a later removal closes it.
    const bool listed = listedSession(m_selected->cacheKey()).has_value();
    if (m_selectedInList && !listed) {
        closeDesktopDetail();
        return;
    }
    m_selectedInList = listed;
}

// ---- filter

SessionFilterModel::Filter Index::filter() const
{
    return m_model->filter();
}

void Index::chooseFilter(ConversationFilter filter)
{
    if (filter == this->filter()) {
        retranslate(); // a click on the current chip leaves it marked
        return;
    }
    // The scroll position belongs to the old set of rows, so it is reset before the model swaps
    // them.
    m_list->verticalScrollBar()->setValue(m_list->verticalScrollBar()->minimum());
    m_model->setFilter(filter);
    retranslate();
    // A tool page has no m_selected and therefore survives a filter change.
    if (m_selected && !SessionFilterModel::includes(filter, m_selected->chatType))
        selectSession(std::nullopt);
}

// ---- rows

void Index::onRowClicked(const QString &cacheKey, const QString &region)
{
    // A click on a row that has meanwhile left the list is ignored.
    const std::optional<SessionEntity> record = listedSession(cacheKey);
    if (!record)
        return;
    SessionRowDelegate *delegate = m_list->rowDelegate();
    // Regions with this prefix are the row's swipe actions. The row is covered again before the
    // action runs. The top action flips the pin, and every other action region removes the
    // conversation, so a new action needs its own branch before the else.
    if (region.startsWith(QLatin1String("action:"))) {
        m_list->setRevealed(cacheKey, false);
        if (region == SessionRowDelegate::topAction())
            toggleSessionTop(*record);
        else
            removeSession(*record);
        return;
    }
    if (delegate->isRevealed(cacheKey)) {
        // A tap on an uncovered row covers its actions again.
        m_list->setRevealed(cacheKey, false);
        return;
    }
    openSession(*record);
}

// Taken by value: the flip is made on the copy that is sent, and the listed record is not changed
// here. "0" becomes "1"; any other value becomes "0".
void Index::toggleSessionTop(SessionEntity record)
{
    record.topping = record.topping == QStringLiteral("0") ? QStringLiteral("1") : QStringLiteral("0");
    startDetached(SessionVm::instance().topSession(record), "Index.toggleSessionTop");
}

// A record without a chat type is sent as type 0.
void Index::removeSession(const SessionEntity &record)
{
    startDetached(SessionVm::instance().deleteSession(record.idText(), int(record.chatType.value_or(0))),
                  "Index.removeSession");
}

void Index::openAddMenu()
{
    // The icons take the menu's text colour of the theme shown now.
    index_icons::setAddMenuIcons(m_addMenu->actions(), m_addMenu->palette().color(QPalette::Text));
    // The button's lower right corner in screen coordinates. A 28 by 28 button whose corner lies
    // at (300, 10) gives (328, 38), and the menu's right edge is aligned to x 328. The rectangle
    // passed along is the list pane, also in screen coordinates.
    const QPoint underButton = m_add->mapToGlobal(QPoint(m_add->width(), m_add->height()));
    m_addMenu->popup(underButton, Qt::AlignRight,
                     QRect(m_listPane->mapToGlobal(QPoint()), m_listPane->size()));
}

// Returns null when the conversation is not listed. Otherwise the menu deletes itself on closing,
// so the returned pointer must not be kept beyond that; m_rowMenu is a QPointer and turns null by
// itself.
CardMenu *Index::openRowMenu(const QString &cacheKey, const QPoint &globalPos)
{
    const std::optional<SessionEntity> record = listedSession(cacheKey);
    if (!record)
        return nullptr;
    // Closing the previous menu first keeps at most one row menu open.
    if (m_rowMenu)
        m_rowMenu->close();
    auto *menu = new CardMenu(this, kRowMenuEntryHeight);
    menu->setObjectName(QStringLiteral("index-row-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const S &s = *S::current();
    QAction *top = menu->addEntry(SessionRowDelegate::topLabel(*record));
    top->setObjectName(QStringLiteral("index-row-menu-top"));
    QAction *hide = menu->addEntry(s.session_show_dialog_no_display());
    hide->setObjectName(QStringLiteral("index-row-menu-hide"));
    // The same actions as the row's swipe, for a pointer that cannot swipe.
    QAction *remove = menu->addEntry(s.session_show_dialog_delete());
    remove->setObjectName(QStringLiteral("index-row-menu-delete"));
    // The list may have changed while the menu was open: act on the conversation as it is now.
    connect(top, &QAction::triggered, this, [this, cacheKey] {
        if (const auto current = listedSession(cacheKey))
            toggleSessionTop(*current);
    });
    // Hide and delete both end in removeSession. The key is captured by value because the
    // parameter is a reference that need not outlive this call.
    for (QAction *removing : {hide, remove}) {
        connect(removing, &QAction::triggered, this, [this, cacheKey] {
            if (const auto current = listedSession(cacheKey))
                removeSession(*current);
        });
    }
    m_rowMenu = menu;
    menu->popup(globalPos, Qt::AlignLeft, QRect(m_list->mapToGlobal(QPoint()), m_list->size()));
    return menu;
}

// ---- refresh and announcement

QCoro::Task<void> Index::refresh()
{
    // Both start at once; neither touches the page after it is gone.
    auto sync = SessionVm::instance().getNewSessionList(true);
    auto announcement = loadAnnouncement();
    // Waiting starts after both tasks are running, so the total is the longer of the two: 2 s and
    // 3 s take about 3 s, not 5. If an announcement load was already under way, the second task
    // ends at once and the sync alone decides the length. An exception from the sync leaves before
    // the second wait.
    co_await std::move(sync);
    co_await std::move(announcement);
}

QCoro::Task<void> Index::loadAnnouncement()
{
    if (m_loadingAnnouncement)
        co_return;
    // Raised before the first wait, so that a call arriving while the request is out finds it set
    // and returns.
    m_loadingAnnouncement = true;
    // The page can be destroyed during either wait. The pointer is tested after each one, before
    // any member is touched, the loading flag included.
    const QPointer<Index> self(this);
    auto request = ApiMessage::instance().getAppTopAnnouncement();
    const BaseResponse response = co_await std::move(request);
    if (!self)
        co_return;
    // Either status is accepted, but the data must also be an object, because field looks values
    // up in it by key.
    const bool accepted = (response.status == 10000 || response.status == 200) && response.data.is_object();
    if (!accepted) {
        m_loadingAnnouncement = false;
        co_return;
    }
    const Json &data = response.data;
    // A missing key and a value that asString cannot turn into text both give an empty string.
    auto field = [&data](const char *key) {
        return data.contains(key) ? session_json::asString(data[key]).value_or(QString()) : QString();
    };
    const QString content = field("content").trimmed();
    // The content is part of the version, so an edited text counts as new and shows again after a
    // dismissal. Id 7, time t1 and text Hello give "7|t1|Hello". Even with all three missing the
    // result is "||", so the version is not empty after an accepted response.
    const QString version = QStringList{field("id"), field("createTime"), content}.join(QLatin1Char('|'));
    auto reading = SpUtil::getDismissedAppAnnouncementVersion();
    const std::optional<QString> dismissed = co_await std::move(reading);
    if (!self)
        co_return;
    // From here to the bar update there is no further wait, so content, version and dismissal
    // change together from the viewpoint of other code on this thread.
    m_loadingAnnouncement = false;
    m_announcementContent = content;
    m_announcementVersion = version;
    // Empty content counts as dismissed. When no dismissed version is stored, the comparison is
    // false and the announcement shows.
    m_announcementDismissed = content.isEmpty() || dismissed == version;
    syncAnnouncementBar();
}

void Index::dismissAnnouncement()
{
    // The version is empty until the first accepted response, so before that there is nothing to
    // remember.
    if (m_announcementVersion.isEmpty())
        return;
    // The bar goes at once; storing the version runs detached and does not hold it up.
    m_announcementDismissed = true;
    syncAnnouncementBar();
    startDetached(SpUtil::saveDismissedAppAnnouncementVersion(m_announcementVersion),
                  "Index.dismissAnnouncement");
}

// Called from the constructor with empty content, it starts the bar hidden. While hidden, the bar
// is not given new text.
void Index::syncAnnouncementBar()
{
    const bool shown = !m_announcementContent.isEmpty() && !m_announcementDismissed;
    if (shown)
        m_announcementBar->setAnnouncement(m_announcementContent, m_announcementVersion);
    m_announcementBar->setVisible(shown);
}
