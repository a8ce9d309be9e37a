#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// The SMS codes the stand-in service sends: a random 6-digit code per phone and scene ("login", "register",
// "password_change", "tel_change", "update_pay_pwd"), valid for kLifetime and for one use. Checking a code
// leaves it valid for the sign-in, registration, reset or change that uses it; that use spends it. After
// kMaxFailures wrong codes for a phone every code of that phone is void, so six digits cannot be guessed.
class SmsCodes {
public:
    static constexpr std::chrono::minutes kLifetime{5};
    static constexpr int kMaxFailures = 5;

    struct Sent {
        QString phone;
        QString scene;
        QString code;
        qint64 expiresAtMs = 0;
    };

    // Milliseconds since the epoch; tests put a hand-moved clock here.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }

    static bool knownScene(const QString &scene);

    // A new code for `phone` and `scene`, replacing the one sent before for the same pair.
    Sent issue(const QString &phone, const QString &scene);
    // Whether `code` is an unexpired, unspent code sent to `phone` for any scene.
    bool check(const QString &phone, const QString &code);
    // Spends `code` when it is an unexpired code sent to `phone` for `scene`.
    bool spend(const QString &phone, const QString &scene, const QString &code);
    // The code sent last to `phone` and still valid, for the control route.
    std::optional<Sent> latest(const QString &phone) const;

private:
    qint64 now() const;
    void failed(const QString &phone);

    Clock m_clock;
    QHash<QString, QHash<QString, Sent>> m_codes; // phone -> scene -> code
    QHash<QString, int> m_failures;               // phone -> wrong codes since its last code
    qint64 m_order = 0;
    QHash<QString, qint64> m_sentOrder; // phone + scene -> when sent, to tell the latest
};
