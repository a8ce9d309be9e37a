#include "app/views/auth/login_form_placeholder.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/desktop/desktop_login_layout.h"

QWidget *loginFormPlaceholder(const QString &title)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(16);
    // The bar brings the back arrow while the page can go back (the code login over the password login).
    column->addWidget(new FNavBar(title, content));
    auto *note = new QLabel(QStringLiteral("「%1」将在后续版本中提供").arg(title), content);
    note->setObjectName(QStringLiteral("placeholderNote"));
    note->setTextFormat(Qt::PlainText);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addStretch(1);
    return DesktopLoginLayout::scrollableForm(content);
}
