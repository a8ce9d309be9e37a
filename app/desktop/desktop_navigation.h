#pragma once

#include <QWidget>

#include <functional>

class DesktopRailButton;
class FriendVm;
class QScrollArea;
class QSpacerItem;
class QVBoxLayout;
class SessionVm;

// The navigation rail at the left edge of the home shell: the own avatar, one button per tab (messages,
// contacts, discover, me) and a settings button. It highlights where the user is and carries the two
// counts that need attention: the total unread count on messages and the pending friend requests on
// contacts. It keeps no selection of its own; presses go to the shell's callbacks and the shell sets
// what is highlighted.
class DesktopNavigation : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 72;
    // From this height on the buttons stand in a column with settings at the bottom; below it they
    // form one scrolling list.
    static constexpr int kColumnMinHeight = 416;

    enum class Button { avatar, messages, contacts, discover, me, settings };

    using SelectHandler = std::function<void(int index)>;
    using PressHandler = std::function<void()>;

    DesktopNavigation(int currentIndex, SelectHandler onSelect, PressHandler onProfile,
                      PressHandler onSettings, bool settingsSelected, SessionVm &sessionVm,
                      FriendVm &friendVm, QWidget *parent = nullptr);

    int currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(int index);
    bool settingsSelected() const { return m_settingsSelected; }
    void setSettingsSelected(bool selected);

    // Takes the texts of the current catalogue (after a change of the app language).
    void retranslate();

    DesktopRailButton *button(Button which) const;
    // True while the buttons form one scrolling list (a rail lower than kColumnMinHeight).
    bool isScrolling() const { return m_scrolling; }
    QScrollArea *scrollArea() const { return m_scroll; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateSelection();
    void updateUnreadBadge();
    void updateRequestBadge();
    void rebuildAvatar();
    void applyLayoutMode();

    int m_currentIndex;
    SelectHandler m_onSelect;
    PressHandler m_onProfile;
    PressHandler m_onSettings;
    bool m_settingsSelected;
    SessionVm &m_sessionVm;
    FriendVm &m_friendVm;

    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    QSpacerItem *m_gap = nullptr;
    QSpacerItem *m_tail = nullptr;
    bool m_scrolling = false;
    bool m_layoutApplied = false;
    DesktopRailButton *m_avatar = nullptr;
    DesktopRailButton *m_messages = nullptr;
    DesktopRailButton *m_contacts = nullptr;
    DesktopRailButton *m_discover = nullptr;
    DesktopRailButton *m_me = nullptr;
    DesktopRailButton *m_settings = nullptr;
};
