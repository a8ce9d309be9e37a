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
    // The timer is the toast's child rather than a single-shot timer of its own, so that nothing of the
    // toast outlives it (a pending single-shot timer is left behind at exit).
    auto *timer = new QTimer(toast);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, toast, [toast] {
        toast->hide();
        toast->deleteLater();
    });
    timer->start(displayDuration);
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
