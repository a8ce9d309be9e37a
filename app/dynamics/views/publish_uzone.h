#pragma once

#include "app/components/placeholder_page.h"

// Publishing a post. It stands in until its subsystem is built.
class PublishUzone : public PlaceholderPage {
    Q_OBJECT
public:
    explicit PublishUzone(QWidget *parent = nullptr);
};
