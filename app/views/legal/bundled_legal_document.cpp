/*
 * Maps between legal page addresses and the two documents shipped with the app. fromUrl checks the
 * host, then the scheme, then the path, and gives up at the first mismatch; url builds an http
 * address from the same settings and assetFileName. The host and the terms file name are read from
 * Settings on every call, so nothing here caches them.
 */
#include "app/views/legal/bundled_legal_document.h"

#include <QUrl>

#include "engine/settings.h"
#include "l10n/s.h"

QString BundledLegalDocument::assetFileName() const
{
    return m_value == privacy ? QStringLiteral("privacy.html") : Settings::termsFile();
}

QString BundledLegalDocument::assetPath() const
{
    return QStringLiteral("assets/agreement/") + assetFileName();
}

QString BundledLegalDocument::title() const
{
    return m_value == privacy ? S::current()->about_privacy_policy() : S::current()->about_user_agreement();
}

QString BundledLegalDocument::toString() const
{
    return m_value == privacy ? QStringLiteral("BundledLegalDocument.privacy")
                              : QStringLiteral("BundledLegalDocument.terms");
}

std::optional<BundledLegalDocument> BundledLegalDocument::fromUrl(const QString &text)
{
    // Strict parsing rejects malformed text instead of repairing it.
    const QUrl uri(text, QUrl::StrictMode);
    if (!uri.isValid())
        return std::nullopt;
    const QString legalHost = Settings::legalHost();
    // The host is compared as written in the address; an empty setting recognises nothing.
    if (legalHost.isEmpty() || uri.host(QUrl::FullyEncoded) != legalHost || !uri.userInfo().isEmpty() ||
        uri.authority().contains(QLatin1Char('@')))
        return std::nullopt;
    const QString scheme = uri.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    const QString path = uri.path(QUrl::FullyEncoded);
    if (path == QLatin1String("/privacy.html"))
        return BundledLegalDocument(privacy);
    // Without the empty check, a blank setting would make the bare path "/" count as the terms
    // page. With "terms.html" set, "/terms.html" matches.
    const QString termsFile = Settings::termsFile();
    if (!termsFile.isEmpty() && path == QLatin1Char('/') + termsFile)
        return BundledLegalDocument(terms);
    return std::nullopt;
}

QString BundledLegalDocument::url(BundledLegalDocument document)
{
    return QStringLiteral("http://") + Settings::legalHost() + QLatin1Char('/') + document.assetFileName();
}
