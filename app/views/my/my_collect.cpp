/*
 * Shows the collected messages as cards and turns presses on them into opening, forwarding or
 * deleting. A load fills m_allRecords; filterData and searchData each pick from that full set and
 * hand the result to showRecords, the one place that updates m_shownRecords and the model
 * together. Row 0 of the list is the header widget, so a card's position in m_shownRecords is its
 * row minus one. Mouse events on the viewport pass through eventFilter, which times the long press
 * and withdraws the delegate's pending click when the menu or a drag takes over. The coroutines
 * test a QPointer to the page before touching it after a wait.
 */
#include "app/views/my/my_collect.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <vector>

#include "app/api/api_chat.h"
#include "app/components/f_nav_bar.h"
#include "app/desktop/desktop_diagnostics.h"
#include "app/desktop/desktop_scroll_region.h"
#include "app/router/router_manager.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/other_utils.h"
#include "app/utils/ui_clock.h"
#include "app/views/chat/entity/chat_record.h"
#include "app/views/chat/entity/forward_msg_entity.h"
#include "app/views/chat/entity/message_type.h"
#include "app/views/chat/rows/chat_row_actions.h"
#include "app/views/chat/select_people.h"
#include "app/views/chat/widget/grid_menu_layout.h" // popup_menu.h reaches its grid through a QPointer
#include "app/views/chat/widget/popup_menu.h"
#include "app/views/chat/widget/rich_text_util.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "app/views/message/index_icons.h"
#include "app/views/my/collect_cards.h"
#include "l10n/s.h"

// The forward and delete pictures of the message menu (the chat screens' resource, registered here too).
static void initCollectMenuIcons()
{
    // The static runs the lambda once, for the first page built. Q_INIT_RESOURCE declares an
    // external function and so must not be used inside a namespace, which is why this function
    // stands outside the anonymous one below.
    static const bool done = [] {
        Q_INIT_RESOURCE(message_action_icons);
        return true;
    }();
    (void)done;
}

namespace {

// A press that moves this far is a drag of the list, not a long press.
constexpr int kCollectPressSlop = 8;

// "del" becomes ":/assets/images/chat/icon_long_click_del.svg", a path inside the resource
// registered above.
QString collectMenuIcon(const char *name)
{
    return QStringLiteral(":/assets/images/chat/icon_long_click_%1.svg").arg(QLatin1String(name));
}

// The kinds may overlap: a text record that counts as a URL passes both the text and the links
// filter. A record without content is tested as an empty string. The default branch takes `all`
// and lets everything through.
bool collectMatchesFilter(const CollectMessageEntity &record, int filter)
{
    switch (filter) {
    case MyCollect::text:
        return record.type == MessageType::text;
    case MyCollect::pictures:
        return record.type == MessageType::image || record.type == MessageType::video;
    case MyCollect::files:
        return record.type == MessageType::file;
    case MyCollect::links:
        return record.type == MessageType::text && OtherUtils::isURL(record.content.value_or(QString()));
    default:
        return true;
    }
}

} // namespace

MyCollect::MyCollect(QWidget *parent) : QWidget(parent)
{
    initCollectMenuIcons();
    setObjectName(QStringLiteral("MyCollect"));
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(palette);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_navBar = new FNavBar(S::current()->long_click_msg_collect(), this);
    m_navBar->setLeading(FNavBar::backButton());
    layout->addWidget(m_navBar);

    m_model = new CollectCardModel(this);
    m_delegate = new CollectCardDelegate(this);
    // The lines below use m_list at once, so this factory has to run while the region is being
    // constructed, not later.
    m_region = new DesktopScrollRegion(
        [this](QWidget *context, QScrollBar *) -> QAbstractScrollArea * {
            m_list = new QListView(context);
            m_list->setObjectName(QStringLiteral("collectList"));
            return m_list;
        },
        this);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMouseTracking(true);
    QPalette listPalette = m_list->palette();
    listPalette.setColor(QPalette::Base, theme.scaffoldBackground);
    m_list->setPalette(listPalette);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_model);
    m_header = buildHeader();
    // The height is asked from the header's size hint at each call, so row 0 follows the header
    // when its contents need more room.
    m_delegate->setHeaderHeight([header = m_header] { return header->sizeHint().height(); });
    // The index belongs to the list's model, so setModel has to come first. The view takes
    // ownership of the header, which was built without a parent. QAbstractItemView drops its index
    // widgets on a model reset, so the model must change its cards without one for the search
    // field to live on.
    m_list->setIndexWidget(m_model->index(0), m_header);
    // Mouse events of a scroll area arrive at its viewport, so the filter goes there and not on
    // the list itself.
    m_list->viewport()->installEventFilter(this);
    layout->addWidget(m_region, 1);

    // The header row yields no record and is ignored. Row 3 of the list is position 2 in
    // m_shownRecords.
    connect(m_delegate, &RowDelegate::regionClicked, this,
            [this](const QModelIndex &index, const QString &region) {
                if (m_model->recordAt(index))
                    tapCard(index.row() - 1, region);
            });
    // A picture that arrives late repaints the viewport. qOverload picks the update() without
    // arguments, since QWidget has several.
    connect(m_delegate->pictures(), &RowAvatarCache::loaded, m_list->viewport(),
            qOverload<>(&QWidget::update));

    // The first load starts by itself and nobody waits for it, so it gets a QPointer and not the
    // bare page.
    startDetached(loadFrom(QPointer<MyCollect>(this)), "MyCollect.loadData");
}

