/*
 * Serves good-number requests from seeded data: the classes of a kind, pages of a class's numbers,
 * a user's own numbers, and the equipping of one of them. handle() picks the endpoint by path and
 * lets a failure set for it answer first. Paging reads m_numbers, while mine() and equip() share
 * m_owned, so an equip shows in the next list unless fixed data was set for that user. Equipping
 * also writes outside this class: to the group for kind 2, else to the user record and the contact
 * store.
 */
#include "devservice/good_number_endpoints.h"

#include "devservice/account_endpoints.h"
#include "devservice/contact_endpoints.h"
#include "devservice/group_endpoints.h"
#include "devservice/page_window.h"

#include <algorithm>

namespace {

constexpr std::int64_t kGoodNumberOk = 10000;
constexpr std::int64_t kGoodNumberRefused = 10001;

const QString kClassesPath = QStringLiteral("io-user/api/goodnumber/selectGoodNumbers");
const QString kPagePath = QStringLiteral("io-user/api/goodnumber/selectGoodNumbersWithPage");
const QString kMinePath = QStringLiteral("io-user/api/goodnumber/selectMyGoodNumbers");
const QString kEquipPath = QStringLiteral("io-user/api/goodnumber/equipGoodNumber");

QString goodNumberKey(int kind, const QString &text)
{
    // The line break keeps the two halves apart: kind 1 with "23" and kind 12 with "3" would
    // otherwise both give "123". The text is a class key for m_numbers and a user id for
    // m_ownedData.
    return QString::number(kind) + QLatin1Char('\n') + text;
}

DevService::Reply goodNumberRefusal(const QString &msg)
{
    return DevService::plainReply(kGoodNumberRefused, nullptr, msg);
}

} // namespace

GoodNumberEndpoints &GoodNumberEndpoints::of(DevService &dev)
{
    auto *existing = dev.findChild<GoodNumberEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new GoodNumberEndpoints(dev);
}

GoodNumberEndpoints::GoodNumberEndpoints(DevService &dev) : QObject(&dev), m_dev(dev) {}

void GoodNumberEndpoints::setClasses(int kind, const Json &data)
{
    m_classes.insert(kind, data);
}

void GoodNumberEndpoints::setNumbers(int kind, const QString &rawClassify, const QList<Json> &numbers,
                                     PageShape shape)
{
    m_numbers.insert(goodNumberKey(kind, rawClassify), Numbers{numbers, shape});
}

std::int64_t GoodNumberEndpoints::addOwned(const QString &uid, int kind, const QString &number, bool active,
                                           const QString &bindGroupName)
{
    const std::int64_t id = m_nextId++;
    // gId starts empty even when a bindGroupName is given, so equip() sees no earlier group to
    // release for a fresh number. `active` is taken as given, and the user's other numbers keep
    // their marks.
    m_owned.append(Owned{id, uid, kind, number, active, QString(), bindGroupName});
    return id;
}

void GoodNumberEndpoints::setOwnedData(const QString &uid, int kind, const Json &data)
{
    m_ownedData.insert(goodNumberKey(kind, uid), data);
}

void GoodNumberEndpoints::setFailure(Endpoint endpoint, std::int64_t status, const QString &msg)
{
    // Status 0 means "no failure" and removes the entry, so the endpoint answers normally again.
    if (status == 0)
        m_failures.remove(int(endpoint));
    else
        m_failures.insert(int(endpoint), Failure{status, msg});
}

std::optional<GoodNumberEndpoints::Owned> GoodNumberEndpoints::owned(std::int64_t id) const
{
    for (const Owned &o : m_owned) {
        if (o.id == id)
            return o;
    }
    return std::nullopt;
}

std::optional<DevService::Reply> GoodNumberEndpoints::failureOf(Endpoint endpoint) const
{
    const auto it = m_failures.constFind(int(endpoint));
    if (it == m_failures.constEnd())
        return std::nullopt;
    return DevService::plainReply(it->status, nullptr, it->msg);
}

DevService::Reply GoodNumberEndpoints::page(const Json &params) const
{
    // A missing or non-numeric type becomes 0 here, which finds numbers only if some were seeded
    // under kind 0.
    const int kind = DevService::paramText(params, "type").toInt();
    const auto window = devservice_page::pageOf(params, {.noKey = "pageNum", .defaultSize = 1, .largestSize = 100});
    if (!window)
        return goodNumberRefusal(QStringLiteral("参数错误"));
    const auto it = m_numbers.constFind(goodNumberKey(kind, DevService::paramText(params, "classify")));
    // An unseeded class is no error: the default Numbers give a successful, empty page with total
    // 0 in the `records` shape.
    const Numbers numbers = it == m_numbers.constEnd() ? Numbers{} : *it;
    const Json records = window->of(numbers.numbers);
    // The total counts the whole class, not the page: with 25 numbers and a page size of 10 each
    // page says 25.
    const Json total = qint64(numbers.numbers.size());
    // The shapes wrap the same records differently. `list` puts them under "list" beside a null
    // "records" and carries no total, `dataRecords` nests them one object deeper, and `jsonText`
    // sends the object as a string that the client has to parse once more.
    switch (numbers.shape) {
    case PageShape::list:
        return DevService::plainReply(kGoodNumberOk, Json{{"records", nullptr}, {"list", records}});
    case PageShape::dataRecords:
        return DevService::plainReply(kGoodNumberOk,
                                      Json{{"data", Json{{"records", records}, {"total", total}}}});
    case PageShape::jsonText:
        return DevService::plainReply(kGoodNumberOk,
                                      Json(json_util::dump(Json{{"records", records}, {"total", total}})));
    case PageShape::records:
        break;
    }
    return DevService::plainReply(kGoodNumberOk, Json{{"records", records}, {"total", total}});
}

