#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>

// An image picked for a chat on its way to the object storage: a private copy that lives until the message
// went out, its upload under a fresh object name with progress, and the set of messages whose upload is
// running, so one message is never uploaded twice at the same time. UI thread only.
class ChatImageUploadHelper {
public:
    ChatImageUploadHelper() = delete;

    static inline const char kFolderName[] = "chat_image_upload";
    static inline const char kObjectFolder[] = "chat_image";

    // The copy of the (re-encoded) image at `path` in the upload folder, named "<epoch µs>.<lower-case
    // extension>"; none for an empty path or no file there. Throws when the copy cannot be made.
    static QCoro::Task<std::optional<QString>> prepareLocalImage(std::optional<QString> path);
    // Puts the file into the storage as "chat_image/<epoch ms>_<sanitised file name>" and answers its public
    // URL; progress goes to `onProgress` as whole percents (0..100, then 100 once stored). Any failure is a
    // debug line (without secrets) and none.
    static QCoro::Task<std::optional<QString>> uploadLocal(QString path, std::function<void(int)> onProgress);

    // Claims the message's upload; false for an empty fingerprint or one already claimed.
    static bool startUploading(const std::optional<QString> &fingerprint);
    static void stopUploading(const std::optional<QString> &fingerprint);
    static bool isUploading(const QString &fingerprint);

    // The upload folder: "<documents>/chat_image_upload".
    static QString uploadFolder();
    // Deletes `path` only when it names a file inside the upload folder (links and ".." resolved); a path
    // anywhere else, or a failed deletion, is left alone. Answers whether a file was deleted.
    static bool deleteLocalCopy(const QString &path);

    // "chat_image/<ms>_<last path segment with every character outside A-Z a-z 0-9 . _ - as _>".
    static QString objectNameFor(const QString &path, std::int64_t epochMs);
    // The whole percent of a progress event, none when the total is unknown (0 or less).
    static std::optional<int> percentOf(qint64 sent, qint64 total);

    // Tests: where "documents" is (empty: the system's documents folder).
    static void setDocumentsFolderForTest(const QString &folder);
};
