/*
 * Routes the circle square's requests by path: category seeding, the two list routes,
 * applications, reviews and the caller's own circles. Only the categories and the id counter live
 * here; circles are fetched from and put back into CircleEndpoints while a request is handled. An
 * application or its correction is stored with state 2 by apply, review then overwrites that
 * state, list reads the approved circles and mine reads them all. Routes that act for a user get
 * the uid from AccountEndpoints and refuse when it is empty.
 */
#include "devservice/circle_square_endpoints.h"

#include "devservice/account_endpoints.h"
#include "devservice/circle_endpoints.h"
#include "devservice/notes_params.h"

namespace {

const QLatin1String kCircleSquareListPath("io-note/api/circle/getCirCleList");
const QLatin1String kCircleSquareListSignedOutPath("io-note/api/circle/noLogin/getCirCleList");
const QLatin1String kCircleSquareSeedPath("devservice/circles/categories");
const QLatin1String kCircleSquareAddPath("io-note/api/circle/add");
const QLatin1String kCircleSquareEditPath("io-note/api/circle/edit");
const QLatin1String kCircleSquareMinePath("io-note/api/circle/subscribe/list");
const QLatin1String kCircleSquareReviewPath("devservice/circles/review");

// Gives the parent as a number whether it is stored as an integer or as text: 12 and "12" both
// give 12, absent or null gives 0. Text such as "abc", or any other type such as 2.5, gives -1, so
// a malformed parent is not listed among the circles of parent 0.
std::int64_t circleSquareParent(const Json &circle)
{
    const auto it = circle.find("parentId");
    if (it == circle.end() || it->is_null())
        return 0;
    if (it->is_number_integer())
        return it->get<std::int64_t>();
    bool ok = false;
    const qlonglong value =
        it->is_string() ? QString::fromStdString(it->get<std::string>()).toLongLong(&ok) : 0;
    return ok ? value : -1;
}

} // namespace

CircleSquareEndpoints &CircleSquareEndpoints::of(DevService &dev)
{
    // The constructor makes the new object a child of the DevService, so the next call finds it
    // here and the DevService deletes it. Callers hold a reference and own nothing.
    auto *existing = dev.findChild<CircleSquareEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new CircleSquareEndpoints(dev);
}

CircleSquareEndpoints::CircleSquareEndpoints(DevService &dev) : QObject(&dev), m_dev(dev) {}

std::optional<DevService::Reply> CircleSquareEndpoints::handle(const DevService::Request &request)
{
    if (request.path == kCircleSquareSeedPath) {
        const Json params = request.params();
        const auto list = params.find("categories");
        if (list == params.end() || !list->is_array())
            return notes_params::notesRefused(CircleEndpoints::kRefusedStatus,
                                              QStringLiteral("a list of categories is needed"));
        // Collected apart and set only after the loop, so one item that is no object refuses the
        // request and leaves the earlier categories in place.
        QList<Json> categories;
        for (const Json &item : *list) {
            if (!item.is_object())
                return notes_params::notesRefused(CircleEndpoints::kRefusedStatus,
                                                  QStringLiteral("every category is an object"));
            categories << item;
        }
        setCategories(categories);
        return notes_params::notesOk(Json{{"seeded", categories.size()}});
    }
    if (request.path == kCircleSquareListPath || request.path == kCircleSquareListSignedOutPath)
        return list(request);
    // An edit that names the circle is an application sent again; the managers' text edits (no name) are
    // circle administration's.
    if (request.path == kCircleSquareAddPath ||
        (request.path == kCircleSquareEditPath && request.params().contains("name")))
        return apply(request, request.path == kCircleSquareEditPath);
    if (request.path == kCircleSquareReviewPath)
        return review(request);
    if (request.path == kCircleSquareMinePath) {
        const QString uid = caller(request);
        if (uid.isEmpty())
            return notes_params::notesRefused(CircleEndpoints::kRefusedStatus, QStringLiteral("请先登录"));
        return mine(uid);
    }
    // Tells the caller that the path is not answered here, which includes an edit without a name.
    return std::nullopt;
}

QString CircleSquareEndpoints::caller(const DevService::Request &request) const
{
    return AccountEndpoints::of(m_dev).signedInCaller(request);
}

