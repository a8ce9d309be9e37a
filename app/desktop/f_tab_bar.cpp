/*
 * Builds the home shell and keeps its navigation rail, page stack and workspaces in step with
 * three pieces of state: the current tab, the conversation to open and the personal page to show.
 * Callbacks from the rail and the pages change that state, then reach apply() directly or through
 * selectTab(), and apply() pushes the result to the widgets. A generation counter settles
 * overlapping tab selections, because the check in front of the discover tab may answer late.
 */
#include "app/desktop/f_tab_bar.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/desktop/desktop_call_host.h"
#include "app/desktop/desktop_chat_navigation.h"
#include "app/desktop/desktop_navigation.h"
#include "app/find/find_view.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/locale_tool.h"
#include "app/views/contact/contact.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/message/index.h"
#include "app/views/message/session_vm.h"
#include "app/views/my/set/setting.h"
#include "app/views/my/set/youth_mode_service.h"
#include "engine/process_state.h"
#include "l10n/s.h"

namespace {

// The values are also the page positions in m_stack, so they must follow the order of the
// addWidget() calls in the constructor.
enum Tab { messagesTab = 0, contactsTab = 1, discoverTab = 2, meTab = 3 };

FTabBar::FeatureGate defaultFeatureGate()
{
    // A coroutine itself, so that the feature name lives in its frame while the check runs.
    return [](QWidget *context, QString feature) -> QCoro::Task<bool> {
        auto allowed = YouthModeService::instance().allowFeature(context, feature);
        co_return co_await std::move(allowed);
    };
}

// The gate is built on first use and returned by reference, so setFeatureGate() and the reset
// below replace it in place.
FTabBar::FeatureGate &featureGate()
{
    static FTabBar::FeatureGate gate = defaultFeatureGate();
    return gate;
}

PROCESS_STATE_RESET("FTabBar", [] { featureGate() = defaultFeatureGate(); });

// An empty optional equals none of the enumerators, so having no destination gives false. The
// profile page does not count as a settings page.
bool isSettingsDestination(std::optional<DesktopMyDestination> d)
{
    return d == DesktopMyDestination::settings || d == DesktopMyDestination::account ||
           d == DesktopMyDestination::privacy;
}

} // namespace

QString FTabBar::discoverFeatureName()
{
    return S::current()->tab_find_hint();
}

void FTabBar::setFeatureGate(FeatureGate gate)
{
    // An empty function restores the default check; calling an empty std::function in selectTab()
    // would throw.
    featureGate() = gate ? std::move(gate) : defaultFeatureGate();
}

FTabBar::FTabBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FTabBar"));
    // The callbacks below hold this guarded pointer, which turns null once the shell is destroyed,
    // so a late call does nothing.
    const QPointer<FTabBar> self(this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_chatNavigation =
        new DesktopChatNavigation([this](const SessionEntity &session) { openDesktopChat(session); }, this);
    outer->addWidget(m_chatNavigation);

    auto *frame = new QWidget;
    frame->setObjectName(QStringLiteral("home-shell-frame"));
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_rail = new DesktopNavigation(
        m_currentIndex,
        [self](int index) {
            if (self)
                self->onRailSelect(index);
        },
        [self] {
            if (self)
                self->openDesktopMyPage(DesktopMyDestination::profile);
        },
        [self] {
            if (self)
                self->openDesktopMyPage(DesktopMyDestination::settings);
        },
        settingsSelected(), SessionVm::sessionVm(), FriendVm::friendVm(), frame);
    row->addWidget(m_rail);

    m_stack = new QStackedWidget;
    m_stack->setObjectName(QStringLiteral("home-tab-pages"));
    m_messagesPage = new Index(m_currentIndex == messagesTab, m_pendingConversation);
    m_contactPage = new Contact([self](const SessionEntity &session) {
        if (self)
            self->openDesktopChat(session);
    });
    m_findPage = new FindView;
    m_myWorkspace = new DesktopMyWorkspace(
        m_meDestination,
        [self](DesktopMyDestination destination) {
            if (self)
                self->selectMyDestination(destination);
        },
        [self] {
            if (self)
                self->closeMyPage();
        });
    // These insertions give the pages indexes 0 to 3, which apply() uses unchanged as tab numbers.
    m_stack->addWidget(m_messagesPage);
    m_stack->addWidget(m_contactPage);
    m_stack->addWidget(m_findPage);
    m_stack->addWidget(m_myWorkspace);

    m_callHost = new DesktopCallHost(m_stack, frame);
    row->addWidget(m_callHost, 1);
    m_chatNavigation->setChild(frame);

    connect(&LocaleTool::instance(), &LocaleTool::changed, this, &FTabBar::retranslate);
    // This comes last because apply() dereferences the rail, the stack, the messages page and the
    // workspace.
    apply();
}

