#include "app/components/f_nav_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include "app/components/elided_label.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/router/routes.h"
#include "app/styles/f_style.h"
#include "app/styles/font_scale.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "l10n/s.h"

namespace {
constexpr int kBackGlyph = 0xE65C;
constexpr double kBackGlyphSize = 17;
constexpr int kHorizontalPadding = 12;
constexpr int kDefaultTitleSpacing = 16;
// Marks the back buttons made here: the colour their glyph was last drawn in by a bar (none at first).
constexpr const char *kBackGlyphColour = "fNavBarBackGlyphColour";

QToolButton *makeBackButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("navBack"));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    if (FStyle::hasIconGlyph(kBackGlyph)) {
        button->setIcon(FStyle::iconfont(kBackGlyph, kBackGlyphSize));
        button->setIconSize(QSize(int(kBackGlyphSize), int(kBackGlyphSize)));
    } else {
        button->setText(QStringLiteral("‹"));
    }
    button->setProperty(kBackGlyphColour, QVariant::fromValue(QColor()));
    button->setFixedSize(40, 40);
    QObject::connect(button, &QToolButton::clicked, button, [button]() {
        if (Navigator *nav = Navigator::maybeOf(button))
            nav->maybePop();
    });
    return button;
}

// A back button made here takes the bar's text colour; the glyph is drawn again only when it changes.
void tintBackButton(QWidget *widget, const QColor &foreground)
{
    auto *button = qobject_cast<QToolButton *>(widget);
    if (!button || !button->property(kBackGlyphColour).isValid())
        return;
    if (button->property(kBackGlyphColour).value<QColor>() == foreground)
        return;
    button->setProperty(kBackGlyphColour, foreground);
    if (FStyle::hasIconGlyph(kBackGlyph)) {
        button->setIcon(FStyle::iconfont(kBackGlyph, kBackGlyphSize, foreground));
    } else {
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, foreground);
        button->setPalette(palette);
    }
}
} // namespace

FNavBar::FNavBar(const QString &title, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fNavBar"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(preferredHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // A peer's or group's name: emoji in colour, and cut with an ellipsis where the actions leave too little
    // room.
    m_title = new ElidedLabel(title, this);
    m_title->setObjectName(QStringLiteral("navTitle"));
    m_title->setTextFormat(Qt::PlainText);
    // 18 px plus the font-size offset, now and after every change of it.
    font_scale::tag(m_title, 18);
    m_title->installEventFilter(this);

    m_actionBox = new QWidget(this);
    m_actionLayout = new QHBoxLayout(m_actionBox);
    m_actionLayout->setContentsMargins(0, 0, 0, 0);
    m_actionLayout->setSpacing(4);

    m_implied = makeBackButton(this);
    m_implied->setObjectName(QStringLiteral("navImpliedBack"));
    m_implied->hide();
}

QWidget *FNavBar::backButton(QWidget *parent)
{
    return makeBackButton(parent);
}

void FNavBar::setTitle(const QString &title)
{
    m_title->setText(title);
    relayout();
}

QString FNavBar::title() const
{
    return m_title->text();
}

void FNavBar::setCenterTitle(bool center)
{
    m_centerTitle = center;
    relayout();
}

void FNavBar::setAutomaticallyImplyLeading(bool imply)
{
    m_implyLeading = imply;
    updateImpliedLeading();
}

void FNavBar::setLeading(QWidget *leading)
{
    if (m_leading == leading)
        return;
    delete m_leading.data();
    m_leading = leading;
    if (leading) {
        leading->setParent(this);
        leading->show();
    }
    updateImpliedLeading();
}

QWidget *FNavBar::leading() const
{
    return m_leading.data();
}

void FNavBar::setActions(const QList<QWidget *> &actions)
{
    for (const auto &old : std::as_const(m_actions))
        delete old.data();
    m_actions.clear();
    for (QWidget *a : actions) {
        m_actions << a;
        m_actionLayout->addWidget(a);
        a->show();
    }
    relayout();
}

QList<QWidget *> FNavBar::actions() const
{
    QList<QWidget *> list;
    for (const auto &a : m_actions) {
        if (a)
            list << a.data();
    }
    return list;
}

QWidget *FNavBar::impliedLeading() const
{
    return m_implied->isHidden() ? nullptr : m_implied;
}

QSize FNavBar::sizeHint() const
{
    return QSize(QWIDGETSIZE_MAX, preferredHeight);
}

