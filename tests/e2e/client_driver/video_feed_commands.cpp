// The driver's commands for the video feed, acting on its current page as a viewer does.
//
//   {"cmd":"openVideoFeed","post"}                 pushes the feed opened on that post and waits for its page
//                                                  -> the state (below)
//   {"cmd":"videoFeedState"}                       the current page: {"post", "likes", "likeIcon",
//                                                  "collects", "collectIcon", "follow": the button's text,
//                                                  "title", "nickname"}
//   {"cmd":"videoFeedLike"} / {"cmd":"videoFeedCollect"} / {"cmd":"videoFeedFollow"}
//                                                  a click on the page's heart / star / follow button -> the
//                                                  state once the click changed it

#include <QCoro/QCoroTimer>

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <chrono>
#include <functional>

#include "app/video_feed/video_feed_view.h"
#include "app/video_feed/vm/video_feed_vm.h"
#include "app/video_feed/widgets/interaction_button.h"
#include "app/video_feed/widgets/short_video_item.h"
#include "tests/e2e/client_driver/driver_commands.h"

namespace driver_video_feed_commands {

using namespace driver_commands;

QCoro::Task<bool> videoFeedSoon(std::function<bool()> holds)
{
    for (int i = 0; i < 400; ++i) {
        if (holds())
            co_return true;
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
    co_return holds();
}

ShortVideoItem &currentVideoPage(DriverContext &c)
{
    ShortVideoItem *item = requirePage<VideoFeedView>(c, "a video feed").currentItem();
    if (!item)
        throw std::runtime_error("the video feed shows no page");
    return *item;
}

// A left press and release at the middle of `widget`, as the mouse gives them.
void videoFeedMouseClick(QWidget *widget)
{
    const QPointF local = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

Json videoFeedStateOf(ShortVideoItem &item)
{
    return Json{{"post", item.postId()},
                {"likes", item.likeButton()->label()},
                {"likeIcon", item.likeButton()->icon()},
                {"collects", item.collectButton()->label()},
                {"collectIcon", item.collectButton()->icon()},
                {"follow", item.followButton()->text()},
                {"title", item.title()->isHidden() ? QString() : item.title()->text()},
                {"nickname", item.nickname()->text()}};
}

// Clicks `target` of the current page as the mouse does and answers the page's state once `shown` of it
// changed.
QCoro::Task<Json> videoFeedTap(DriverContext &c, QWidget *(*target)(ShortVideoItem &),
                               QString (*shown)(ShortVideoItem &))
{
    ShortVideoItem &item = currentVideoPage(c);
    const QPointer<ShortVideoItem> guard(&item);
    const QString before = shown(item);
    videoFeedMouseClick(target(item));
    if (!co_await videoFeedSoon([&] { return guard && shown(*guard) != before; }))
        throw std::runtime_error("the click changed nothing on the page");
    co_return videoFeedStateOf(*guard);
}

DRIVER_COMMAND("openVideoFeed", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    DynamicsDetailEntity opened;
    opened.id = integer(command, "post");
    auto *feed = new VideoFeedView({opened}, VideoFeedVm::kModeDynamics);
    c.pages().pushPage(feed, Navigator::Transition::none);
    const QPointer<VideoFeedView> guard(feed);
    const std::int64_t id = *opened.id;
    if (!co_await videoFeedSoon([guard, id] {
            return !guard || (guard->currentItem() && guard->currentItem()->postId() == id &&
                              guard->vm()->currentPost && !guard->vm()->posts.empty());
        }) ||
        !guard)
        throw std::runtime_error("the video feed did not show the post");
    co_return videoFeedStateOf(*guard->currentItem());
});

DRIVER_COMMAND("videoFeedState", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    co_return videoFeedStateOf(currentVideoPage(c));
});

DRIVER_COMMAND("videoFeedLike", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    return videoFeedTap(
        c, [](ShortVideoItem &i) -> QWidget * { return i.likeButton(); },
        [](ShortVideoItem &i) { return i.likeButton()->label() + i.likeButton()->icon(); });
});

DRIVER_COMMAND("videoFeedCollect", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    return videoFeedTap(
        c, [](ShortVideoItem &i) -> QWidget * { return i.collectButton(); },
        [](ShortVideoItem &i) { return i.collectButton()->label() + i.collectButton()->icon(); });
});

DRIVER_COMMAND("videoFeedFollow", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    return videoFeedTap(
        c, [](ShortVideoItem &i) -> QWidget * { return i.followButton(); },
        [](ShortVideoItem &i) { return i.followButton()->text(); });
});

} // namespace driver_video_feed_commands
