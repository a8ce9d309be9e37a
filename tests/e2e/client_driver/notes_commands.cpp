// The driver's commands over a post's page: opening it, reading its comment thread as it shows, and
// commenting, replying and deleting through the page's own entry points, as a user does.
//
//   {"cmd":"openPost","post"}                      pushes the post's page and waits for its first comments
//                                                  -> the thread (below)
//   {"cmd":"thread"}                               the top post page's thread: {"open", "count": the header,
//                                                  "rows":[{"kind", "id", "parent", "userId", "name",
//                                                  "badge", "content", "picture": none|loading|shown|error,
//                                                  "images", "more"}]}
//   {"cmd":"commentOnPost","text","mentionUid","mentionName","picture"}
//                                                  the entry box's composer: the text, then the mention, the
//                                                  picture file, "发送" -> {"sent": the composer closed}
//   {"cmd":"replyTo","comment","text"}             a tap on that comment or reply, the text, "发送" ->
//   {"sent"}
//   {"cmd":"deleteComment","comment"}              its menu's "删除" and the dialog's confirmation ->
//                                                  {"gone": the row left the thread}

#include <QCoro/QCoroTimer>

#include <chrono>
#include <functional>

#include "app/components/confirm_dialog.h"
#include "app/dynamics/views/note_details_image.h"
#include "app/dynamics/vm/note_details_image_vm.h"
#include "app/dynamics/widgets/comment_composer.h"
#include "app/dynamics/widgets/comment_menu_sheet.h"
#include "app/dynamics/widgets/comment_row_delegate.h"
#include "app/dynamics/widgets/comment_thread_model.h"
#include "app/dynamics/widgets/note_comment_section.h"
#include "app/dynamics/widgets/special_text_field.h"
#include "app/views/contact/entity/select_user_return_entity.h"
#include "tests/e2e/client_driver/driver_commands.h"

#include <QLabel>
#include <QPushButton>

namespace driver_notes_commands {

using namespace driver_commands;

// Polls `holds` from the event loop for at most 10 seconds.
QCoro::Task<bool> eventually(std::function<bool()> holds)
{
    for (int i = 0; i < 500; ++i) {
        if (holds())
            co_return true;
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
    co_return holds();
}

NoteDetailsImage &postPage(DriverContext &c)
{
    return requirePage<NoteDetailsImage>(c, "a post page");
}

int rowOf(NoteCommentSection *section, std::int64_t id)
{
    const CommentThreadModel *model = section->threadModel();
    for (int r = 0; r < model->rowCount(); ++r)
        if (const Comment *comment = model->commentAt(r); comment && comment->id == id)
            return r;
    return -1;
}

Json threadOf(DriverContext &c)
{
    NoteDetailsImage *page = pageOfClass<NoteDetailsImage>(c);
    if (!page)
        return Json{{"open", false}};
    NoteCommentSection *section = page->section();
    const CommentThreadModel *model = section->threadModel();
    const NoteDetailsImageVm *vm = page->vm();
    static const char *const kKinds[] = {"comment", "reply", "more", "footer"};
    Json rows = Json::array();
    for (int r = 0; r < model->rowCount(); ++r) {
        const RowLayout l = section->rowDelegate()->layoutInView(section, model->index(r));
        Json row{{"kind", kKinds[int(model->kindAt(r))]}};
        if (const Comment *comment = model->commentAt(r)) {
            const int entry = model->entryAt(r);
            row["id"] = comment->id.value_or(0);
            row["parent"] = vm->comments()[std::size_t(entry)].comment.id.value_or(0);
            row["userId"] = comment->userId.value_or(QString());
            row["name"] = l.text(QStringLiteral("name"));
            row["badge"] = l.text(QStringLiteral("badge"));
            row["content"] = l.text(QStringLiteral("content"));
            row["images"] = comment->images;
            row["picture"] = !l.contains(QStringLiteral("picture"))          ? "none"
                             : l.contains(QStringLiteral("picture:error"))   ? "error"
                             : l.contains(QStringLiteral("picture:loading")) ? "loading"
                                                                             : "shown";
        } else {
            row["more"] = l.text(QStringLiteral("more")) + l.text(QStringLiteral("more:loading")) +
                          l.text(QStringLiteral("footer"));
        }
        rows.push_back(std::move(row));
    }
    return Json{{"open", true}, {"count", section->countLabel()->text()}, {"rows", std::move(rows)}};
}

// "发送" on the open composer; answers whether the composer closed (the comment went out).
QCoro::Task<bool> sendFrom(NoteDetailsImage *page)
{
    CommentComposer *composer = page->composer();
    if (!composer)
        throw std::runtime_error("no composer is open");
    composer->sendButton()->click();
    const QPointer<NoteDetailsImage> guard(page);
    co_return co_await eventually([guard] { return guard && !guard->composer(); });
}

DRIVER_COMMAND("openPost", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    auto *page = new NoteDetailsImage(integer(command, "post"), std::nullopt);
    c.pages().pushPage(page, Navigator::Transition::none);
    const QPointer<NoteDetailsImage> guard(page);
    if (!co_await eventually([guard] { return !guard || guard->vm()->commentPage() >= 2; }))
        throw std::runtime_error("the post's comments did not come");
    co_return threadOf(c);
});

DRIVER_COMMAND("thread", [](Json, DriverContext &c) -> QCoro::Task<Json> { co_return threadOf(c); });

DRIVER_COMMAND("commentOnPost", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    NoteDetailsImage &page = postPage(c);
    page.section()->openComposerForPost();
    CommentComposer *composer = page.composer();
    if (!composer)
        throw std::runtime_error("the composer did not open");
    composer->field()->insertText(text(command, "text"));
    if (!text(command, "mentionUid").isEmpty())
        composer->insertMentions(
            {SelectUserReturnEntity{text(command, "mentionName"), text(command, "mentionUid")}});
    if (!text(command, "picture").isEmpty())
        composer->setPickedPicture(text(command, "picture"));
    const bool sent = co_await sendFrom(&page);
    co_return Json{{"sent", sent}};
});

DRIVER_COMMAND("replyTo", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    NoteDetailsImage &page = postPage(c);
    const int row = rowOf(page.section(), integer(command, "comment"));
    if (row < 0)
        throw std::runtime_error("no such comment in the thread");
    page.section()->onRegionClicked(row, QStringLiteral("content"));
    if (!page.composer())
        throw std::runtime_error("the composer did not open");
    page.composer()->field()->insertText(text(command, "text"));
    const bool sent = co_await sendFrom(&page);
    co_return Json{{"sent", sent}};
});

DRIVER_COMMAND("deleteComment", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    NoteDetailsImage &page = postPage(c);
    const std::int64_t id = integer(command, "comment");
    const int row = rowOf(page.section(), id);
    CommentMenuSheet *sheet = row < 0 ? nullptr : page.section()->openMenu(row);
    if (!sheet || !sheet->row(QStringLiteral("删除")))
        throw std::runtime_error("no delete in the comment's menu");
    sheet->row(QStringLiteral("删除"))->click();
    Navigator *nav = &c.pages();
    if (!co_await eventually([nav] { return qobject_cast<ConfirmDialog *>(nav->topWidget()) != nullptr; }))
        throw std::runtime_error("the dialog did not ask");
    qobject_cast<ConfirmDialog *>(nav->topWidget())->confirmButton()->click();
    const QPointer<NoteDetailsImage> guard(&page);
    const bool gone = co_await eventually([guard, id] { return guard && rowOf(guard->section(), id) < 0; });
    co_return Json{{"gone", gone}};
});

} // namespace driver_notes_commands
