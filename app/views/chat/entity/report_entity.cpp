#include "app/views/chat/entity/report_entity.h"

#include <initializer_list>

namespace {

QString textOf(const Json &json, const char *key)
{
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

bool flagOf(const Json &json, const char *key)
{
    const auto it = json.find(key);
    return it != json.end() && it->is_boolean() && it->get<bool>();
}

ReportEntity reason(const char *title, const char *content, std::initializer_list<const char *> categories)
{
    ReportEntity entity;
    entity.title = QString::fromUtf8(title);
    entity.content = QString::fromUtf8(content);
    QList<ReportCategoryEntity> list;
    for (const char *category : categories)
        list.append(ReportCategoryEntity{QString::fromUtf8(category), false});
    entity.category = std::move(list);
    return entity;
}

} // namespace

Json ReportCategoryEntity::toJson() const
{
    Json json = Json::object();
    json["title"] = title;
    json["check"] = check;
    return json;
}

ReportCategoryEntity ReportCategoryEntity::fromJson(const Json &json)
{
    return ReportCategoryEntity{textOf(json, "title"), flagOf(json, "check")};
}

Json ReportEntity::toJson() const
{
    Json json = Json::object();
    json["title"] = title;
    json["content"] = content;
    if (category) {
        Json list = Json::array();
        for (const ReportCategoryEntity &item : *category)
            list.push_back(item.toJson());
        json["category"] = std::move(list);
    }
    json["check"] = check;
    return json;
}

ReportEntity ReportEntity::fromJson(const Json &json)
{
    ReportEntity entity;
    entity.title = textOf(json, "title");
    entity.content = textOf(json, "content");
    const auto it = json.find("category");
    if (it != json.end() && it->is_array()) {
        QList<ReportCategoryEntity> list;
        for (const Json &item : *it)
            if (item.is_object())
                list.append(ReportCategoryEntity::fromJson(item));
        entity.category = std::move(list);
    }
    entity.check = flagOf(json, "check");
    return entity;
}

QList<ReportEntity> report_reasons::build()
{
    QList<ReportEntity> reasons{
        reason("侮辱谩骂、网络暴力",
               "对话中可能含有针对他人进行谩骂攻击、恶意诽谤/揣度、侮辱讽刺，涉嫌侵犯他人隐私的网络行为。",
               {"侮辱谩骂", "网暴我", "网暴他人"}),
        reason("传播色情资源", "对话中可能含有展示或隐晦表达淫秽色情、诱惑诱导性交友、渲染低级味的内容。",
               {"色情裸露内容", "引导线下交易", "传播色情链接"}),
        reason("违法犯罪", "对话中可能含有管制枪械、刀具、违禁品、毒品、以及赌博相关、野生动植物相关内容。",
               {"违禁品", "赌博赌球", "其他违规"}),
        reason("不实信息",
               "对话中可能含有虚假信息，包含但不限于对社会新闻事件或专业领域知识的不实阐述、错误解读。",
               {"虚拟虚假时实", "疑似虚假知识"}),
        reason(
            "涉嫌诈骗",
            "对话中可能含有通过推荐养老产品、虚假宣传、冒充身份、虚假感情、理财推荐等虚构事实或者隐瞒真相的"
            "形式诱导产生财产损失的内容。",
            {"养老诈骗", "引流欺诈", "情感诈骗", "仿冒欺诈", "财经诈骗", "欺诈青少年", "其他诈骗"}),
        reason("政治敏感",
               "对话中可能含有非权威媒体发布有关政治的争议，有关国防、外交政策等方面的重大分歧等相关内容。",
               {"涉政不实信息", "涉政不当言论"}),
        reason("违规卖货、假冒商品", "可能含有虚假营销、夸张宣传、售卖假冒商品等有关售卖及违规广告的内容。",
               {"售假卖假", "虚假/夸大宣传", "违规广告", "违规问诊开药"}),
        reason("青少年相关",
               "对话中可能含有青少年抽烟、喝酒等不文明行为，侵害青少年身心健康以及青少年低俗相关内容。",
               {"青少年低俗", "青少年不良行为"}),
        reason("危害人身安全",
               "对话中可能含有宣扬展示自杀/自残场景、教唆他人自杀或其他容易造成人身伤害危险行为。",
               {"危险行为", "自杀/自残"}),
        ReportEntity{QString::fromUtf8("此账号可能被盗用了"), QString(), std::nullopt, false},
        reason(
            "以上没有我想举报的类型",
            "对话中，可能含有针对谩骂他人进行谩骂攻击、恶意诽谤/揣度、侮辱讽刺，涉嫌侵犯他人隐私的网暴行为",
            {"引人不适", "血腥/恐怖/暴力", "价值观导向不良", "其他"}),
    };
    reasons.first().check = true;
    return reasons;
}
