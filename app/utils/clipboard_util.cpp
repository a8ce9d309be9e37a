#include "app/utils/clipboard_util.h"

#include <QClipboard>
#include <QGuiApplication>

#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "l10n/s.h"

void ClipboardUtil::setData(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return;
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(*text);
    // The confirmation does not depend on the clipboard taking the text.
    if (IMToast::overlayHost())
        startDetached(IMToast::showToast(S::current()->general_copied()), "copy toast");
}
