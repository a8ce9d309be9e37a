#pragma once

#include <qcoro/qcorotask.h>

#include <functional>

class CommentMenuSheet;
class QWidget;
struct DynamicsDetailEntity;

// The action sheet of one post. Another user's post: "收藏" / "取消收藏", "拉黑" and "举报" (red), "分享";
// the own post: "分享", "删除"; then "取消". Every entry closes the sheet before it acts. Sheet and dialogs
// open on the detail pane's navigator when the caller lies in one, else on the root navigator.
class DynamicsActionModal {
public:
    // Hands the caller's record back after a change the sheet made to it (the collect state and total).
    using Changed = std::function<void(const DynamicsDetailEntity &)>;

    // Answers the sheet (owned by its navigator), null when there was no navigator to show it on.
    static CommentMenuSheet *show(QWidget *context, const DynamicsDetailEntity &post, Changed changed = {});

    // The entries' actions, run with the context the sheet was opened from.
    static QCoro::Task<void> collect(QWidget *context, DynamicsDetailEntity post, Changed changed);
    // SVIP users (userVip above 1) confirm and block; everybody else gets the SVIP prompt.
    static void block(QWidget *context, const DynamicsDetailEntity &post);
    static void report(QWidget *context, const DynamicsDetailEntity &post);
    static void share(QWidget *context, const DynamicsDetailEntity &post);
    static void askDelete(QWidget *context, const DynamicsDetailEntity &post);
};
