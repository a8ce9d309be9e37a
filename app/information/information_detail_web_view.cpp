/*
 * Builds the page once, in the constructor: a navigation bar with a back button, then the title
 * and the time below it. The widgets are children of the view, so Qt frees them with it.
 */
#include "app/information/information_detail_web_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include <utility>

#include "app/components/f_nav_bar.h"
#include "l10n/s.h"

InformationDetailWebView::InformationDetailWebView(std::int64_t id, QString title, QString createTime,
                                                   QWidget *parent)
    : QWidget(parent), m_id(id), m_title(std::move(title)), m_createTime(std::move(createTime))
{
    setObjectName(QStringLiteral("InformationDetailWebView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new FNavBar(S::current()->circle_detail(), this);
    bar->setLeading(FNavBar::backButton());
    column->addWidget(bar);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(8);
    // Reads the member, because the title parameter has already been moved from.
    auto *heading = new QLabel(m_title, this);
    heading->setObjectName(QStringLiteral("article-title"));
    // By default QLabel detects markup and renders it; plain text shows the title's characters as
    // they are.
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    QFont font = heading->font();
    font.setPixelSize(18);
    font.setBold(true);
    heading->setFont(font);
    body->addWidget(heading);
    auto *time = new QLabel(m_createTime, this);
    time->setObjectName(QStringLiteral("article-time"));
    time->setTextFormat(Qt::PlainText);
    time->setStyleSheet(QStringLiteral("color: #999999;"));
    body->addWidget(time);
    // Takes up the spare height, so the title and time stay at the top.
    body->addStretch(1);
    column->addLayout(body, 1);
}
