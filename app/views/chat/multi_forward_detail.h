#pragma once

#include <QVariant>
#include <QWidget>

#include <optional>

class ChatItemDelegate;
class ChatMessageListView;
class ForwardRecordsModel;
class ForwardMsgEntity;

// The records of a merged forward, one message row per record in the payload's order, under the title of
// the conversation they came from. Rows act as in a chat (pictures open, voices play) but have no
// selection, no read mark and no long-press menu. The payload never changes while the page shows.
class MultiForwardDetail : public QWidget {
    Q_OBJECT
public:
    // `argument`: the route argument, a ForwardMsgEntity or nothing.
    explicit MultiForwardDetail(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);
    ~MultiForwardDetail() override;

    QString title() const { return m_title; }
    int rowCount() const;
    ChatMessageListView *listView() const { return m_view; }
    ChatItemDelegate *delegate() const { return m_delegate; }

    // The title for a payload: the group title unless it is a one-to-one conversation's.
    static QString titleFor(const ForwardMsgEntity *payload);

private:
    QString m_title;
    ForwardRecordsModel *m_model = nullptr;
    ChatMessageListView *m_view = nullptr;
    ChatItemDelegate *m_delegate = nullptr;
};