FTabBar::~FTabBar() = default;

bool FTabBar::settingsSelected() const
{
    return m_currentIndex == meTab && isSettingsDestination(m_meDestination);
}

QCoro::Task<void> FTabBar::selectTab(int index)
{
    // Counting before the check lets a later selection cancel an earlier one. If discover starts
    // as generation 5 and messages is pressed while it waits, the counter becomes 6 and the answer
    // for 5 is dropped.
    const quint64 generation = ++m_generation;
    const QPointer<FTabBar> self(this);
    if (index == discoverTab) {
        auto allowed = featureGate()(this, discoverFeatureName());
        const bool allow = co_await std::move(allowed);
        // The shell may be gone, or another tab chosen meanwhile: this answer then decides nothing.
        if (!allow || !self || self->m_generation != generation)
            co_return;
    }
    if (!self || m_generation != generation)
        co_return;
    m_currentIndex = index;
    // Leaving the messages tab forgets the conversation. The flag makes apply() hand the empty
    // value on, so the messages page does not keep the old one.
    if (index != messagesTab && m_pendingConversation) {
        m_pendingConversation.reset();
        m_conversationChanged = true;
    }
    apply();
}

void FTabBar::openDesktopChat(const SessionEntity &session)
{
    // Both members are set before selectTab(), whose apply() delivers them. The flag is raised
    // even for the same session, so opening it again reaches the page again.
    m_pendingConversation = session;
    m_conversationChanged = true;
    startDetached(selectTab(messagesTab), "FTabBar: open a conversation");
}

void FTabBar::openDesktopMyPage(DesktopMyDestination destination)
{
    const int width = this->width() - DesktopNavigation::kWidth;
    if (width >= kTwoPaneMinWidth) {
        // The destination is applied before the tab switches, so the me tab does not appear with
        // its previous page first. The narrow branches below leave both the tab and
        // m_meDestination as they were.
        m_meDestination = destination;
        apply();
        startDetached(selectTab(meTab), "FTabBar: open a personal page");
        return;
    }
    if (destination == DesktopMyDestination::profile) {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pushNamedPage(QStringLiteral("/myInfo"));
        return;
    }
    RouterManager::open(this, new Setting);
}

void FTabBar::onRailSelect(int index)
{
    // The current tab is not tested, so pressing me from another tab also drops a remembered
    // settings page. A profile page is kept.
    if (index == meTab && isSettingsDestination(m_meDestination)) {
        m_meDestination.reset();
        apply();
    }
    startDetached(selectTab(index), "FTabBar: rail selection");
}

void FTabBar::selectMyDestination(DesktopMyDestination destination)
{
    m_meDestination = destination;
    apply();
}

void FTabBar::closeMyPage()
{
    m_meDestination.reset();
    apply();
}

void FTabBar::apply()
{
    m_stack->setCurrentIndex(m_currentIndex);
    // The conversation first: a page that becomes active then finds the one it is to open.
    if (m_conversationChanged) {
        // Cleared before the call, so a change made from inside setDesktopSession() is not wiped
        // out afterwards.
        m_conversationChanged = false;
        m_messagesPage->setDesktopSession(m_pendingConversation);
    }
    if (m_messagesPage->isActive() != (m_currentIndex == messagesTab))
        m_messagesPage->setActive(m_currentIndex == messagesTab);
    if (m_myWorkspace->destination() != m_meDestination)
        m_myWorkspace->setDestination(m_meDestination);
    m_rail->setCurrentIndex(m_currentIndex);
    m_rail->setSettingsSelected(settingsSelected());
}

void FTabBar::retranslate()
{
    m_rail->retranslate();
}
