#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

// One start-up step. `id` is ASCII letters, digits and "_" only: it becomes part of diagnostics event names.
struct DesktopStartupStep {
    QString id;
    QString label;
    std::function<QCoro::Task<void>()> action;
};
