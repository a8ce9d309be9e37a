#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <vector>

#include "app/dynamics/entity/topic_entity.h"
#include "app/views/uzone/widget/circle_post_model.h"

// The posts of one circle feed page, 15 a page, and the strip of circles above them. Type 1 is the following
// feed (posts of the followed circles, the strip the user's circles), type 2 discover (the strip the
// recommended circles); with a user id the feed is that user's moments.
//
// A page joins the list without the posts listed before it (posts without an id always join); the feed ends
// when a page held fewer than 15 posts or the list holds the service's count. The list follows the post
// events for as long as the view-model lives: likes and comment totals update the first copy of the post, a
// deleted post leaves with every copy, a followed or left circle reloads the strip (and the following feed).
class CircleVm : public CirclePostModel {
    Q_OBJECT
public:
    static constexpr int kPageSize = 15;

    explicit CircleVm(int type, std::optional<QString> userId = std::nullopt, QObject *parent = nullptr);

    int type() const { return m_type; }
    const std::optional<QString> &userId() const { return m_userId; }

    // "lat,lng", sent with the feeds of no user; empty for none.
    QString location() const { return m_location; }
    void setLocation(const QString &location) { m_location = location; }

    // Starts the feed again at its first page, even while a page loads (whose answer is then dropped).
    void reload();

    // The posts of `page` that join `listed`: those whose id is not listed, and those without an id.
    static std::vector<DynamicsDetailEntity> joining(const std::vector<DynamicsDetailEntity> &listed,
                                                     const QList<DynamicsDetailEntity> &page);

    const QList<TopicEntity> &circles() const { return m_circles; }
    // Loads the strip: the user's circles (following) or the recommended ones (discover); a failure keeps it.
    QCoro::Task<void> loadCircles();

signals:
    void circlesChanged();

protected:
    void startLoad(quint64 ticket, int page, int pageSize) override;

private:
    QCoro::Task<void> runPage(quint64 ticket, int page);
    void listenToPostEvents();

    int m_type;
    std::optional<QString> m_userId;
    QString m_location;
    QList<TopicEntity> m_circles;
};
