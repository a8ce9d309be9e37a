#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>

#include "app/views/uzone/widget/circle_post_model.h"

// The posts of one circle as its managers see them: the current posts or the removed ones, 20 a page,
// optionally narrowed to a keyword in title or content. A page of 20 or more keeps load-more; a failed page
// keeps the list, the page number and the load-more state. Every page asks with the keyword its source
// answers at that moment (the page's search field), none when it answers "".
//
// A tab change empties the list at once and starts a new ticket, so the answer of the other tab (or of any
// page asked before) is dropped: the pills of a tab only ever act on that tab's posts. A search keeps the
// list until its page 1 replaces it.
class CircleAdminPostVm : public CirclePostModel {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    explicit CircleAdminPostVm(std::int64_t circleId, QObject *parent = nullptr);

    std::int64_t circleId() const { return m_circleId; }
    bool removedTab() const { return m_removedTab; }
    using KeywordSource = std::function<QString()>;
    void setKeywordSource(KeywordSource source) { m_keyword = std::move(source); }

    // Shows the current (false) or removed (true) posts; nothing when that tab is shown already.
    void setRemovedTab(bool removed);
    // Page 1 again, superseding any load that runs; the list stays until the answer replaces it.
    void search();

    // Pins or unpins the post of `row`; on success its pin flips and the circle homes are told to reload.
    QCoro::Task<bool> togglePin(int row);
    // Moves the post of `row` between the current and removed posts; on success every row of it leaves.
    QCoro::Task<bool> moveOut(int row);
    // Deletes the post `postId` for good; on success every row of it leaves. Answers whether it was deleted.
    QCoro::Task<bool> deleteForGood(std::int64_t postId);

protected:
    void startLoad(quint64 ticket, int page, int pageSize) override;

private:
    QCoro::Task<void> runPage(quint64 ticket, int page);
    void dropPost(std::int64_t postId);

    std::int64_t m_circleId;
    bool m_removedTab = false;
    KeywordSource m_keyword;
};
