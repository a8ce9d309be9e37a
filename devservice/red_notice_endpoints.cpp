/*
 * Answers red-packet and notice queries from values that the setters put in memory beforehand.
 * Each red-packet answer is kept as a Seeded, either data or a failure status, and answer turns it
 * into a reply. handle first checks that a red-packet request comes from the user it names, then
 * looks the path's key up in the matching hash and falls back to that path's own default when
 * nothing was set. Notices take a separate route, with no caller check and one switch that makes
 * them all fail.
 */
#include "devservice/red_notice_endpoints.h"

#include "devservice/account_endpoints.h"

namespace {

const QString kRedStatusPath = QStringLiteral("io-user/api/redEnvelope/queryRedStatus");
const QString kRedInfoPath = QStringLiteral("io-user/api/redEnvelope/queryInfo");
const QString kRedSentPath = QStringLiteral("io-user/api/redEnvelope/sendRedEnvelopeQuery");
const QString kRedReceivedPath = QStringLiteral("io-user/api/redEnvelopeRecord/getRedEnvelopeQuery");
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
    // Insert replaces, so the latest call for an id wins: data set here drops a failure set
    // earlier, and setRedStatusFailure drops the data in turn. The other setters work the same
    // way.
    m_red.insert(id, Seeded{data, enciphered, std::nullopt});
}

void RedNoticeEndpoints::setRedStatusFailure(const QString &id, std::int64_t status)
{
    m_red.insert(id, Seeded{Json(), false, status});
}

void RedNoticeEndpoints::setRedInfo(const QString &id, const Json &data, bool enciphered)
{
    m_info.insert(id, Seeded{data, enciphered, std::nullopt});
}

void RedNoticeEndpoints::setRedInfoFailure(const QString &id, std::int64_t status)
{
    m_info.insert(id, Seeded{Json(), false, status});
}

// Joins the three parts into one hash key, so sent and received summaries share m_yearly without
// clashing: user "7" in "2024" has "sent\n7\n2024" and "received\n7\n2024". The setters and handle
// must both build keys here to meet on the same entry.
QString RedNoticeEndpoints::yearlyKey(Yearly which, const QString &uid, const QString &year)
{
    return QStringLiteral("%1\n%2\n%3")
        .arg(which == Yearly::sent ? QLatin1String("sent") : QLatin1String("received"), uid, year);
}

void RedNoticeEndpoints::setYearly(Yearly which, const QString &uid, const QString &year, const Json &data,
                                   bool enciphered)
{
    m_yearly.insert(yearlyKey(which, uid, year), Seeded{data, enciphered, std::nullopt});
}

void RedNoticeEndpoints::setYearlyFailure(Yearly which, const QString &uid, const QString &year,
                                          std::int64_t status)
{
    m_yearly.insert(yearlyKey(which, uid, year), Seeded{Json(), false, status});
}

// A failure status wins over data and carries failureMsg, which the caller words for its own path.
// Enciphered data is dumped to JSON text, encrypted, and sent as one JSON string in place of the
// object.
DevService::Reply RedNoticeEndpoints::answer(const Seeded &seeded, const QString &failureMsg) const
{
    if (seeded.failure)
        return DevService::plainReply(*seeded.failure, nullptr, failureMsg);
    if (seeded.enciphered)
        return DevService::plainReply(kRedNoticeOk,
                                      Json(m_dev.encrypt(QString::fromStdString(seeded.data.dump()))));
    return DevService::plainReply(kRedNoticeOk, seeded.data);
}

void RedNoticeEndpoints::setNotice(std::int64_t id, const Json &record)
{
    m_notices.insert(id, record);
}

bool RedNoticeEndpoints::fromItsUser(const DevService::Request &request) const
{
    const QString uid = DevService::paramText(request.params(), "uid");
    // The empty check comes first because an empty caller would otherwise compare equal to an
    // empty uid.
    return !uid.isEmpty() && AccountEndpoints::of(m_dev).callerOf(request, uid) == uid;
}

std::optional<DevService::Reply> RedNoticeEndpoints::handle(const DevService::Request &request)
{
    const bool yearly = request.path == kRedSentPath || request.path == kRedReceivedPath;
    const bool red = yearly || request.path == kRedStatusPath || request.path == kRedInfoPath;
    // Checked before any lookup, so a refused caller gets the same answer whether or not something
    // is set for the id.
    if (red && !fromItsUser(request))
        return DevService::plainReply(kRedNoticeRefused, nullptr, QStringLiteral("无权限"));
    if (request.path == kRedStatusPath) {
        const QString id = DevService::paramText(request.params(), "id");
        const auto it = m_red.constFind(id);
        // An id nothing was set for is a normal answer here, whereas the detail query below
        // refuses it.
        if (it == m_red.constEnd()) {
            Json data = Json::object();
            data["receive"] = false;
            data["status"] = "1";
            return DevService::plainReply(kRedNoticeOk, data);
        }
        return answer(*it, QStringLiteral("红包不存在"));
    }
    if (request.path == kRedInfoPath || yearly) {
        const QString uid = DevService::paramText(request.params(), "uid");
        if (!yearly) {
            const auto it = m_info.constFind(DevService::paramText(request.params(), "id"));
            if (it == m_info.constEnd())
                return DevService::plainReply(kRedNoticeRefused, nullptr, QStringLiteral("红包不存在"));
            return answer(*it, QStringLiteral("红包不存在"));
        }
        const Yearly which = request.path == kRedSentPath ? Yearly::sent : Yearly::received;
        const auto it =
            m_yearly.constFind(yearlyKey(which, uid, DevService::paramText(request.params(), "year")));
        // A year without a summary is answered as an empty one with status 10000, so the client
        // sees zero packets and no error.
        if (it == m_yearly.constEnd()) {
            Json empty = Json::object();
            empty["num"] = 0;
            empty["totalPrice"] = "0.00";
            empty["list"] = Json::array();
            return DevService::plainReply(kRedNoticeOk, empty);
        }
        return answer(*it, QStringLiteral("查询失败"));
    }
    if (request.path.startsWith(kNoticePrefix)) {
        bool number = false;
        // The rest of the path must be a number as a whole: ".../queryInfo/12" asks for notice 12,
        // while "12/x" or nothing leaves number false. Without that flag a failed conversion would
        // read as notice 0.
        const std::int64_t id = request.path.mid(kNoticePrefix.size()).toLongLong(&number);
        if (m_noticeFails || !number || !m_notices.contains(id))
            return DevService::plainReply(kRedNoticeRefused, nullptr, QStringLiteral("公告不存在"));
        return DevService::plainReply(kRedNoticeOk, m_notices.value(id));
    }
    return std::nullopt;
}
