/*
 * Turns the chat records of an item view's model into painted rows that answer taps. Heights, hit
 * areas and painting all go through viewModel(), which reuses a cached layout or has ChatItemType
 * build one. editorEvent() finds the hit area of a press and, at the release, hands it to
 * ChatItemType::perform(), while eventFilter() watches the viewport for what ends a press.
 * Pictures load in the background and repaint the rows that wait for them. Layouts, states and
 * indexes share the record's item key, so removing rows has to clean all three.
 */
#include "app/views/chat/rows/chat_item_delegate.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>

#include <cmath>

#include "app/components/cached_network_image.h"
#include "app/components/http_header_net_work_image.h"
#include "app/components/image_cache.h"
#include "app/event/chat_voice_pause_event.h"
#include "app/event/event_bus.h"
#include "app/main.h"
#include "app/styles/f_style.h"
#include "app/utils/detached_task.h"
#include "app/views/bubble/bubble_notifier.h"
#include "app/views/chat/rows/chat_row_actions.h"
#include "app/views/chat/rows/chat_row_painter.h"
#include "app/views/chat/voice/windows_voice_playback.h"

// The model need not be set on the view yet, as attachModel() looks again at each layout and mouse
// event. Without a view, rows are laid out 400 wide in the default font.
ChatItemDelegate::ChatItemDelegate(QAbstractItemView *view, int recordRole, ChatListParams params)
    : RowDelegate(view), m_view(view), m_role(recordRole), m_params(std::move(params)),
      m_actions(&ChatRowActions::standard()),
      m_longPressInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval())
{
    m_longPressTimer.setSingleShot(true);
    connect(&m_longPressTimer, &QTimer::timeout, this, [this] {
        if (!m_pressIndex.isValid())
            return;
        // The flag makes the release after this long press count for nothing. Clearing the hit
        // removes the highlight before the menu opens.
        m_longPressed = true;
        m_pressedHit.clear();
        const QModelIndex index = m_pressIndex;
        if (m_view)
            m_view->viewport()->update();
        openMenu(index);
    });
    connect(&BubbleNotifier::instance(), &BubbleNotifier::changed, this, [this] {
        dropLayouts();
        // Bubble insets may change row heights.
        if (m_view)
            m_view->doItemsLayout();
    });
    // The chat asks every playing row to stop (e.g. a call starts).
    m_pauseSubscription =
        app_main::eventBus().on<ChatVoicePauseEvent>(this, [this](const ChatVoicePauseEvent &) {
            // A row can own two playbacks, its own voice keyed by the state's address and the
            // quoted voice keyed by that of quoteOwner, so both are stopped.
            for (const auto &state : std::as_const(m_states)) {
                WindowsVoicePlayback::instance().stop(state.get());
                WindowsVoicePlayback::instance().stop(&state->quoteOwner);
            }
        });
    if (view) {
        view->setItemDelegate(this);
        view->viewport()->installEventFilter(this);
        attachModel();
    }
}

ChatItemDelegate::~ChatItemDelegate()
{
    // A running voice coroutine can keep a row's state alive longer than this delegate; the
    // disposed mark stops its late toasts and repaints.
    disposeAll();
}

void ChatItemDelegate::setParams(ChatListParams params)
{
    // The environment stamp does not contain the parameters, so layouts made with the old ones
    // have to be dropped by hand.
    m_params = std::move(params);
    dropLayouts();
    if (m_view)
        m_view->viewport()->update();
}

void ChatItemDelegate::attachModel()
{
    // A view sends no signal when its model is replaced, hence this repeated look; for an
    // unchanged model it ends at the comparison.
    QAbstractItemModel *model = m_view ? m_view->model() : nullptr;
    if (model == m_model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (!model)
        return;
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) {
                for (int row = from.row(); row <= to.row(); ++row) {
                    const ChatRecord record = recordAt(m_model->index(row, 0, from.parent()));
                    // Only the layout goes. The row's state stays, so a voice playing in it
                    // survives the change.
                    m_cache.remove(record.itemKey);
                }
            });
    // The signal comes while the rows still exist, which disposeRows() needs to read their keys.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &ChatItemDelegate::disposeRows);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { disposeAll(); });
}

