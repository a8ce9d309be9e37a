#pragma once

#include <QPersistentModelIndex>

#include <cstdint>
#include <functional>
#include <optional>

class CommentMenuSheet;
class CommentThreadModel;
class QString;
class QWidget;
struct Comment;

// What the comment lists (a post page's thread, the pagers' comment sheets) do alike with a row.
namespace comment_row_actions {

// The composer's target for an answer to `comment`: {"id": its user id, "name": its nickname or ""}.
QString replyTarget(const Comment &comment);
// A tap on token `region` ("token:N") of the comment's text: a mention or topic opens its page (true);
// any other token is for the caller (false), which answers the comment.
bool tapToken(QWidget *context, const Comment &comment, const QString &region);
// Opens the comment's picture alone in the image viewer.
void openPicture(QWidget *context, const Comment &comment);
// The greyed "置顶" row: the service has no pin operation.
void addPinRow(CommentMenuSheet *menu);
// "复制": the plain form of the text to the clipboard ("复制成功"), then the menu closes.
void addCopyRow(CommentMenuSheet *menu, const Comment &comment);
// "提示" / "确定删除该评论？": "确定" closes the dialog at once and runs `remove`, which goes on by itself.
void askDelete(QWidget *context, std::function<void()> remove);

// The comment or reply a row's menu is about.
struct MenuTarget {
    const Comment *comment = nullptr;
    int entry = -1;
    bool reply = false;
    // The row, followed while the menu is open.
    QPersistentModelIndex at;
};
// None for a row that holds no comment (the expand row, the footer).
std::optional<MenuTarget> menuTarget(const CommentThreadModel &model, int row);

// What a confirmed deletion removes: the entry, the comment's id (0 when absent), level 1 for a comment or 2
// for a reply, and a reply's position under its entry (-1 for a comment).
using DeleteRequest = std::function<void(int entry, std::int64_t id, int level, int replyIndex)>;
// "删除": unless `allowed` (when set) refuses, the menu closes and `ask` runs with the target's deletion.
void addDeleteRow(CommentMenuSheet *menu, const CommentThreadModel &model, const MenuTarget &target,
                  std::function<bool()> allowed, DeleteRequest ask);

} // namespace comment_row_actions
