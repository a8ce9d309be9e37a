#include "app/views/chat/file_preview_router.h"

#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"

FilePreviewPage::FilePreviewPage(QString fileUrl, QWidget *parent)
    : PlaceholderPage(QStringLiteral("文件预览"), parent), m_fileUrl(std::move(fileUrl))
{
    setObjectName(QStringLiteral("FilePreviewPage"));
}

void FilePreviewRouter::goToFilePreview(QWidget *context, const QString &fileUrl)
{
    startDetached(RouterManager::navigateTo(context, new FilePreviewPage(fileUrl)), "open a file preview");
}
