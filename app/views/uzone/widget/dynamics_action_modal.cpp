/*
 * Builds the action sheet for one post and runs what the user picks from it. show() chooses the
 * entries by whether the post is the current user's own, and each entry closes the sheet before
 * handing the opening widget and a copy of the post to collect, block, report, share or askDelete.
 * Blocking and deleting first ask in a confirm dialog whose coroutine sends the request.
 * Collecting sends its request at once, then hands the changed record to the caller and fires a
 * DynamicsCollectEvent. The current user's id and VIP level are read from UserInfoVm when they are
 * needed.
 */
#include "app/views/uzone/widget/dynamics_action_modal.h"

#include <QPointer>
#include <QWidget>

#include "app/api/api_contact.h"
#include "app/components/confirm_dialog.h"
#include "app/desktop/desktop_workspace.h"
#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/entity/dynamics_detail_entity.h"
#include "app/dynamics/vm/my_dynamic_people_info_vm.h"
#include "app/dynamics/widgets/comment_menu_sheet.h"
#include "app/event/dynamics_collect_event.h"
#include "app/event/event_bus.h"
#include "app/main.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/views/chat/report_select_view.h"
#include "app/views/uzone/entity/report_model.h"
#include "app/views/uzone/utils/share_url_utils.h"
#include "app/views/uzone/widget/prompt_open_tip_dialog.h"
#include "app/views/uzone/widget/share_page.h"
#include "l10n/s.h"

namespace {

const QColor kRed(0xF5, 0x22, 0x2D);

// A userId holding the four letters "null" counts as no author and becomes a null QString; any
// other value passes through unchanged.
QString authorOf(const DynamicsDetailEntity &post)
{
    return post.userId == QLatin1String("null") ? QString() : post.userId;
}

// An empty current uid is ruled out first, because otherwise a post without a userId would match
// it and offer "delete".
bool isOwn(const DynamicsDetailEntity &post)
{
    const QString me = UserInfoVm::instance().currentUser().uid();
    return !me.isEmpty() && me == post.userId;
}

// The user's VIP level as a whole number; absent or not a number is 0.
int userVipLevel()
{
    // toInt must take the whole trimmed text: " 2 " gives 2, while "2.0" or an empty string fails
    // and ends as level 0.
    bool ok = false;
    const int level = UserInfoVm::instance().currentUser().userVip.value_or(QString()).trimmed().toInt(&ok);
    return ok ? level : 0;
}

} // namespace

CommentMenuSheet *DynamicsActionModal::show(QWidget *context, const DynamicsDetailEntity &post,
                                            Changed changed)
{
    if (!context || !Navigator::of(context))
        return nullptr;
    // Created without a parent, since the navigator takes the sheet over in showBottomSheet below;
    // that is why the navigator is checked before the sheet is made.
    auto *sheet = new CommentMenuSheet;
    const QPointer<CommentMenuSheet> guard(sheet);
    const QPointer<QWidget> from(context);
    // Each entry takes the sheet away first, then acts for the screen the sheet was opened from.
    auto entry = [guard, from](std::function<void(QWidget *)> act) {
        // The sheet and the opening widget are guarded separately, as either may be destroyed
        // while the other lives. If the opening widget has gone, the sheet still closes but the
        // action is dropped.
        return [guard, from, act = std::move(act)] {
            if (guard)
                guard->close();
            if (from)
                act(from);
        };
    };
    if (!isOwn(post)) {
        const QString collectText =
            post.isCollect.value_or(0) == 1 ? S::current()->dynamics_uncollect() : S::current()->long_click_msg_collect();
        // The post is captured by value because the click comes long after show() has returned,
        // when the caller's reference may no longer be valid.
        sheet->addAction(collectText, entry([post, changed](QWidget *c) {
                             startDetached(collect(c, post, changed), "collect post");
                         }),
                         QColor(), true);
        sheet->addAction(S::current()->dynamics_block(), entry([post](QWidget *c) { block(c, post); }), kRed, true);
        sheet->addAction(S::current()->contact_report(), entry([post](QWidget *c) { report(c, post); }), kRed, true);
        sheet->addAction(S::current()->dynamic_share(), entry([post](QWidget *c) { share(c, post); }), QColor(),
                         false);
    } else {
        sheet->addAction(S::current()->dynamic_share(), entry([post](QWidget *c) { share(c, post); }), QColor(),
                         true);
        sheet->addAction(S::current()->contact_del(), entry([post](QWidget *c) { askDelete(c, post); }), QColor(),
                         true);
    }
    NavigatorDialogOptions options;
    options.useRootNavigator = desktop_workspace::useRootNavigator(context);
    startDetached(Navigator::showBottomSheet(context, sheet, options), "post action sheet");
    return sheet;
}

