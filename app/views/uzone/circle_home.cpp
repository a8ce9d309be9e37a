/*
 * Switches between a page of two feeds and the home of one chosen circle. m_pages holds the tabs'
 * page and, while a circle is chosen, a CircleSortHome next to it; m_feeds inside the tabs' page
 * holds the feeds. setChosenCircle is the one place that swaps them, called by the change panel
 * and by the circle home itself, and it drops the feeds on the way out and rebuilds them on the
 * way back. m_tab survives the swap, so the same tab returns. The publish button floats over the
 * tabs' page outside its layout and is placed by hand after each resize.
 */
#include "app/views/uzone/circle_home.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/dynamics/views/dynamics_search.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/json_util.h"
#include "app/utils/permission_apply_utils.h"
#include "app/utils/sp_util.h"
#include "app/views/circle/circle_sort_home.h"
#include "app/views/uzone/circle_page.h"
#include "app/views/uzone/utils/circle_publish.h"
#include "app/views/uzone/widget/change_circle_dialog.h"
#include "l10n/s.h"

namespace {

constexpr int kCircleHomePublishSize = 64;
constexpr int kCircleHomePublishMargin = 20;
const QColor kCircleHomeAccent(0x00, 0x63, 0xFF);

QPushButton *circleHomeBarButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

CircleHome::CircleHome(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CircleHome"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);

    m_tabsPage = new QWidget(m_pages);
    auto *tabsColumn = new QVBoxLayout(m_tabsPage);
    tabsColumn->setContentsMargins(0, 0, 0, 0);
    tabsColumn->setSpacing(0);
    // The back arrow shows only where there is a page to go back to (the Find tab's pane opens this page
    // over its placeholder); as the first page of its navigator the tab has none.
    auto *bar = new QWidget(m_tabsPage);
    bar->setObjectName(QStringLiteral("circleHomeBar"));
    bar->setFixedHeight(52);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    m_back = FNavBar::backButton(bar);
    // Hidden until showEvent has looked at the navigator, which the page may not belong to yet
    // while it is being built.
    m_back->hide();
    row->addWidget(m_back);
    m_change = circleHomeBarButton(QStringLiteral("⇄ ") + S::current()->circle_change(),
                                   QStringLiteral("circleHomeChange"), bar);
    row->addWidget(m_change);
    row->addStretch(1);
    const QStringList labels = {S::current()->dynamics_home_attention_title(),
                                S::current()->dynamics_home_recommend_title()};
    for (int i = 0; i < labels.size(); ++i) {
        QPushButton *tab = circleHomeBarButton(labels.at(i), QStringLiteral("circleHomeTab%1").arg(i), bar);
        connect(tab, &QPushButton::clicked, this, [this, i] {
            // Either tab asks for an account. Without one the click ends on tab 1, whichever tab
            // was pressed, so tab 0 is not reached from here signed out.
            if (LoginRouter::ensureSignedIn(this))
                selectTab(i);
            else
                selectTab(1);
        });
        m_tabs << tab;
        row->addWidget(tab);
    }
    row->addStretch(1);
    m_search = circleHomeBarButton(QStringLiteral("⌕"), QStringLiteral("circleHomeSearch"), bar);
    QFont searchFont = m_search->font();
    searchFont.setPixelSize(22);
    m_search->setFont(searchFont);
    row->addWidget(m_search);
    tabsColumn->addWidget(bar);
    m_feeds = new QStackedWidget(m_tabsPage);
    tabsColumn->addWidget(m_feeds, 1);
    m_pages->addWidget(m_tabsPage);
    // Lets eventFilter see the resizes of the tabs' page, which the publish button is placed by.
    m_tabsPage->installEventFilter(this);

    // A child of the tabs' page, so it disappears together with the tabs when a circle takes over.
    m_publish = new QPushButton(QStringLiteral("✎"), m_tabsPage);
    m_publish->setObjectName(QStringLiteral("circleHomePublish"));
    m_publish->setFixedSize(kCircleHomePublishSize, kCircleHomePublishSize);
    m_publish->setCursor(Qt::PointingHandCursor);
    // Half the button's side as the radius, 64 / 2 = 32, makes it round.
    m_publish->setStyleSheet(
        QStringLiteral("#circleHomePublish { background: #F23C3C; color: white; border: none; "
                       "border-radius: %1px; font-size: 26px; }")
            .arg(kCircleHomePublishSize / 2));

    connect(m_change, &QPushButton::clicked, this, [this] {
        if (LoginRouter::ensureSignedIn(this))
            openChangePanel();
    });
    connect(m_search, &QPushButton::clicked, this, [this] {
        if (LoginRouter::ensureSignedIn(this))
            startDetached(RouterManager::navigateTo(this, new DynamicsSearch(2)), "circle tab search");
    });
    connect(m_publish, &QPushButton::clicked, this, [this] {
        if (!LoginRouter::ensureSignedIn(this))
            return;
        // The picker starts from the permission callback, which may run after this page is gone,
        // hence the guarded pointer.
        QPointer<CircleHome> self(this);
        startDetached(PermissionApplyUtils::storage(
                          this,
                          [self] {
                              if (self)
                                  startDetached(circle_publish::pickAndPublish(self), "circle tab publish");
                          }),
                      "circle tab publish permission");
    });

    buildFeeds();
    startDetached(initTopicEntity(), "circle tab stored circle");
}

// The page can be destroyed while the stored text is being read, so `self` is tested before any
// member is touched. m_storedRead turns true even when nothing is stored, which tells "read, and
// empty" from "not read yet". Text that does not parse leaves m_stored empty.
QCoro::Task<void> CircleHome::initTopicEntity()
{
    QPointer<CircleHome> self(this);
    const std::optional<QString> stored = co_await SpUtil::getSwitchCircle();
    if (!self)
        co_return;
    m_storedRead = true;
    if (!stored || stored->isEmpty())
        co_return;
    // Read, not applied: the tab opens on its feeds whatever circle was chosen last time.
    if (const std::optional<Json> json = json_util::parse(*stored))
        m_stored = TopicEntity::fromJson(*json);
}

void CircleHome::buildFeeds()
{
    // Takes the first widget until none is left. removeWidget does not delete, so each old feed is
    // also handed to deleteLater.
    while (m_feeds->count() > 0) {
        QWidget *old = m_feeds->widget(0);
        m_feeds->removeWidget(old);
        old->deleteLater();
    }
    // The order fixes the tab index: tab 0 is CirclePage(1) and tab 1 is CirclePage(2), so index
    // and argument differ by one. updateTabs has to come after both, because a stack ignores an
    // index it has no widget for.
    m_feeds->addWidget(new CirclePage(1, m_feeds));
    m_feeds->addWidget(new CirclePage(2, m_feeds));
    updateTabs();
}

// Gives null while a circle is chosen, and also for an index outside the stack, such as 2.
CirclePage *CircleHome::feed(int tab) const
{
    return m_chosen ? nullptr : qobject_cast<CirclePage *>(m_feeds->widget(tab));
}

CircleSortHome *CircleHome::circleHome() const
{
    return m_circleHome.data();
}

// Can be called while a circle is chosen: the empty stack ignores the index, but m_tab keeps it
// and buildFeeds applies it later.
void CircleHome::selectTab(int tab)
{
    m_tab = tab;
    updateTabs();
}

void CircleHome::updateTabs()
{
    m_feeds->setCurrentIndex(m_tab);
    for (int i = 0; i < m_tabs.size(); ++i) {
        const bool chosen = i == m_tab;
        m_tabs.at(i)->setProperty("chosen", chosen);
        // Both styles take 7 px below the text: 4 px of padding and a 3 px line for the chosen
        // tab, 7 px of padding for the other. One arg fills both %1 places with the same colour.
        m_tabs.at(i)->setStyleSheet(
            chosen
                ? QStringLiteral("QPushButton { color: %1; font-size: 17px; font-weight: bold; border: none; "
                                 "border-bottom: 3px solid %1; padding: 4px 6px; }")
                      .arg(kCircleHomeAccent.name())
                : QStringLiteral("QPushButton { color: #999999; font-size: 16px; border: none; "
                                 "padding: 4px 6px 7px 6px; }"));
    }
}

// The panel answers through one of two callbacks, a circle or none, and either may come after this
// page has gone.
void CircleHome::openChangePanel()
{
    QPointer<CircleHome> self(this);
    ChangeCircleDialog::open(
        this,
        [self](const TopicEntity &circle) {
            if (self)
                self->setChosenCircle(circle);
        },
        [self] {
            if (self)
                self->setChosenCircle(std::nullopt);
        });
}

// Handles three moves. From the tabs to a circle, or from one circle to another, any old home goes
// and a new one is added. From a circle to none, the feeds are rebuilt. From none to none,
// hadCircle is false and the loaded feeds stay as they are.
void CircleHome::setChosenCircle(std::optional<TopicEntity> circle)
{
    const bool hadCircle = m_chosen.has_value();
    m_chosen = std::move(circle);
    if (m_circleHome) {
        // Possibly called from the circle home's own panel: it goes once the call has returned.
        m_pages->removeWidget(m_circleHome);
        // removeWidget leaves the home as a visible child, so it is hidden at once. Clearing the
        // pointer makes circleHome() return null before the deferred deletion happens.
        m_circleHome->hide();
        m_circleHome->deleteLater();
        m_circleHome.clear();
    }
    if (m_chosen) {
        QPointer<CircleHome> self(this);
        // The circle home calls back into this method to move to another circle or, with an empty
        // value, to return to the tabs.
        m_circleHome = new CircleSortHome(*m_chosen, true, [self](std::optional<TopicEntity> next) {
            if (self)
                self->setChosenCircle(std::move(next));
        });
        m_pages->addWidget(m_circleHome);
        m_pages->setCurrentWidget(m_circleHome);
        // The feeds leave the page with the tabs; they start afresh when the tabs come back.
        while (m_feeds->count() > 0) {
            QWidget *old = m_feeds->widget(0);
            m_feeds->removeWidget(old);
            old->deleteLater();
        }
        return;
    }
    // Must run before the tabs' page is shown again, since its feeds were removed when the circle
    // was chosen.
    if (hadCircle)
        buildFeeds();
    m_pages->setCurrentWidget(m_tabsPage);
}

void CircleHome::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePublishButton();
}

