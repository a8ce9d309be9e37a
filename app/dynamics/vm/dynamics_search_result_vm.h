#pragma once

#include <QObject>
#include <QString>

#include "app/dynamics/api_dynamics.h"

class CirclePostModel;
class PagedListModel;
class PostGridModel;
struct InformationHomeEntity;
struct ShortHomeListDetailEntity;
namespace live {
struct LiveHomeListDetailEntity;
}
template <typename Record> class PagedRecordModel;

// The list of one results page of the dynamics search. The search kind says what is asked and which list
// holds it:
//   1 plain posts, 2 circle posts (getDynamicsList, pages of 10), 12 a user's collected posts
//   (getCollectList), 10 / 11 a user's posts of visibility 1 / 4 (getMyDynamicsList: the whole list at once),
//   3 dramas, 13 the signed-in user's collected dramas, 4 live rooms, 5 articles; any other kind asks
//   nothing.
// Every paged kind appends its pages; a page of fewer than 10 ends the paging, a refresh starts at page 1
// again and replaces the list, a failed request keeps the list. Likes fired for a post (DynamicsLikeEvent)
// update the first copy of it for as long as the view-model lives. The scope (a circle, a topic or a user)
// goes with every page and every refresh.
class DynamicsSearchResultVm : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;

    DynamicsSearchResultVm(QString keyword, int articleType, QString topicId, QObject *parent = nullptr);
    ~DynamicsSearchResultVm() override;

    const QString &keyword() const { return m_keyword; }
    int articleType() const { return m_articleType; }
    const QString &topicId() const { return m_topicId; }
    // Whether the kind is one the results pages know (others show an empty grid).
    static bool isKnownKind(int articleType);

    // The kind's list: exactly one of these is not null.
    PostGridModel *posts() const { return m_posts; }
    CirclePostModel *circlePosts() const { return m_circlePosts; }
    PagedRecordModel<ShortHomeListDetailEntity> *dramas() const { return m_dramas; }
    PagedRecordModel<live::LiveHomeListDetailEntity> *liveRooms() const { return m_liveRooms; }
    PagedRecordModel<InformationHomeEntity> *articles() const { return m_articles; }
    PagedListModel *model() const;

    // The query of page requests of kinds 1 and 2.
    static ApiDynamics::FeedQuery feedQuery(int articleType, const QString &keyword, const QString &scope);

    // Page 1 again (ignored while a refresh runs); the next page (ignored while a load runs or at the end).
    // Unknown kinds ask nothing.
    bool onRefresh();
    bool onLoading();

private:
    void listenToLikes();

    QString m_keyword;
    int m_articleType;
    QString m_topicId;
    PostGridModel *m_posts = nullptr;
    CirclePostModel *m_circlePosts = nullptr;
    PagedRecordModel<ShortHomeListDetailEntity> *m_dramas = nullptr;
    PagedRecordModel<live::LiveHomeListDetailEntity> *m_liveRooms = nullptr;
    PagedRecordModel<InformationHomeEntity> *m_articles = nullptr;
};
