/*
 * Puts a ToastBubble on a page as its direct child and finds it again by object name, so no
 * separate list of toasts is kept. A ui_clock timer ends each toast.
 */
#include "app/utils/text_toast.h"

#include <QPointer>

#include "app/utils/toast_bubble.h"
#include "app/utils/ui_clock.h"
#include "engine/process_state.h"

namespace {
const QString kToastName = QStringLiteral("textToast");
// The toasts themselves belong to their pages; only the time is process-wide.
PROCESS_STATE_RESET("TextToast", [] { TextToast::displayDuration = TextToast::kDefaultDisplayDuration; });
} // namespace

void TextToast::show(QWidget *page, const QString &text)
{
    if (!page)
        return;
    if (auto *old = current(page)) {
        // deleteLater leaves the old toast among the page's children until the event loop runs;
        // hiding it makes current() skip it at once.
        old->hide();
        old->deleteLater();
    }
    auto *toast = new ToastBubble(page, text);
    toast->setObjectName(kToastName);
    toast->show();
    // Goes null if the toast is deleted before its time, when it is replaced or its page is
    // destroyed.
    QPointer<ToastBubble> mine(toast);
    ui_clock::singleShot(displayDuration, toast, [mine] {
        if (mine) {
            mine->hide();
            mine->deleteLater();
        }
    });
}

QWidget *TextToast::current(QWidget *page)
{
    if (!page)
        return nullptr;
    const auto toasts = page->findChildren<ToastBubble *>(kToastName, Qt::FindDirectChildrenOnly);
    for (auto *toast : toasts) {
        // isHidden() stays false for a toast shown on a page that is not itself visible, so that
        // one still counts.
        if (!toast->isHidden())
            return toast;
    }
    return nullptr;
}