// The post is taken by value since the coroutine goes on using it after the co_await. The same
// request serves collecting and uncollecting; the new state is worked out here from the old one,
// and a failed response leaves everything as it was.
QCoro::Task<void> DynamicsActionModal::collect(QWidget *context, DynamicsDetailEntity post, Changed changed)
{
    Q_UNUSED(context);
    const BaseResponse response = co_await ApiDynamics::instance().dynamicsCollect(Json(post.id.value_or(0)));
    if (!response.isSuccess())
        co_return;
    // Anything but 1, including an unset value, counts as not collected. With isCollect unset and
    // a total of 5 the record becomes 1 and 6; with isCollect 1 and a total of 5 it becomes 0 and
    // 4.
    const bool collected = post.isCollect.value_or(0) != 1;
    post.isCollect = collected ? 1 : 0;
    post.collectTotal += collected ? 1 : -1;
    // The caller gets the updated record before the event fires, so listeners run after it is up
    // to date. This happens once the request has finished, so whatever the callback captured must
    // still be valid then.
    if (changed)
        changed(post);
    app_main::eventBus().fire(DynamicsCollectEvent{});
    IMToast::showDetached(S::current()->contact_group_operate_success());
}

void DynamicsActionModal::block(QWidget *context, const DynamicsDetailEntity &post)
{
    // Level 1 gets the prompt just like 0, and so does a missing or unreadable level; blocking
    // starts at 2.
    if (userVipLevel() <= 1) {
        PromptOpenTipDialog::open(context);
        return;
    }
    const S &s = *S::current();
    const QString author = authorOf(post);
    QPointer<ConfirmDialog> dialog =
        ConfirmDialog::open(context, s.contact_add_black_tip(post.userNickName.value_or(QString())),
                            [author]() -> QCoro::Task<bool> {
                                const BaseResponse response =
                                    co_await ApiContact::instance().addBlackList(author, QStringLiteral("1"));
                                if (response.isSuccess())
                                    IMToast::showDetached(S::current()->contact_group_operate_success());
                                // The dialog closes whatever the answer; a refusal's message is the request's
                                // own toast.
                                co_return true;
                            });
    // open() may give no dialog, so the title is set only when there is one.
    if (dialog)
        dialog->setTitle(s.dynamics_dialog_prompt());
}

void DynamicsActionModal::report(QWidget *context, const DynamicsDetailEntity &post)
{
    ReportSelectView::openWorkReport(context, authorOf(post), ReportWorkType::tz,
                                     QString::number(post.id.value_or(0)));
}

void DynamicsActionModal::share(QWidget *context, const DynamicsDetailEntity &post)
{
    // Only the first file address is passed on as the picture; a post without files passes nullopt
    // rather than an empty string.
    const QStringList urls = post.fileUrls.value_or(QStringList());
    SharePage::open(context, ShareUrlUtils::getPostDetailUrl(QString::number(post.id.value_or(0))),
                    post.title.value_or(QString()), post.content.value_or(QString()),
                    urls.isEmpty() ? std::nullopt : std::optional<QString>(urls.first()));
}

void DynamicsActionModal::askDelete(QWidget *context, const DynamicsDetailEntity &post)
{
    const std::int64_t id = post.id.value_or(0);
    // The flag is shared because the completion callback sets it while the dialog's coroutine
    // reads it after the await, and both outlive askDelete().
    auto done = std::make_shared<bool>(false);
    QPointer<ConfirmDialog> dialog =
        ConfirmDialog::open(context, S::current()->dynamics_delete_post_ask(), [id, done]() -> QCoro::Task<bool> {
            // deleteDynamics runs its completion only once the post is gone.
            co_await MyDynamicPeopleInfoVm::instance().deleteDynamics(id, [done] { *done = true; });
            // Unlike block(), which answers true whatever the response, this answers true only if
            // the completion ran, so a delete that did not go through is reported to the dialog as
            // false.
            co_return *done;
        });
    if (dialog)
        dialog->setTitle(S::current()->dynamics_dialog_prompt());
}
