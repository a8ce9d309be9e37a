#pragma once

#include <QString>
#include <QWidget>

class MarqueeText;
class QToolButton;

// The service's announcement, the conversation list's first item: an info mark, the text running sideways
// when it is too long, and a close button. A new version starts the text over; the text follows the app's
// font size.
class AnnouncementBar : public QWidget {
    Q_OBJECT
public:
    // Pace of the running text, px per second.
    static constexpr double kSpeed = 28;

    explicit AnnouncementBar(QWidget *parent = nullptr);

    void setAnnouncement(const QString &content, const QString &version);
    QString content() const;
    QString version() const { return m_version; }

    MarqueeText *marquee() const { return m_text; }
    QToolButton *closeButton() const { return m_close; }

    // Takes the text size from the current font-size setting.
    void applyFontSize();

signals:
    void closeClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MarqueeText *m_text = nullptr;
    QToolButton *m_close = nullptr;
    QString m_version;
    bool m_hasVersion = false;
};
