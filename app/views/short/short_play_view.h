#pragma once

#include "app/components/placeholder_page.h"
#include "app/views/short/entity/short_home_list_detail_entity.h"

// The episode pager of one short drama. It stands in until its subsystem is built and keeps the drama
// it was opened for.
class ShortPlayView : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ShortPlayView(ShortHomeListDetailEntity drama, QWidget *parent = nullptr);

    const ShortHomeListDetailEntity &drama() const { return m_drama; }

private:
    ShortHomeListDetailEntity m_drama;
};
