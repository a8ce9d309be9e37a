/*
 * Turns the name of a tapped region into an action. attach() connects a delegate's clicks to
 * handle(), which checks the row, copies the post and picks a branch by region name; a name
 * without a branch of its own opens the post. openPost() asks CirclePostDelegate::opens() which
 * kind of page to show. Navigation through open() is started detached, so the caller neither waits
 * for it nor learns its result.
 */
#include "app/views/uzone/widget/circle_post_actions.h"

#include <QAbstractItemView>

#include "app/dynamics/entity/dynamics_detail_entity.h"
#include "app/dynamics/entity/topic_entity.h"
#include "app/dynamics/utils/markup_span_builder.h"
#include "app/dynamics/views/dynamic_topic_detail_view.h"
#include "app/router/login_router.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/video_feed/video_feed_view.h"
#include "app/views/circle/circle_sort_home.h"
#include "app/views/contact/router/friend_info_router.h"
#include "app/views/legal/privacy_web_view.h"
#include "app/views/uzone/circle_details_image.h"
#include "app/views/uzone/utils/share_url_utils.h"
#include "app/views/uzone/widget/circle_image_item.h"
#include "app/views/uzone/widget/circle_post_delegate.h"
#include "app/views/uzone/widget/circle_post_model.h"
#include "app/views/uzone/widget/dynamics_action_modal.h"
#include "app/views/uzone/widget/share_page.h"
#include "engine/process_state.h"

namespace {

// A function-local static exists from its first use, so setting or clearing the opener doesn't
// depend on the order in which files initialise their statics.
CirclePostActions::AuthorPageOpener &authorPageOpener()
{
    static CirclePostActions::AuthorPageOpener opener;
    return opener;
}

PROCESS_STATE_RESET("CirclePostActions", [] { authorPageOpener() = nullptr; });

void open(QWidget *context, QWidget *page)
{
    startDetached(RouterManager::navigateTo(context, page), "circle card page");
}

} // namespace

void CirclePostActions::setAuthorPageOpener(AuthorPageOpener opener)
{
    authorPageOpener() = std::move(opener);
}

void CirclePostActions::openPost(QWidget *context, const DynamicsDetailEntity &post, bool home, bool detail)
{
    using V = CirclePostDelegate::Variant;
    const V variant = home ? V::home : V::feed;
    CirclePostDelegate::CardState state;
    state.detail = detail;
    // Asked before the sign-in check, so a card that opens nothing never prompts for sign-in. Only
    // home cards prompt; with `home` false the feed rules apply, whatever variant the card has.
    const CirclePostDelegate::Opens opens = CirclePostDelegate::opens(post, variant, state);
    if (opens == CirclePostDelegate::Opens::nothing)
        return;
    if (home && !LoginRouter::ensureSignedIn(context))
        return;
    if (opens == CirclePostDelegate::Opens::videoFeed)
        open(context, new VideoFeedView({post}, 2));
    else
        open(context, new CircleDetailsImage(post.id.value_or(0), post));
}

void CirclePostActions::attach(QAbstractItemView *view, CirclePostModel *model, CirclePostDelegate *delegate,
                               int srcFrom)
{
    // The view is the context of both connections, so they end with it. The model is captured as a
    // plain pointer and must live as long as the view and the delegate do.
    QObject::connect(delegate, &CirclePostDelegate::picturesChanged, view,
                     [view] { view->viewport()->update(); });
    QObject::connect(delegate, &RowDelegate::regionClicked, view,
                     [view, model, delegate, srcFrom](const QModelIndex &index, const QString &region) {
                         handle(view, model, *delegate, index.row(), region, srcFrom);
                     });
}

