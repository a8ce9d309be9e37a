#include "app/desktop/desktop_detail_navigator.h"

#include "app/desktop/desktop_workspace.h"

const QString DesktopDetailNavigator::placeholderKey = QStringLiteral("desktop-detail-empty");

DesktopDetailNavigator::DesktopDetailNavigator(QWidget *placeholder, std::optional<KeyedPage> page,
                                               CloseHandler onClose, QWidget *parent)
    : Navigator(parent), m_placeholder(placeholder), m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("desktopDetailNavigator"));
    desktop_workspace::markDetailPane(this);
    if (!m_placeholder)
        m_placeholder = new QWidget;
    connect(this, &Navigator::pageRemoved, this,
            [this](const QString &key, QWidget *) { onPageRemoved(key); });
    setPage(std::move(page));
}

DesktopDetailNavigator::~DesktopDetailNavigator()
{
    // Pages leaving with the pane are not the user closing them.
    m_alive = false;
}

void DesktopDetailNavigator::setPage(std::optional<KeyedPage> page)
{
    // The new selection is recorded first: the old page leaving because of it is no close.
    m_page = std::move(page);
    QList<KeyedPage> pages;
    QWidget *placeholder = m_placeholder;
    pages << KeyedPage{placeholderKey, [placeholder] { return placeholder; }};
    if (m_page)
        pages << *m_page;
    setPages(pages);
}

std::optional<QString> DesktopDetailNavigator::pageKey() const
{
    if (!m_page)
        return std::nullopt;
    return m_page->key;
}

void DesktopDetailNavigator::onPageRemoved(const QString &key)
{
    if (!m_alive || !m_page || key.isEmpty() || key != m_page->key)
        return;
    // The owner answers by dropping its selection; until it does, the pane is already on the placeholder.
    m_page.reset();
    if (m_onClose) {
        const CloseHandler onClose = m_onClose;
        onClose();
    }
}
