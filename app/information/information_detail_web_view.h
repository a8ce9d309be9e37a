#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>

class QLabel;

// The page of one article: the bar "详情" with back, then the article's title and time as plain text. The
// desktop client has no web engine, so the page shows what it was opened with.
class InformationDetailWebView : public QWidget {
    Q_OBJECT
public:
    InformationDetailWebView(std::int64_t id, QString title, QString createTime, QWidget *parent = nullptr);

    std::int64_t id() const { return m_id; }
    const QString &title() const { return m_title; }
    const QString &createTime() const { return m_createTime; }

private:
    std::int64_t m_id;
    QString m_title;
    QString m_createTime;
};
