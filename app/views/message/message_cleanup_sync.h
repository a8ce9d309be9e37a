#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/utils/json_util.h"

// Applies the message removals the service keeps for the signed-in user. Entries come page by page after an
// in-memory cursor; each names a message to drop from the loaded conversation. After a page the conversation
// list is refreshed so its previews follow, and only then does the cursor move past the page: a run that
// ends early leaves the page to be fetched and applied again (removing a message twice is harmless).
//
// The process-wide instance reads the signed-in user, fetches with load(), removes through the chat store
// and refreshes through the conversation list; tests build their own with injected functions.
class MessageCleanupSync : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kMinInterval{60};
    // A page of this many entries or more means more may follow.
    static constexpr int kFullPage = 200;
    // Pages one run fetches at most; the next run goes on from the cursor.
    static constexpr int kMaxPages = 50;

    // The signed-in user's id, empty when nobody is signed in.
    using UidProvider = std::function<QString()>;
    // The entries after `afterId`, none when the request failed.
    using PageLoader = std::function<QCoro::Task<std::optional<Json>>(std::int64_t afterId)>;
    // Starts removing one message; not awaited.
    using Remover = std::function<void(const QString &peerUid, const QString &fingerprint)>;
    // Refreshes the conversation list; answers whether that succeeded.
    using Refresher = std::function<QCoro::Task<bool>()>;

    MessageCleanupSync(UidProvider uid, PageLoader loader, Remover remover, Refresher refresher,
                       QObject *parent = nullptr);

    static MessageCleanupSync &instance();

    // GET io-user/api/messageCleanup/pending?afterId=...: the reply's data when the status is a success and
    // the data is a list, else none. No toast.
    static QCoro::Task<std::optional<Json>> load(std::int64_t afterId);

    // One run (see the class comment). Nothing while a run goes on, when nobody is signed in and, unless
    // `force`, when the last run began less than kMinInterval ago (by app_clock). A new user starts from
    // cursor 0 with no interval pending. Never throws.
    QCoro::Task<void> sync(bool force = false);

    bool isRunning() const { return m_running; }
    // Runs started so far (diagnostics and tests).
    int runCount() const { return m_runCount; }
    // The id of the last entry applied on a confirmed page.
    std::int64_t cursor() const { return m_cursor; }
    QString owner() const { return m_owner; }

    // Back to the state of a new process: no owner, cursor 0, no run counted or recent. A run still going on
    // stops at its next step without touching the state.
    void reset();

private:
    // Reads one entry strictly: an id that is a decimal integer (number or text), peerUid and fingerprint
    // non-empty texts. None for anything else.
    struct Entry {
        std::int64_t id;
        QString peerUid;
        QString fingerprint;
    };
    static std::optional<Entry> readEntry(const Json &entry);
    QCoro::Task<void> runPages(QString uid, quint64 generation);

    UidProvider m_uid;
    PageLoader m_loader;
    Remover m_remover;
    Refresher m_refresher;

    bool m_running = false;
    int m_runCount = 0;
    QString m_owner;
    std::int64_t m_cursor = 0;
    std::optional<std::int64_t> m_lastRunAtMs;
    // Raised by reset() so that a run from before it leaves the state alone.
    quint64 m_generation = 0;
};
