/*
 * Stores feedback records, and reads and changes a user's automatic reply. handle() answers none
 * for a path other than its three, which leaves the request to others. The automatic reply has no
 * storage here: it lives in the DevService user record, which the update writes and the read looks
 * up again.
 */
#include "devservice/feedback_endpoints.h"

#include "devservice/account_endpoints.h"
#include "devservice/contact_endpoints.h"

namespace {

const QString kFeedbackPath = QStringLiteral("io-user/api/feedback/addFeedback");
const QString kGetReplyPath = QStringLiteral("io-user/api/user/getAutomaticReply");
const QString kUpdateReplyPath = QStringLiteral("io-user/api/user/updateAutomaticReplyStatusAndInfo");
constexpr std::int64_t kFeedbackOk = 10000;
constexpr std::int64_t kFeedbackRefused = 10001;

} // namespace

FeedbackEndpoints &FeedbackEndpoints::of(DevService &dev)
{
    // The DevService itself is the registry: the constructor makes the new object its direct
    // child, so the next call finds it here, and it is deleted along with its parent.
    auto *existing = dev.findChild<FeedbackEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new FeedbackEndpoints(dev);
}

FeedbackEndpoints::FeedbackEndpoints(DevService &dev) : QObject(&dev), m_dev(dev) {}

QString FeedbackEndpoints::callerOf(const DevService::Request &request, const QString &named) const
{
    return AccountEndpoints::of(m_dev).callerOf(request, named);
}

std::optional<DevService::Reply> FeedbackEndpoints::handle(const DevService::Request &request)
{
    const QString &path = request.path;
    if (path != kFeedbackPath && path != kGetReplyPath && path != kUpdateReplyPath)
        return std::nullopt;
    const Json params = request.params();
    auto refuse = [this](const QString &message) {
        return m_dev.envelopeReply(kFeedbackRefused, std::nullopt, message);
    };

    if (path == kFeedbackPath) {
        const QString userId = DevService::paramText(params, "userId");
        if (userId.isEmpty() || callerOf(request, userId) != userId)
            return refuse(QStringLiteral("无权操作"));
        m_records.append(params);
        return DevService::plainReply(kFeedbackOk, nullptr);
    }

    if (path == kGetReplyPath) {
        // This request names no user in its parameters, so the "uid" header supplies the name that
        // callerOf() checks.
        const QString caller = callerOf(request, QString::fromUtf8(request.header("uid")));
        if (caller.isEmpty())
            return refuse(QStringLiteral("无权操作"));
        Json list = Json::array();
        const Json record = m_dev.userRecord(caller).value_or(Json::object());
        const QString content = DevService::paramText(record, "automaticReplyContent");
        // A missing record, a missing field and an empty text all end as []. The stored
        // automaticReplyStatus is not consulted, so a reply switched to "0" is still listed.
        if (!content.isEmpty())
            list.push_back(Json{{"content", content}});
        return DevService::plainReply(kFeedbackOk, list);
    }

    const QString userId = DevService::paramText(params, "userId");
    if (userId.isEmpty() || callerOf(request, userId) != userId)
        return refuse(QStringLiteral("无权操作"));
    const QString status = DevService::paramText(params, "status");
    // paramText() turns a number into its JSON text, so the integer 1 passes just as "1" does.
    if (status != QLatin1String("1") && status != QLatin1String("0"))
        return refuse(QStringLiteral("参数错误"));
    std::optional<Json> record = m_dev.userRecord(userId);
    if (!record)
        return refuse(QStringLiteral("用户不存在"));
    (*record)["automaticReplyStatus"] = status;
    // Without "content" the stored text stays, which lets a client flip the status alone. A null
    // "content" is stored as the empty text, and the read then answers [].
    if (params.contains("content"))
        (*record)["automaticReplyContent"] = DevService::paramText(params, "content");
    m_dev.setUserRecord(userId, *record);
    // The profile answers read the contact store's copy when it has one: it follows.
    ContactEndpoints::of(m_dev).updateUser(*record);
    return m_dev.envelopeReply(kFeedbackOk, std::nullopt);
}
