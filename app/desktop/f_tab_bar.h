#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "app/desktop/desktop_my_workspace.h"
#include "app/views/message/session_entity.h"

class Contact;
class DesktopCallHost;
class DesktopChatNavigation;
class DesktopNavigation;
class FindView;
class Index;
class QStackedWidget;

// The home shell (route "/"): the navigation rail on the left and, in the rest of the window, the four tab
// pages (messages, contacts, discover, me) inside the call host. The pages are made once and stay alive
// while the user switches tabs, so lists, scroll positions and pane selections survive. The shell owns
// which tab is current, which conversation the messages tab is to open and which page the me tab shows;
// a conversation opened anywhere below it (DesktopChatNavigation) lands in the messages pane.
class FTabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabCount = 4;
    // From this width of the area right of the rail on, the workspaces show two panes.
    static constexpr int kTwoPaneMinWidth = 710;
    // The feature name the youth-mode check of the discover tab is asked with.
    static QString discoverFeatureName();

    // The youth-mode check that guards the discover tab; answers whether the tab may open (and shows the
    // refusal itself). Tests replace it to decide when and how it answers.
    using FeatureGate = std::function<QCoro::Task<bool>(QWidget *context, QString feature)>;
    static void setFeatureGate(FeatureGate gate);

    explicit FTabBar(QWidget *parent = nullptr);
    ~FTabBar() override;

    int currentIndex() const { return m_currentIndex; }
    const std::optional<SessionEntity> &pendingConversation() const { return m_pendingConversation; }
    std::optional<DesktopMyDestination> meDestination() const { return m_meDestination; }
    // The me tab shows one of the settings pages (the rail then highlights its settings button).
    bool settingsSelected() const;
    // Bumped by every tab selection; a pending youth-mode answer applies only while it is unchanged.
    quint64 selectionGeneration() const { return m_generation; }

    // Makes `index` the current tab (discover only after the youth-mode check allows it). Any other tab is
    // applied before the call returns.
    QCoro::Task<void> selectTab(int index);
    // Switches to the messages tab and has it open `session` in its detail pane.
    void openDesktopChat(const SessionEntity &session);
    // The rail's avatar and settings buttons: in the two-pane layout the page opens in the me tab,
    // otherwise as a full page ("/myInfo" for the profile, the settings page for the others).
    void openDesktopMyPage(DesktopMyDestination destination);
    // A press on one of the rail's tab buttons. Pressing me while it shows a settings page goes back to
    // its placeholder.
    void onRailSelect(int index);
    // What the me workspace reports: a page chosen in its menu, and its page closed.
    void selectMyDestination(DesktopMyDestination destination);
    void closeMyPage();

    DesktopNavigation *rail() const { return m_rail; }
    DesktopCallHost *callHost() const { return m_callHost; }
    DesktopChatNavigation *chatNavigation() const { return m_chatNavigation; }
    QStackedWidget *stack() const { return m_stack; }
    Index *messagesPage() const { return m_messagesPage; }
    Contact *contactPage() const { return m_contactPage; }
    FindView *findPage() const { return m_findPage; }
    DesktopMyWorkspace *myWorkspace() const { return m_myWorkspace; }

private:
    // Hands the current state to the rail and the pages.
    void apply();
    void retranslate();

    int m_currentIndex = 0;
    quint64 m_generation = 0;
    std::optional<SessionEntity> m_pendingConversation;
    // The pending conversation changed since it was last handed to the messages page.
    bool m_conversationChanged = false;
    std::optional<DesktopMyDestination> m_meDestination;

    DesktopChatNavigation *m_chatNavigation = nullptr;
    DesktopNavigation *m_rail = nullptr;
    DesktopCallHost *m_callHost = nullptr;
    QStackedWidget *m_stack = nullptr;
    Index *m_messagesPage = nullptr;
    Contact *m_contactPage = nullptr;
    FindView *m_findPage = nullptr;
    DesktopMyWorkspace *m_myWorkspace = nullptr;
};
