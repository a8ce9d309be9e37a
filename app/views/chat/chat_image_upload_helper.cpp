/*
 * Takes a picked image from its local path to a URL in the object storage. prepareLocalImage makes
 * a copy in the upload folder, uploadLocal sends a file and reports percents, and deleteLocalCopy
 * removes a copy that is no longer needed. The claims of startUploading and stopUploading live in
 * one process-wide state without a lock, so they belong to a single thread. uploadLocal does not
 * look at the claims: the caller claims first and releases afterwards, whether or not the upload
 * succeeded.
 */
#include "app/views/chat/chat_image_upload_helper.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "app/utils/app_clock.h"
#include "app/utils/image_upload_optimizer.h"
#include "app/utils/oss_client.h"
#include "engine/process_state.h"

namespace {

struct ChatImageUploadState {
    QSet<QString> uploadingFps;
    QString documentsOverride;
};

ChatImageUploadState &chatImageUploadState()
{
    static ChatImageUploadState state;
    return state;
}

PROCESS_STATE_RESET("ChatImageUploadHelper", [] { chatImageUploadState() = ChatImageUploadState(); });

// Decided by the last suffix in any letter case: "a.b.JPG" gives image/jpeg. The file's bytes are
// not looked at, and an unlisted or missing suffix gives the generic binary type.
QByteArray chatImageContentType(const QString &path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return "image/jpeg";
    if (ext == QLatin1String("png"))
        return "image/png";
    if (ext == QLatin1String("gif"))
        return "image/gif";
    if (ext == QLatin1String("webp"))
        return "image/webp";
    if (ext == QLatin1String("bmp"))
        return "image/bmp";
    return "application/octet-stream";
}

} // namespace

QString ChatImageUploadHelper::uploadFolder()
{
    QString documents = chatImageUploadState().documentsOverride;
    if (documents.isEmpty())
        documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath() + QStringLiteral("/Documents");
    // cleanPath drops a trailing slash, so "/tmp/docs/" still gives one separator before the
    // folder name.
    return QDir::cleanPath(documents) + QLatin1Char('/') + QLatin1String(kFolderName);
}

void ChatImageUploadHelper::setDocumentsFolderForTest(const QString &folder)
{
    chatImageUploadState().documentsOverride = folder;
}

QCoro::Task<std::optional<QString>> ChatImageUploadHelper::prepareLocalImage(std::optional<QString> path)
{
    if (!path || path->isEmpty() || !QFileInfo(*path).isFile())
        co_return std::nullopt;
    auto optimizing = ImageUploadOptimizer::optimize(*path);
    const QString source = co_await std::move(optimizing);

    const QString folder = uploadFolder();
    if (!QDir().mkpath(folder))
        throw std::runtime_error("the chat image upload folder cannot be created");
    // The extension is what follows the last "." of the file name; a name without one gets none.
    const QString fileName = QFileInfo(source).fileName();
    // "IMG.1.PNG" gives "png". "photo" and "photo." both give an empty extension, so the target
    // does not end in a bare dot.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? fileName.mid(dot + 1).toLower() : QString();

    // Named after now in microseconds; a name already taken (two picks in one tick) moves on by one.
    std::int64_t micros = app_clock::now().toMSecsSinceEpoch() * 1000;
    QString target;
    for (;;) {
        target = folder + QLatin1Char('/') + QString::number(micros) +
                 (ext.isEmpty() ? QString() : QLatin1Char('.') + ext);
        if (!QFileInfo::exists(target))
            break;
        ++micros;
    }
    // QFile::copy does not overwrite, so a target that appeared since the check above ends in an
    // exception and no file is replaced.
    QFile in(source);
    if (!in.copy(target))
        throw std::runtime_error(("the picked image cannot be copied: " + in.errorString()).toStdString());
    co_return target;
}

QString ChatImageUploadHelper::objectNameFor(const QString &path, std::int64_t epochMs)
{
    const QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    QString safe;
    safe.reserve(last.size());
    // Each UTF-16 unit gives exactly one character: "my pic(1).png" at time 5 becomes
    // "chat_image/5_my_pic_1_.png".
    for (const QChar c : last) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                           c == QLatin1Char('_') || c == QLatin1Char('-');
        safe += plain ? c : QLatin1Char('_');
    }
    return QLatin1String(kObjectFolder) + QLatin1Char('/') + QString::number(epochMs) + QLatin1Char('_') +
           safe;
}

std::optional<int> ChatImageUploadHelper::percentOf(qint64 sent, qint64 total)
{
    if (total <= 0)
        return std::nullopt;
    // Whole division rounds down, so 999 of 1000 bytes is 99. The clamp holds a sent count beyond
    // the total at 100.
    const qint64 percent = sent * 100 / total;
    return int(std::clamp<qint64>(percent, 0, 100));
}

QCoro::Task<std::optional<QString>> ChatImageUploadHelper::uploadLocal(QString path,
                                                                       std::function<void(int)> onProgress)
{
    if (!QFileInfo(path).isFile())
        co_return std::nullopt;
    QString failure;
    try {
        const QString object = objectNameFor(path, app_clock::nowMs());
        auto putting =
            OssClient::putObject(object, path, chatImageContentType(path), [onProgress](qint64 s, qint64 t) {
                if (const auto p = percentOf(s, t); p && onProgress)
                    onProgress(*p);
            });
        const QString reported = co_await std::move(putting);
        // Reported even when the total was unknown and no percent came before.
        if (onProgress)
            onProgress(100);
        // A full URL answered by the client is used as it stands; anything else gives way to the
        // URL built from the object name.
        if (reported.startsWith(QLatin1String("http://")) || reported.startsWith(QLatin1String("https://")))
            co_return reported;
        co_return OssClient::objectUrl(object);
    } catch (const std::exception &e) {
        // The client's errors name what failed, never a key, token or signature.
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    qDebug().noquote() << QStringLiteral("聊天图片 OSS 上传失败: ") + failure;
    co_return std::nullopt;
}

bool ChatImageUploadHelper::startUploading(const std::optional<QString> &fingerprint)
{
    if (!fingerprint || fingerprint->isEmpty())
        return false;
    QSet<QString> &fps = chatImageUploadState().uploadingFps;
    // Nothing suspends between this check and the insertion, so of two calls for one message just
    // the first gets true.
    if (fps.contains(*fingerprint))
        return false;
    fps.insert(*fingerprint);
    return true;
}

void ChatImageUploadHelper::stopUploading(const std::optional<QString> &fingerprint)
{
    // Releasing a fingerprint that is not claimed changes nothing.
    if (fingerprint)
        chatImageUploadState().uploadingFps.remove(*fingerprint);
}

bool ChatImageUploadHelper::isUploading(const QString &fingerprint)
{
    return chatImageUploadState().uploadingFps.contains(fingerprint);
}

bool ChatImageUploadHelper::deleteLocalCopy(const QString &path)
{
    if (path.isEmpty())
        return false;
    // A canonical path is empty for something that does not exist, so a missing upload folder ends
    // the call below. The prefix test further down includes the slash, which keeps
    // "chat_image_upload_old/a.png" from passing as a file of this folder.
    const QString root = QFileInfo(uploadFolder()).canonicalFilePath();
    const QFileInfo info(path);
    if (root.isEmpty() || !info.isFile())
        return false;
    // A link inside the folder that points elsewhere resolves to elsewhere and is kept too.
    if (!info.canonicalFilePath().startsWith(root + QLatin1Char('/')) || info.isSymLink())
        return false;
    return QFile::remove(info.canonicalFilePath());
}