ChatRecord ChatItemDelegate::recordAt(const QModelIndex &index) const
{
    return index.data(m_role).value<ChatRecord>();
}

ChatRowEnv ChatItemDelegate::environment() const
{
    // Message text is FStyle's 14 (the user's offset included); the row's smaller texts derive from it,
    // and the layout stamp below changes with it, so a new offset drops the cached layouts.
    QFont font = m_view ? m_view->font() : QFont();
    // A pixel size unsets the point size, so the layout's sized() derives the smaller fonts in
    // pixels too.
    font.setPixelSize(std::max(1, int(std::lround(FStyle::fontSize14()))));
    const qreal dpr = m_view ? m_view->devicePixelRatioF() : 1.0;
    return m_env ? m_env(font, dpr) : ChatRowEnv::current(font, dpr);
}

QString ChatItemDelegate::envStamp(const ChatRowEnv &env) const
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
        .arg(env.font.key())
        .arg(env.dpr)
        .arg(env.chosenBubble)
        .arg(env.dark)
        .arg(env.card.rgba())
        .arg(env.selfId)
        .arg(env.onSurface.rgba());
}

void ChatItemDelegate::dropLayouts()
{
    m_cache.clear();
}

std::shared_ptr<ChatRowState> ChatItemDelegate::stateFor(const ChatRecord &record) const
{
    std::shared_ptr<ChatRowState> &state = m_states[record.itemKey];
    if (!state) {
        state = std::make_shared<ChatRowState>();
        const ChatRecord::ItemKey key = record.itemKey;
        // The state can outlive the delegate, so its callback holds a guarded pointer, and the
        // record's key instead of an index that could go stale.
        QPointer<ChatItemDelegate> self(const_cast<ChatItemDelegate *>(this));
        state->repaint = [self, key] {
            if (self)
                self->repaintRecord(key);
        };
    }
    return state;
}

chat_rows::RowViewModel ChatItemDelegate::viewModel(const QModelIndex &index) const
{
    const int width = m_view ? m_view->viewport()->width() : 400;
    return viewModel(index, width);
}

chat_rows::RowViewModel ChatItemDelegate::viewModel(const QModelIndex &index, int width) const
{
    const_cast<ChatItemDelegate *>(this)->attachModel();
    const ChatRecord record = recordAt(index);
    const ChatRowEnv env = environment();
    const QString stamp = envStamp(env);
    // One stamp stands for all cached layouts, so a single difference, such as a switch to dark
    // mode, empties the whole cache.
    if (stamp != m_stamp) {
        m_cache.clear();
        m_stamp = stamp;
    }
    m_indexes.insert(record.itemKey, QPersistentModelIndex(index));
    if (const Cached *found = m_cache.object(record.itemKey); found && found->width == width)
        return found->vm;
    // value() creates nothing for a row without a state, so scrolling makes no states; stateFor()
    // makes one at the first tap or menu.
    const std::shared_ptr<ChatRowState> state = m_states.value(record.itemKey);
    auto *entry = new Cached{width, ChatItemType::layout(record, m_params, env, width, state.get())};
    ++m_built;
    // QCache owns the entry once it is inserted, so the copy to return is taken first.
    const chat_rows::RowViewModel vm = entry->vm;
    m_cache.insert(record.itemKey, entry);
    // Rows whose layout went keep no index either (the model keeps each one up to date on every change).
    if (m_indexes.size() > 2 * m_cache.maxCost()) {
        // At the default capacity of 512 the sweep starts with the 1025th index and leaves at most
        // the 512 whose layouts are still cached.
        for (auto it = m_indexes.begin(); it != m_indexes.end();)
            it = m_cache.contains(it.key()) ? std::next(it) : m_indexes.erase(it);
    }
    return vm;
}

