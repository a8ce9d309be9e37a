#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace chat_file_picker {

// A file picked for sending: where it is, its name and its size in bytes.
struct PickedFile {
    QString path;
    QString name;
    qint64 size = 0;
};

// The system's file dialog for one file (images only when asked). None when the dialog is cancelled, gives
// no file, fails, or there is no file dialog, and for a path that is not a readable file.
QCoro::Task<std::optional<PickedFile>> pickDesktopChatFile(bool imageOnly = false);
// The same dialog for callers that tell a failure from a cancel: none only when the dialog is cancelled,
// gives no file or is not there; a failing dialog throws, and the picked path is answered unchecked (a file
// that is gone or unreadable fails when it is read).
QCoro::Task<std::optional<PickedFile>> pickDesktopChatFileOrThrow(bool imageOnly = false);

} // namespace chat_file_picker
