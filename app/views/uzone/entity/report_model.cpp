/*
 * Builds a report about a piece of work and turns it into JSON, with the reporter taken from the
 * shared user state at the moment of creation.
 */
#include "app/views/uzone/entity/report_model.h"

#include "app/provider/user_info_vm.h"

ReportModel ReportModel::createWithCurrentUser(const QString &toUserId, ReportWorkType workType,
                                               const QString &workId)
{
    ReportModel model;
    model.toUserId = toUserId;
    // Read once, so a later change of account does not alter a report already built.
    const QString me = UserInfoVm::instance().currentUser().uid();
    model.userId = me.isEmpty() ? QStringLiteral("0") : me;
    model.workId = workId;
    model.workType = static_cast<std::int64_t>(workType);
    return model;
}

Json ReportModel::toJson() const
{
    Json out = Json::object();
    const auto put = [&out](const char *key, const QString &value) { out[key] = value.toStdString(); };
    put("concreteProblem", concreteProblem);
    put("content", content);
    put("createTime", createTime);
    put("description", description);
    put("gid", gid);
    put("id", id);
    put("img", img);
    put("toUserId", toUserId);
    put("type", type);
    put("userId", userId);
    put("violationType", violationType);
    put("workId", workId);
    // Goes out as a JSON number, for example 3 for quanzi, while the other keys, ids included, are
    // strings.
    out["workType"] = workType;
    return out;
}
