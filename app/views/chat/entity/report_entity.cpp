/*
 * Holds the fixed table of report reasons, builds the selectable list from it and maps recorded
 * texts back to catalogue texts. The table is flat: build() nests its rows into reasons with
 * sub-categories, while shown() searches it row by row. The entities carry the recorded text as
 * their title, so a display text has to be looked up through shown(). Their JSON readers are
 * tolerant and replace unusable values with defaults instead of throwing.
 */
#include "app/views/chat/entity/report_entity.h"

#include "l10n/s.h"

namespace {

// The chat's list holds the first eleven reasons.
constexpr qsizetype kChatReasonCount = 11;

// A missing key and a value that is not a string both read as an empty text, so the caller cannot
// tell them apart.
QString textOf(const Json &json, const char *key)
{
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Only a JSON true counts: the text "true", the number 1 and a missing key read as false.
bool flagOf(const Json &json, const char *key)
{
    const auto it = json.find(key);
    return it != json.end() && it->is_boolean() && it->get<bool>();
}

// The reasons and their sub-categories in list order, each a reason followed by its sub-categories. The
// value is the text the service records for the choice, in the service's language whatever the user's
// language; what the user sees is the catalogue text, read when it is shown.
enum class Row { Reason, ReasonAlone, Category };
using Text = QString (S::*)() const;
// `row` decides how build() nests the entry. `explanation` and `shownExplanation` must be set
// together, because shown() calls the second whenever a value matches the first. The catalogue
// texts are member pointers, so the constant table needs no S object.
struct Entry {
    Row row;
    const char *value;
    Text shown;
    const char *explanation = nullptr; // the service's form of the reason's explanation
    Text shownExplanation = nullptr;
};

// Row order carries the structure: a Category belongs to the nearest reason above it, and that
// reason must be a Reason row, since a ReasonAlone row gets no list to append to. The first row
// must be a reason as well. Adding or moving a reason among the first eleven changes which ones
// build() returns.
constexpr Entry kEntries[] = {
    // clang-format off
    {Row::Reason, "侮辱谩骂、网络暴力", &S::report_reason_abuse,
     "对话中可能含有针对他人进行谩骂攻击、恶意诽谤/揣度、侮辱讽刺，涉嫌侵犯他人隐私的网络行为。", &S::report_reason_abuse_tip},
    {Row::Category, "侮辱谩骂", &S::report_cat_insult},
    {Row::Category, "网暴我", &S::report_cat_bullied_me},
    {Row::Category, "网暴他人", &S::report_cat_bullied_others},
    {Row::Reason, "传播色情资源", &S::report_reason_porn,
     "对话中可能含有展示或隐晦表达淫秽色情、诱惑诱导性交友、渲染低级味的内容。", &S::report_reason_porn_tip},
    {Row::Category, "色情裸露内容", &S::report_cat_nudity},
    {Row::Category, "引导线下交易", &S::report_cat_offline_deal},
    {Row::Category, "传播色情链接", &S::report_cat_porn_link},
    {Row::Reason, "违法犯罪", &S::report_reason_crime,
     "对话中可能含有管制枪械、刀具、违禁品、毒品、以及赌博相关、野生动植物相关内容。", &S::report_reason_crime_tip},
    {Row::Category, "违禁品", &S::report_cat_prohibited},
    {Row::Category, "赌博赌球", &S::report_cat_gambling},
    {Row::Category, "其他违规", &S::report_cat_other_violation},
    {Row::Reason, "不实信息", &S::report_reason_false_info,
     "对话中可能含有虚假信息，包含但不限于对社会新闻事件或专业领域知识的不实阐述、错误解读。", &S::report_reason_false_info_tip},
    {Row::Category, "虚拟虚假时实", &S::report_cat_false_news},
    {Row::Category, "疑似虚假知识", &S::report_cat_false_knowledge},
    {Row::Reason, "涉嫌诈骗", &S::report_reason_fraud,
     "对话中可能含有通过推荐养老产品、虚假宣传、冒充身份、虚假感情、理财推荐等虚构事实或者隐瞒真相的形式诱导产生财产损失的内容。",
     &S::report_reason_fraud_tip},
    {Row::Category, "养老诈骗", &S::report_cat_elderly_fraud},
    {Row::Category, "引流欺诈", &S::report_cat_lure_fraud},
    {Row::Category, "情感诈骗", &S::report_cat_romance_fraud},
    {Row::Category, "仿冒欺诈", &S::report_cat_impostor_fraud},
    {Row::Category, "财经诈骗", &S::report_cat_finance_fraud},
    {Row::Category, "欺诈青少年", &S::report_cat_minor_fraud},
    {Row::Category, "其他诈骗", &S::report_cat_other_fraud},
    {Row::Reason, "政治敏感", &S::report_reason_political,
     "对话中可能含有非权威媒体发布有关政治的争议，有关国防、外交政策等方面的重大分歧等相关内容。", &S::report_reason_political_tip},
    {Row::Category, "涉政不实信息", &S::report_cat_political_false},
    {Row::Category, "涉政不当言论", &S::report_cat_political_improper},
    {Row::Reason, "违规卖货、假冒商品", &S::report_reason_fake_goods,
     "可能含有虚假营销、夸张宣传、售卖假冒商品等有关售卖及违规广告的内容。", &S::report_reason_fake_goods_tip},
    {Row::Category, "售假卖假", &S::report_cat_sell_fakes},
    {Row::Category, "虚假/夸大宣传", &S::report_cat_false_ads},
    {Row::Category, "违规广告", &S::report_cat_illegal_ads},
    {Row::Category, "违规问诊开药", &S::report_cat_illegal_medical},
    {Row::Reason, "青少年相关", &S::report_reason_minors,
     "对话中可能含有青少年抽烟、喝酒等不文明行为，侵害青少年身心健康以及青少年低俗相关内容。", &S::report_reason_minors_tip},
    {Row::Category, "青少年低俗", &S::report_cat_minor_vulgar},
    {Row::Category, "青少年不良行为", &S::report_cat_minor_misconduct},
    {Row::Reason, "危害人身安全", &S::report_reason_safety,
     "对话中可能含有宣扬展示自杀/自残场景、教唆他人自杀或其他容易造成人身伤害危险行为。", &S::report_reason_safety_tip},
    {Row::Category, "危险行为", &S::report_cat_dangerous},
    {Row::Category, "自杀/自残", &S::report_cat_self_harm},
    {Row::ReasonAlone, "此账号可能被盗用了", &S::report_reason_account_stolen},
    {Row::Reason, "以上没有我想举报的类型", &S::report_reason_none_above,
     "对话中，可能含有针对谩骂他人进行谩骂攻击、恶意诽谤/揣度、侮辱讽刺，涉嫌侵犯他人隐私的网暴行为", &S::report_reason_none_above_tip},
    {Row::Category, "引人不适", &S::report_cat_disturbing},
    {Row::Category, "血腥/恐怖/暴力", &S::report_cat_gore},
    {Row::Category, "价值观导向不良", &S::report_cat_bad_values},
    {Row::Category, "其他", &S::reason_scene_hint_3},
    // The live room's list names one reason its own way.
    {Row::ReasonAlone, "未成年相关", &S::report_reason_underage},
    // clang-format on
};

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
    // No list leaves the key out, while an empty list is written as [] and reads back as an empty
    // list.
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
    // A missing, null or non-array value leaves the category absent. Elements that are not objects
    // are skipped, so [{"title": "a"}, 3] gives one sub-category.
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
    QList<ReportEntity> reasons;
    for (const Entry &entry : kEntries) {
        // Only a row that would start a twelfth reason ends the loop. Category rows pass this
        // check, so the eleventh reason still receives its four sub-categories.
        if (entry.row != Row::Category && reasons.size() == kChatReasonCount)
            break;
        // Both last() and the dereferenced list rely on the table order: a Reason row must already
        // have added an entry with a list.
        if (entry.row == Row::Category) {
            reasons.last().category->append(ReportCategoryEntity{QString::fromUtf8(entry.value), false});
            continue;
        }
        ReportEntity reason;
        reason.title = QString::fromUtf8(entry.value);
        if (entry.explanation)
            reason.content = QString::fromUtf8(entry.explanation);
        // The list has to exist, though empty, before the Category rows that follow. A ReasonAlone
        // row keeps it absent, which marks a reason without sub-categories.
        if (entry.row == Row::Reason)
            reason.category = QList<ReportCategoryEntity>();
        reasons.append(std::move(reason));
    }
    // The table starts with a reason, so the list is not empty here.
    reasons.first().check = true;
    return reasons;
}

// Searches the whole table, past the point where build() stops, so "未成年相关" is also found although
// build() does not offer it. The first matching row wins, which means a recorded text should
// appear once. For example, "赌博赌球" passes the rows above it and returns the report_cat_gambling
// text.
QString report_reasons::shown(const QString &value)
{
    for (const Entry &entry : kEntries) {
        if (value == QString::fromUtf8(entry.value))
            return (S::current()->*entry.shown)();
        if (entry.explanation && value == QString::fromUtf8(entry.explanation))
            return (S::current()->*entry.shownExplanation)();
    }
    return value;
}
