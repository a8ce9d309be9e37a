/*
 * Runs the permission flows: read the status, explain in a dialog when it is Denied, request, then
 * call the callback or report the refusal. Camera and location share singleFlow. Storage awaits
 * its dialog and reads the status again, while the other flows with a dialog leave it to detached
 * tasks and return what the first check said. Their dialog handlers hold copies of the callback,
 * which may therefore run after the flow has completed. Contexts needed after a suspension are
 * kept as QPointer, since the widget can go meanwhile.
 */
#include "app/utils/permission_apply_utils.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "app/components/permission_explain_dialog.h"
#include "app/router/navigator.h"
#include "app/utils/app_state.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/other_utils.h"
#include "app/utils/text_toast.h"
#include "engine/plugin_registrar.h"
#include "engine/services/permission_service.h"
#include "l10n/s.h"

namespace {

using Kind = PermissionService::Kind;
using Status = PermissionService::Status;

PROCESS_STATE_RESET("PermissionApplyUtils", [] { PermissionApplyUtils::serviceProvider = nullptr; });

PermissionService *service()
{
    // A provider that is set decides alone: if it returns null, the registrar is not tried.
    if (PermissionApplyUtils::serviceProvider)
        return PermissionApplyUtils::serviceProvider();
    if (PluginRegistrar *registrar = app_state::pluginRegistrar())
        return registrar->service<PermissionService>().get();
    return nullptr;
}

bool inOwnPane(const QWidget *context)
{
    if (!context)
        return false;
    const std::vector<bool> answers = PermissionApplyUtils::ownPaneContextHooks().collect(context);
    // One true answer is enough; with no hooks the list is empty and the result is false.
    return std::find(answers.begin(), answers.end(), true) != answers.end();
}

QCoro::Task<Status> check(Kind kind)
{
    PermissionService *svc = service();
    // Restricted sends the camera, location and storage flows to their refusal toast without
    // opening a dialog.
    if (!svc)
        co_return Status::Restricted;
    co_return co_await svc->check(kind);
}

QCoro::Task<Status> request(Kind kind)
{
    PermissionService *svc = service();
    if (!svc)
        co_return Status::Restricted;
    co_return co_await svc->request(kind);
}

// The page the calling widget lies on: the child of the nearest navigator that holds it.
QWidget *pageOf(QWidget *context)
{
    if (!context)
        return nullptr;
    // For a button inside a page inside a Navigator this stops at the page. With no Navigator
    // above, it ends at the topmost widget.
    QWidget *w = context;
    while (w->parentWidget() && !qobject_cast<Navigator *>(w->parentWidget()))
        w = w->parentWidget();
    return w;
}

void textToast(const QPointer<QWidget> &context, const QString &text)
{
    // When the context has gone, or was null from the start, the text is dropped silently.
    if (context)
        TextToast::show(pageOf(context), text);
}

// The text is taken by value because the task can run detached, after the caller's string is gone.
QCoro::Task<void> imToast(QString text)
{
    try {
        co_await IMToast::showError(text);
    } catch (const ToastHostMissingError &) {
        // No app root yet: nothing to show the refusal on.
    }
}

// Shows the explanation dialog and completes when it has closed. Inside the desktop detail pane it opens on
// the pane's own navigator; elsewhere (and always when `forceRoot`) on the root navigator.
QCoro::Task<void> showExplanation(QWidget *context, PermissionExplainDialog *dialog, bool forceRoot)
{
    NavigatorDialogOptions options;
    options.barrierDismissible = false;
    // A null context is in no pane, so it selects the root navigator here and the root as anchor
    // below.
    options.useRootNavigator = forceRoot || !inOwnPane(context);
    QWidget *anchor = context;
    if (forceRoot || !anchor)
        anchor = Navigator::root();
    co_await Navigator::showDialog(anchor, dialog, options);
}

PermissionExplainDialog *makeDialog(const QString &text)
{
    return new PermissionExplainDialog(S::current()->permissions_tip(), text);
}

void runDetached(QCoro::Task<void> task)
{
    startDetached(std::move(task), "permission flow");
}

// Camera and location differ only in the permission and the texts.
struct SingleFlow {
    Kind kind;
    QString explanation;
    QString foreverRefused;
    QString refused;
};

// Parameters are copies: this task runs detached and can outlast both the dialog and the
// singleFlow call that led to it.
QCoro::Task<void> singleConfirm(QPointer<QWidget> context, SingleFlow flow, PermissionApplyUtils::Callback cb)
{
    const Status answer = co_await request(flow.kind);
    if (answer == Status::Granted) {
        if (cb)
            cb();
    } else if (answer == Status::PermanentlyDenied) {
        textToast(context, flow.foreverRefused);
    } else {
        // Limited and Provisional land here too, whereas singleFlow passes over them in silence
        // when its first check finds them.
        textToast(context, flow.refused);
    }
}

// The result reflects only the first check. If the user grants access through the dialog, the
// result is still false and the callback alone tells of it.
QCoro::Task<bool> singleFlow(QWidget *rawContext, SingleFlow flow, PermissionApplyUtils::Callback cb)
{
    QPointer<QWidget> context(rawContext);
    const Status status = co_await check(flow.kind);
    switch (status) {
    case Status::Denied: {
        PermissionExplainDialog *dialog = makeDialog(flow.explanation);
        // With the dialog as the connection's context object, the handler cannot run once the
        // dialog is destroyed, so the raw pointer is valid inside it.
        QObject::connect(dialog, &PermissionExplainDialog::confirmed, dialog, [dialog, context, flow, cb] {
            // Disabled first, so a second click cannot start another request.
            dialog->confirmButton()->setEnabled(false);
            dialog->dismiss();
            runDetached(singleConfirm(context, flow, cb));
        });
        runDetached(showExplanation(context, dialog, false));
        break;
    }
    case Status::PermanentlyDenied:
        textToast(context, flow.foreverRefused);
        break;
    case Status::Restricted:
        textToast(context, flow.refused);
        break;
    case Status::Granted:
        if (cb)
            cb();
        break;
    case Status::Limited:
    case Status::Provisional:
        // Not access, but not a refusal to report either.
        break;
    }
    co_return status == Status::Granted;
}

} // namespace

