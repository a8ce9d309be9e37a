#pragma once

#include <QCoro/QCoroTask>

// Starts `task` without awaiting it. An exception escaping the task is reported to the diagnostics
// uncaught-error handler instead of vanishing with the abandoned coroutine. `what` names the work for the
// standard error only (a static text; never user content).
void startDetached(QCoro::Task<void> task, const char *what);
