/*
 * Returns the stored device code, or creates and saves one when none is stored. The first caller
 * publishes a shared outcome in pending() and performs the load; callers arriving meanwhile await
 * that outcome, receiving the same code or the same exception.
 */
#include "app/desktop/desktop_device_code.h"

#include <QSettings>
#include <QUuid>

#include <exception>
#include <optional>

#include "app/utils/shared_outcome.h"
#include "app/utils/sp_util.h"
#include "engine/process_state.h"

namespace {

// The one load in progress; every caller during it receives the same outcome.
std::optional<SharedOutcome<QString>> &pending()
{
    static std::optional<SharedOutcome<QString>> load;
    return load;
}

const bool kPendingReset = process_state::registerReset("DesktopDeviceCode", [] { pending().reset(); });

QCoro::Task<QString> loadOrCreate()
{
    QSettings &store = SpUtil::store();
    const QString stored = store.value(QLatin1String(DesktopDeviceCode::kPreferenceKey)).toString();
    if (!stored.isEmpty())
        co_return stored;
    const QString code = QUuid::createUuid().toString(QUuid::WithoutBraces);
    store.setValue(QLatin1String(DesktopDeviceCode::kPreferenceKey), code);
    // setValue may only buffer the change; sync() forces the write so that status() can report its
    // failure.
    store.sync();
    if (store.status() != QSettings::NoError) {
        // What is on disk is the truth: no code was kept, so none may linger in memory either.
        store.remove(QLatin1String(DesktopDeviceCode::kPreferenceKey));
        throw DeviceCodeError();
    }
    co_return code;
}

} // namespace

QCoro::Task<QString> DesktopDeviceCode::get()
{
    if (pending()) {
        // Copied because the loading call resets pending() while this one may be suspended.
        const SharedOutcome<QString> joining = *pending();
        QString code = co_await joining;
        co_return code;
    }

    SharedOutcome<QString> load;
    // Published before the first await, so that overlapping calls find it.
    pending() = load;
    try {
        auto reading = loadOrCreate();
        QString code = co_await std::move(reading);
        load.complete(std::move(code));
    } catch (...) {
        load.fail(std::current_exception());
    }
    // A reset during the wait may have let a newer load take the slot, so only this load's own
    // entry is cleared. Once cleared, a later call reads again, also after a failure.
    if (pending() && *pending() == load)
        pending().reset();
    QString code = co_await load;
    co_return code;
}
