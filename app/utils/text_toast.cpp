#include "app/utils/text_toast.h"

#include <QPointer>
#include <QTimer>

#include "app/utils/toast_bubble.h"

namespace {
const QString kToastName = QStringLiteral("textToast");
}

void TextToast::show(QWidget *page, const QString &text)
{
    if (!page)
        return;
    if (auto *old = current(page)) {
        old->hide();
        old->deleteLater();
    }
    auto *toast = new ToastBubble(page, text);
    toast->setObjectName(kToastName);
    toast->show();
    QPointer<ToastBubble> mine(toast);
    QTimer::singleShot(displayDuration, Qt::PreciseTimer, toast, [mine] {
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
        if (!toast->isHidden())
            return toast;
    }
    return nullptr;
}
