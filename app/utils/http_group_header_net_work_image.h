#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QWidget>

#include <optional>

class CachedNetworkImage;
class QPainter;
class QRect;

// A group's avatar by group id: the group's picture from the image host, scaled to cover, nothing while it
// loads and the default avatar when it fails (or for an empty id), clipped to corners of radius 6. The
// address depends on the id alone; a changed stamp evicts the cached picture and loads the new one.
class HttpGroupHeaderNetWorkImage : public QWidget {
    Q_OBJECT
public:
    // `avatarUpdateTime` is the caller's stamp of the group's avatar (empty when unknown).
    HttpGroupHeaderNetWorkImage(const QString &groupId, const QString &avatarUpdateTime, double width,
                                double height, QWidget *parent = nullptr);

    QString groupId() const { return m_groupId; }
    QString avatarUpdateTime() const { return m_stamp; }
    // The owner's newer stamp of the group's avatar: a stamp that replaces a different known one evicts
    // the cached picture (ServerResourceAccessHelp::updateGroupAvatarCache), after which every view of the
    // group loads afresh.
    void setAvatarUpdateTime(const QString &stamp);

    // The address the avatar is fetched from; empty for the default avatar.
    QString avatarAddress() const;
    CachedNetworkImage *avatarView() const { return m_avatar; }

    // Paints the default avatar over `box`, scaled to cover and clipped to the rounded corners.
    static void paintDefault(QPainter &painter, const QRect &box);

    // For painted list rows: paints the group's avatar into `box` from a process-wide table of pictures
    // fetched through the image cache (at twice the box size): the picture once it has arrived, nothing
    // while it loads, the default avatar on failure or for an empty id. The first paint of a group starts
    // its fetch; rows repaint on GroupAvatarRows::updated.
    static void paintCached(QPainter &painter, const QRect &box, const QString &groupId);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void reload();

    QString m_groupId;
    QString m_stamp;
    CachedNetworkImage *m_avatar = nullptr;
};

// The table behind HttpGroupHeaderNetWorkImage::paintCached; announces when a row's picture arrived,
// failed or was replaced, so painted lists repaint.
class GroupAvatarRows : public QObject {
    Q_OBJECT
public:
    static GroupAvatarRows &instance();

    enum class State { loading, loaded, failed };
    struct Entry {
        State state = State::loading;
        QImage image;
        quint64 serial = 0; // tells a replaced entry from the one a fetch was started for
    };
    // The entry of an address at a decode side; none before the first paint asked for it.
    std::optional<Entry> entry(const QString &url, int side) const;
    // Forgets every picture (tests; the next paints fetch again).
    void clear();

signals:
    void updated(const QString &groupId);

private:
    friend class HttpGroupHeaderNetWorkImage;
    GroupAvatarRows();
    static QString key(const QString &url, int side);
    // The entry for `url`, starting its fetch when it is new.
    Entry request(const QString &groupId, const QString &url, int side);
    void forgetGroup(const QString &groupId);

    QHash<QString, Entry> m_entries;
    QHash<QString, QStringList> m_keysByGroup;
    quint64 m_lastSerial = 0;
};
