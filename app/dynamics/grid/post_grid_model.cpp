/*
 * Loads grid pages of posts and carries out likes ahead of the service's answer. A like changes
 * the row, sends the request, and then either fires an app-wide event or restores the row. Because
 * rows and even the model can change while the request is pending, the code after the wait relies
 * on the post id and a guarded pointer, not on the row number.
 */
#include "app/dynamics/grid/post_grid_model.h"

#include <exception>

#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/entity/dynamics_list_entity.h"
#include "app/event/dynamics_like_event.h"
#include "app/event/event_bus.h"
#include "app/main.h"
#include "app/router/login_router.h"

namespace {

struct LikeState {
    bool isLike = false;
    std::int64_t likeTotal = 0;
    bool operator==(const LikeState &) const = default;
};

LikeState stateOf(const PostCell &cell)
{
    return {cell.isLike, cell.likeTotal};
}

// Serves both the change and its undoing, which must pass the same rule: otherwise the carried
// post would keep a like state that the cell no longer shows.
void applyState(PostCell &cell, const LikeState &state, PostGridModel::LikeRule rule)
{
    cell.isLike = state.isLike;
    cell.likeTotal = state.likeTotal;
    if (rule == PostGridModel::LikeRule::recordFollows) {
        cell.record.isLike = state.isLike ? 1 : 0;
        cell.record.likeTotal = state.likeTotal;
    }
}

} // namespace

PostGridModel::PostGridModel(Loader loader, QObject *parent) : PagedRecordModel(std::move(loader), parent)
{
    setPageSize(kPageSize);
}

PostGridModel::Loader PostGridModel::feedLoader()
{
    return [](int page, int pageSize) -> QCoro::Task<ListPage<PostCell>> {
        QCoro::Task<BaseResponse> pending = ApiDynamics::instance().getDynamicsList(page, pageSize);
        const BaseResponse response = co_await pending;
        if (!response.isSuccess())
            co_return ListPage<PostCell>::failed(int(response.status.value_or(0)), response.getMsg());
        const auto read = response.read<DynamicsListEntity>(ReadMode::strict, Decrypt::no);
        if (!read)
            co_return ListPage<PostCell>::failed(0, read.detail);
        ListPage<PostCell> answer;
        if (read->lists) {
            answer.records.reserve(size_t(read->lists->size()));
            for (const DynamicsDetailEntity &post : *read->lists)
                answer.records.push_back(PostCell::fromPost(post));
        }
        // A readable answer without a list gives a page with no records, not a failed one.
        co_return answer;
    };
}

QCoro::Task<void> PostGridModel::toggleLike(int row, LikeRule rule, QWidget *context)
{
    if (row < 0 || row >= size())
        co_return;
    // Tested before anything is changed, so a user who does not sign in leaves no trace in the
    // row.
    if (rule == LikeRule::signInFirst && !LoginRouter::ensureSignedIn(context))
        co_return;
    // Copied out before the wait, because the row number may point to another post afterwards.
    const std::int64_t id = at(row).id;
    const LikeState before = stateOf(at(row));
    // An unliked post with 5 likes becomes liked with 6; a liked one with 5 becomes unliked with
    // 4.
    const LikeState sent{!before.isLike, before.likeTotal + (before.isLike ? -1 : 1)};
    modifyAt(row, [&](PostCell &cell) { applyState(cell, sent, rule); });
    emit likeStarted(id);

    QPointer<PostGridModel> guard(this);
    bool accepted = false;
    try {
        QCoro::Task<BaseResponse> pending = ApiDynamics::instance().dynamicsLike(Json(id));
        const BaseResponse response = co_await pending;
        accepted = response.isSuccess();
    } catch (const std::exception &) {
        accepted = false;
    }
    // The model was destroyed during the wait, so neither its rows nor its signals may be used.
    if (!guard)
        co_return;
    if (accepted) {
        app_main::eventBus().fire(DynamicsLikeEvent{id, sent.isLike ? 1 : 0, sent.likeTotal});
    } else {
        // Rows may have moved meanwhile (a refresh, a page above); a row that changed again since (another
        // tap) is the user's newer intent and stays.
        const int now = findRow([id](const PostCell &cell) { return cell.id == id; });
        // Suppose a row went from unliked/5 to liked/6 and a second tap made it unliked/5 again:
        // it no longer equals what was sent, so this failure leaves it alone.
        if (now >= 0 && stateOf(at(now)) == sent)
            modifyAt(now, [&](PostCell &cell) { applyState(cell, before, rule); });
    }
    // Emitted after the row is settled, so a listener that reads it sees the final state of this
    // request.
    emit likeFinished(id, accepted);
}
