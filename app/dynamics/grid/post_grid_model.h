#pragma once

#include <QPointer>

#include <QCoro/QCoroTask>

#include "app/components/list/paged_record_model.h"
#include "app/dynamics/entity/post_cell.h"

class QWidget;

// The posts of one grid page. The page hands in its loader (feed, topic, person, search); a like changes
// its one row in place.
class PostGridModel : public PagedRecordModel<PostCell> {
    Q_OBJECT
public:
    // How a tapped heart behaves. signInFirst: a signed-out user gets the login dialog and nothing
    // changes (the topic page's cells). recordFollows: the request goes out signed in or not, and the post
    // the cell carries takes the new state as well (the person and search pages' cells).
    enum class LikeRule { signInFirst, recordFollows };

    static constexpr int kPageSize = 10;

    explicit PostGridModel(Loader loader = {}, QObject *parent = nullptr);

    // Pages of the notes feed (signed-out users get the public one); an unreadable page fails as a whole.
    static Loader feedLoader();

    // Toggles the like of the post at `row`: the row changes at once, the service is asked, and a refusal
    // or failure turns the row back (the pipeline shows the service's message). A success tells the app
    // through DynamicsLikeEvent. `context` places the login dialog.
    QCoro::Task<void> toggleLike(int row, LikeRule rule, QWidget *context);

signals:
    // A like of `id` went out from this grid (the row changed already).
    void likeStarted(qint64 id);
    // The service answered the like of `id`: accepted or turned back.
    void likeFinished(qint64 id, bool accepted);
};
