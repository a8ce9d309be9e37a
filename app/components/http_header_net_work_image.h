#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "app/components/cached_network_image.h"

struct HttpHeaderNetWorkImageOptions {
    QString dressUrl;
    bool isShowDress = false;
    bool tapEnabled = false;
};

// A user's avatar found by user id alone, with an optional decorative frame. The own avatar carries the
// change stamp so that it is fetched anew after a change.
class HttpHeaderNetWorkImage : public QWidget {
    Q_OBJECT
public:
    using Options = HttpHeaderNetWorkImageOptions;

    HttpHeaderNetWorkImage(const QString &uid, double height, double width, const Options &options = {},
                           QWidget *parent = nullptr);

    // Opens a user's profile (the contacts subsystem installs its profile router here).
    static inline std::function<void(QWidget *context, const QString &uid)> profileOpener;

    // Shows another user's avatar (a reused row or page).
    void setUid(const QString &uid);
    const QString &uid() const { return m_uid; }
    // The address the avatar is fetched from; empty for the default avatar.
    QString avatarAddress() const;
    // The same address for any user id (views that paint avatars themselves use it).
    static QString addressFor(const QString &uid);
    // Paints the default avatar over `box` (covering, corners of radius 6).
    static void _buildDefaultAvatar(QPainter &painter, const QRect &box);

    CachedNetworkImage *avatarView() const { return m_avatar; }
    CachedNetworkImage *dressView() const { return m_dress; }

    ~HttpHeaderNetWorkImage() override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void rebuild();

    QString m_uid;
    double m_height;
    double m_width;
    Options m_options;
    CachedNetworkImage *m_avatar = nullptr;
    // The frame reaches beyond this view's box, so it lives in the parent, laid over this view.
    QPointer<CachedNetworkImage> m_dress;
    void placeDress();
};
