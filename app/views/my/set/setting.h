#pragma once

#include "app/components/placeholder_page.h"

class QPushButton;

// The settings. It stands in until its subsystem is built; of its entries it already offers the chat
// background.
class Setting : public PlaceholderPage {
    Q_OBJECT
public:
    explicit Setting(QWidget *parent = nullptr);

    // The entry "聊天背景": opens SetChatBackgroundView above this page.
    QPushButton *chatBackgroundRow() const { return m_chatBackgroundRow; }

private:
    QPushButton *m_chatBackgroundRow = nullptr;
};
