#include "app/desktop/desktop_location_map.h"

#include "app/desktop/desktop_location_coordinates.h"
#include "l10n/s.h"

DesktopLocationMap::DesktopLocationMap(LocationMsgEntity body, QWidget *parent)
    : PlaceholderPage(
          desktop_location_coordinates::desktopLocationTitle(body, S::current()->general_location_desc()),
          parent),
      m_body(std::move(body))
{
    setObjectName(QStringLiteral("DesktopLocationMap"));
}