MyCollect::~MyCollect()
{
    if (m_menu)
        m_menu->dismiss();
}

// Builds the widget of row 0. The labels are appended in filter order, so index i in
// m_filterLabels stands for filter i + 1; filterLabel, updateFilterColours and eventFilter all
// count on that.
QWidget *MyCollect::buildHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("collectHeader"));
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(12, 10, 12, 6);
    column->setSpacing(10);

    m_search = index_icons::searchField(S::current()->contact_search_content(), header);
    m_search->setObjectName(QStringLiteral("collectSearch"));
    // Each change of the text searches at once; clearing the field brings back the records of the
    // active filter.
    connect(m_search, &QLineEdit::textChanged, this, &MyCollect::searchData);
    column->addWidget(m_search);

    auto *filters = new QHBoxLayout;
    filters->setContentsMargins(4, 0, 4, 0);
    filters->setSpacing(20);
    const S &s = *S::current();
    const QString titles[] = {s.my_collect_type_1(), s.my_collect_type_2(), s.my_collect_type_3(),
                              s.my_collect_type_4()};
    for (int i = 0; i < 4; ++i) {
        auto *label = new QLabel(titles[i], header);
        label->setObjectName(QStringLiteral("collectFilter%1").arg(i + 1));
        label->setTextFormat(Qt::PlainText);
        label->setCursor(Qt::PointingHandCursor);
        QFont font = label->font();
        font.setPixelSize(14);
        label->setFont(font);
        // A QLabel has no click signal, so eventFilter turns a release on it into tapFilter.
        label->installEventFilter(this);
        filters->addWidget(label);
        m_filterLabels.append(label);
    }
    filters->addStretch(1);
    column->addLayout(filters);
    updateFilterColours();
    return header;
}

// Filter 1 is index 0, filter 4 is index 3; 0 and 5 answer nullptr.
QLabel *MyCollect::filterLabel(int filter) const
{
    return filter >= 1 && filter <= m_filterLabels.size() ? m_filterLabels.at(filter - 1) : nullptr;
}

// m_menu can still point to a menu that has closed but is not yet deleted, so its showing state is
// asked as well.
PopupMenu *MyCollect::openMenu() const
{
    return m_menu && m_menu->isShowing() ? m_menu.data() : nullptr;
}

ChatRowActions &MyCollect::actions() const
{
    return m_actions ? *m_actions : ChatRowActions::standard();
}

// With m_filter at 0 no label matches, because i + 1 starts at 1, and all of them get the plain
// colour.
void MyCollect::updateFilterColours()
{
    for (int i = 0; i < m_filterLabels.size(); ++i) {
        QLabel *label = m_filterLabels.at(i);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText,
                         QColor::fromRgba(m_filter == i + 1 ? kActiveFilterColour : kFilterColour));
        label->setPalette(palette);
    }
}

// ---- Data --------------------------------------------------------------------------------------------

QCoro::Task<void> MyCollect::loadFrom(QPointer<MyCollect> page)
{
    if (!page)
        co_return;
    auto loading = page->loadData();
    co_await std::move(loading);
}

// Fetches the records and replaces both lists. A failed answer, or one without a "records" array,
// leaves the lists untouched, while an empty array does clear them. loadFinished follows in each
// case unless the page has gone meanwhile.
QCoro::Task<void> MyCollect::loadData()
{
    QPointer<MyCollect> self(this);
    auto asking = ApiChat::instance().getCollectMessageList();
    const BaseResponse response = co_await std::move(asking);
    if (!self)
        co_return;
    // The payload comes either as JSON or as a string holding JSON; the string is parsed first, so
    // both end as one object here.
    std::optional<Json> data;
    if (response.isSuccess()) {
        data = response.data;
        if (response.data.is_string())
            data = json_util::parse(response.getData());
    }
    // Points into `data`, which therefore has to stay alive and unchanged while the loop below
    // reads the list.
    const Json *list = nullptr;
    if (data && data->is_object()) {
        const auto it = data->find("records");
        if (it != data->end() && it->is_array())
            list = &*it;
    }
    if (list) {
        QList<CollectMessageEntity> records;
        for (const Json &element : *list) {
            QString reason;
            if (std::optional<CollectMessageEntity> record = CollectMessageEntity::fromJson(element, &reason))
                records.append(std::move(*record));
            else
                DesktopDiagnostics::instance().record(QStringLiteral("collect.record.dropped"), reason);
        }
        m_allRecords = records;
        showRecords(std::move(records));
    }
    emit loadFinished();
}

