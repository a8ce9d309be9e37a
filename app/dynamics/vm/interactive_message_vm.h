#pragma once

#include <QObject>

#include "app/components/list/paged_record_model.h"
#include "app/dynamics/entity/my_comment_entity.h"

// The interaction notices of one kind, page by page.
class InteractiveMessageListModel : public PagedRecordModel<MyCommentEntity> {
    Q_OBJECT
public:
    using PagedRecordModel::PagedRecordModel;
};

// The interaction notices page's state: which kind is shown (1 likes, 2 comments received, 3 mentions) and
// its pages, ten at a time, for the signed-in user. A refresh empties the list at once and forgets any load
// still out, so a page asked for before the latest tab change or refresh never lands in the list.
class InteractiveMessageVm : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;
    enum Type { likes = 1, comments = 2, mentions = 3 };

    explicit InteractiveMessageVm(QObject *parent = nullptr);

    int type() const { return m_type; }
    // The page the next load asks for.
    int pageNo() const { return m_model->nextPage(); }
    bool hasMore() const { return m_model->hasMore(); }
    InteractiveMessageListModel *model() const { return m_model; }
    const std::vector<MyCommentEntity> &messageList() const { return m_model->records(); }

    // Loads page 1 of the current kind.
    void init() { onRefresh(true); }
    // The kind shown from now on (the caller refreshes).
    void setType(int type) { m_type = type; }
    // True: page 1 again, the list emptied until the reply. False: the next page; at the end of the data
    // nothing is sent and loadMoreEnded(false) reports it at once.
    void onRefresh(bool refresh);

signals:
    void changed();
    // A refresh or a load more has ended; `ok` false after a failure.
    void refreshEnded(bool ok);
    // `more` false when there is nothing more to load.
    void loadMoreEnded(bool more);

private:
    QCoro::Task<ListPage<MyCommentEntity>> load(int type, int page, int pageSize);

    int m_type = likes;
    InteractiveMessageListModel *m_model;
};
