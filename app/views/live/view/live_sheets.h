#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class ChatSettingSwitch;
class QLabel;
class QPushButton;

namespace live {

class LiveController;

// A bottom sheet of the live room: rounded upper corners on the theme's base colour, a fixed height.
class LiveBottomSheet : public QWidget {
    Q_OBJECT
public:
    explicit LiveBottomSheet(int height, QWidget *parent = nullptr);
    // Takes the sheet off its navigator (nothing when it is on none).
    void closeSheet();

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The room's shop. Buying happens in the phone app, so the sheet only says so; the shop's address is built
// (it carries the viewer's shop token, so it stays in memory and is never logged) but not opened.
class DialogShopWebView : public LiveBottomSheet {
    Q_OBJECT
public:
    static constexpr int kHeight = 300;

    DialogShopWebView(QString link, QString liveRoomCode, QString liveRoomNo, QWidget *parent = nullptr);

    const QString &link() const { return m_link; }
    QLabel *notice() const { return m_notice; }

private:
    QString m_link;
    QLabel *m_notice = nullptr;
};

// The room's settings for its viewer: not interested, report the room, and gift effects switched off for
// this visit.
class DialogLiveSetView : public LiveBottomSheet {
    Q_OBJECT
public:
    static constexpr int kHeight = 200;

    DialogLiveSetView(LiveController *controller, QWidget *parent = nullptr);

    QPushButton *uninterestedRow() const { return m_uninterested; }
    QPushButton *reportRow() const { return m_report; }
    ChatSettingSwitch *giftEffectSwitch() const { return m_switch; }

    void tapUninterested();
    void tapReport();
    void setGiftEffectBlocked(bool blocked);

private:
    void follow();

    QPointer<LiveController> m_controller;
    QPushButton *m_uninterested = nullptr;
    QPushButton *m_report = nullptr;
    ChatSettingSwitch *m_switch = nullptr;
};

} // namespace live
