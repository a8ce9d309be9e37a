#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

#include "devservice/dev_service.h"

// The users' own avatars: the avatar upload stores the picture for its user_uid, and "avatar/<uid>" serves
// the latest one (the address the client builds for any user's avatar). One instance per DevService, made on
// first use. An upload is taken only from the user it names (proven by the request's token, see
// AccountEndpoints::callerOf) and with the "token" field of the avatar-upload-token setting.
class AvatarEndpoints : public QObject {
    Q_OBJECT
public:
    static AvatarEndpoints &of(DevService &dev);

    // Answers the avatar upload and GET "avatar/<uid>"; none for any other path.
    std::optional<DevService::Reply> handle(const DevService::Request &request);

    struct Upload {
        QString uid;
        QString fileName;     // the "file_name" field
        QString partFileName; // the name the file part carries
        QByteArray contentType;
        QByteArray content;
    };
    // The picture a user has now, none when the user never uploaded one.
    std::optional<Upload> avatarOf(const QString &uid) const;
    // Every accepted upload, oldest first.
    const QList<Upload> &uploads() const { return m_uploads; }

private:
    explicit AvatarEndpoints(DevService &dev);

    DevService &m_dev;
    QHash<QString, Upload> m_current;
    QList<Upload> m_uploads;
};