// Looks again on each showing, as the place in the navigator may have changed. The loop starts at
// 1 because entry 0 has nothing beneath it: with two entries and this page in the second, the
// arrow shows; as entry 0, or without a navigator, it stays hidden. The page may also sit inside
// an entry, hence isAncestorOf.
void CircleHome::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    const Navigator *nav = Navigator::maybeOf(this);
    bool below = false;
    if (nav) {
        const QList<QWidget *> entries = nav->widgets();
        for (qsizetype i = 1; i < entries.size() && !below; ++i)
            below = entries[i] == this || entries[i]->isAncestorOf(this);
    }
    m_back->setVisible(below);
}

bool CircleHome::eventFilter(QObject *watched, QEvent *event)
{
    // The tabs' page learns its size after this page when it was hidden meanwhile (the stack defers it):
    // the button follows the tabs' page itself.
    if (watched == m_tabsPage && event->type() == QEvent::Resize)
        placePublishButton();
    // The event is passed on, so the tabs' page still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// Keeps the button 20 px from the right and bottom edges: on a tabs' page of 400 by 700 its corner
// goes to 400 - 64 - 20 = 316 and 700 - 64 - 20 = 616. raise keeps it above the feeds, which are
// its siblings.
void CircleHome::placePublishButton()
{
    m_publish->move(m_tabsPage->width() - kCircleHomePublishSize - kCircleHomePublishMargin,
                    m_tabsPage->height() - kCircleHomePublishSize - kCircleHomePublishMargin);
    m_publish->raise();
}