void CirclePostActions::handle(QWidget *context, CirclePostModel *model, const CirclePostDelegate &delegate,
                               int row, const QString &region, int srcFrom)
{
    if (!model || row < 0 || row >= model->size())
        return;
    // Copied, so the values stay usable if a call below changes the model's records.
    const DynamicsDetailEntity post = model->at(row);
    const bool home = delegate.variant() == CirclePostDelegate::Variant::home;
    const std::int64_t id = post.id.value_or(0);
    // Outside the home variant, a card by kBareAuthor takes no tap at all.
    if (post.userId == CirclePostDelegate::kBareAuthor && !home)
        return;

    if (region == QLatin1String("avatar")) {
        if (!LoginRouter::ensureSignedIn(context))
            return;
        // Home cards go to the installed opener; while none is installed, the tap ends after the
        // sign-in check.
        if (!home)
            startDetached(FriendInfoRouter::goToFriendInfo(context, post.userId, srcFrom), "author profile");
        else if (authorPageOpener())
            authorPageOpener()(context, post.userId);
    } else if (region == QLatin1String("more")) {
        if (!LoginRouter::ensureSignedIn(context))
            return;
        // The model may be gone or its rows moved when the sheet reports a change, so the row is
        // looked up again by id; a post no longer listed is left alone.
        const QPointer<CirclePostModel> guard(model);
        DynamicsActionModal::show(context, post, [guard, id](const DynamicsDetailEntity &changed) {
            const int now = guard ? guard->rowOfId(id) : -1;
            if (now >= 0)
                guard->replaceAt(now, changed);
        });
    } else if (region.startsWith(QLatin1String("grid:"))) {
        // mid(5) drops "grid:", so "grid:3" gives picture index 3.
        CircleImageItem::open(context, post.fileUrls.value_or(QStringList()), region.mid(5).toInt());
    } else if (region.startsWith(QLatin1String("token:"))) {
        const QStringList parts = region.split(QLatin1Char(':'));
        const QString raw = parts.value(1) == QLatin1String("title") ? post.title.value_or(QString())
                                                                     : post.content.value_or(QString());
        // "token:title:2" means span 2 of the title. The index was given when the card was laid
        // out, so the spans must be built from the same raw text to keep their numbering. An index
        // out of range, or a span that doesn't handle the tap, opens the post instead.
        const auto spans = MySpecialTextSpanBuilder::build(raw, CirclePostDelegate::textStyle());
        const int span = parts.value(2).toInt();
        if (span < 0 || span >= spans.size() || !MySpecialTextSpanBuilder(context).onTap(spans[span]))
            openPost(context, post, home);
    } else if (region == QLatin1String("fold")) {
        model->toggleExpand(row);
    } else if (region == QLatin1String("like") || region == QLatin1String("heart")) {
        // Only a home card toggles the like in place; elsewhere the tap opens the post.
        if (home)
            startDetached(model->toggleLike(row, context), "like circle post");
        else
            openPost(context, post, home);
    } else if (region == QLatin1String("share")) {
        if (!LoginRouter::ensureSignedIn(context))
            return;
        const QStringList urls = post.fileUrls.value_or(QStringList());
        SharePage::open(context, ShareUrlUtils::getPostDetailUrl(QString::number(id)),
                        post.title.value_or(QString()), post.content.value_or(QString()),
                        urls.isEmpty() ? std::nullopt : std::optional<QString>(urls.first()));
    } else if (region == QLatin1String("circle")) {
        if (!LoginRouter::ensureSignedIn(context))
            return;
        TopicEntity circle;
        bool ok = false;
        // "12" sets the id to 12; an empty or non-numeric string fails to parse and leaves the id
        // as it was constructed.
        const qint64 circleId = post.circleId.value_or(QString()).toLongLong(&ok);
        if (ok)
            circle.id = circleId;
        circle.name = post.circleName.value_or(QString());
        circle.isSign = false;
        open(context, new CircleSortHome(circle, false, {}, CircleSortHome::Origin::idOnly));
    } else if (region.startsWith(QLatin1String("tag:"))) {
        if (!LoginRouter::ensureSignedIn(context))
            return;
        // "tag:1" is the second tag; value() gives an empty string when the index is past the end.
        const QString tag = post.tagse.value_or(QStringList()).value(region.mid(4).toInt());
        open(context, new DynamicTopicDetailView(tag, QStringLiteral("1"), QStringLiteral("1")));
    } else if (region == QLatin1String("level")) {
        open(context, new PrivacyWebView(QString()));
    } else if (region == QLatin1String("quote.label") || region == QLatin1String("quote") ||
               region == QLatin1String("name") || region == QLatin1String("role") ||
               region == QLatin1String("vip") || region == QLatin1String("top") ||
               region == QLatin1String("time")) {
        // Labels that take their tap and open nothing (the quote: which source post to show is not settled).
        if (region != QLatin1String("quote.label") && region != QLatin1String("quote"))
            openPost(context, post, home);
    } else {
        // The card itself, its title, text, "查看更多", media cover and the comment counter or button.
        openPost(context, post, home);
    }
}
