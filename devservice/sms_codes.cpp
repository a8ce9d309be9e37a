/*
 * Issues six-digit codes per phone and scene and decides later whether a code still holds. issue()
 * stores a code, check() compares without using it up, and spend() erases it on success. Misses in
 * check() and spend() with non-empty input share one count per phone, kept by failed().
 */
#include "devservice/sms_codes.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace {

const char *const kSmsScenes[] = {"login", "register", "password_change", "tel_change", "update_pay_pwd"};

QString smsSentKey(const QString &phone, const QString &scene)
{
    return phone + QLatin1Char('\n') + scene;
}

} // namespace

bool SmsCodes::knownScene(const QString &scene)
{
    for (const char *known : kSmsScenes) {
        if (scene == QLatin1String(known))
            return true;
    }
    return false;
}

qint64 SmsCodes::now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

SmsCodes::Sent SmsCodes::issue(const QString &phone, const QString &scene)
{
    Sent sent;
    sent.phone = phone;
    sent.scene = scene;
    // Drawn from 0 to 999999 and padded with zeros, so 42 becomes "000042".
    sent.code =
        QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
    sent.expiresAtMs = now() + std::chrono::duration_cast<std::chrono::milliseconds>(kLifetime).count();
    m_codes[phone].insert(scene, sent);
    // A new code for one scene clears the misses of the whole phone.
    m_failures.remove(phone);
    m_sentOrder.insert(smsSentKey(phone, scene), ++m_order);
    return sent;
}

void SmsCodes::failed(const QString &phone)
{
    // The fifth miss drops the phone's codes for all scenes and restarts the count.
    if (++m_failures[phone] >= kMaxFailures) {
        m_codes.remove(phone);
        m_failures.remove(phone);
    }
}

bool SmsCodes::check(const QString &phone, const QString &code)
{
    if (phone.isEmpty() || code.isEmpty())
        return false;
    const qint64 t = now();
    for (const Sent &sent : m_codes.value(phone)) {
        if (sent.code == code && t < sent.expiresAtMs)
            return true;
    }
    failed(phone);
    return false;
}

bool SmsCodes::spend(const QString &phone, const QString &scene, const QString &code)
{
    if (phone.isEmpty() || code.isEmpty())
        return false;
    auto byPhone = m_codes.find(phone);
    if (byPhone != m_codes.end()) {
        auto it = byPhone->find(scene);
        // The right code under another scene counts as a miss. At exactly expiresAtMs a code has
        // already expired.
        if (it != byPhone->end() && it->code == code && now() < it->expiresAtMs) {
            byPhone->erase(it);
            return true;
        }
    }
    failed(phone);
    return false;
}

std::optional<SmsCodes::Sent> SmsCodes::latest(const QString &phone) const
{
    std::optional<Sent> best;
    qint64 bestOrder = -1;
    const qint64 t = now();
    for (const Sent &sent : m_codes.value(phone)) {
        // The counter, not the clock, tells which code came last, since two can share a
        // millisecond.
        const qint64 order = m_sentOrder.value(smsSentKey(phone, sent.scene));
        if (t < sent.expiresAtMs && order > bestOrder) {
            best = sent;
            bestOrder = order;
        }
    }
    return best;
}