OrderedHooks<bool(const QWidget *)> &PermissionApplyUtils::ownPaneContextHooks()
{
    // Built on first use, so hooks can be added whatever the order in which static objects are
    // initialised.
    static OrderedHooks<bool(const QWidget *)> hooks("PermissionApplyUtils.ownPaneContext");
    return hooks;
}

// Every argument of a co_await is named first (docs/coroutines.md).
QCoro::Task<bool> PermissionApplyUtils::camera(QWidget *context, Callback onGranted)
{
    // The texts are fetched before the first suspension and travel with the flow.
    const SingleFlow flow{Kind::Camera, S::current()->permissions_camera_scan_tip(),
                          S::current()->permissions_camera_forever_refuse(),
                          S::current()->permissions_camera_refuse()};
    const bool granted = co_await singleFlow(context, flow, std::move(onGranted));
    co_return granted;
}

QCoro::Task<bool> PermissionApplyUtils::location(QWidget *context, Callback onGranted)
{
    const SingleFlow flow{Kind::Location, S::current()->permissions_location_scan_tip(),
                          S::current()->permissions_forever_refuse(), S::current()->permissions_refuse()};
    const bool granted = co_await singleFlow(context, flow, std::move(onGranted));
    co_return granted;
}

QCoro::Task<bool> PermissionApplyUtils::storage(QWidget *rawContext, Callback onGranted)
{
    QPointer<QWidget> context(rawContext);
    co_await OtherUtils::checkAndroidVersion();
    Status status = co_await check(Kind::Storage);
    if (status == Status::Denied) {
        PermissionExplainDialog *dialog = makeDialog(S::current()->permissions_storage_tip());
        // The dialog can be destroyed while the request is pending, so the detached task must test
        // this before dismissing it.
        QPointer<PermissionExplainDialog> guard(dialog);
        QObject::connect(dialog, &PermissionExplainDialog::confirmed, dialog, [guard] {
            guard->confirmButton()->setEnabled(false);
            // The answer is read again once the dialog has closed, so it is not examined here.
            runDetached([](QPointer<PermissionExplainDialog> d) -> QCoro::Task<void> {
                // The request has to finish before the dialog is dismissed: closing it resumes the
                // outer flow, which reads the status at once and would otherwise still find the
                // old one.
                co_await request(Kind::Storage);
                if (d)
                    d->dismiss();
            }(guard));
        });
        co_await showExplanation(context, dialog, false);
        // Closing the dialog without confirming leaves the status Denied, which ends in the
        // refusal toast below.
        status = co_await check(Kind::Storage);
    }
    switch (status) {
    case Status::Granted:
        // Runs before this task completes; saveLocalImage depends on that when it looks at its
        // flag after the await.
        if (onGranted)
            onGranted();
        break;
    case Status::PermanentlyDenied:
        textToast(context, S::current()->permissions_forever_refuse());
        break;
    case Status::Restricted:
    case Status::Denied:
        textToast(context, S::current()->permissions_refuse());
        break;
    case Status::Limited:
    case Status::Provisional:
        break;
    }
    co_return status == Status::Granted;
}

