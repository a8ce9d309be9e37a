/*
 * Keeps at most one composer per engine by remembering the open one in a dynamic property on the
 * engine itself. open() readies the engine and hands over to show(), which gives back the
 * remembered composer or builds one, records it and pushes it as a bottom sheet. Two connections
 * end its life: the engine's close request removes the route, and the composer's destruction
 * empties the property so the next show() builds anew.
 */
#include "app/dynamics/comments/comment_composer_sheet.h"

#include <QPointer>
#include <QVariant>

#include "app/dynamics/comments/comment_engine.h"
#include "app/dynamics/widgets/comment_composer.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"

namespace comment_composer_sheet_detail {
const char *const kOpenComposer = "telviOpenComposer";
} // namespace comment_composer_sheet_detail

CommentComposer *CommentComposerSheet::current(CommentEngine *engine)
{
    if (!engine)
        return nullptr;
    // An unset property holds no object, so the cast gives null and show() takes that as nothing
    // open.
    return qobject_cast<CommentComposer *>(
        engine->property(comment_composer_sheet_detail::kOpenComposer).value<QObject *>());
}

CommentComposer *CommentComposerSheet::open(CommentEngine *engine, QWidget *context)
{
    if (!engine || !context)
        return nullptr;
    // This emits composerRequested as well. If a directly connected slot answers by calling
    // show(), the composer is already recorded and the call below returns that one instead of
    // stacking a second.
    engine->showBottomInput();
    return show(engine, context, NavigatorDialogOptions{});
}

CommentComposer *CommentComposerSheet::show(CommentEngine *engine, QWidget *context,
                                            const NavigatorDialogOptions &options)
{
    using comment_composer_sheet_detail::kOpenComposer;
    if (!engine || !context)
        return nullptr;
    if (CommentComposer *open = current(engine))
        return open;
    auto *composer = new CommentComposer(engine);
    // Recorded before the sheet is pushed, so a nested or later show() finds it.
    engine->setProperty(kOpenComposer, QVariant::fromValue<QObject *>(composer));
    QPointer<CommentEngine> owner(engine);
    QObject::connect(composer, &QObject::destroyed, engine, [owner] {
        if (owner)
            owner->setProperty(kOpenComposer, QVariant());
    });
    // The composer is the context object, so the connection ends with it and a later close request
    // cannot reach a deleted widget.
    QObject::connect(engine, &CommentEngine::composerCloseRequested, composer, [composer] {
        if (Navigator *nav = Navigator::maybeOf(composer))
            nav->removeRoute(composer);
    });
    startDetached(Navigator::showBottomSheet(context, composer, options), "comment composer sheet");
    return composer;
}
