#pragma once

// Comment pages as the notes service answers them, and the thread views filled with them, for the
// benchmarks of the comment threads.

#include <QAbstractItemView>
#include <QApplication>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

#include "app/dynamics/entity/comment_vo.h"
#include "app/utils/json_util.h"

namespace bench_comments {

// Comment `n` (a reply when `parent` is not 0) with a mention in its text.
inline Json comment(std::int64_t id, std::int64_t parent, int n)
{
    Json c = Json::object();
    c["id"] = id;
    c["content"] = "说得对 @{\"name\":\"老张\",\"userId\":\"2001\"} 周末一起去 " + std::to_string(n);
    c["userId"] = std::to_string(3000 + n % 500);
    c["nickName"] = "用户" + std::to_string(n % 500);
    c["userAvatarFileName"] = "https://img.example/a/" + std::to_string(n % 500) + ".jpg";
    c["parentId"] = parent;
    c["targetReplyUid"] = parent != 0 ? Json(std::to_string(4000 + n % 300)) : Json(nullptr);
    c["targetReplyNickname"] = parent != 0 ? Json("小李" + std::to_string(n % 300)) : Json(nullptr);
    c["images"] = "";
    c["likes"] = n % 17;
    c["hasMoreReplies"] = parent != 0 ? 0 : 2;
    c["isLike"] = n % 2;
    c["createTime"] = "2024-05-15 09:30:00";
    return c;
}

// Page `page` (1-based) of `perPage` top-level comments with `repliesEach` replies each, as the service's
// data: {"lists": [...]}.
inline Json page(int page, int perPage, int repliesEach)
{
    Json lists = Json::array();
    for (int i = 0; i < perPage; ++i) {
        const int n = (page - 1) * perPage + i;
        Json top = comment(1000000 + n, 0, n);
        Json replies = Json::array();
        for (int r = 0; r < repliesEach; ++r)
            replies.push_back(comment(5000000 + std::int64_t(n) * repliesEach + r, 1000000 + n, n + r));
        top["replies"] = std::move(replies);
        lists.push_back(std::move(top));
    }
    return Json{{"lists", std::move(lists)}};
}

// A comment view model holding `pages` pages as `page` gives them, built once per program.
template <class Vm> Vm &filled(int pages, int perPage, int repliesEach)
{
    static Vm *vm = [=] {
        auto *v = new Vm;
        for (int p = 1; p <= pages; ++p)
            v->mergeCommentPage(page(p, perPage, repliesEach));
        return v;
    }();
    return *vm;
}

// The texts of the thread's rows, each comment then its replies, for a plain list to compare with.
inline QStringList rowTexts(const std::vector<CommentVO> &comments)
{
    QStringList texts;
    for (const CommentVO &e : comments) {
        texts << e.comment.content.value_or(QString());
        for (const Comment &r : e.replies)
            texts << r.content.value_or(QString());
    }
    return texts;
}

// The view at the benchmarks' size, shown and laid out before it is scrolled.
inline void showLaidOut(QAbstractItemView &view)
{
    view.resize(400, 800);
    view.show();
    QApplication::processEvents();
    view.doItemsLayout();
}

} // namespace bench_comments
