#pragma once

#include <QString>

#include <optional>

// The two legal documents that ship with the app, recognised by the service's legal page addresses.
class BundledLegalDocument {
public:
    enum Value { privacy, terms };

    BundledLegalDocument(Value value) : m_value(value) {} // NOLINT: used like the enumeration it wraps

    Value value() const { return m_value; }
    // "privacy.html", or the terms page's file name from the settings.
    QString assetFileName() const;
    // "assets/agreement/" followed by the file name.
    QString assetPath() const;
    QString title() const;
    // "BundledLegalDocument.privacy" / "BundledLegalDocument.terms".
    QString toString() const;

    // The document an address stands for: the legal host (exactly, no user information), http or https,
    // and exactly its path; query, fragment and port do not count. None for anything else.
    static std::optional<BundledLegalDocument> fromUrl(const QString &url);
    // The address the login pages link to: "http://<legal host>/<file name>".
    static QString url(BundledLegalDocument document);

    friend bool operator==(BundledLegalDocument a, BundledLegalDocument b) { return a.m_value == b.m_value; }

private:
    Value m_value;
};