DevService::Reply GoodNumberEndpoints::mine(const DevService::Request &request)
{
    const Json params = request.params();
    const QString userId = DevService::paramText(params, "userId");
    if (userId.isEmpty() || AccountEndpoints::of(m_dev).callerOf(request, userId) != userId)
        return goodNumberRefusal(QStringLiteral("无权限"));
    const int kind = DevService::paramText(params, "type").toInt();
    // Data from setOwnedData() wins over m_owned, even when it is no list. equip() does not touch
    // it, so such an answer stays the same after an equip.
    if (const auto it = m_ownedData.constFind(goodNumberKey(kind, userId)); it != m_ownedData.constEnd())
        return DevService::plainReply(kGoodNumberOk, *it);
    Json list = Json::array();
    for (const Owned &o : m_owned) {
        if (o.uid == userId && o.kind == kind)
            list.push_back(Json{{"id", o.id},
                                {"number", o.number},
                                {"active", o.active},
                                {"bindGroupName", o.bindGroupName}});
    }
    return DevService::plainReply(kGoodNumberOk, list);
}

DevService::Reply GoodNumberEndpoints::equip(const DevService::Request &request)
{
    const Json params = request.params();
    const QString userId = DevService::paramText(params, "userId");
    if (userId.isEmpty() || AccountEndpoints::of(m_dev).callerOf(request, userId) != userId)
        return goodNumberRefusal(QStringLiteral("无权限"));
    bool idOk = false;
    const std::int64_t id = DevService::paramText(params, "id").toLongLong(&idOk);
    // An id that does not parse matches nothing, because idOk is part of the test. Another user's
    // number gets the same refusal as an unknown id.
    const auto it = std::find_if(m_owned.begin(), m_owned.end(),
                                 [&](const Owned &o) { return idOk && o.id == id && o.uid == userId; });
    if (it == m_owned.end())
        return goodNumberRefusal(QStringLiteral("靓号不存在"));
    if (it->kind == 2) {
        const QString gId = DevService::paramText(params, "gId");
        GroupEndpoints &groups = GroupEndpoints::of(m_dev);
        // The comparison relies on the GroupRole values rising with the rights, so that the owner
        // passes along with the admins.
        if (gId.isEmpty() || groups.roleOf(gId, userId) < GroupEndpoints::GroupRole::admin)
            return goodNumberRefusal(QStringLiteral("您不是该群的群主或管理员"));
        const Json group = groups.group(gId).value_or(Json::object());
        // A group shows one number: the one bound before lets go of it.
        for (Owned &o : m_owned) {
            // The search covers the numbers of all users, since another admin may have bound the
            // earlier one. Entries are changed in place and none is added or removed, so `it`
            // stays valid.
            if (o.kind == 2 && o.gId == gId && o.id != it->id) {
                o.gId.clear();
                o.bindGroupName.clear();
                o.active = false;
            }
        }
        // Moving a number from group 7 to group 9 first blanks group 7's groupNumber, or both
        // groups would show it. Binding it again to the same group skips this.
        if (!it->gId.isEmpty() && it->gId != gId)
            groups.updateGroup(it->gId, Json{{"groupNumber", ""}});
        it->gId = gId;
        it->bindGroupName = json_util::text(group, "g_name");
        it->active = true;
        groups.updateGroup(gId, Json{{"groupNumber", it->number}});
        return DevService::plainReply(kGoodNumberOk, nullptr, QStringLiteral("绑定成功"));
    }
    // One pass marks the chosen number and unmarks the user's other personal ones. Group numbers
    // keep their marks, as those follow the group binding.
    for (Owned &o : m_owned) {
        if (o.uid == userId && o.kind == 1)
            o.active = o.id == it->id;
    }
    // The profile read and the friend search answer the account number from the user record.
    if (std::optional<Json> record = m_dev.userRecord(userId)) {
        (*record)["accountNumber"] = it->number;
        // The record is held in two places, and both get the new number. A user without a record
        // still gets the success reply, with just the active marks changed.
        m_dev.setUserRecord(userId, *record);
        ContactEndpoints::of(m_dev).updateUser(*record);
    }
    return DevService::plainReply(kGoodNumberOk, nullptr, QStringLiteral("切换成功"));
}

std::optional<DevService::Reply> GoodNumberEndpoints::handle(const DevService::Request &request)
{
    if (request.path == kClassesPath) {
        // The seeded failure is tested before parameters and ownership, so it answers a malformed
        // request too, and a failing equip changes nothing.
        if (auto failure = failureOf(Endpoint::classes))
            return failure;
        const int kind = DevService::paramText(request.params(), "type").toInt();
        return DevService::plainReply(kGoodNumberOk, m_classes.value(kind, Json::array()));
    }
    if (request.path == kPagePath) {
        if (auto failure = failureOf(Endpoint::page))
            return failure;
        return page(request.params());
    }
    if (request.path == kMinePath) {
        if (auto failure = failureOf(Endpoint::mine))
            return failure;
        return mine(request);
    }
    if (request.path == kEquipPath) {
        if (auto failure = failureOf(Endpoint::equip))
            return failure;
        return equip(request);
    }
    return std::nullopt;
}
