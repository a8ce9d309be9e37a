/*
 * Fetches pending message removals and applies them, one page after another. sync() decides
 * whether a run may start and marks it as running; runPages() then loads a page, checks and
 * removes its entries in order, refreshes the list and moves the cursor. The members are shared by
 * these coroutines without a lock, so calls belong on one thread. Since a reset, a change of user
 * or the object's destruction can happen during an await, the state is checked again after it.
 */
#include "app/views/message/message_cleanup_sync.h"

#include <QPointer>

#include <utility>

#include "app/http/api_call.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/app_clock.h"
#include "app/utils/detached_task.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/message/session_vm.h"
#include "engine/process_state.h"

namespace {

const ApiEndpoint kPending{"io-user/api/messageCleanup/pending", ApiEndpoint::Method::get,
                           ApiEndpoint::Body::plain, /*errorToast=*/false, /*loading=*/false};

// A decimal integer, optionally signed, nothing else (no blanks, no fraction, no exponent).
std::optional<std::int64_t> decimalInteger(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Skips one sign at most: "+7" passes, "-" alone is refused below, and "--7" fails at its
    // second character.
    const int start = (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+')) ? 1 : 0;
    if (start == text.size())
        return std::nullopt;
    // The digits are checked by hand because toLongLong() would also accept blanks around the
    // number.
    for (int i = start; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt; // out of range
    return value;
}

// A missing key, a value of another type and an empty text all give none. The type is tested first
// because get() throws on a mismatch.
std::optional<QString> nonEmptyText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    QString text = QString::fromStdString(it->get<std::string>());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

MessageCleanupSync::MessageCleanupSync(UidProvider uid, PageLoader loader, Remover remover,
                                       Refresher refresher, QObject *parent)
    : QObject(parent), m_uid(std::move(uid)), m_loader(std::move(loader)), m_remover(std::move(remover)),
      m_refresher(std::move(refresher))
{
}

MessageCleanupSync &MessageCleanupSync::instance()
{
    // Created once and not deleted, so the reset registered below can use the pointer for as long
    // as the process runs.
    static MessageCleanupSync *sync = new MessageCleanupSync(
        [] { return UserInfoVm::instance().currentUser().uid(); }, &MessageCleanupSync::load,
        [](const QString &peerUid, const QString &fingerprint) {
            // Removing a message that is not loaded changes nothing, so the run need not wait for it. The
            // entries name one-to-one conversations.
            startDetached(ChatVM::instance().revokeMessage(peerUid, 0, fingerprint),
                          "MessageCleanupSync.remove");
        },
        []() -> QCoro::Task<bool> {
            auto refresh = SessionVm::instance().getNewSessionList(false, true);
            co_return co_await std::move(refresh);
        });
    static const bool registered = process_state::registerReset("MessageCleanupSync", [] { sync->reset(); });
    (void)registered;
    return *sync;
}

QCoro::Task<std::optional<Json>> MessageCleanupSync::load(std::int64_t afterId)
{
    Json params = Json::object();
    params["afterId"] = afterId;
    auto call = api_call::call(kPending, params);
    const BaseResponse response = co_await std::move(call);
    const bool success = response.status == 10000 || response.status == 200;
    if (!success || !response.data.is_array())
        co_return std::nullopt;
    co_return response.data;
}

void MessageCleanupSync::reset()
{
    // A suspended run compares this number when it resumes. Without the step it could carry on
    // with the cleared cursor, or clear m_running while a newer run has it set.
    ++m_generation;
    m_running = false;
    m_runCount = 0;
    m_owner.clear();
    m_cursor = 0;
    m_lastRunAtMs.reset();
}

std::optional<MessageCleanupSync::Entry> MessageCleanupSync::readEntry(const Json &entry)
{
    if (!entry.is_object())
        return std::nullopt;
    const auto idIt = entry.find("id");
    if (idIt == entry.end())
        return std::nullopt;
    std::optional<std::int64_t> id;
    // Going through the text catches overflow: 9223372036854775808 is one past the signed range
    // and gives none, where a direct conversion would wrap to a negative id.
    if (idIt->is_number_unsigned()) // before the signed test, which unsigned numbers also pass
        id = decimalInteger(QString::fromStdString(idIt->dump()));
    else if (idIt->is_number_integer())
        id = idIt->get<std::int64_t>();
    else if (idIt->is_string())
        id = decimalInteger(QString::fromStdString(idIt->get<std::string>()));
    const auto peerUid = nonEmptyText(entry, "peerUid");
    const auto fingerprint = nonEmptyText(entry, "fingerprint");
    if (!id || !peerUid || !fingerprint)
        return std::nullopt;
    return Entry{*id, *peerUid, *fingerprint};
}

QCoro::Task<void> MessageCleanupSync::sync(bool force)
{
    const QString uid = m_uid ? m_uid() : QString();
    // Nothing is awaited between this test and setting m_running, so a second call on the same
    // thread cannot slip in between.
    if (uid.isEmpty() || m_running)
        co_return;
    if (uid != m_owner) {
        m_owner = uid;
        m_cursor = 0;
        m_lastRunAtMs.reset();
    }
    const std::int64_t now = app_clock::nowMs();
    // Whole seconds are compared: 59999 ms counts as 59 and is refused, 60000 ms is let through.
    if (!force && m_lastRunAtMs && (now - *m_lastRunAtMs) / 1000 < kMinInterval.count())
        co_return;
    // Taken before the first page is asked for, so a run that fails also holds back the next
    // unforced one.
    m_lastRunAtMs = now;
    m_running = true;
    ++m_runCount;
    const quint64 generation = m_generation;
    QPointer<MessageCleanupSync> self(this);
    try {
        auto pages = runPages(uid, generation);
        co_await std::move(pages);
    } catch (...) {
        // A loader or refresher that throws ends the run like a failed page.
    }
    // After a reset the flag may belong to a newer run, so only a run of the same generation
    // clears it.
    if (self && m_generation == generation)
        m_running = false;
}

QCoro::Task<void> MessageCleanupSync::runPages(QString uid, quint64 generation)
{
    QPointer<MessageCleanupSync> self(this);
    // The pointer is tested first because the members cannot be read once the object is gone.
    // Asking for the uid again stops the run when the account changed during an await.
    auto current = [&] { return self && m_generation == generation && m_uid && m_uid() == uid; };
    for (int page = 0; page < kMaxPages; ++page) {
        auto loading = m_loader(m_cursor);
        const std::optional<Json> entries = co_await std::move(loading);
        if (!current() || !entries || !entries->is_array() || entries->empty())
            co_return;
        std::int64_t last = m_cursor;
        for (const Json &raw : *entries) {
            const auto entry = readEntry(raw);
            // Ids must rise strictly from the cursor. With cursor 10 and ids 11, 12, 12, the first
            // two are removed and the repeated one ends the run; the cursor stays at 10, so the
            // next run asks for the same page again.
            if (!entry || entry->id <= last)
                co_return;
            m_remover(entry->peerUid, entry->fingerprint);
            last = entry->id;
        }
        auto refreshing = m_refresher();
        const bool refreshed = co_await std::move(refreshing);
        if (!current() || !refreshed)
            co_return;
        m_cursor = last;
        // A page of 199 entries ends the run, one of 200 asks for the next page, up to kMaxPages.
        if (entries->size() < std::size_t(kFullPage))
            co_return;
    }
}