// Gives the same list to m_shownRecords and the model, so that one position means the same record
// in both. The menu and the pending long press belong to a position in the old list and are ended
// before the rows change; otherwise a press begun on one card could open the menu of another.
void MyCollect::showRecords(QList<CollectMessageEntity> records)
{
    m_shownRecords = records;
    if (m_menu)
        m_menu->dismiss();
    cancelLongPress();
    m_model->setRecords(std::move(records));
}

// Shows the filter's records, then lets a search text replace them. With filter 3 and the text
// "abc", the files are set first and then give way to every record containing "abc", of whatever
// kind.
void MyCollect::filterData(const QString &searchText)
{
    QList<CollectMessageEntity> shown;
    for (const CollectMessageEntity &record : m_allRecords) {
        if (collectMatchesFilter(record, m_filter))
            shown.append(record);
    }
    showRecords(std::move(shown));
    if (!searchText.isEmpty())
        searchData(searchText);
}

// An empty text goes back to filterData with an empty string, which is what stops the two from
// calling each other endlessly. The match is case sensitive, so "Hi" does not find "hi", and
// records without content never match.
void MyCollect::searchData(const QString &text)
{
    if (text.isEmpty()) {
        filterData(QString());
        return;
    }
    QList<CollectMessageEntity> shown;
    for (const CollectMessageEntity &record : m_allRecords) {
        if (record.content && record.content->contains(text, Qt::CaseSensitive))
            shown.append(record);
    }
    showRecords(std::move(shown));
}

void MyCollect::tapFilter(int filter)
{
    if (filter < 1 || filter > 4)
        return;
    // Set before the two calls below, as both read it. While the search field holds text, a tap
    // changes the colours and the remembered filter, but the list stays the search result.
    m_filter = m_filter == filter ? all : filter;
    updateFilterColours();
    filterData(m_search->text());
}

// ---- Cards -------------------------------------------------------------------------------------------

void MyCollect::tapCard(int position, const QString &region)
{
    if (position < 0 || position >= m_shownRecords.size())
        return;
    // A reference into m_shownRecords: it must not be used after anything that can reach
    // showRecords.
    const CollectMessageEntity &record = m_shownRecords.at(position);
    const RowLayout layout = m_delegate->layoutInView(m_list, m_model->indexOfRecord(position));
    const QString target = layout.text(region);
    if (region == QLatin1String("image")) {
        if (!target.isEmpty())
            actions().openImageViewer(this, target);
    } else if (region == QLatin1String("video") || region == QLatin1String("play")) {
        // The picture and the play mark on it share one target, kept in the layout under "video".
        const QString url = layout.text(QStringLiteral("video"));
        if (!url.isEmpty())
            actions().openVideo(this, url);
    } else if (region.startsWith(QLatin1String("file"))) {
        // Regions whose names begin with "file" are parts of one file card and open the address
        // kept under "file".
        const QString url = layout.text(QStringLiteral("file"));
        if (!url.isEmpty())
            actions().openFile(this, url);
    } else if (region == QLatin1String("text")) {
        const QRect box = layout.rect(region);
        // The text is laid out again at the width of its box, so that its lines break there as on
        // the card. linkAt wants a point relative to the box: a release at (40, 130) over a box at
        // (24, 110) is tested at (16, 20).
        const RichTextLayout text = m_delegate->textLayout(record.content.value_or(QString()), box.width());
        if (const std::optional<QString> link =
                text.linkAt(QPointF(m_delegate->lastReleasePos() - box.topLeft())))
            actions().openLink(*link);
    }
}

