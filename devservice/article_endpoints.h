#pragma once

#include <QList>
#include <QObject>

#include <optional>

#include "devservice/dev_service.h"

// The hot articles of the mall front. One instance per DevService, made on first use. Replies are plain.
//
//   GET  io-mall-front/api/front/article/hot/list {pageNum, pageSize, keyword}
//        data: page `pageNum` of the seeded articles whose "title" holds the keyword (all for an empty one),
//        a JSON list of the records as they were seeded; no caller needed
//
// Control route:
//   POST devservice/articles {articles: [record, ...]}   replaces the articles (records kept as sent, so a
//        test can seed one that readers must refuse); data {"seeded": n}
class ArticleEndpoints : public QObject {
    Q_OBJECT
public:
    static ArticleEndpoints &of(DevService &dev);

    // Answers the routes above; none for any other path.
    std::optional<DevService::Reply> handle(const DevService::Request &request);

    void setArticles(QList<Json> articles) { m_articles = std::move(articles); }

private:
    explicit ArticleEndpoints(DevService &dev);

    QList<Json> m_articles;
};
