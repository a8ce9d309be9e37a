#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// One voice recording as the desktop recorder drives it: start, stop (the finished file, or none when
// nothing usable was recorded) and dispose, which throws away whatever the capture holds. dispose is safe at
// any point, also while start or stop is still running, and more than once.
class DesktopVoiceCapture {
public:
    virtual ~DesktopVoiceCapture() = default;
    virtual QCoro::Task<void> start() = 0;
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    virtual QCoro::Task<void> dispose() = 0;
};
