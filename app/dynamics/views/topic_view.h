#pragma once

#include <QMetaType>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "app/dynamics/entity/topic_entity.h"

Q_DECLARE_METATYPE(TopicEntity)

class QListView;
class QListWidget;
class SearchPage;
class TopicCardDelegate;
class TopicVm;
class FNavBar;
template <typename Record> class PagedRecordModel;

// The topic picker of the post editors, for notes (type 1) or circle posts (any other type): the
// level-one topics in a side bar, the topics under the highlighted one beside it, and a search over the
// level-two topics by name. It closes with the picked TopicEntity; back closes it with no result.
class TopicView : public QWidget {
    Q_OBJECT
public:

    explicit TopicView(int type, QWidget *parent = nullptr);

    int type() const { return m_type; }
    TopicVm *vm() const { return m_vm; }
    FNavBar *bar() const { return m_bar; }
    QWidget *searchField() const { return m_searchField; }
    QListWidget *sideBar() const { return m_side; }
    QListView *childList() const { return m_list; }
    TopicCardDelegate *cardDelegate() const { return m_cards; }

    // The search page while it is open, and the topics it lists.
    SearchPage *searchPage() const;
    PagedRecordModel<TopicEntity> *searchResults() const;
    QListView *searchList() const;

    // Opens the search page and closes the picker with the topic picked there.
    QCoro::Task<void> openSearch();
    // Closes the picker with the topic.
    void pick(const TopicEntity &topic);

private:
    void sync();
    QCoro::Task<void> searchTopics(QString query);

    int m_type;
    TopicVm *m_vm = nullptr;
    FNavBar *m_bar = nullptr;
    QWidget *m_searchField = nullptr;
    QListWidget *m_side = nullptr;
    QListView *m_list = nullptr;
    TopicCardDelegate *m_cards = nullptr;
    // The open search page (a SearchPage), its results (a PagedRecordModel<TopicEntity>) and their list.
    QPointer<QWidget> m_searchPage;
    QPointer<QObject> m_searchResults;
    QPointer<QWidget> m_searchList;
    quint64 m_searchTicket = 0;
};
