#pragma once

#include <QObject>
#include <QString>

#include "app/dynamics/api_dynamics.h"

class CirclePostModel;
class PagedListModel;
class PostGridModel;

// The posts of one topic page, ten a page: a topic of notes (type "1") as post cells, any other type as
// circle post cards. Sort 1 is the hottest first, 2 the newest first. The count text is the service's
// total of the last page that arrived ("0" before). A failed page keeps the list; likes fired for a post
// update its first copy for as long as the view-model lives.
class DynamicTopicDetailVm : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;
    enum Sort { hot = 1, latest = 2 };

    DynamicTopicDetailVm(QString id, QString type, QObject *parent = nullptr);

    const QString &topicId() const { return m_id; }
    const QString &topicType() const { return m_type; }
    int sort() const { return m_sort; }
    const QString &countText() const { return m_countText; }

    // Exactly one is not null: the grid's posts for type "1", the cards' otherwise.
    PostGridModel *posts() const { return m_posts; }
    CirclePostModel *circlePosts() const { return m_circlePosts; }
    PagedListModel *model() const;

    static ApiDynamics::FeedQuery pageQuery(int sort, const QString &type, const QString &id);

    // Page 1 again with the list emptied (ignored while a refresh runs); the next page (ignored while one
    // loads, and at the end).
    bool onRefresh();
    bool onLoading();
    // Sets the sort and refreshes, also when it was chosen already.
    bool setSort(int sort);

signals:
    void changed();

private:
    QString m_id;
    QString m_type;
    int m_sort = hot;
    QString m_countText = QStringLiteral("0");
    PostGridModel *m_posts = nullptr;
    CirclePostModel *m_circlePosts = nullptr;
};
