/*
 * Stacks a navigation bar with the given title above a centred note that names the same title.
 */
#include "app/components/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "l10n/s.h"

PlaceholderPage::PlaceholderPage(const QString &title, QWidget *parent) : QWidget(parent), m_title(title)
{
    setObjectName(QStringLiteral("placeholderPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_navBar = new FNavBar(title, this);
    layout->addWidget(m_navBar);
    auto *note = new QLabel(S::current()->placeholder_coming(title), this);
    note->setObjectName(QStringLiteral("placeholderNote"));
    // Keeps any markup in the title literal.
    note->setTextFormat(Qt::PlainText);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    // The stretch of 1 gives the note the height left below the bar, so its text sits in the
    // middle.
    layout->addWidget(note, 1);
}
