#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>

#include <vector>

#include "app/components/list/row_delegate.h"
#include "app/views/voice_live/entity/live_chat_entity.h"

#include <chrono>
#include <functional>

class QListView;
class RowAvatarCache;

namespace voice_live {

class LiveController;

// The room's chat lines, oldest first, over the running controller's chatList. Lines only ever arrive at
// the end; any other change (the list emptied on a reload) resets the model.
class LiveChatListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit LiveChatListModel(QObject *parent = nullptr);
    void setController(LiveController *controller);
    // Lines of its own, shown while no controller is set (previews, measurements).
    void setLines(std::vector<LiveChatEntity> lines);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // The line at a row of this model, null for another model's index.
    static const LiveChatEntity *lineAt(const QModelIndex &index);
    // Follows the controller's list.
    void sync();

private:
    const std::vector<LiveChatEntity> &lines() const;

    QPointer<LiveController> m_controller;
    std::vector<LiveChatEntity> m_own;
    int m_rows = 0;
};

// Paints one chat line: a header row (avatar, name and badges) except for gift and notice lines, and the
// line's bubble. Regions: "avatar" (the writer's id), "name", "badge:dan", "badge:nobility", "badge:vip",
// "bubble", and the bubble's body as "text", "gift", "entrance", "notice" or "picture" (its URL).
// Pictures come from the image cache; a missing one is fetched once and the view repainted.
class LiveChatDelegate : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int kGap = 5;
    static constexpr int kAvatar = 20;
    static constexpr int kIndent = 25;
    static constexpr int kPicture = 120;

    explicit LiveChatDelegate(QListView *view);
    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    int rowHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Addresses of peers' pictures are fetched only over https (plain http only from this machine).
    static bool isFetchable(const QString &url);
    // The gift line's text: "<from>送给<to>【<gift, 8 characters>...】x<count>".
    static QString giftText(const LiveChatEntity &line);

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    void drawPicture(QPainter *painter, const QRect &rect, const QString &url, QSize decode) const;

    QListView *m_view;
    RowAvatarCache *m_avatars;
    // The badges and pictures of the lines, one cache per decode width.
    QHash<int, RowAvatarCache *> m_pictures;
};

// Brings a chat list to its newest line: when the list lies more than 10 px above its end after the
// pending layout, it scrolls there in 200 ms (ease in and out) on the UI clock; otherwise nothing moves.
class ChatScroller : public QObject {
    Q_OBJECT
public:
    static constexpr int kSlack = 10;
    static constexpr std::chrono::milliseconds kDuration{200};
    static constexpr std::chrono::milliseconds kFrame{16};

    explicit ChatScroller(QListView *view);
    void scrollToBottom();
    bool animating() const { return m_animating; }
    // Scroll animations started so far.
    int started() const { return m_started; }

private:
    void step(int generation);

    QListView *m_view;
    bool m_animating = false;
    int m_generation = 0;
    int m_started = 0;
    int m_from = 0;
    std::chrono::milliseconds m_elapsed{0};
};

// Runs `action` when `widget` is clicked (pressed and released inside it); the click goes no further.
void onTap(QWidget *widget, std::function<void()> action);

} // namespace voice_live
