// The driver's commands over the comment sheet of the open video feed's current post, as its viewer uses it.
//
//   {"cmd":"openCommentSheet"}                     a click on the page's comment button; waits for the
//   sheet's
//                                                  first page -> the sheet (below)
//   {"cmd":"commentSheet"}                         {"open", "title", "rows":[{"kind", "id", "parent",
//                                                  "userId", "badge", "content"}]}
//   {"cmd":"commentSheetWrite","text","reply"}     the bar's composer (or, with "reply", a tap on that
//                                                  comment's text), the text, "发送" -> {"sent"}
//   {"cmd":"commentSheetDelete","comment"}         its menu's "删除", the dialog's "确定" -> {"gone"}
//   {"cmd":"commentSheetRefresh"}                  the pull's refresh, waited for -> the sheet
//   {"cmd":"closeCommentSheet"}                    the sheet leaves -> {"closed"}

#include <QCoro/QCoroTimer>

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <chrono>
#include <functional>

#include "app/components/confirm_dialog.h"
#include "app/components/list/refresh_list_view.h"
#include "app/dynamics/comment_sheet/comment_bottom_sheet.h"
#include "app/dynamics/comments/comment_composer_sheet.h"
#include "app/dynamics/comments/comment_engine.h"
#include "app/dynamics/widgets/comment_composer.h"
#include "app/dynamics/widgets/comment_menu_sheet.h"
#include "app/dynamics/widgets/comment_row_delegate.h"
#include "app/dynamics/widgets/comment_thread_model.h"
#include "app/dynamics/widgets/special_text_field.h"
#include "app/video_feed/video_feed_view.h"
#include "app/video_feed/widgets/interaction_button.h"
#include "app/video_feed/widgets/short_video_item.h"
#include "tests/e2e/client_driver/driver_commands.h"

namespace driver_comment_sheet_commands {

using namespace driver_commands;

// Checks `holds` up to 500 times with 20 ms between, so a condition gets about 10 seconds; each
// sleep lets the event loop run the work being waited for. The predicate is taken by value so that
// it lives in the coroutine frame across the suspensions. A timeout comes back as false, and the
// caller decides whether that is an error.
QCoro::Task<bool> sheetSoon(std::function<bool()> holds)
{
    for (int i = 0; i < 500; ++i) {
        if (holds())
            co_return true;
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
    co_return holds();
}

// Searches the whole page stack, not only its top, so the sheet is found even with a dialog above
// it.
CommentBottomSheet *openSheetOf(DriverContext &c)
{
    for (QWidget *w : c.pages().widgets())
        if (auto *sheet = qobject_cast<CommentBottomSheet *>(w))
            return sheet;
    return nullptr;
}

// The reference holds only while the sheet exists, so waits that look at the sheet go through a
// QPointer instead.
CommentBottomSheet &requireSheet(DriverContext &c)
{
    CommentBottomSheet *sheet = openSheetOf(c);
    if (!sheet)
        throw std::runtime_error("no comment sheet is open");
    return *sheet;
}

// True once the first page is in (page() has reached 2) and neither a load nor a pull is running.
// A sheet destroyed meanwhile also counts as settled, which ends the polling at once instead of at
// its limit.
bool sheetSettled(const QPointer<CommentBottomSheet> &sheet)
{
    if (!sheet)
        return true;
    const CommentEngine *engine = sheet->threadModel()->engine();
    return engine && engine->page() >= 2 && !engine->isLoading() && !sheet->list()->isRefreshing();
}

// Gives a model row, which is not an index into the engine's comments(). Rows without a comment
// are passed over, and -1 means not found. Look the row up again after a wait, since the model may
// have changed.
int sheetRowOf(CommentBottomSheet &sheet, std::int64_t id)
{
    const CommentThreadModel *model = sheet.threadModel();
    for (int r = 0; r < model->rowCount(); ++r)
        if (const Comment *comment = model->commentAt(r); comment && comment->id == id)
            return r;
    return -1;
}

// Reads the sheet as it stands, without waiting; a closed sheet is an answer here, not an error.
Json sheetOf(DriverContext &c)
{
    CommentBottomSheet *sheet = openSheetOf(c);
    if (!sheet)
        return Json{{"open", false}};
    const CommentThreadModel *model = sheet->threadModel();
    // Indexed by the integer value of kindAt(), so the names must keep the order of that enum.
    static const char *const kKinds[] = {"comment", "reply", "more", "footer"};
    Json rows = Json::array();
    for (int r = 0; r < model->rowCount(); ++r) {
        const Comment *comment = model->commentAt(r);
        if (!comment)
            continue;
        // Badge and content are read from the delegate's layout, so the answer holds the text as
        // laid out for this view.
        const RowLayout l = sheet->rowDelegate()->layoutInView(sheet->list(), model->index(r));
        // Index of the engine's entry that the row belongs to; the id of that entry's comment
        // becomes "parent".
        const int entry = model->entryAt(r);
        rows.push_back(
            Json{{"kind", kKinds[int(model->kindAt(r))]},
                 {"id", comment->id.value_or(0)},
                 {"parent", model->engine()->comments()[std::size_t(entry)].comment.id.value_or(0)},
                 {"userId", comment->userId.value_or(QString())},
                 {"badge", l.text(QStringLiteral("badge"))},
                 {"content", l.text(QStringLiteral("content"))}});
    }
    return Json{{"open", true}, {"title", sheet->title()->text()}, {"rows", std::move(rows)}};
}

// Sends the button a press and a release, then waits twice: for the sheet to be on the stack, and
// for its comments to load. Each wait has its own error, so a failure tells which step stalled.
DRIVER_COMMAND("openCommentSheet", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    ShortVideoItem *item = requirePage<VideoFeedView>(c, "a video feed").currentItem();
    if (!item)
        throw std::runtime_error("the video feed shows no page");
    QWidget *button = item->commentButton();
    const QPointF local = QRectF(button->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, local, button->mapToGlobal(local), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, button->mapToGlobal(local), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &release);
    DriverContext *context = &c;
    if (!co_await sheetSoon([context] { return openSheetOf(*context) != nullptr; }))
        throw std::runtime_error("the comment sheet did not open");
    const QPointer<CommentBottomSheet> sheet(openSheetOf(c));
    if (!co_await sheetSoon([sheet] { return sheetSettled(sheet); }))
        throw std::runtime_error("the sheet's comments did not come");
    co_return sheetOf(c);
});

DRIVER_COMMAND("commentSheet", [](Json, DriverContext &c) -> QCoro::Task<Json> { co_return sheetOf(c); });

// A "reply" of 0 opens the composer through the bar; another value must be the id of a comment in
// the sheet. The composer is looked up without a wait, so it has to exist as soon as the click is
// handled.
DRIVER_COMMAND("commentSheetWrite", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    CommentBottomSheet &sheet = requireSheet(c);
    CommentEngine *engine = sheet.threadModel()->engine();
    if (const std::int64_t reply = integer(command, "reply"); reply != 0) {
        const int row = sheetRowOf(sheet, reply);
        if (row < 0)
            throw std::runtime_error("no such comment in the sheet");
        sheet.onRegionClicked(row, QStringLiteral("content"));
    } else {
        QWidget *bar = sheet.composerBar();
        const QPointF local = QRectF(bar->rect()).center();
        QMouseEvent release(QEvent::MouseButtonRelease, local, bar->mapToGlobal(local), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &release);
    }
    CommentComposer *composer = CommentComposerSheet::current(engine);
    if (!composer)
        throw std::runtime_error("the composer did not open");
    composer->field()->insertText(text(command, "text"));
    composer->sendButton()->click();
    const QPointer<CommentEngine> guard(engine);
    // "sent" means that this engine's composer has left, or that the engine itself is gone; a
    // timeout gives false and throws nothing.
    const bool sent = co_await sheetSoon([guard] { return !guard || !CommentComposerSheet::current(guard); });
    co_return Json{{"sent", sent}};
});

