#include "app/views/auth/widgets/auth_form_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/desktop/desktop_login_layout.h"
#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"
#include "app/views/auth/widgets/pill_button.h"

AuthFormPage::AuthFormPage(const QString &title, const QString &subtitle, Options options, QWidget *parent)
    : QWidget(parent), m_options(options)
{
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("authFormColumn"));
    m_content->setAutoFillBackground(true);
    QPalette pal = m_content->palette();
    pal.setColor(QPalette::Window, ThemeManager::currentCardColor());
    m_content->setPalette(pal);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(16, 16, 16, 24);
    m_column->setSpacing(0);

    auto *backRow = new QHBoxLayout;
    backRow->setContentsMargins(0, 0, 0, 0);
    m_back = FNavBar::backButton(m_content);
    m_back->setObjectName(QStringLiteral("authFormBack"));
    // Hidden but keeping its room, so the form does not move when the page can go back.
    QSizePolicy backPolicy = m_back->sizePolicy();
    backPolicy.setRetainSizeWhenHidden(true);
    m_back->setSizePolicy(backPolicy);
    m_back->hide();
    backRow->addWidget(m_back);
    backRow->addStretch(1);
    m_column->addLayout(backRow);
    m_column->addSpacing(24);

    m_title = new QLabel(title, m_content);
    m_title->setObjectName(QStringLiteral("authFormTitle"));
    m_title->setTextFormat(Qt::PlainText);
    QFont tf = m_title->font();
    tf.setPixelSize(28);
    tf.setBold(true);
    m_title->setFont(tf);
    QPalette tp = m_title->palette();
    tp.setColor(QPalette::WindowText, ThemeManager::currentTextColor());
    m_title->setPalette(tp);
    m_column->addWidget(m_title);
    m_column->addSpacing(8);

    m_subtitle = new QLabel(subtitle, m_content);
    m_subtitle->setObjectName(QStringLiteral("authFormSubtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    QFont sf = m_subtitle->font();
    sf.setPixelSize(14);
    m_subtitle->setFont(sf);
    m_subtitle->setStyleSheet(QStringLiteral("color:#999999;"));
    m_column->addWidget(m_subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    m_column->addSpacing(28);
    m_column->addStretch(1);

    auto *layout = new QStackedLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_options.loginFrame) {
        m_frame = new DesktopLoginLayout(DesktopLoginLayout::scrollableForm(m_content));
        layout->addWidget(m_frame);
    } else {
        // Outside the login frame the column keeps the frame's width, centred on the card colour.
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("authFormPage"));
        page->setAutoFillBackground(true);
        page->setPalette(pal);
        auto *row = new QHBoxLayout(page);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        QWidget *scroll = DesktopLoginLayout::scrollableForm(m_content);
        scroll->setMaximumWidth(kColumnMaxWidth + 24);
        row->addStretch(1);
        row->addWidget(scroll, 100);
        row->addStretch(1);
        layout->addWidget(page);
    }
}

QString AuthFormPage::title() const
{
    return m_title->text();
}

void AuthFormPage::addToColumn(QWidget *widget, int spacingBefore, Qt::Alignment alignment)
{
    widget->setParent(m_content);
    // The last item is the stretch that keeps the column at the top.
    const int at = m_column->count() - 1;
    if (spacingBefore > 0)
        m_column->insertSpacing(at, spacingBefore);
    m_column->insertWidget(m_column->count() - 1, widget, 0, alignment);
}

void AuthFormPage::addMainButton(PillButton *button, int spacingBefore)
{
    button->setFixedHeight(kButtonHeight);
    addToColumn(button, spacingBefore);
}

QLabel *AuthFormPage::linkLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<a href=\"go\" style=\"color:#0063FF;text-decoration:none;\">%1</a>")
                       .arg(text.toHtmlEscaped()));
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setOpenExternalLinks(false);
    QFont f = label->font();
    f.setPixelSize(14);
    label->setFont(f);
    return label;
}

void AuthFormPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Navigator *nav = Navigator::maybeOf(this);
    if (nav != m_watched) {
        if (m_watched)
            disconnect(m_watched, &Navigator::stackChanged, this, nullptr);
        m_watched = nav;
        if (nav)
            connect(nav, &Navigator::stackChanged, this, &AuthFormPage::updateBackButton);
    }
    updateBackButton();
}

void AuthFormPage::updateBackButton()
{
    // Going back means leaving this page for one below it; a dialog or toast above it is no way back.
    Navigator *nav = Navigator::maybeOf(this);
    m_back->setVisible(m_options.backButton && nav && nav->hasPageBelow(this));
}
