#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>

class CircleSquareRowDelegate;
class FNavBar;
class QListView;
class QListWidget;
class SearchPage;
struct TopicEntity;

// The circle square: the categories in a side bar (starting on "推荐"), the circles of the chosen one beside
// it, and a search over every circle by name. Browsing, a row opens the circle's home and its pill follows
// the circle or opens the home; as a picker (isSelect) the page closes with the TopicEntity picked, here or
// on the search page, and back closes it with nothing.
class SelectCircleSortView : public QWidget {
    Q_OBJECT
public:
    explicit SelectCircleSortView(bool isSelect, QWidget *parent = nullptr);

    bool isSelect() const { return m_isSelect; }
    FNavBar *bar() const { return m_bar; }
    QWidget *searchField() const { return m_searchField; }
    QListWidget *sideBar() const { return m_side; }
    QListView *circleList() const { return m_list; }
    CircleSquareRowDelegate *rows() const { return m_rows; }

    // The search page while it is open, its result list, and the query it searched last.
    SearchPage *searchPage() const;
    QListView *searchList() const;
    QString lastQuery() const { return m_lastQuery; }
    // How long the query must rest before it is searched (typing searches as it goes; Enter at once).
    static inline std::chrono::milliseconds searchDelay{300};

    QCoro::Task<void> openSearch();

private:
    void sync();
    // A row or its pill, on the square or the search page.
    void onRegion(const TopicEntity &circle, const QString &region, QWidget *from);
    void openHome(const TopicEntity &circle);
    // Searches the query unless it was the last one searched.
    void searchFor(const QString &query);

    bool m_isSelect;
    FNavBar *m_bar = nullptr;
    QWidget *m_searchField = nullptr;
    QListWidget *m_side = nullptr;
    QListView *m_list = nullptr;
    CircleSquareRowDelegate *m_rows = nullptr;
    QPointer<SearchPage> m_searchPage;
    QPointer<QListView> m_searchList;
    QString m_lastQuery;
};
