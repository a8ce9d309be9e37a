#pragma once

#include "app/components/placeholder_page.h"

class QLabel;
class QPushButton;

// The settings. It stands in until its subsystem is built; of its entries it already offers the chat
// background and youth mode.
class Setting : public PlaceholderPage {
    Q_OBJECT
public:
    explicit Setting(QWidget *parent = nullptr);

    // The entry "聊天背景": opens SetChatBackgroundView above this page.
    QPushButton *chatBackgroundRow() const { return m_chatBackgroundRow; }
    // The entry "未成年人模式": its value reads "已开启" while youth mode is on; opens YouthModeView.
    QPushButton *youthModeRow() const { return m_youthModeRow; }
    QLabel *youthModeValue() const { return m_youthModeValue; }
    // "账号与安全", "隐私设置" and "切换账号": each opens its page above this one.
    QPushButton *accountRow() const { return m_accountRow; }
    QPushButton *privacyRow() const { return m_privacyRow; }
    QPushButton *switchAccountRow() const { return m_switchAccountRow; }

private:
    void showYouthModeState();

    QPushButton *m_chatBackgroundRow = nullptr;
    QPushButton *m_youthModeRow = nullptr;
    QLabel *m_youthModeValue = nullptr;
    QPushButton *m_accountRow = nullptr;
    QPushButton *m_privacyRow = nullptr;
    QPushButton *m_switchAccountRow = nullptr;
};
