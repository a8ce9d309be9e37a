/*
 * Stacks a navigation bar over one centred notice, with the notice text read from the current
 * locale once, at construction, so a label already built keeps its wording.
 */
#include "app/views/scanner_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/theme/theme_manager.h"
#include "l10n/s.h"

ScannerPage::ScannerPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ScannerPage"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_navBar = new FNavBar(S::current()->contact_scan(), this);
    page->addWidget(m_navBar);
    m_message = new QLabel(notice(), this);
    m_message->setObjectName(QStringLiteral("scannerNotice"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    QFont font = m_message->font();
    font.setPixelSize(16);
    m_message->setFont(font);
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::WindowText, ThemeManager::currentTextColor());
    m_message->setPalette(palette);
    // The stretch of 1 gives the label the height the bar leaves over, which puts its centred text
    // in the middle of that space.
    page->addWidget(m_message, 1);
}

QString ScannerPage::notice()
{
    return S::current()->scanner_desktop_unsupported();
}
