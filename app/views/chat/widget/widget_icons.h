#pragma once

// Registers the chat input's icons (the "+" bar's tiles and the composer row's line icons, under
// ":/assets/images/chat/"); the library's resources are registered by the code that uses them. Safe to call
// any number of times.
void initChatWidgetIcons();
