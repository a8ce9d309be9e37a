#pragma once

#include "app/components/placeholder_page.h"

// The chat-bubble shop. It stands in until its page is built.
class BubbleMallPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit BubbleMallPage(QWidget *parent = nullptr);
};
