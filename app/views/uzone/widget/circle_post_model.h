#pragma once

#include <QSet>

#include <qcoro/qcorotask.h>

#include <cstdint>

#include "app/components/list/paged_record_model.h"
#include "app/dynamics/entity/dynamics_detail_entity.h"

class BaseResponse;
class QWidget;

// The posts of a circle list, and the state their cards keep besides the record: which pinned cards are
// unfolded and which likes are on their way. A card's like changes the row's record once the service has
// taken it.
class CirclePostModel : public PagedRecordModel<DynamicsDetailEntity> {
    Q_OBJECT
public:
    explicit CirclePostModel(Loader loader = {}, QObject *parent = nullptr);

    // -1 when no row holds the post.
    int rowOfId(std::int64_t id) const;

    bool isExpanded(std::int64_t id) const { return m_expanded.contains(id); }
    void toggleExpand(int row);

    // The like of the circle-home card: asks for a signed-in user (else the login dialog), sends the toggle
    // and, once the service has taken it, flips the row's like with its total and fires DynamicsLikeEvent.
    // A refused or failed request changes nothing. While one runs for a post, another press sends nothing.
    QCoro::Task<void> toggleLike(int row, QWidget *context);
    bool isLiking(std::int64_t id) const { return m_liking.contains(id); }

signals:
    void likeFinished(std::int64_t id, bool accepted);

protected:
    // Ends the load `ticket` with a notes-service page of posts: page 1 replaces the rows, a later page
    // appends; a refusal or a page of the wrong shape keeps the rows and the page number.
    void applyPostPage(quint64 ticket, const BaseResponse &response);

private:
    QSet<std::int64_t> m_expanded;
    QSet<std::int64_t> m_liking;
};
