#include "devservice/red_notice_endpoints.h"

namespace {

const QString kRedStatusPath = QStringLiteral("io-user/api/redEnvelope/queryRedStatus");
const QString kNoticePrefix = QStringLiteral("io-user/api/admin/systemNotice/queryInfo/");
constexpr std::int64_t kRedNoticeOk = 10000;
constexpr std::int64_t kRedNoticeRefused = 10001;

} // namespace

RedNoticeEndpoints &RedNoticeEndpoints::of(DevService &dev)
{
    auto *existing = dev.findChild<RedNoticeEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new RedNoticeEndpoints(dev);
}

RedNoticeEndpoints::RedNoticeEndpoints(DevService &dev) : QObject(&dev), m_dev(dev) {}

void RedNoticeEndpoints::setRedStatus(const QString &id, const Json &data, bool enciphered)
{
    m_red.insert(id, RedStatus{data, enciphered, std::nullopt});
}

void RedNoticeEndpoints::setRedStatusFailure(const QString &id, std::int64_t status)
{
    m_red.insert(id, RedStatus{Json(), false, status});
}

void RedNoticeEndpoints::setNotice(std::int64_t id, const Json &record)
{
    m_notices.insert(id, record);
}

std::optional<DevService::Reply> RedNoticeEndpoints::handle(const DevService::Request &request)
{
    if (request.path == kRedStatusPath) {
        const QString id = DevService::paramText(request.params(), "id");
        const auto it = m_red.constFind(id);
        if (it == m_red.constEnd()) {
            Json data = Json::object();
            data["receive"] = false;
            data["status"] = "1";
            return DevService::plainReply(kRedNoticeOk, data);
        }
        if (it->failure)
            return DevService::plainReply(*it->failure, nullptr, QStringLiteral("红包不存在"));
        if (it->enciphered)
            return DevService::plainReply(kRedNoticeOk,
                                          Json(m_dev.encrypt(QString::fromStdString(it->data.dump()))));
        return DevService::plainReply(kRedNoticeOk, it->data);
    }
    if (request.path.startsWith(kNoticePrefix)) {
        bool number = false;
        const std::int64_t id = request.path.mid(kNoticePrefix.size()).toLongLong(&number);
        if (m_noticeFails || !number || !m_notices.contains(id))
            return DevService::plainReply(kRedNoticeRefused, nullptr, QStringLiteral("公告不存在"));
        return DevService::plainReply(kRedNoticeOk, m_notices.value(id));
    }
    return std::nullopt;
}
