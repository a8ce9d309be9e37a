/*
 * Assembles the message list of one conversation and hides its parts behind a single widget.
 * Messages come from ChatVM through ChatMessageListModel, pass through ChatRowAccessibleModel, and
 * are shown by ChatMessageListView with ChatItemDelegate working on the RecordRole data. The
 * constructor wires these parts in a fixed order, and most other methods just forward to the view.
 * Scrolling, loading and position are therefore the view's state, while this class keeps only the
 * conversation id, the chat type and the pointers to its parts.
 */
#include "app/views/chat/list/chat_message_list.h"

#include <QVBoxLayout>

#include "app/utils/shared_outcome.h"
#include "app/views/chat/list/chat_message_list_model.h"
#include "app/views/chat/list/chat_message_list_view.h"
#include "app/views/chat/rows/chat_item_delegate.h"

// Plain pointers that own nothing: deleting this struct deletes none of the parts. The view and
// both models are created with the list as their Qt parent and go with it.
class ChatMessageList::Private {
public:
    ChatMessageListView *view = nullptr;
    ChatMessageListModel *model = nullptr;
    ChatRowAccessibleModel *accessible = nullptr;
    ChatItemDelegate *delegate = nullptr;
};

ChatMessageList::ChatMessageList(QString conversationId, int chatType, ChatListParams params, QWidget *parent)
    : QWidget(parent), m_conversationId(std::move(conversationId)), m_chatType(chatType), d(new Private)
{
    setObjectName(QStringLiteral("chat-message-list"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    d->view = new ChatMessageListView(this);
    d->view->setObjectName(QStringLiteral("chat-message-view"));
    d->view->setFrameShape(QFrame::NoFrame);
    // Together with the transparent style sheet this lets whatever lies behind the list show
    // through.
    d->view->viewport()->setAutoFillBackground(false);
    d->view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    layout->addWidget(d->view);
    d->model = new ChatMessageListModel(m_conversationId, m_chatType, ChatVM::instance(), this);
    // Without a callback from the caller, a retry resends within this conversation. It must be
    // filled in before params is moved into the delegate.
    if (!params.onRetrySend)
        params.onRetrySend = ChatListParams::resendIn(m_conversationId, m_chatType);
    // Created before the accessible model, which takes the delegate in its constructor.
    d->delegate = new ChatItemDelegate(d->view, ChatMessageListModel::RecordRole, std::move(params));
    d->accessible = new ChatRowAccessibleModel(d->delegate, this);
    d->accessible->setSourceModel(d->model);
    // The lambdas capture the model itself and not d, because d is deleted in the destructor while
    // the view still exists.
    ChatMessageListModel *model = d->model;
    // The view counts rows in the proxy, but the keys come from the source model, so the proxy has
    // to keep the same rows in the same order.
    d->view->setKeyOfRow([model](int row) { return model->keyAt(row); });
    d->view->setRowOfKey([model](quint64 key) { return model->rowOfKey(key); });
    // Set after the key functions, so they are already there when the view first deals with rows.
    d->view->setModel(d->accessible);
    d->view->setItemDelegate(d->delegate);
    // The view's signals are passed on under the same names, so users of the list need not connect
    // to its inner view.
    connect(d->view, &ChatMessageListView::metricsChanged, this, &ChatMessageList::metricsChanged);
    connect(d->view, &ChatMessageListView::areaPressed, this, &ChatMessageList::areaPressed);
}

// Runs before QWidget deletes the children, so from here on the view and models must not call back
// into methods that use d.
ChatMessageList::~ChatMessageList()
{
    delete d;
}

// Replaces all parameters at once. A missing retry callback gets the same default as in the
// constructor, so leaving it out does not switch resending off.
void ChatMessageList::setParams(ChatListParams params)
{
    if (!params.onRetrySend)
        params.onRetrySend = ChatListParams::resendIn(m_conversationId, m_chatType);
    d->delegate->setParams(std::move(params));
    // The multi-select flag and the callbacks change what rows show (check marks, retry marks).
    d->view->doItemsLayout();
}

void ChatMessageList::setLoader(Loader loader)
{
    d->view->setLoader(std::move(loader));
}

void ChatMessageList::setNewerPullDistance(std::optional<int> distance)
{
    d->view->setNewerPullDistance(distance);
}

std::optional<int> ChatMessageList::newerPullDistance() const
{
    return d->view->newerPullDistance();
}

void ChatMessageList::setShrinkWrap(bool shrinkWrap)
{
    d->view->setShrinkWrap(shrinkWrap);
}

bool ChatMessageList::shrinkWrap() const
{
    return d->view->shrinkWrap();
}

bool ChatMessageList::hasPosition() const
{
    return d->view->hasPosition();
}

qreal ChatMessageList::offset() const
{
    return d->view->offset();
}

qreal ChatMessageList::maxExtent() const
{
    return d->view->maxExtent();
}

// The height of the visible row area, which excludes the view's frame and any scroll bar that
// takes up space.
int ChatMessageList::viewportHeight() const
{
    return d->view->viewport()->height();
}

void ChatMessageList::jumpTo(qreal offset)
{
    d->view->jumpTo(offset);
}

QCoro::Task<void> ChatMessageList::scrollToBottom()
{
    // Only the outcome is held across the wait: the list may be gone when it settles.
    const SharedOutcome<void> done = d->view->animateToNewest();
    co_await done;
}

// Counted in the source model, not in the proxy that the view is showing.
int ChatMessageList::rowCount() const
{
    return d->model->rowCount();
}

bool ChatMessageList::isLoading() const
{
    return d->view->isLoading();
}

// The same widget as listView(), typed as its Qt base class for callers that need no list-specific
// calls.
QListView *ChatMessageList::view() const
{
    return d->view;
}

ChatMessageListView *ChatMessageList::listView() const
{
    return d->view;
}

// This is the source model. Indexes obtained from the view belong to the accessible proxy and have
// to be mapped before they are used with it.
ChatMessageListModel *ChatMessageList::model() const
{
    return d->model;
}

ChatItemDelegate *ChatMessageList::delegate() const
{
    return d->delegate;
}
