#include "app/views/chat/file_preview_web_view.h"

#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/desktop/external_browser_fallback.h"
#include "l10n/s.h"

FilePreviewWebView::FilePreviewWebView(QString fileUrl, QWidget *parent)
    : QWidget(parent), m_fileUrl(std::move(fileUrl))
{
    setObjectName(QStringLiteral("FilePreviewWebView"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_navBar = new FNavBar(QString(), this);
    column->addWidget(m_navBar);
    // Files come from peers: a plain-http link would hand the download to anyone on the path.
    m_fallback = new ExternalBrowserFallback(m_fileUrl, S::current()->chat_file_preview_in_browser(), false, this);
    column->addWidget(m_fallback, 1);
}
