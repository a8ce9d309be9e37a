#include "app/desktop/desktop_device_code.h"

#include <QSettings>
#include <QTimer>
#include <QUuid>

#include <coroutine>
#include <exception>
#include <memory>
#include <vector>

#include "app/utils/sp_util.h"

namespace {

// The one load in progress; every caller during it receives the same outcome.
struct PendingLoad
{
    bool done = false;
    QString code;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    void finish()
    {
        done = true;
        auto resumeAll = std::move(waiters);
        waiters.clear();
        for (auto handle : resumeAll)
            QTimer::singleShot(0, [handle] { handle.resume(); });
    }
};

struct PendingAwaiter
{
    std::shared_ptr<PendingLoad> load;
    bool await_ready() const noexcept { return load->done; }
    void await_suspend(std::coroutine_handle<> handle) { load->waiters.push_back(handle); }
    QString await_resume() const
    {
        if (load->error)
            std::rethrow_exception(load->error);
        return load->code;
    }
};

std::shared_ptr<PendingLoad> &pending()
{
    static std::shared_ptr<PendingLoad> load;
    return load;
}

QCoro::Task<QString> loadOrCreate()
{
    QSettings &store = SpUtil::store();
    const QString stored = store.value(QLatin1String(DesktopDeviceCode::kPreferenceKey)).toString();
    if (!stored.isEmpty())
        co_return stored;
    const QString code = QUuid::createUuid().toString(QUuid::WithoutBraces);
    store.setValue(QLatin1String(DesktopDeviceCode::kPreferenceKey), code);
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
    // The awaiter is a named local: g++ 12 destroys a braced temporary awaiter twice, which
    // drops the shared state early.
    if (auto load = pending()) {
        PendingAwaiter joining{load};
        QString code = co_await joining;
        co_return code;
    }

    auto load = std::make_shared<PendingLoad>();
    pending() = load;
    try {
        load->code = co_await loadOrCreate();
    } catch (...) {
        load->error = std::current_exception();
    }
    if (pending() == load)
        pending().reset();
    load->finish();
    PendingAwaiter finished{load};
    QString code = co_await finished;
    co_return code;
}
