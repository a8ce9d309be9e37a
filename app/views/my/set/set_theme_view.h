#pragma once

#include "app/views/my/set/widgets/settings_scroll_page.h"

class ChatSettingSwitch;

// Chooses the look: following the system, or dark, or light. Each switch applies the mode to the whole
// app at once (the theme manager stores it); then both switches show the mode now in force.
class SetThemeView : public SettingsScrollPage {
    Q_OBJECT
public:
    explicit SetThemeView(QWidget *parent = nullptr);

    ChatSettingSwitch *systemSwitch() const { return m_system; }
    ChatSettingSwitch *darkSwitch() const { return m_dark; }

    void setDark(bool on);
    void setFollowSystem(bool on);

private:
    // Both switches from the saved mode (a missing mode counts as light).
    void showMode();

    ChatSettingSwitch *m_system = nullptr;
    ChatSettingSwitch *m_dark = nullptr;
};
