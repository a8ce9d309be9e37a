#pragma once

#include "app/router/page_result.h"

class LocationMsgEntity;
class QWidget;

namespace desktop_location {

// Opens the page of a shared place: inside the desktop detail pane when `context` lies in one, else on the
// root navigator. Completes when the page leaves.
PageResult showSharedCoordinates(QWidget *context, const LocationMsgEntity &body);

} // namespace desktop_location
