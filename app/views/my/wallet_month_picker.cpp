/*
 * Opens the picker from plain code: open builds the range and preset, then hands a detached
 * coroutine the job of waiting for the answer and calling apply.
 */
#include "app/views/my/wallet_month_picker.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>

#include "app/components/year_month_picker.h"
#include "app/desktop/desktop_workspace.h"
#include "app/utils/app_clock.h"
#include "app/utils/detached_task.h"
#include "l10n/s.h"

namespace wallet_month_picker {

namespace {

// Parameters are taken by value because the coroutine outlives open; the QPointer turns null if
// the page goes while the picker is up.
QCoro::Task<void> pickMonth(QPointer<QWidget> page, YearMonthPicker::Options options,
                            std::function<void(int, int)> apply)
{
    auto shown = YearMonthPicker::pick(page, options, desktop_workspace::useRootNavigator(page));
    const std::optional<YearMonth> picked = co_await std::move(shown);
    if (!page || !picked)
        co_return;
    const QDate now = app_clock::now().date();
    apply(picked->year > 0 ? picked->year : now.year(),
          picked->month >= 1 && picked->month <= 12 ? picked->month : now.month());
}

} // namespace

void open(QWidget *page, int shownYear, int shownMonth, std::function<void(int year, int month)> apply)
{
    const QDate today = app_clock::now().date();
    YearMonthPicker::Options options;
    options.title = S::current()->select_time();
    options.withMonth = true;
    // With a clock in 2022 the range starts in January 2022, so first stays no later than last.
    options.first = {std::min(kFirstYear, today.year()), 1};
    options.last = {today.year(), today.month()};
    options.preset = {shownYear, shownMonth};
    startDetached(pickMonth(QPointer<QWidget>(page), options, std::move(apply)), "wallet month picker");
}

} // namespace wallet_month_picker
