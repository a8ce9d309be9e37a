#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

// Platform flags, temporary files, URL tests, saving a rendered view, file sizes, phone masking.
class OtherUtils {
public:
    // Both false on the desktop: every caller takes its non-mobile path.
    static bool isIOS() { return false; }
    static bool isAndroid() { return false; }

    // Logs "当前不是Android设备" and gives 0.
    static QCoro::Task<int> checkAndroidVersion();

    // Writes the bytes to a new ".jpg" file in the temporary folder named by the current epoch
    // milliseconds; every call gets its own file (calls in the same millisecond get a suffix). Gives the
    // file path; throws std::runtime_error when the file cannot be written.
    static QCoro::Task<QString> uint8ListToFile(QByteArray bytes);

    // True for a URI with scheme http or https (any case).
    static bool isNetworkImage(const QString &pathOrUrl);
    // True when the text begins with "http://", "https://" or "www." (case-sensitive).
    static bool isURL(const QString &text);
    // A picture address someone else sent (a message, a post, a comment, a room line) as a tap may open it:
    // the address when it is https, or plain http on this machine; "" otherwise (another host over plain
    // http, a local path, another scheme), which the viewer shows as a picture that failed.
    static QString peerPicture(const QString &address);

    // Runs the storage permission flow from `context`; with access granted, renders `view` at one pixel
    // per logical pixel, saves it as PNG into the user's Pictures folder and then shows the toast
    // "保存成功". Gives the saved file's path, "" when nothing was saved (access refused, which the flow
    // reports; view gone, no pixels, or the file could not be written: no toast then).
    static QCoro::Task<QString> saveLocalImage(QWidget *context, QWidget *view);
    // Where saveLocalImage writes (replaceable for tests; empty means the user's Pictures folder).
    static inline QString picturesFolderOverride;

    // "<value with two decimals> <unit>" in steps of 1024 from B to YB; a negative size stays in bytes.
    // Text that is no finite number gives "0.00 B".
    static QString formatFileSize(const QString &sizeInBytes);

    // An 11-unit number becomes first 3 + "****" + last 4; any other length is returned unchanged.
    static QString formatPhoneNumber(const QString &phone);
};
