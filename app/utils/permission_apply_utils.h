#pragma once

#include <functional>

#include <qcoro/qcorotask.h>

#include "app/utils/ordered_hooks.h"

class PermissionService;
class QWidget;

// Gates for features that need the camera, stored pictures, the microphone, the position or the floating
// window. Each flow asks the platform's permission service afresh, explains the need in a dialog before the
// system request, reports refusals in a toast, and calls `onGranted` (at most once per call) once access
// is there. Features start from the callback, not from the result: flows whose dialog is not awaited
// answer false while it is still open.
class PermissionApplyUtils {
public:
    using Callback = std::function<void()>;

    static QCoro::Task<bool> camera(QWidget *context, Callback onGranted);
    static QCoro::Task<bool> storage(QWidget *context, Callback onGranted);
    static QCoro::Task<bool> cameraAndAudioAndStorage(QWidget *context, Callback onGranted);
    // Asks nothing on the desktop.
    static QCoro::Task<bool> cameraAndMic(QWidget *context, Callback onGranted);
    static QCoro::Task<bool> location(QWidget *context, Callback onGranted);
    // Its dialog always opens on the root navigator.
    static QCoro::Task<bool> overlay(Callback onGranted);

    // Where the permission service comes from; by default the one the host registered. Without one every
    // permission counts as restricted.
    static inline std::function<PermissionService *()> serviceProvider;

    // Whether a calling context lies in a pane with a navigator of its own (the desktop detail pane): its
    // explanation dialog then covers only that pane. The app root installs the workspace's test; with no
    // hook, or when none answers true, the dialog opens on the root navigator.
    static OrderedHooks<bool(const QWidget *)> &ownPaneContextHooks();
};