DRIVER_COMMAND("commentSheetDelete", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    CommentBottomSheet &sheet = requireSheet(c);
    const std::int64_t id = integer(command, "comment");
    const int row = sheetRowOf(sheet, id);
    // An unknown id gives no menu, so it ends in the same error as a menu without the delete row.
    CommentMenuSheet *menu = row < 0 ? nullptr : sheet.openMenu(row);
    if (!menu || !menu->row(QStringLiteral("删除")))
        throw std::runtime_error("no delete in the comment's menu");
    menu->row(QStringLiteral("删除"))->click();
    Navigator *nav = &c.pages();
    if (!co_await sheetSoon([nav] { return qobject_cast<ConfirmDialog *>(nav->topWidget()) != nullptr; }))
        throw std::runtime_error("the dialog did not ask");
    qobject_cast<ConfirmDialog *>(nav->topWidget())->confirmButton()->click();
    const QPointer<CommentBottomSheet> guard(&sheet);
    // The row is searched afresh on each poll. A destroyed sheet does not count as success here:
    // the polling runs to its limit and answers false.
    const bool gone = co_await sheetSoon([guard, id] { return guard && sheetRowOf(*guard, id) < 0; });
    co_return Json{{"gone", gone}};
});

DRIVER_COMMAND("commentSheetRefresh", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    CommentBottomSheet &sheet = requireSheet(c);
    if (!sheet.list()->startRefresh())
        throw std::runtime_error("the sheet did not refresh");
    const QPointer<CommentBottomSheet> guard(&sheet);
    // Pages loaded earlier may already satisfy the page() test, so this wait rests on the loading
    // and refreshing flags.
    if (!co_await sheetSoon([guard] { return sheetSettled(guard); }))
        throw std::runtime_error("the sheet's comments did not come");
    co_return sheetOf(c);
});

DRIVER_COMMAND("closeCommentSheet", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    CommentBottomSheet &sheet = requireSheet(c);
    const QPointer<CommentBottomSheet> guard(&sheet);
    // Pages above the sheet go first, so that the pop after the loop takes the sheet itself. A
    // pop() that returns false ends the loop, which could otherwise spin forever.
    while (guard && c.pages().topWidget() != guard && c.pages().pop()) {
    }
    c.pages().pop();
    // The QPointer turns null on destruction, so "closed" means the sheet was deleted, not merely
    // hidden.
    co_return Json{{"closed", co_await sheetSoon([guard] { return !guard; })}};
});

} // namespace driver_comment_sheet_commands
