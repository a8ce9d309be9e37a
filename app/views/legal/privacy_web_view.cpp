/*
 * Chooses the body of a legal page once, at construction: the bundled document if fromUrl
 * recognises the address, otherwise the browser panel, either one under a navigation bar.
 */
#include "app/views/legal/privacy_web_view.h"

#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/desktop/external_browser_fallback.h"
#include "app/views/legal/bundled_legal_document_view.h"
#include "l10n/s.h"

// m_url is declared before _bundledDocument and so is initialised first; fromUrl must read m_url,
// since url has already been moved from.
PrivacyWebView::PrivacyWebView(QString url, QWidget *parent, QString assetRoot)
    : QWidget(parent), m_url(std::move(url)), _bundledDocument(BundledLegalDocument::fromUrl(m_url))
{
    setObjectName(QStringLiteral("PrivacyWebView"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_navBar = new FNavBar(_bundledDocument ? _bundledDocument->title() : QString(), this);
    column->addWidget(m_navBar);
    m_body = _buildBody(assetRoot);
    column->addWidget(m_body, 1);
}

QWidget *PrivacyWebView::_buildBody(const QString &assetRoot)
{
    if (_bundledDocument)
        return new BundledLegalDocumentView(*_bundledDocument, m_url, assetRoot, this);
    return new ExternalBrowserFallback(m_url, S::current()->legal_external(), true, this);
}
