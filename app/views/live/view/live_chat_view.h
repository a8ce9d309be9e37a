#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>

#include <chrono>

#include "app/views/live/entity/live_chat_entity.h"

class QListView;

namespace live {

class LiveController;

// What a chat line shows: its whole text, and how much of its start is the grey name part. Lines without
// a kind, and kinds the room does not draw, show nothing (empty text).
struct LiveChatItem {
    QString text;
    int greyLength = 0;
    // A small gap between the grey part and the rest (a chat line's name and its content).
    bool gap = false;
    static LiveChatItem of(const LiveChatEntity &line);
};

// The room's chat lines, oldest first, over the controller's chatList; lines only ever arrive at the end,
// any other change resets the model.
class LiveChatModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit LiveChatModel(LiveController *controller, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    const LiveChatEntity *lineAt(int row) const;
    void sync();

private:
    QPointer<LiveController> m_controller;
    int m_rows = 0;
};

// A line in a translucent dark bubble at the left, at most 80 % of the list's width: the name part in light
// grey, the rest in white, wrapped. Lines that show nothing take no height.
class LiveChatLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kPadH = 8;
    static constexpr int kPadV = 5;
    static constexpr int kSpacing = 5;
    static constexpr int kFontPx = 13;

    explicit LiveChatLineDelegate(QListView *view);
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The bubble's rectangle of a line in a row of `rowRect`.
    static QRect bubbleRect(const LiveChatItem &item, const QRect &rowRect);

private:
    static QFont lineFont();
    int rowWidth(const QStyleOptionViewItem &option) const;

    QPointer<QListView> m_view;
};

} // namespace live
