#pragma once

#include <QString>
#include <QWidget>

class MarqueeText;
class QToolButton;

// The service's announcement above the conversation list: an info mark, the text running sideways when it
// is too long, and a close button. A new version starts the text over.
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
