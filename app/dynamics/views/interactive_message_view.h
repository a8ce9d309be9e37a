#pragma once

#include "app/components/placeholder_page.h"

// The interaction notices (likes, comments, points). It stands in until the notices are built; the contact
// page's "互动通知" row opens it.
class InteractiveMessageView : public PlaceholderPage {
    Q_OBJECT
public:
    explicit InteractiveMessageView(QWidget *parent = nullptr);
};
