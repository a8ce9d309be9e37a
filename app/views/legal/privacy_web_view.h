#pragma once

#include <QString>
#include <QWidget>

#include <optional>

#include "app/views/legal/bundled_legal_document.h"

class FNavBar;

// The legal page opened by address. The service's two legal addresses show the matching document shipped
// with the app; any other address gets the panel that offers the default browser. Nothing is loaded from
// the network.
class PrivacyWebView : public QWidget {
    Q_OBJECT
public:
    // `assetRoot`: see BundledLegalDocumentView.
    explicit PrivacyWebView(QString url, QWidget *parent = nullptr, QString assetRoot = QStringLiteral(":/"));

    QString url() const { return m_url; }
    // Decided once, when the page starts.
    std::optional<BundledLegalDocument> bundledDocument() const { return _bundledDocument; }
    bool _showBundled() const { return _bundledDocument.has_value(); }
    FNavBar *navBar() const { return m_navBar; }
    QWidget *body() const { return m_body; }

private:
    QWidget *_buildBody(const QString &assetRoot);

    QString m_url;
    std::optional<BundledLegalDocument> _bundledDocument;
    FNavBar *m_navBar = nullptr;
    QWidget *m_body = nullptr;
};
