#pragma once

#include <QString>
#include <QWidget>

class CirclePostDelegate;
class DynamicsSearchResultVm;
class RefreshListView;
class SearchKeywordBar;

// The results of a dynamics search of circle posts: the feed's circle post cards with pull to refresh and
// load more. The page loads its first page when it is made.
class DynamicsSearchCircleResult : public QWidget {
    Q_OBJECT
public:
    DynamicsSearchCircleResult(QString keyword, int articleType, QString topicId, QWidget *parent = nullptr);

    DynamicsSearchResultVm *vm() const { return m_vm; }
    RefreshListView *list() const { return m_list; }
    CirclePostDelegate *delegate() const { return m_delegate; }
    SearchKeywordBar *bar() const { return m_bar; }

private:
    DynamicsSearchResultVm *m_vm = nullptr;
    RefreshListView *m_list = nullptr;
    CirclePostDelegate *m_delegate = nullptr;
    SearchKeywordBar *m_bar = nullptr;
};
