#pragma once

#include <QVariant>

#include <qcoro/qcorotask.h>

#include <optional>

#include "app/router/page_result.h"

class QWidget;

// The general page opener. Chat pages (DesktopChatRoute with a conversation) go to the desktop
// detail pane above the caller when there is one; everything else is pushed on, or replaces the
// top page of, the navigator nearest to the caller.
class RouterManager
{
public:
    // Completes with the page's result when it is popped; at once with none when the detail
    // pane took it or there is no navigator to open it on (the page is then deleted).
    static PageResult open(QWidget *context, QWidget *page, bool replace = false);
    static QCoro::Task<std::optional<QVariant>> navigateTo(QWidget *context, QWidget *page, bool replace = false);
};
