/*
 * Turns a comment or its row into the things a user can do with it: answer it, follow a token,
 * view its picture, copy it or delete it. For a deletion, menuTarget resolves the row first and
 * addDeleteRow then reads that result. The menu callbacks hold copied values and a guarded pointer
 * to the sheet, so they do not reach back into the model or the comment when they run.
 */
#include "app/dynamics/widgets/comment_row_actions.h"

#include <QPointer>
#include <QStringList>

#include "app/components/confirm_dialog.h"
#include "app/components/image_viewer.h"
#include "app/dynamics/entity/comment.h"
#include "app/dynamics/utils/markup_span_builder.h"
#include "app/dynamics/utils/text_field_config.h"
#include "app/dynamics/widgets/comment_menu_sheet.h"
#include "app/dynamics/widgets/comment_row_delegate.h"
#include "app/dynamics/widgets/comment_thread_model.h"
#include "app/dynamics/widgets/markup_text_view.h"
#include "app/router/fade_route.h"
#include "app/utils/clipboard_util.h"
#include "app/utils/detached_task.h"
#include "app/utils/json_util.h"
#include "app/utils/other_utils.h"
#include "l10n/s.h"

namespace comment_row_actions {

// Absent values become empty strings, so both keys are present even for a comment without a user
// id.
QString replyTarget(const Comment &comment)
{
    return json_util::dump(
        Json{{"id", comment.userId.value_or(QString())}, {"name", comment.nickName.value_or(QString())}});
}

// Rebuilds the spans from the text, at the same size of 14 the row delegate draws with, because
// the number in the region name is an index into that list. For example "token:3" loses its
// six-character prefix and selects spans[3]. The range check comes before the indexing, so a stale
// number yields false.
bool tapToken(QWidget *context, const Comment &comment, const QString &region)
{
    SpecialTextStyle style = SpecialTextView::defaultStyle();
    style.size = 14;
    const auto spans = MySpecialTextSpanBuilder::build(comment.content.value_or(QString()), style);
    const int span = region.mid(QStringLiteral("token:").size()).toInt();
    return span >= 0 && span < spans.size() && MySpecialTextSpanBuilder(context).onTap(spans[span]);
}

void openPicture(QWidget *context, const Comment &comment)
{
    startDetached(
        FadeRoute::push(context, new ImageViewer(
                                     QStringList{OtherUtils::peerPicture(CommentRowDelegate::pictureUrlOf(comment))}, 0)),
        "open the image viewer");
}

void addPinRow(CommentMenuSheet *menu)
{
    menu->addAction(
        S::current()->session_show_dialog_top(), [] {}, false);
}

// The plain text is worked out while the menu is built, so the click does not need the comment to
// exist any more.
void addCopyRow(CommentMenuSheet *menu, const Comment &comment)
{
    const QString plain = text_field_config::parseSpecialText(comment.content.value_or(QString()));
    const QPointer<CommentMenuSheet> guard(menu);
    menu->addAction(S::current()->long_click_msg_copy(), [plain, guard] {
        ClipboardUtil::setData(plain);
        if (guard)
            guard->close();
    });
}

void askDelete(QWidget *context, std::function<void()> remove)
{
    // A coroutine lambda keeps its captures in the lambda object, not in the coroutine frame. Here
    // `remove` is used before anything could suspend; an await placed ahead of it would need the
    // lambda to outlive the wait.
    QPointer<ConfirmDialog> dialog = ConfirmDialog::open(context, S::current()->dynamics_my_comment_del_tip(),
                                                         [remove]() -> QCoro::Task<bool> {
                                                             if (remove)
                                                                 remove();
                                                             co_return true;
                                                         });
    if (dialog)
        dialog->setTitle(S::current()->dynamics_dialog_prompt());
}

std::optional<MenuTarget> menuTarget(const CommentThreadModel &model, int row)
{
    // The comment is held by pointer, so it should be read before the model changes, while the
    // persistent index keeps following its row.
    MenuTarget target;
    target.comment = model.commentAt(row);
    target.entry = model.entryAt(row);
    if (!target.comment || target.entry < 0)
        return std::nullopt;
    target.reply = model.kindAt(row) == CommentThreadModel::RowKind::reply;
    target.at = model.index(row);
    return target;
}

// Needs a target whose comment is set, as menuTarget returns it. The entry, id, level and reply
// position are fixed while the menu is built: a reply with id 90 in position 2 under entry 5 leads
// to ask(5, 90, 2, 2), and a comment with that id and entry to ask(5, 90, 1, -1).
void addDeleteRow(CommentMenuSheet *menu, const CommentThreadModel &model, const MenuTarget &target,
                  std::function<bool()> allowed, DeleteRequest ask)
{
    const QPointer<CommentMenuSheet> guard(menu);
    const int entry = target.entry;
    const std::int64_t id = target.comment->id.value_or(0);
    const int level = target.reply ? 2 : 1;
    const int replyIndex = target.reply ? model.replyAt(target.at.row()) : -1;
    menu->addAction(S::current()->contact_del(), [guard, allowed = std::move(allowed), ask = std::move(ask),
                                                  entry, id, level, replyIndex] {
        // A refusal returns before the close, so the menu stays open.
        if (allowed && !allowed())
            return;
        // Closing comes first, so whatever `ask` opens does not start out above this menu.
        if (guard)
            guard->close();
        ask(entry, id, level, replyIndex);
    });
}

} // namespace comment_row_actions
