#pragma once

#include <QString>
#include <QWidget>

class DynamicsSearchResultVm;
class PostGridView;
class SearchKeywordBar;

// The results of a dynamics search of every kind but circle posts: a grid of post cells (ItemView), drama
// or live room cards in two columns, or article cards in one column, with pull to refresh and load more.
// The page loads its first page when it is made.
class DynamicsSearchResult : public QWidget {
    Q_OBJECT
public:
    DynamicsSearchResult(QString keyword, int articleType, QString topicId, QWidget *parent = nullptr);

    DynamicsSearchResultVm *vm() const { return m_vm; }
    PostGridView *grid() const { return m_grid; }
    SearchKeywordBar *bar() const { return m_bar; }

private:
    DynamicsSearchResultVm *m_vm = nullptr;
    PostGridView *m_grid = nullptr;
    SearchKeywordBar *m_bar = nullptr;
};
