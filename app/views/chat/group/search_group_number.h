#pragma once

#include "app/components/placeholder_page.h"

// Finding a group by its number. It stands in until the groups subsystem builds it.
class SearchGroupNumber : public PlaceholderPage {
    Q_OBJECT
public:
    explicit SearchGroupNumber(QWidget *parent = nullptr);
};
