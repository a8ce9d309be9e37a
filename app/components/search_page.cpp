/*
 * Builds a search page from a bar (back control, query field, action label) over a body that the
 * owner can swap. User input leaves as signals: return gives submitted(), typing gives edited(),
 * and a left release on the label gives actionTapped(). The column layout always ends in one item,
 * the body or a stretch, and setBody() relies on that.
 */
#include "app/components/search_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/theme/theme_manager.h"

SearchPage::SearchPage(const QString &actionText, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SearchPage"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setFixedHeight(FNavBar::preferredHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 6, 10, 6);
    row->setSpacing(6);
    m_back = FNavBar::backButton(bar);
    row->addWidget(m_back);
    m_field = new QLineEdit(bar);
    m_field->setObjectName(QStringLiteral("searchPageField"));
    m_field->setFrame(false);
    m_field->setClearButtonEnabled(true);
    m_field->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border-radius: 6px; padding: 4px 8px; }")
            .arg(ThemeManager::currentCardColor().name(), ThemeManager::currentTextColor().name()));
    row->addWidget(m_field, 1);
    m_action = new QLabel(actionText, bar);
    m_action->setObjectName(QStringLiteral("searchPageAction"));
    m_action->setTextFormat(Qt::PlainText);
    m_action->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so its mouse events pass through eventFilter() of this page.
    m_action->installEventFilter(this);
    row->addWidget(m_action);
    m_column->addWidget(bar);
    m_column->addStretch(1);

    connect(m_field, &QLineEdit::returnPressed, this, [this] { emit submitted(m_field->text()); });
    // textEdited fires for the user's changes only, so an owner that fills the field with
    // setText() does not set off edited().
    connect(m_field, &QLineEdit::textEdited, this, &SearchPage::edited);
}

void SearchPage::setBody(QWidget *body)
{
    if (m_body == body)
        return;
    // The old body lives until control is back in the event loop, so one of its own signal
    // handlers may call setBody().
    if (m_body)
        m_body->deleteLater();
    m_body = body;
    // The layout holds the bar and then the body, or a stretch in place of an empty body.
    delete m_column->takeAt(m_column->count() - 1);
    if (body)
        m_column->addWidget(body, 1);
    else
        m_column->addStretch(1);
}

void SearchPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Focus is taken on the first show only; a page shown again leaves the focus as it is.
    if (!m_focused) {
        m_focused = true;
        m_field->setFocus();
    }
}

bool SearchPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_action && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        emit actionTapped();
        // The release ends here and does not reach the label.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
