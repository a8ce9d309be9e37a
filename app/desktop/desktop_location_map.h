#pragma once

#include "app/components/placeholder_page.h"
#include "app/views/chat/entity/location_msg_entity.h"

// The page of a shared place. For now it shows the place's title over the placeholder note; the tile map
// and the open-in-web-map button come with the voice and location work.
class DesktopLocationMap : public PlaceholderPage {
    Q_OBJECT
public:
    explicit DesktopLocationMap(LocationMsgEntity body, QWidget *parent = nullptr);

    const LocationMsgEntity &body() const { return m_body; }

private:
    LocationMsgEntity m_body;
};
