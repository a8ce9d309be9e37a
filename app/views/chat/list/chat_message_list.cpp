#include "app/views/chat/list/chat_message_list.h"

#include <QListView>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/views/chat/list/chat_message_list_model.h"
#include "app/views/chat/rows/chat_item_delegate.h"

// A plain list view over the store's rows; pulls, position keeping and shrink-wrap follow.
class ChatMessageList::Private {
public:
    QListView *view = nullptr;
    ChatMessageListModel *model = nullptr;
    ChatRowAccessibleModel *accessible = nullptr;
    ChatItemDelegate *delegate = nullptr;
    Loader loader;
    std::optional<int> newerPullDistance;
    bool shrinkWrap = true;
    bool loading = false;
};

ChatMessageList::ChatMessageList(QString conversationId, int chatType, ChatListParams params, QWidget *parent)
    : QWidget(parent), m_conversationId(std::move(conversationId)), m_chatType(chatType), d(new Private)
{
    setObjectName(QStringLiteral("chat-message-list"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    d->view = new QListView(this);
    d->view->setObjectName(QStringLiteral("chat-message-view"));
    d->view->setFrameShape(QFrame::NoFrame);
    d->view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    d->view->setUniformItemSizes(false);
    d->view->viewport()->setAutoFillBackground(false);
    d->view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    layout->addWidget(d->view);
    d->model = new ChatMessageListModel(m_conversationId, ChatVM::instance(), this);
    if (!params.onRetrySend)
        params.onRetrySend = ChatListParams::resendIn(m_conversationId, m_chatType);
    d->delegate = new ChatItemDelegate(d->view, ChatMessageListModel::RecordRole, std::move(params));
    d->accessible = new ChatRowAccessibleModel(d->delegate, this);
    d->accessible->setSourceModel(d->model);
    d->view->setModel(d->accessible);
    d->view->setItemDelegate(d->delegate);
    connect(d->view->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ChatMessageList::metricsChanged);
}

ChatMessageList::~ChatMessageList()
{
    delete d;
}

void ChatMessageList::setParams(ChatListParams params)
{
    if (!params.onRetrySend)
        params.onRetrySend = ChatListParams::resendIn(m_conversationId, m_chatType);
    d->delegate->setParams(std::move(params));
}

void ChatMessageList::setLoader(Loader loader)
{
    d->loader = std::move(loader);
}

void ChatMessageList::setNewerPullDistance(std::optional<int> distance)
{
    d->newerPullDistance = distance;
}

std::optional<int> ChatMessageList::newerPullDistance() const
{
    return d->newerPullDistance;
}

void ChatMessageList::setShrinkWrap(bool shrinkWrap)
{
    d->shrinkWrap = shrinkWrap;
}

bool ChatMessageList::shrinkWrap() const
{
    return d->shrinkWrap;
}

bool ChatMessageList::hasPosition() const
{
    return d->view->isVisible();
}

qreal ChatMessageList::offset() const
{
    const QScrollBar *bar = d->view->verticalScrollBar();
    return bar->maximum() - bar->value();
}

qreal ChatMessageList::maxExtent() const
{
    return d->view->verticalScrollBar()->maximum();
}

int ChatMessageList::viewportHeight() const
{
    return d->view->viewport()->height();
}

void ChatMessageList::jumpTo(qreal offset)
{
    QScrollBar *bar = d->view->verticalScrollBar();
    bar->setValue(bar->maximum() - int(qBound<qreal>(0, offset, bar->maximum())));
}

QCoro::Task<void> ChatMessageList::scrollToBottom()
{
    jumpTo(0);
    co_return;
}

int ChatMessageList::rowCount() const
{
    return d->model->rowCount();
}

bool ChatMessageList::isLoading() const
{
    return d->loading;
}

QListView *ChatMessageList::view() const
{
    return d->view;
}

ChatMessageListModel *ChatMessageList::model() const
{
    return d->model;
}

ChatItemDelegate *ChatMessageList::delegate() const
{
    return d->delegate;
}