DevService::Reply CircleSquareEndpoints::apply(const DevService::Request &request, bool edit)
{
    const QString uid = caller(request);
    if (uid.isEmpty())
        return notes_params::notesRefused(CircleEndpoints::kRefusedStatus, QStringLiteral("请先登录"));
    const Json params = request.params();
    const QString name = notes_params::notesParam(params, "name");
    const std::optional<std::int64_t> parent = notes_params::notesInteger(params, "parentId");
    // The test is whether parentId could be read, not its value, so a parent of 0 is accepted.
    if (name.isEmpty() || !parent)
        return notes_params::notesRefused(CircleEndpoints::kRefusedStatus, QStringLiteral("请完善圈子信息"));
    CircleEndpoints &circles = CircleEndpoints::of(m_dev);
    Json circle = Json::object();
    if (edit) {
        const std::optional<std::int64_t> id = notes_params::notesInteger(params, "id");
        const Json *found = nullptr;
        for (const Json &existing : circles.allCircles()) {
            if (id && existing.at("id") == *id)
                found = &existing;
        }
        // An unknown id and someone else's circle get the same refusal. The null test has to come
        // first, since the second half reads through the pointer.
        if (!found || json_util::idText(*found, "applicantId") != uid)
            return notes_params::notesRefused(CircleEndpoints::kRefusedStatus,
                                              QStringLiteral("无权修改该圈子"));
        // Starting from the stored circle keeps its id, applicant, leader and counts; the
        // assignments below replace just the name, image, parent and state.
        circle = *found;
    } else {
        // Incremented before use: starting from 900000, the first application gets 900001 and the
        // second 900002.
        circle["id"] = ++m_nextId;
        circle["applicantId"] = uid.toStdString();
        circle["circleMasterId"] = uid.toStdString();
        circle["subscribes"] = 0;
        circle["postCount"] = 0;
    }
    circle["name"] = name.toStdString();
    circle["img"] = notes_params::notesParam(params, "img").toStdString();
    circle["parentId"] = *parent;
    circle["auditStatus"] = 2;
    circle["status"] = 2;
    circles.putCircle(circle);
    return notes_params::notesOk(nullptr);
}

// Goes over all circles rather than the approved ones, so that an applicant also sees applications
// still waiting or refused. One test covers both reasons for listing, so a circle the caller both
// applied for and follows appears once.
DevService::Reply CircleSquareEndpoints::mine(const QString &uid) const
{
    const CircleEndpoints &circles = CircleEndpoints::of(m_dev);
    const QSet<std::int64_t> followed = circles.followedBy(uid);
    Json out = Json::array();
    for (const Json &circle : circles.allCircles()) {
        const bool own = json_util::idText(circle, "applicantId") == uid;
        if (!own && !followed.contains(circle.at("id").get<std::int64_t>()))
            continue;
        Json shown = circles.shown(circle);
        const auto audit = circle.find("auditStatus");
        // The review state replaces whatever status shown() gave: an auditStatus of 3 is answered
        // as 3, while a missing or non-integer one is answered as 1.
        shown["status"] = audit != circle.end() && audit->is_number_integer() ? *audit : Json(1);
        out.push_back(std::move(shown));
    }
    return notes_params::notesOk(out);
}

DevService::Reply CircleSquareEndpoints::review(const DevService::Request &request)
{
    const Json params = request.params();
    const std::optional<std::int64_t> id = notes_params::notesInteger(params, "id");
    const std::optional<std::int64_t> status = notes_params::notesInteger(params, "status");
    CircleEndpoints &circles = CircleEndpoints::of(m_dev);
    // Each circle is a copy, so the new state reaches the store only through putCircle. The method
    // returns right after that, and the loop does not go on over a store that has just changed.
    for (Json circle : circles.allCircles()) {
        // Without a readable id or status nothing matches, and the request ends in the same
        // refusal as an unknown circle.
        if (!id || !status || circle.at("id") != *id)
            continue;
        circle["auditStatus"] = *status;
        circle["status"] = *status;
        circles.putCircle(circle);
        return notes_params::notesOk(nullptr);
    }
    return notes_params::notesRefused(CircleEndpoints::kRefusedStatus, QStringLiteral("该圈子不存在"));
}

DevService::Reply CircleSquareEndpoints::list(const DevService::Request &request) const
{
    const Json params = request.params();
    const std::optional<std::int64_t> level = notes_params::notesInteger(params, "level");
    Json out = Json::array();
    // An absent level equals neither 1 nor 2, so it falls through to the empty list below.
    if (level == 1) {
        for (const Json &category : m_categories)
            out.push_back(category);
        return notes_params::notesOk(out);
    }
    if (level != 2)
        return notes_params::notesOk(out);
    // Only the signed-in route knows the caller.
    const QString uid = request.path == kCircleSquareListPath ? caller(request) : QString();
    // No value means no filter by parent, whereas 0 is a real filter: it picks the circles whose
    // own parentId is 0, null or absent.
    const std::optional<std::int64_t> parent =
        params.contains("parentId") ? notes_params::notesInteger(params, "parentId") : std::nullopt;
    const QString name = notes_params::notesParam(params, "name");
    const CircleEndpoints &circles = CircleEndpoints::of(m_dev);
    // On the signed-out route the set stays empty, so every circle there is answered with
    // isSubscribe false.
    const QSet<std::int64_t> followed = uid.isEmpty() ? QSet<std::int64_t>() : circles.followedBy(uid);
    for (Json circle : circles.approvedCircles()) {
        if (parent && circleSquareParent(circle) != *parent)
            continue;
        // Matches any part of the name and minds case: "art" finds "Smart" but not "Art". It
        // applies on top of the parent filter.
        if (!name.isEmpty() && !json_util::text(circle, "name").contains(name))
            continue;
        // Set on the loop's copy, because the flag belongs to this caller and must not end up in
        // the shared circle.
        circle["isSubscribe"] = followed.contains(circle.at("id").get<std::int64_t>());
        out.push_back(std::move(circle));
    }
    return notes_params::notesOk(out);
}
