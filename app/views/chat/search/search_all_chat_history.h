#pragma once

#include "app/components/placeholder_page.h"

// Searching the messages of every conversation. It stands in until the history search is built.
class SearchAllChatHistory : public PlaceholderPage {
    Q_OBJECT
public:
    explicit SearchAllChatHistory(QWidget *parent = nullptr);
};
