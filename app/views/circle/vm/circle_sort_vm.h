#pragma once

#include <QString>

#include "app/views/uzone/widget/circle_post_model.h"

// The posts of one circle's home, 20 a page, in one of three sorts (0 综合, 1 最热, 2 最新). A page of more
// than 19 posts keeps load-more; a shorter one ends it. A failed page keeps the list and the page number.
//
// Every reload (pull, sort, the refresh button, a pin change, another circle) starts a new ticket: the answer
// of a page asked before it is dropped, so an old sort's posts never land in the new sort's list. The
// view-model listens to likes, deletes and pin changes once, for as long as it lives.
class CircleSortVM : public CirclePostModel {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    explicit CircleSortVM(QObject *parent = nullptr);

    const QString &circleId() const { return m_circleId; }
    int searchType() const { return m_searchType; }
    // The page the next load asks for.
    int pageNo() const { return nextPage(); }

    // Starts over for `circleId` (the sort is kept) and loads page 1.
    void init(const QString &circleId);
    // Sets the sort and reloads, also when it is the sort already chosen.
    void setSearchType(int searchType);
    // Empties the list at once and loads page 1.
    void onRefresh();
    // The next page; nothing once the circle's posts have ended.
    bool getAttentionNotesList();

protected:
    void startLoad(quint64 ticket, int page, int pageSize) override;

private:
    QCoro::Task<void> runPage(quint64 ticket, int page);
    void listenToEvents();
    // Page 1 again without emptying the list.
    void reloadKeepingList();

    QString m_circleId;
    int m_searchType = 0;
};
