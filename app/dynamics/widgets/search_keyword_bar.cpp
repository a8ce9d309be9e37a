/*
 * Builds a navigation row whose search box only displays the keyword: its inner field is read-only
 * and takes no focus. The bar filters the events of both the box and that field, so a mouse
 * release on either pops the page through the Navigator.
 */
#include "app/dynamics/widgets/search_keyword_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

#include "app/components/f_nav_bar.h"
#include "app/router/navigator.h"
#include "app/views/chat/search/search_history_box.h"

SearchKeywordBar::SearchKeywordBar(const QString &keyword, QWidget *parent) : QWidget(parent)
{
    setFixedHeight(FNavBar::preferredHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 5, 15, 5);
    row->setSpacing(8);
    row->addWidget(FNavBar::backButton(this));
    m_box = new SearchHistoryBox(this);
    m_box->setText(keyword);
    m_box->field()->setReadOnly(true);
    m_box->field()->setFocusPolicy(Qt::NoFocus);
    m_box->clearButton()->hide();
    m_box->setCursor(Qt::PointingHandCursor);
    m_box->installEventFilter(this);
    m_box->field()->installEventFilter(this);
    row->addWidget(m_box, 1);
}

bool SearchKeywordBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->maybePop();
        // The release is consumed even when no Navigator is found, so neither the box nor its
        // field handles it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
