#pragma once

class QWidget;

namespace live {

class DialogAudienceListView;
class DialogShareLiveView;
class GiftPanelView;
class LiveController;
class LiveRoomScreen;

// The sheets the room screen's audience pill, share control and gift control open over `context`.
DialogAudienceListView *openAudienceSheet(QWidget *context, LiveController *controller);
DialogShareLiveView *openShareSheet(QWidget *context, LiveController *controller);
GiftPanelView *openGiftPanel(QWidget *context, LiveController *controller);
// Wires the three controls of `screen` to their sheets.
void attachRoomSheets(LiveRoomScreen *screen, LiveController *controller);

} // namespace live
