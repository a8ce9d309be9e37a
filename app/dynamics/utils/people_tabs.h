#pragma once

#include <QString>

class QColor;
class QIcon;

struct AppTheme;

// The look the person page and the follow lists share.
namespace people_tabs {

// Their tab bars: the selected tab emphasised and underlined in the accent colour, the others plain grey.
QString styleSheet(const AppTheme &theme);

// Their small line icons, 20 px, drawn in `colour`.
enum class Icon { search, chat, back, more };
QIcon icon(Icon kind, const QColor &colour);

} // namespace people_tabs
