/*
 * Builds the column that the login-area pages fill with their rows, and the small parts it is made
 * of. The constructor lays out the header and ends the column with a stretch; derived pages then
 * insert their widgets in front of that stretch. Each show ties the page to the navigator that
 * holds it now, and that navigator's stack changes decide whether the back button is visible.
 */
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
    m_back = auth_form_parts::backButton(QStringLiteral("authFormBack"), m_content);
    backRow->addWidget(m_back);
    backRow->addStretch(1);
    m_column->addLayout(backRow);
    m_column->addSpacing(24);

    m_title = auth_form_parts::title(title, QStringLiteral("authFormTitle"), m_content);
    m_column->addWidget(m_title);
    m_column->addSpacing(8);

    m_subtitle = auth_form_parts::subtitle(subtitle, QStringLiteral("authFormSubtitle"), m_content);
    m_subtitle->setWordWrap(true);
    m_column->addWidget(m_subtitle);
    // Hiding an empty subtitle drops its line, while the spacings of 8 and 28 around it stay.
    m_subtitle->setVisible(!subtitle.isEmpty());
    m_column->addSpacing(28);
    // Has to remain the last item: addToColumn() finds its insertion point by counting back from
    // the end.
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
        // The limit is 456 + 24 = 480 pixels. With stretches of 1, 100 and 1, a row 408 wide gives
        // the column about 400; a row 1000 wide stops it at 480 and leaves 260 on each side.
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
    // The position is counted anew because a spacing may have moved the stretch. Right after
    // construction there are 7 items with the stretch at 6: a spacing goes in at 6, the stretch
    // moves to 7, and the widget is inserted at 7, between the two.
    m_column->insertWidget(m_column->count() - 1, widget, 0, alignment);
}

void AuthFormPage::addMainButton(PillButton *button, int spacingBefore)
{
    button->setFixedHeight(kButtonHeight);
    // No alignment is passed, so the layout stretches the button over the column's width.
    addToColumn(button, spacingBefore);
}

QLabel *AuthFormPage::linkLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    return auth_form_parts::linkLabel(text, objectName, parent);
}

void AuthFormPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Done on show and not in the constructor, since the page may not be inside a navigator yet at
    // that point.
    auth_form_parts::followNavigator(this, m_watched, [this] { updateBackButton(); });
}

void AuthFormPage::updateBackButton()
{
    // Going back means leaving this page for one below it; a dialog or toast above it is no way back.
    Navigator *nav = Navigator::maybeOf(this);
    // Without a navigator the button stays hidden.
    m_back->setVisible(m_options.backButton && nav && nav->hasPageBelow(this));
}

namespace auth_form_parts {

QWidget *backButton(const QString &objectName, QWidget *parent)
{
    QWidget *back = FNavBar::backButton(parent);
    back->setObjectName(objectName);
    QSizePolicy policy = back->sizePolicy();
    // Lets the layout keep the button's space while it is hidden, so the title does not jump when
    // it appears.
    policy.setRetainSizeWhenHidden(true);
    back->setSizePolicy(policy);
    back->hide();
    return back;
}

QLabel *title(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    // Plain text keeps Qt from guessing the format: markup characters in the text are shown as
    // they are.
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(28);
    f.setBold(true);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, ThemeManager::currentTextColor());
    label->setPalette(p);
    return label;
}

QLabel *subtitle(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(14);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color:#999999;"));
    return label;
}

QLabel *linkLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::RichText);
    // The target "go" is only a placeholder that makes the text a link. The text is escaped first,
    // so "a<b" is shown literally and not parsed as markup.
    label->setText(QStringLiteral("<a href=\"go\" style=\"color:#0063FF;text-decoration:none;\">%1</a>")
                       .arg(text.toHtmlEscaped()));
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // A click then emits linkActivated for the page to handle, and no browser is opened.
    label->setOpenExternalLinks(false);
    QFont f = label->font();
    f.setPixelSize(14);
    label->setFont(f);
    return label;
}

void followNavigator(QWidget *page, QPointer<Navigator> &watched, const std::function<void()> &update)
{
    Navigator *nav = Navigator::maybeOf(page);
    // Reconnects only if the navigator has changed, so repeated shows do not pile up connections
    // that would run `update` several times per change.
    if (nav != watched) {
        // The null slot cuts whatever connections run from this signal to the page. `watched` is
        // tested because the old navigator may be gone, which ends its connections anyway.
        if (watched)
            QObject::disconnect(watched, &Navigator::stackChanged, page, nullptr);
        watched = nav;
        if (nav)
            QObject::connect(nav, &Navigator::stackChanged, page, update);
    }
    // Runs on every show, even with the same navigator or with none, so the state is right before
    // any stack change arrives.
    update();
}

} // namespace auth_form_parts
