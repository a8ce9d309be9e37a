#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>

class ExternalBrowserFallback;
class FNavBar;

// The page of a video message (route "/videoPlay", the video's URL as argument). The desktop plays no video
// itself: under the app bar it offers to open the URL in the default browser. Only https links are offered;
// any other gets the fallback's notice. It holds no player.
class VideoPlayerWidget : public QWidget {
    Q_OBJECT
public:

    // `argument` is the route argument, absent when the route carried none.
    explicit VideoPlayerWidget(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QVariant> &argument() const { return m_argument; }
    QString url() const;
    FNavBar *navBar() const { return m_navBar; }
    ExternalBrowserFallback *fallback() const { return m_fallback; }

private:
    std::optional<QVariant> m_argument;
    FNavBar *m_navBar = nullptr;
    ExternalBrowserFallback *m_fallback = nullptr;
};
