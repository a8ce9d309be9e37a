// The driver's commands over a post's page (a note's or a circle post's): opening it, reading its comment
// thread as it shows, and commenting, replying and deleting through the page's own entry points, as a user
// does.
//
//   {"cmd":"openPost","post"}                      pushes the post's page and waits for its first comments
//                                                  -> the thread (below)
//   {"cmd":"openCirclePost","post"}                the same for the circle post page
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
#include "app/views/uzone/circle_details_image.h"
#include "app/views/uzone/vm/circle_details_image_vm.h"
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

// The open post page, a note's or a circle post's: its thread, its view-model and its composer.
struct PostThreadPage {
    QPointer<QWidget> page;
    NoteCommentSection *section = nullptr;
    NoteDetailsImageVm *vm = nullptr;

    CommentComposer *composer() const
    {
        if (auto *note = qobject_cast<NoteDetailsImage *>(page.data()))
            return note->composer();
        if (auto *circle = qobject_cast<CircleDetailsImage *>(page.data()))
            return circle->composer();
        return nullptr;
    }
};

std::optional<PostThreadPage> threadPageOf(DriverContext &c)
{
    if (NoteDetailsImage *note = pageOfClass<NoteDetailsImage>(c))
        return PostThreadPage{note, note->section(), note->vm()};
    if (CircleDetailsImage *circle = pageOfClass<CircleDetailsImage>(c))
        return PostThreadPage{circle, circle->section(), circle->vm()};
    return std::nullopt;
}

PostThreadPage postPage(DriverContext &c)
{
    std::optional<PostThreadPage> page = threadPageOf(c);
    if (!page)
        throw std::runtime_error("a post page is not open");
    return *page;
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
    const std::optional<PostThreadPage> page = threadPageOf(c);
    if (!page)
        return Json{{"open", false}};
    NoteCommentSection *section = page->section;
    const CommentThreadModel *model = section->threadModel();
    const NoteDetailsImageVm *vm = page->vm;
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
QCoro::Task<bool> sendFrom(PostThreadPage page)
{
    CommentComposer *composer = page.composer();
    if (!composer)
        throw std::runtime_error("no composer is open");
    composer->sendButton()->click();
    co_return co_await eventually([page] { return page.page && !page.composer(); });
}

// Pushes `page` (a post page over `vm`) and waits for its first comments.
QCoro::Task<Json> openThreadPage(DriverContext &c, QWidget *page, NoteDetailsImageVm *vm)
{
    c.pages().pushPage(page, Navigator::Transition::none);
    const QPointer<QWidget> guard(page);
    const QPointer<NoteDetailsImageVm> model(vm);
    if (!co_await eventually([guard, model] { return !guard || !model || model->commentPage() >= 2; }))
        throw std::runtime_error("the post's comments did not come");
    co_return threadOf(c);
}

DRIVER_COMMAND("openPost", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    auto *page = new NoteDetailsImage(integer(command, "post"), std::nullopt);
    co_return co_await openThreadPage(c, page, page->vm());
});

DRIVER_COMMAND("openCirclePost", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    auto *page = new CircleDetailsImage(integer(command, "post"), std::nullopt);
    co_return co_await openThreadPage(c, page, page->vm());
});

DRIVER_COMMAND("thread", [](Json, DriverContext &c) -> QCoro::Task<Json> { co_return threadOf(c); });

DRIVER_COMMAND("commentOnPost", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    const PostThreadPage page = postPage(c);
    page.section->openComposerForPost();
    CommentComposer *composer = page.composer();
    if (!composer)
        throw std::runtime_error("the composer did not open");
    composer->field()->insertText(text(command, "text"));
    if (!text(command, "mentionUid").isEmpty())
        composer->insertMentions(
            {SelectUserReturnEntity{text(command, "mentionName"), text(command, "mentionUid")}});
    if (!text(command, "picture").isEmpty())
        composer->setPickedPicture(text(command, "picture"));
    const bool sent = co_await sendFrom(page);
    co_return Json{{"sent", sent}};
});

DRIVER_COMMAND("replyTo", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    const PostThreadPage page = postPage(c);
    const int row = rowOf(page.section, integer(command, "comment"));
    if (row < 0)
        throw std::runtime_error("no such comment in the thread");
    page.section->onRegionClicked(row, QStringLiteral("content"));
    if (!page.composer())
        throw std::runtime_error("the composer did not open");
    page.composer()->field()->insertText(text(command, "text"));
    const bool sent = co_await sendFrom(page);
    co_return Json{{"sent", sent}};
});

DRIVER_COMMAND("deleteComment", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    const PostThreadPage page = postPage(c);
    const std::int64_t id = integer(command, "comment");
    const int row = rowOf(page.section, id);
    CommentMenuSheet *sheet = row < 0 ? nullptr : page.section->openMenu(row);
    if (!sheet || !sheet->row(QStringLiteral("删除")))
        throw std::runtime_error("no delete in the comment's menu");
    sheet->row(QStringLiteral("删除"))->click();
    Navigator *nav = &c.pages();
    if (!co_await eventually([nav] { return qobject_cast<ConfirmDialog *>(nav->topWidget()) != nullptr; }))
        throw std::runtime_error("the dialog did not ask");
    qobject_cast<ConfirmDialog *>(nav->topWidget())->confirmButton()->click();
    const QPointer<NoteCommentSection> section(page.section);
    const bool gone = co_await eventually([section, id] { return section && rowOf(section, id) < 0; });
    co_return Json{{"gone", gone}};
});

} // namespace driver_notes_commands
