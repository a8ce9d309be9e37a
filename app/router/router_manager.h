#pragma once

#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "app/router/page_result.h"

class QWidget;

// The general page opener. Chat pages go to the desktop detail pane above the caller when there is
// one (through the detail-pane opener the app root installs); everything else is pushed on, or
// replaces the top page of, the navigator nearest to the caller.
class RouterManager {
public:
    // Offered every page first: answers true when it showed the page's content elsewhere (the desktop
    // detail pane took the conversation), false to have the page pushed as usual.
    using DetailPaneOpener = std::function<bool(QWidget *context, QWidget *page)>;

    // Completes with the page's result when it is popped; at once with none when the detail
    // pane took it or there is no navigator to open it on (the page is then deleted).
    static PageResult open(QWidget *context, QWidget *page, bool replace = false);
    static QCoro::Task<std::optional<QVariant>> navigateTo(QWidget *context, QWidget *page,
                                                           bool replace = false);

    // One opener at a time; the app root installs it at start-up. Without one every page is pushed.
    static void setDetailPaneOpener(DetailPaneOpener opener);
};
