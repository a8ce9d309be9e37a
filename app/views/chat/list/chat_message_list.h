#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/views/chat/rows/chat_item_type.h"

class ChatItemDelegate;
class ChatMessageListModel;
class ChatMessageListView;
class QListView;

// The message list of a chat screen: the message store's list of one conversation, newest at the bottom,
// rows painted by ChatItemDelegate (no widget per row). Its background is transparent so that the chat
// background drawn behind it shows.
//
// Positions are measured from the newest end, as a reader of a chat thinks of them: offset 0 is the list
// scrolled to its newest row, `maxExtent()` scrolled to its oldest. Rows added at the oldest end (an older
// page) leave the offset, and so the rows on screen, where they are. Rows added at the newest end show at
// once while the offset is 0; otherwise the rows on screen stay put (the offset grows by their height).
//
// Pulls: scrolling on past the oldest end by `kOlderPullDistance` (wheel, touchpad or drag) runs the loader
// with direction 2 and shows a band with a spinner at the top while it runs; scrolling on past the newest end
// by the newer pull distance runs it with direction 3 (off unless set). One pull at a time.
class ChatMessageList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOlderPullDistance = 40;
    static constexpr int kLoadingBandHeight = 40;

    using Loader = std::function<QCoro::Task<void>(int direction)>;

    ChatMessageList(QString conversationId, int chatType, ChatListParams params = {},
                    QWidget *parent = nullptr);
    ~ChatMessageList() override;

    QString conversationId() const { return m_conversationId; }
    int chatType() const { return m_chatType; }

    // The row callbacks (menu, multi-select flag, re-edit, retries); rows are laid out again.
    void setParams(ChatListParams params);
    // Runs on a pull at either end; the band shows until the returned task ends.
    void setLoader(Loader loader);
    // The distance past the newest end that loads newer rows (none: never).
    void setNewerPullDistance(std::optional<int> distance);
    std::optional<int> newerPullDistance() const;

    // While on, a list shorter than its area keeps its rows at the top; off, they sit at the bottom.
    void setShrinkWrap(bool shrinkWrap);
    bool shrinkWrap() const;

    // Scroll metrics, in pixels from the newest end. `hasPosition` is false until the list has been laid out.
    bool hasPosition() const;
    qreal offset() const;
    qreal maxExtent() const;
    int viewportHeight() const;
    void jumpTo(qreal offset);
    // Animates to offset 0 (the newest row) in 200 ms, easing in; ends at once when there is no position.
    QCoro::Task<void> scrollToBottom();

    int rowCount() const;
    bool isLoading() const;

    QListView *view() const;
    // The same view with its scroll and pull state (the loading band, what a pull gathered, measured rows).
    ChatMessageListView *listView() const;
    ChatMessageListModel *model() const;
    ChatItemDelegate *delegate() const;

signals:
    // The viewport height or the maximal extent changed (the screen keeps its shrink-wrap flag by them).
    void metricsChanged();
    // A press anywhere in the list's area, on rows or on empty space.
    void areaPressed();

private:
    class Private;
    QString m_conversationId;
    int m_chatType = 0;
    Private *d = nullptr;
};