RowLayout ChatItemDelegate::layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const chat_rows::RowViewModel vm = viewModel(index, option.rect.width());
    RowLayout layout;
    // Hit areas are stored relative to the row: one at (10, 8) in a row whose corner is (0, 300)
    // becomes (10, 308) here.
    const QPoint origin = option.rect.topLeft();
    for (const chat_rows::HitArea &hit : vm.hits)
        layout.add(hit.name, hit.rect.translated(origin));
    return layout;
}

int ChatItemDelegate::rowHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width =
        option.rect.width() > 0 ? option.rect.width() : (m_view ? m_view->viewport()->width() : 400);
    // A type that shows nothing is laid out with height 0, which is raised to 1.
    return std::max(1, viewModel(index, width).height);
}

QImage ChatItemDelegate::imageFor(const chat_rows::Element &element, const QSize &decodeSize,
                                  ChatRecord::ItemKey key) const
{
    // Below, the answer comes at once: a cached picture, a local file read on the spot, or a null
    // image while a fetch runs, after which the row repaints and finds the picture cached.
    if (m_imageSource)
        return m_imageSource(element, decodeSize);
    QString address = element.source;
    if (element.kind == chat_rows::ElementKind::Avatar)
        address = HttpHeaderNetWorkImage::addressFor(element.source);
    if (address.isEmpty())
        return QImage();
    const QString cacheKey = address + QLatin1Char('@') + QString::number(decodeSize.width()) +
                             QLatin1Char('x') + QString::number(decodeSize.height());
    if (const QImage *found = m_images.object(cacheKey))
        return *found;
    if (element.kind == chat_rows::ElementKind::LocalImage ||
        element.kind == chat_rows::ElementKind::BubbleImage) {
        // Local pictures are scaled to cover the target, bubble pictures keep their size. The cost
        // is in KiB and at least 1: 120 by 160 pixels of 4 bytes are 76800 bytes, so 75.
        QImage image(address);
        if (!image.isNull() && element.kind == chat_rows::ElementKind::LocalImage)
            image = image.scaled(decodeSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        m_images.insert(cacheKey, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
        return image;
    }
    // The row is noted even if the address is already loading, so one fetch serves all rows that
    // asked for it.
    m_waiting[cacheKey].insert(key);
    if (!m_loading.contains(cacheKey)) {
        m_loading.insert(cacheKey);
        auto *self = const_cast<ChatItemDelegate *>(this);
        startDetached(
            self->fetchImage(address, decodeSize, cacheKey, element.kind == chat_rows::ElementKind::NetImage),
            "chat row picture");
    }
    return QImage();
}

QCoro::Task<void> ChatItemDelegate::fetchImage(QString url, QSize decodeSize, QString cacheKey,
                                               bool showFailure)
{
    // The delegate may be destroyed during the wait, so no member may be touched after it until
    // this pointer was checked.
    QPointer<ChatItemDelegate> self(this);
    QImage image;
    bool failed = false;
    try {
        auto load = ImageCache::instance().load(url, decodeSize);
        image = co_await std::move(load);
    } catch (const std::exception &) {
        failed = true;
    }
    if (!self)
        co_return;
    // A failed picture shows the broken-picture glyph on its placeholder, so that it does not look as if it
    // were still loading; an avatar stays the default one (a null image). Either is kept, so it is not asked
    // for again.
    if (failed && showFailure && decodeSize.isValid() && !decodeSize.isEmpty()) {
        image = QImage(decodeSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(environment().dark ? QColor(0x3A, 0x3A, 0x3A) : QColor(0xEE, 0xEE, 0xEE));
        QPainter painter(&image);
        CachedNetworkImage::brokenImageIcon()(painter, image.rect());
    }
    // Stored before the rows repaint, so that their next paint finds the picture and starts no
    // second fetch.
    m_images.insert(cacheKey, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    m_loading.remove(cacheKey);
    const QSet<ChatRecord::ItemKey> rows = m_waiting.take(cacheKey);
    for (ChatRecord::ItemKey key : rows)
        repaintRecord(key);
}

void ChatItemDelegate::repaintRecord(ChatRecord::ItemKey key)
{
    // The layout goes too, because a state change such as the seconds left of a voice alters its
    // text.
    m_cache.remove(key);
    const QPersistentModelIndex index = m_indexes.value(key);
    if (!m_view || !index.isValid())
        return;
    m_view->viewport()->update(m_view->visualRect(index));
}

void ChatItemDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index, const RowLayout &) const
{
    const chat_rows::RowViewModel vm = viewModel(index, option.rect.width());
    const ChatRecord::ItemKey key = recordAt(index).itemKey;
    QRect pressed;
    // The layout may have been rebuilt since the press, so the area is looked up again by its
    // name.
    if (m_pressIndex == index && !m_pressedHit.isEmpty()) {
        if (const chat_rows::HitArea *hit = vm.hit(m_pressedHit); hit && hit->highlight)
            pressed = hit->rect;
    }
    const ChatRowEnv env = environment();
    ChatRowPainter::paint(
        *painter, vm, option.rect.topLeft(),
        [this, key](const chat_rows::Element &e, const QSize &size) { return imageFor(e, size, key); },
        pressed, env.dark);
}

QRect ChatItemDelegate::windowRect(const QModelIndex &index, const QRect &rowRect) const
{
    if (!m_view)
        return rowRect;
    const QRect visual = m_view->visualRect(index);
    // From the row's coordinates to the viewport's, and from there to the window's, which
    // perform() passes on to the menu callback.
    const QRect inViewport = rowRect.translated(visual.topLeft());
    const QPoint topLeft = m_view->viewport()->mapTo(m_view->window(), inViewport.topLeft());
    return QRect(topLeft, inViewport.size());
}

void ChatItemDelegate::openMenu(const QModelIndex &index)
{
    const chat_rows::RowViewModel vm = viewModel(index);
    if (!vm.hasLongPressMenu)
        return;
    const ChatRecord record = recordAt(index);
    chat_rows::HitArea menu;
    menu.name = QStringLiteral("menu");
    menu.action = chat_rows::Action::LongPressMenu;
    ChatItemType::perform(menu, record, m_params, stateFor(record), m_view, *m_actions,
                          windowRect(index, vm.contentRect));
    emit acted(index, menu.name);
}

void ChatItemDelegate::act(const QModelIndex &index, const chat_rows::HitArea &hit)
{
    const ChatRecord record = recordAt(index);
    const std::shared_ptr<ChatRowState> state = stateFor(record);
    if (hit.action == chat_rows::Action::LongPressMenu) {
        // A plain tap on content without a tap of its own does nothing; the menu needs a long press.
        return;
    }
    ChatItemType::perform(hit, record, m_params, state, m_view, *m_actions, windowRect(index, hit.rect));
    emit acted(index, hit.name);
}

bool ChatItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                   const QStyleOptionViewItem &option, const QModelIndex &index)
{
    attachModel();
    switch (event->type()) {
    // Qt sends a double click in place of the second press; handled as a press, two quick taps act
    // twice.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const chat_rows::RowViewModel vm = viewModel(index, option.rect.width());
        const QPoint local = mouse->position().toPoint() - option.rect.topLeft();
        const chat_rows::HitArea *hit = vm.hitAt(local);
        if (mouse->button() == Qt::RightButton) {
            if (vm.hasLongPressMenu && vm.contentRect.contains(local))
                openMenu(index);
            return true;
        }
        if (mouse->button() != Qt::LeftButton)
            break;
        m_pressIndex = index;
        m_pressPos = mouse->position().toPoint();
        m_pressedHit = hit ? hit->name : QString();
        m_longPressed = false;
        if (vm.hasLongPressMenu && vm.contentRect.contains(local))
            m_longPressTimer.start(m_longPressInterval);
        if (m_view)
            m_view->viewport()->update(option.rect);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        m_longPressTimer.stop();
        const bool samePress = m_pressIndex.isValid() && m_pressIndex == index && !m_longPressed;
        const QString pressed = m_pressedHit;
        // Cleared before anything acts, so an action that opens a page leaves no press or
        // highlight behind.
        m_pressIndex = QPersistentModelIndex();
        m_pressedHit.clear();
        if (m_view)
            m_view->viewport()->update(option.rect);
        if (!samePress || pressed.isEmpty())
            return true;
        const chat_rows::RowViewModel vm = viewModel(index, option.rect.width());
        const chat_rows::HitArea *hit = vm.hitAt(mouse->position().toPoint() - option.rect.topLeft());
        if (hit && hit->name == pressed)
            act(index, *hit);
        return true;
    }
    default:
        break;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool ChatItemDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // A release ends the press wherever it lands; the view passes it to editorEvent only on the pressed
    // row, so what that did not consume is forgotten right after.
    if (event->type() == QEvent::MouseButtonRelease && m_view && watched == m_view->viewport()) {
        m_longPressTimer.stop();
        // Queued so that it runs after the view has passed this release to editorEvent(), which
        // still needs the press.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_pressIndex.isValid() && m_pressedHit.isEmpty())
                    return;
                m_pressIndex = QPersistentModelIndex();
                m_pressedHit.clear();
                if (m_view)
                    m_view->viewport()->update();
            },
            Qt::QueuedConnection);
    }
    if (event->type() == QEvent::MouseMove && m_pressIndex.isValid() && m_view &&
        watched == m_view->viewport()) {
        // The distance is the sum of both axes: with a drag distance of 10, moving 6 right and 5
        // down makes 11 and cancels tap and menu.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if ((mouse->position().toPoint() - m_pressPos).manhattanLength() >
            QGuiApplication::styleHints()->startDragDistance()) {
            m_longPressTimer.stop();
            m_pressedHit.clear();
            m_pressIndex = QPersistentModelIndex();
            m_view->viewport()->update();
        }
    }
    return RowDelegate::eventFilter(watched, event);
}

