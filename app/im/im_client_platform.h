#pragma once

#include <QString>

// Client platforms of the IM service, each with the prefix of its session ids. This client is
// always `desktop`; the prefix itself is a setting.
class ImClientPlatform {
public:
    enum class Kind { desktop };

    static const ImClientPlatform desktop;

    constexpr explicit ImClientPlatform(Kind kind) : m_kind(kind) {}

    Kind kind() const { return m_kind; }
    QString name() const;
    QString prefix() const;
    // prefix + "_" + userId
    QString sessionIdFor(const QString &userId) const;
    // "ImClientPlatform.<name>"
    QString toString() const;

    friend bool operator==(ImClientPlatform a, ImClientPlatform b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
};

inline constexpr ImClientPlatform ImClientPlatform::desktop{ImClientPlatform::Kind::desktop};
