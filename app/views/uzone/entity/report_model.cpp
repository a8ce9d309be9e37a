#include "app/views/uzone/entity/report_model.h"

#include "app/provider/user_info_vm.h"

ReportModel ReportModel::createWithCurrentUser(const QString &toUserId, ReportWorkType workType,
                                               const QString &workId)
{
    ReportModel model;
    model.id = QStringLiteral("0");
    model.toUserId = toUserId;
    const QString uid = UserInfoVm::instance().currentUser().uid();
    model.userId = uid.isEmpty() ? QStringLiteral("0") : uid;
    model.workId = workId;
    model.workType = static_cast<std::int64_t>(workType);
    return model;
}

Json ReportModel::toJson() const
{
    Json json = Json::object();
    json["concreteProblem"] = concreteProblem;
    json["content"] = content;
    json["createTime"] = createTime;
    json["description"] = description;
    json["gid"] = gid;
    json["id"] = id;
    json["img"] = img;
    json["toUserId"] = toUserId;
    json["type"] = type;
    json["userId"] = userId;
    json["violationType"] = violationType;
    json["workId"] = workId;
    json["workType"] = workType;
    return json;
}