QCoro::Task<bool> PermissionApplyUtils::cameraAndAudioAndStorage(QWidget *rawContext, Callback onGranted)
{
    QPointer<QWidget> context(rawContext);
    co_await OtherUtils::checkAndroidVersion();
    const Status cameraStatus = co_await check(Kind::Camera);
    const Status storageStatus = co_await check(Kind::Storage);
    const Status micStatus = co_await check(Kind::Microphone);
    const Status all[] = {cameraStatus, storageStatus, micStatus};
    const auto any = [&](Status wanted) {
        return std::find(std::begin(all), std::end(all), wanted) != std::end(all);
    };

    // One Denied among the three is enough to open the dialog, and confirming it requests all
    // three.
    if (any(Status::Denied)) {
        PermissionExplainDialog *dialog = makeDialog(S::current()->permissions_storage_and_camera());
        QObject::connect(dialog, &PermissionExplainDialog::confirmed, dialog, [dialog, context, onGranted] {
            dialog->confirmButton()->setEnabled(false);
            dialog->dismiss();
            // The context and callback are passed as parameters because a coroutine copies those
            // into its frame; captures would vanish with the temporary lambda.
            runDetached([](QPointer<QWidget> ctx, Callback cb) -> QCoro::Task<void> {
                bool granted = true;
                for (Kind kind : {Kind::Camera, Kind::Storage, Kind::Microphone}) {
                    // Awaited in its own statement: g++ 12 mis-evaluates co_await inside && expressions.
                    const Status status = co_await request(kind);
                    // A refusal sticks but does not stop the loop: Granted, Denied, Granted gives
                    // true, false, false, and the microphone is still requested.
                    granted = status == Status::Granted && granted;
                }
                if (granted) {
                    if (cb)
                        cb();
                } else {
                    textToast(ctx, S::current()->permissions_refuse());
                }
            }(context, onGranted));
        });
        runDetached(showExplanation(context, dialog, false));
    }
    // Independent of the dialog above: with the camera Denied and the microphone
    // PermanentlyDenied, both the dialog and this toast appear.
    if (any(Status::PermanentlyDenied))
        textToast(context, S::current()->permissions_refuse());

    // Excludes the dialog branch, which needs a Denied status, so the callback cannot run both
    // here and from the dialog.
    const bool granted =
        cameraStatus == Status::Granted && storageStatus == Status::Granted && micStatus == Status::Granted;
    if (granted && onGranted)
        onGranted();
    co_return granted;
}

QCoro::Task<bool> PermissionApplyUtils::cameraAndMic(QWidget *, Callback onGranted)
{
    if (onGranted)
        onGranted();
    co_return true;
}

QCoro::Task<bool> PermissionApplyUtils::overlay(Callback onGranted)
{
    const Status status = co_await check(Kind::Overlay);
    switch (status) {
    case Status::Denied: {
        PermissionExplainDialog *dialog = makeDialog(S::current()->permission_overlay_explain());
        QObject::connect(dialog, &PermissionExplainDialog::confirmed, dialog, [dialog, onGranted] {
            dialog->confirmButton()->setEnabled(false);
            // showExplanation was told to use the root navigator, so the dialog is closed by
            // popping there; this relies on it being the top entry.
            if (Navigator *root = Navigator::root())
                root->pop();
            runDetached([](Callback cb) -> QCoro::Task<void> {
                const Status status = co_await request(Kind::Overlay);
                if (status == Status::Granted) {
                    if (cb)
                        cb();
                } else {
                    const QString text = S::current()->permissions_refuse();
                    // This flow has no calling widget to place a text toast on, so refusals go
                    // through IMToast.
                    co_await imToast(text);
                }
            }(onGranted));
        });
        // A null context is allowed because forceRoot makes the root navigator the anchor.
        runDetached(showExplanation(nullptr, dialog, true));
        break;
    }
    case Status::PermanentlyDenied:
        runDetached(imToast(S::current()->permissions_refuse()));
        break;
    // Unlike in the other flows, Restricted shows no message here, so without a permission service
    // the result is just false.
    case Status::Restricted:
    case Status::Limited:
    case Status::Provisional:
        break;
    case Status::Granted:
        if (onGranted)
            onGranted();
        break;
    }
    co_return status == Status::Granted;
}
