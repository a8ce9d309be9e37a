#include "devservice/circle_endpoints.h"

#include <algorithm>

#include "devservice/account_endpoints.h"
#include "devservice/notes_params.h"

namespace {

const QLatin1String kCircleSeedPath("devservice/circles");
const QLatin1String kCircleIndexPath("io-note/api/circle/index");
const QLatin1String kCircleIndexSignedOutPath("io-note/api/circle/noLogin/index");
const QLatin1String kCircleMinePath("io-note/api/circle/subscribe/list");
const QLatin1String kCircleSubscribePath("io-note/api/circle/subscribe");

std::int64_t circleId(const Json &circle)
{
    return circle.at("id").get<std::int64_t>();
}

bool circleApproved(const Json &circle)
{
    const auto status = circle.find("auditStatus");
    return status == circle.end() || status->is_null() || (status->is_number_integer() && *status == 1);
}

} // namespace

CircleEndpoints &CircleEndpoints::of(DevService &dev)
{
    auto *existing = dev.findChild<CircleEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new CircleEndpoints(dev);
}

CircleEndpoints::CircleEndpoints(DevService &dev) : QObject(&dev), m_dev(dev) {}

QSet<std::int64_t> CircleEndpoints::followedBy(const QString &uid) const
{
    QSet<std::int64_t> ids;
    for (auto it = m_followers.cbegin(); it != m_followers.cend(); ++it) {
        if (it.value().contains(uid))
            ids.insert(it.key());
    }
    return ids;
}

QString CircleEndpoints::caller(const DevService::Request &request) const
{
    const QString uid = QString::fromUtf8(request.header("uid"));
    const QString token = QString::fromUtf8(request.header("satoken"));
    if (uid.isEmpty() || token.isEmpty() || !AccountEndpoints::of(m_dev).tokenValid(uid, token))
        return QString();
    return uid;
}

Json CircleEndpoints::view(const Json &circle) const
{
    Json shown = circle;
    const auto seeded = circle.find("subscribes");
    const std::int64_t base =
        seeded != circle.end() && seeded->is_number_integer() ? seeded->get<std::int64_t>() : 0;
    shown["subscribes"] = base + m_followers.value(circleId(circle)).size();
    return shown;
}

void CircleEndpoints::setCircles(const QList<Json> &circles)
{
    m_circles = circles;
    QHash<std::int64_t, QSet<QString>> kept;
    for (const Json &circle : std::as_const(m_circles)) {
        if (m_followers.contains(circleId(circle)))
            kept.insert(circleId(circle), m_followers.value(circleId(circle)));
    }
    m_followers = kept;
}

bool CircleEndpoints::toggleFollow(std::int64_t id, const QString &uid)
{
    const bool known = std::any_of(m_circles.cbegin(), m_circles.cend(),
                                   [&](const Json &circle) { return circleId(circle) == id; });
    if (!known)
        return false;
    QSet<QString> &followers = m_followers[id];
    if (!followers.remove(uid))
        followers.insert(uid);
    return true;
}

DevService::Reply CircleEndpoints::seed(const DevService::Request &request)
{
    const Json params = request.params();
    const auto list = params.find("circles");
    if (list == params.end() || !list->is_array())
        return notes_params::notesRefused(kRefusedStatus, QStringLiteral("a list of circles is needed"));
    QList<Json> circles;
    for (const Json &item : *list) {
        if (!item.is_object() || !item.contains("id") || !item.at("id").is_number_integer())
            return notes_params::notesRefused(kRefusedStatus,
                                              QStringLiteral("every circle is an object with an integer id"));
        circles << item;
    }
    setCircles(circles);
    return notes_params::notesOk(Json{{"seeded", circles.size()}});
}

std::optional<DevService::Reply> CircleEndpoints::handle(const DevService::Request &request)
{
    const QString &path = request.path;
    if (path == kCircleSeedPath)
        return seed(request);
    if (path == kCircleIndexPath || path == kCircleIndexSignedOutPath) {
        Json list = Json::array();
        for (const Json &circle : std::as_const(m_circles)) {
            if (circleApproved(circle))
                list.push_back(view(circle));
        }
        return notes_params::notesOk(list);
    }
    if (path != kCircleMinePath && path != kCircleSubscribePath)
        return std::nullopt;
    const QString uid = caller(request);
    if (uid.isEmpty())
        return notes_params::notesRefused(kRefusedStatus, QStringLiteral("请先登录"));
    if (path == kCircleMinePath) {
        Json list = Json::array();
        for (const Json &circle : std::as_const(m_circles)) {
            if (m_followers.value(circleId(circle)).contains(uid))
                list.push_back(view(circle));
        }
        return notes_params::notesOk(list);
    }
    const std::optional<std::int64_t> id = notes_params::notesInteger(request.params(), "circleId");
    if (!id || !toggleFollow(*id, uid))
        return notes_params::notesRefused(kRefusedStatus, QStringLiteral("该圈子不存在"));
    return notes_params::notesOk(nullptr);
}