void ChatItemDelegate::disposeRows(const QModelIndex &parent, int first, int last)
{
    if (!m_model)
        return;
    for (int row = first; row <= last; ++row) {
        const ChatRecord record = recordAt(m_model->index(row, 0, parent));
        m_cache.remove(record.itemKey);
        m_indexes.remove(record.itemKey);
        if (const std::shared_ptr<ChatRowState> state = m_states.take(record.itemKey)) {
            // Set before the stops, so that a callback they may cause already finds the row
            // disposed.
            state->disposed = true;
            WindowsVoicePlayback::instance().stop(state.get());
            WindowsVoicePlayback::instance().stop(&state->quoteOwner);
        }
    }
}

void ChatItemDelegate::disposeAll()
{
    for (const auto &state : std::as_const(m_states)) {
        state->disposed = true;
        WindowsVoicePlayback::instance().stop(state.get());
        WindowsVoicePlayback::instance().stop(&state->quoteOwner);
    }
    m_states.clear();
    m_cache.clear();
    m_indexes.clear();
}

ChatRowAccessibleModel::ChatRowAccessibleModel(ChatItemDelegate *delegate, QObject *parent)
    : QIdentityProxyModel(parent), m_delegate(delegate)
{
}

QVariant ChatRowAccessibleModel::data(const QModelIndex &index, int role) const
{
    // The delegate asks this same index for the record role, which passes through to the source
    // model below.
    if (role == Qt::AccessibleTextRole && m_delegate)
        return m_delegate->viewModel(index).accessibleText();
    return QIdentityProxyModel::data(index, role);
}
