/*
 * Keeps uploaded avatar pictures in memory and serves a user's current one by id. A GET below the
 * avatar prefix reads m_current; the upload path checks the form, then the right to upload, and
 * only then stores. m_current has one picture per user, while m_uploads grows with each accepted
 * upload.
 */
#include "devservice/avatar_endpoints.h"

#include "devservice/account_endpoints.h"
#include "engine/settings.h"

namespace {

const QLatin1String kAvatarUploadPath("io-user/api/file/userAvatarUploader");
const QLatin1String kUserAvatarPrefix("avatar/");
// The largest picture the stand-in keeps.
constexpr qsizetype kAvatarMaxBytes = 8 * 1024 * 1024;

} // namespace

AvatarEndpoints &AvatarEndpoints::of(DevService &dev)
{
    auto *existing = dev.findChild<AvatarEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new AvatarEndpoints(dev);
}

AvatarEndpoints::AvatarEndpoints(DevService &dev) : QObject(&dev), m_dev(dev) {}

std::optional<AvatarEndpoints::Upload> AvatarEndpoints::avatarOf(const QString &uid) const
{
    auto it = m_current.constFind(uid);
    if (it == m_current.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<DevService::Reply> AvatarEndpoints::handle(const DevService::Request &request)
{
    const QString &path = request.path;
    if (request.method == "GET" && path.startsWith(kUserAvatarPrefix)) {
        // The client percent-encodes the id and the path arrives decoded; the lookup is by the id itself,
        // never a file path.
        const QString uid = path.mid(kUserAvatarPrefix.size());
        auto it = m_current.constFind(uid);
        // A user without a picture is answered like an unknown path, with nullopt, not with a
        // refusal.
        if (it == m_current.constEnd())
            return std::nullopt;
        return DevService::textReply(it->content, it->contentType);
    }
    if (path != kAvatarUploadPath)
        return std::nullopt;
    const DevService::FormPart *file = nullptr;
    for (const auto &part : request.parts) {
        // Parts without a file name or without bytes are passed over, and the last part that fits
        // wins. The pointer refers into request.parts, so it holds only while the request lives.
        if (part.name == QLatin1String("file") && part.fileName && !part.content.isEmpty())
            file = &part;
    }
    const QString uid = request.field(QStringLiteral("user_uid")).value_or(QString());
    if (!file || uid.isEmpty() || file->content.size() > kAvatarMaxBytes)
        return m_dev.envelopeReply(10001, std::nullopt, QStringLiteral("上传失败"));
    // callerOf must give back the very uid the form names, so the token field alone does not let
    // one user replace another's picture.
    if (request.field(QStringLiteral("token")) != Settings::avatarUploadToken() ||
        AccountEndpoints::of(m_dev).callerOf(request, uid) != uid)
        return m_dev.envelopeReply(10001, std::nullopt, QStringLiteral("无权操作"));
    Upload upload{uid, request.field(QStringLiteral("file_name")).value_or(QString()),
                  file->fileName.value_or(QString()),
                  file->contentType.isEmpty() ? QByteArray("image/jpeg") : file->contentType, file->content};
    // Copied here and moved in the next step, so the order matters. QByteArray shares its data, so
    // the picture's bytes are not held twice.
    m_current.insert(uid, upload);
    m_uploads.append(std::move(upload));
    return m_dev.envelopeReply(10000, std::nullopt);
}