void MyCollect::contextMenuDialog(int position)
{
    if (position < 0 || position >= m_shownRecords.size())
        return;
    if (m_menu)
        m_menu->dismiss();
    // A copy, because the menu's callback keeps it after this call has returned and a reload may
    // replace the list by then.
    const CollectMessageEntity record = m_shownRecords.at(position);
    const S &s = *S::current();
    QList<MenuItemProvider> items{
        {QIcon(collectMenuIcon("forward")), s.long_click_msg_forward(), kForwardAction}};
    // Without an id the service cannot be told which record to delete.
    if (record.id)
        items.append({QIcon(collectMenuIcon("del")), s.long_click_msg_delete(), kDeleteAction});
    QPointer<MyCollect> self(this);
    auto *menu = new PopupMenu(this, items,
                               [self, record](const MenuItemProvider &item) {
                                   if (!self)
                                       return;
                                   if (item.action == kForwardAction)
                                       self->forward(record);
                                   else if (item.action == kDeleteAction)
                                       startDetached(self->deleteData(record), "MyCollect.deleteData");
                               },
                               {});
    m_menu = menu;
    const QRect card =
        m_delegate->layoutInView(m_list, m_model->indexOfRecord(position)).rect(QStringLiteral("card"));
    // The card's rectangle is in viewport coordinates and the menu is given window coordinates. A
    // card at (12, 80) in a viewport that sits at (0, 56) gives (12, 136); the size stays the
    // same.
    const QPoint topLeft = m_list->viewport()->mapTo(window(), card.topLeft());
    menu->show(QRect(topLeft, card.size()));
}

// Hands the picker a list of one message that carries only the record's type and content.
void MyCollect::forward(const CollectMessageEntity &record)
{
    ChatRecord message;
    message.msgType = record.type;
    message.text = record.content;
    ForwardMsgEntity entity;
    entity.type = ForwardMsgEntity::kOneByOne;
    entity.message = std::vector<ChatRecord>{message};
    startDetached(RouterManager::navigateTo(this, new SelectPeople(QVariant::fromValue(entity))),
                  "MyCollect.forward");
}

// The record is taken by value so that the coroutine owns it across the wait; a reference would
// outlive the menu callback it came from.
QCoro::Task<void> MyCollect::deleteData(CollectMessageEntity record)
{
    if (!record.id)
        co_return;
    QPointer<MyCollect> self(this);
    auto deleting = ApiChat::instance().deleteCollectMessage(*record.id);
    const BaseResponse response = co_await std::move(deleting);
    if (!self || !response.isSuccess())
        co_return;
    // The list is fetched again instead of dropping the row here, so the card leaves only once the
    // service has accepted the deletion and the reload has answered.
    auto loading = self->loadData();
    co_await std::move(loading);
}

// ---- Presses -----------------------------------------------------------------------------------------

void MyCollect::cancelLongPress()
{
    // The token is the context of the long press timer, so deleting it calls the timer off. The
    // QPointer turns null by itself, and deleting null does nothing, so this may be called with no
    // press pending.
    delete m_pressToken.data();
    m_pressRow = -1;
}

// Serves the filter labels and the list's viewport. Returning true swallows an event; the other
// viewport events go on to the list, which still needs them for scrolling and clicks.
bool MyCollect::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int i = 0; i < m_filterLabels.size(); ++i) {
            if (watched == m_filterLabels.at(i)) {
                tapFilter(i + 1);
                return true;
            }
        }
    }
    if (!m_list || watched != m_list->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint pos = mouse->position().toPoint();
        const QModelIndex index = m_list->indexAt(pos);
        cancelLongPress();
        // The header row and the empty space below the cards have no record and so start no press.
        if (!m_model->recordAt(index))
            break;
        const int position = index.row() - 1;
        // The menu opens on the press itself, and the event is swallowed so that the list does not
        // take it for a click.
        if (mouse->button() == Qt::RightButton) {
            contextMenuDialog(position);
            return true;
        }
        if (mouse->button() != Qt::LeftButton)
            break;
        auto *token = new QObject(this);
        m_pressToken = token;
        m_pressRow = position;
        m_pressPos = pos;
        QPointer<MyCollect> self(this);
        // With the token as context, a release, a drag, a new press or a new set of records before
        // the interval ends stops the callback from running.
        ui_clock::singleShot(longPressInterval, token, [self, position] {
            if (!self)
                return;
            self->cancelLongPress();
            // The release of this press clicks nothing.
            self->m_delegate->cancelPendingClick();
            self->contextMenuDialog(position);
        });
        break;
    }
    case QEvent::MouseMove:
        // The distance is the sum of both axes: 4 right and 4 down make 8 and are still a press, 5
        // and 4 make 9 and are a drag. Without a token, as while hovering, moves are ignored.
        if (m_pressToken &&
            (static_cast<QMouseEvent *>(event)->position().toPoint() - m_pressPos).manhattanLength() >
                kCollectPressSlop) {
            cancelLongPress();
            m_delegate->cancelPendingClick();
        }
        break;
    // A release before the interval ends only the timer; the event passes on, so the delegate can
    // make a click of it.
    case QEvent::MouseButtonRelease:
        cancelLongPress();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