void FNavBar::updateImpliedLeading()
{
    // The toolkit's own back arrow: only without a leading control, and only while there is an entry
    // below this bar's own to go back to. What lies above it (a dialog over the first page) gives no arrow.
    bool show = false;
    if (!m_leading && m_implyLeading) {
        if (Navigator *nav = Navigator::maybeOf(this)) {
            const QList<QWidget *> entries = nav->widgets();
            qsizetype own = -1;
            for (qsizetype i = 0; i < entries.size() && own < 0; ++i) {
                if (entries[i] == this || entries[i]->isAncestorOf(this))
                    own = i;
            }
            show = own >= 0 ? own > 0 : nav->canPop() && nav->depth() > 1;
        }
    }
    m_implied->setVisible(show);
    relayout();
}

void FNavBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Navigator *nav = Navigator::maybeOf(this);
    if (nav != m_watchedNavigator) {
        if (m_watchedNavigator)
            disconnect(m_watchedNavigator, &Navigator::stackChanged, this, nullptr);
        m_watchedNavigator = nav;
        if (nav)
            connect(nav, &Navigator::stackChanged, this, &FNavBar::updateImpliedLeading);
    }
    updateImpliedLeading();
}

void FNavBar::resizeEvent(QResizeEvent *)
{
    relayout();
}

void FNavBar::relayout()
{
    const int h = height();
    int left = kHorizontalPadding;
    QWidget *lead = m_leading ? m_leading.data() : (m_implied->isHidden() ? nullptr : m_implied);
    if (lead) {
        // The control's own size limits win over its hint (a fixed 40 × 40 button hints smaller): placing
        // it by the hint would centre a box it then overflows downwards.
        const QSize s = lead->sizeHint()
                            .expandedTo(lead->minimumSize())
                            .boundedTo(lead->maximumSize())
                            .boundedTo(QSize(width() / 3, h));
        lead->setGeometry(left, (h - s.height()) / 2, s.width(), s.height());
        // The title sits right against a given leading control.
        left += s.width() + (m_leading ? -1 : kDefaultTitleSpacing);
    } else {
        left = kDefaultTitleSpacing;
    }

    const QSize actionSize = m_actionBox->sizeHint();
    const int right = width() - kHorizontalPadding - actionSize.width();
    m_actionBox->setGeometry(right, (h - actionSize.height()) / 2, actionSize.width(), actionSize.height());

    const int titleWidth = std::min(m_title->sizeHint().width(), std::max(0, right - left));
    if (m_centerTitle) {
        // Centred in the bar, but never under the leading control or the actions.
        int x = (width() - titleWidth) / 2;
        x = std::clamp(x, left, std::max(left, right - titleWidth));
        m_title->setGeometry(x, 0, titleWidth, h);
    } else {
        m_title->setGeometry(left, 0, titleWidth, h);
    }
    m_title->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
}

void FNavBar::paintEvent(QPaintEvent *)
{
    // The app bar has its own colours in each theme (white on black in dark, black on white in light).
    QColor background = palette().color(QPalette::Base);
    QColor foreground = palette().color(QPalette::WindowText);
    if (ThemeManager *themes = ThemeManager::instance()) {
        background = themes->currentTheme().appBarBackground;
        foreground = themes->currentTheme().appBarForeground;
    }
    if (m_title->palette().color(QPalette::WindowText) != foreground) {
        QPalette titlePalette = m_title->palette();
        titlePalette.setColor(QPalette::WindowText, foreground);
        m_title->setPalette(titlePalette);
    }
    tintBackButton(m_implied, foreground);
    tintBackButton(m_leading.data(), foreground);
    QPainter p(this);
    p.fillRect(rect(), background);
}

bool FNavBar::eventFilter(QObject *watched, QEvent *event)
{
    // A title of another size needs another width.
    if (watched == m_title && event->type() == QEvent::FontChange)
        relayout();
    if (watched == m_title && event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton && m_title->rect().contains(me->position().toPoint())) {
            emit titleTapped();
            onTitleTap();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FNavBar::onTitleTap()
{
    // A signed-in user (one with a phone number) never gets the login entrance.
    if (UserInfoVm::instance().currentUser().phone.has_value())
        return;
    if (title() != S::current()->please_login_tip())
        return;
    startDetached(
        [](QPointer<FNavBar> bar) -> QCoro::Task<void> {
            if (!bar)
                co_return;
            // The login page comes from the route table, whose pages the app root registers.
            QWidget *login = app_index::onGenerateRoute(QStringLiteral("/login"));
            auto opened = RouterManager::navigateTo(bar, login); // docs/coroutines.md
            co_await std::move(opened);
        }(this),
        "FNavBar: open login");
}
