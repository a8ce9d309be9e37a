/*
 * Creates the preview page for a file link and starts its navigation as a detached task labelled
 * "open a file preview".
 */
#include "app/views/chat/file_preview_router.h"

#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/chat/file_preview_web_view.h"

void FilePreviewRouter::goToFilePreview(QWidget *context, const QString &fileUrl)
{
    startDetached(RouterManager::navigateTo(context, new FilePreviewWebView(fileUrl)), "open a file preview");
}
