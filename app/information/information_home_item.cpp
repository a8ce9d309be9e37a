/*
 * Turns an article record into the card the list shows, and a tap on it into an opened detail
 * page; both paths fetch the record through Model::recordAt.
 */
#include "app/information/information_home_item.h"

#include "app/components/list/paged_record_model.h"
#include "app/information/information_detail_web_view.h"
#include "app/router/login_router.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/oss_image_util.h"

InformationHomeItem::InformationHomeItem(QWidget *context) : CoverCardDelegate(Shape::row, context) {}

std::optional<CoverCardDelegate::Card> InformationHomeItem::cardAt(const QModelIndex &index) const
{
    const InformationHomeEntity *article = Model::recordAt(index);
    if (!article)
        return std::nullopt;
    // Absent fields become empty text, so an article without cover or title still yields a card.
    return Card{article->cover.value_or(QString()), article->title.value_or(QString()),
                article->createTime.value_or(QString())};
}

QString InformationHomeItem::coverAddress(const QString &cover) const
{
    return OssImageUtil::convertUrl(cover);
}

void InformationHomeItem::openArticle(QWidget *context, const InformationHomeEntity &article)
{
    // Checked before the page is built, so a refused tap allocates nothing.
    if (!LoginRouter::ensureSignedIn(context))
        return;
    // A missing time is passed as "0" here, while the card gets empty text.
    auto *page = new InformationDetailWebView(article.id.value_or(0), article.title.value_or(QString()),
                                              article.createTime.value_or(QStringLiteral("0")));
    startDetached(RouterManager::navigateTo(context, page), "open an article");
}

void InformationHomeItem::open(QWidget *context, const QModelIndex &index)
{
    if (const InformationHomeEntity *article = Model::recordAt(index))
        openArticle(context, *article);
}
