#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/views/chat/entity/location_msg_entity.h"

class FNavBar;
class LocationTileMap;
class QLabel;
class QToolButton;

// The page of a shared place: its title in the app bar (with a button that opens the place in the web map
// when there is a link), its address, and the tile map around it; a place without a usable point says so
// instead of showing a map. The map's zoom and centre go with the page.
class DesktopLocationMap : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSnackBarDuration{4000};
    static constexpr int kAddressMaxLines = 3;

    explicit DesktopLocationMap(LocationMsgEntity body, QWidget *parent = nullptr);

    const LocationMsgEntity &body() const { return m_body; }
    QString title() const { return m_title; }
    FNavBar *navBar() const { return m_navBar; }
    // The open-in-web-map button, none without a link.
    QToolButton *openButton() const { return m_openButton; }
    // The address, none without one.
    QLabel *addressLabel() const { return m_address; }
    // The map, none without a point; the text shown in its place otherwise.
    LocationTileMap *map() const { return m_map; }
    QLabel *noPointLabel() const { return m_noPoint; }

    static QString noPointText();

private:
    LocationMsgEntity m_body;
    QString m_title;
    FNavBar *m_navBar = nullptr;
    QToolButton *m_openButton = nullptr;
    QLabel *m_address = nullptr;
    LocationTileMap *m_map = nullptr;
    QLabel *m_noPoint = nullptr;
};

namespace desktop_location_map {

// Opens `uri` in the default browser; when the launcher declines, fails or throws and `context` is still
// there, a snack bar on its window says "无法打开浏览器" for four seconds.
QCoro::Task<void> _openExternal(QWidget *context, QUrl uri);

} // namespace desktop_location_map
