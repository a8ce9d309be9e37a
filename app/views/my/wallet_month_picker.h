#pragma once

#include <functional>

class QWidget;

// The month picker of the bill pages: January of kFirstYear (or this year, if earlier) to this month, preset
// on the shown month. A confirmed month reaches `apply` while `page` is still there; a year or month out of
// range becomes this year's or this month's.
namespace wallet_month_picker {

constexpr int kFirstYear = 2023;

void open(QWidget *page, int shownYear, int shownMonth, std::function<void(int year, int month)> apply);

} // namespace wallet_month_picker
