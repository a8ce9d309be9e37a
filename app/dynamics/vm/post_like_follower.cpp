/*
 * Carries a like event into the row that shows the same post, in a grid or in a card list, looking
 * the row up by post id each time because rows can move between events.
 */
#include "app/dynamics/vm/post_like_follower.h"

#include "app/dynamics/grid/post_grid_model.h"
#include "app/event/dynamics_like_event.h"
#include "app/event/event_bus.h"
#include "app/main.h"
#include "app/views/uzone/widget/circle_post_model.h"

namespace post_like_follower {

void follow(PostGridModel *grid, CirclePostModel *cards)
{
    // The grid wins when both are given, and with neither no subscription is made.
    if (grid) {
        app_main::eventBus().on<DynamicsLikeEvent>(grid, [grid](const DynamicsLikeEvent &e) {
            const int row = grid->findRow([&](const PostCell &cell) { return cell.id == e.id; });
            if (row < 0)
                return;
            const std::int64_t total = e.likeTotal.value_or(0);
            grid->modifyAt(row, [&](PostCell &cell) {
                // The cell keeps its own copy beside the record it was made from, so both are
                // written; changing one alone would leave them disagreeing.
                cell.isLike = e.isLike == 1;
                cell.likeTotal = total;
                cell.record.isLike = e.isLike;
                cell.record.likeTotal = total;
            });
        });
    } else if (cards) {
        app_main::eventBus().on<DynamicsLikeEvent>(cards, [cards](const DynamicsLikeEvent &e) {
            const int row = cards->rowOfId(e.id);
            if (row < 0)
                return;
            cards->modifyAt(row, [&](DynamicsDetailEntity &p) {
                p.isLike = e.isLike;
                p.likeTotal = e.likeTotal.value_or(0);
            });
        });
    }
}

} // namespace post_like_follower
