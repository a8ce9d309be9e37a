#pragma once

#include <QString>
#include <QWidget>

#include <chrono>

#include <qcoro/qcorotask.h>

class FNavBar;
class QLabel;
class QrCard;
class QrSaveBox;
class QWidget;

// The signed-in user's own QR code ("我的二维码"): a card with avatar, nickname and account (a tap copies
// the account), the code and "扫一扫，加我为好友"; "保存" writes the card as a PNG at twice its size where
// the save dialog says. The code carries the bare user payload until the download-page URL is known.
class MyQrcode : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFailureDuration{4000};
    static constexpr std::chrono::milliseconds kSavedDuration{1500};

    explicit MyQrcode(QWidget *parent = nullptr);

    FNavBar *navBar() const { return m_navBar; }
    QrCard *card() const { return m_card; }
    QrSaveBox *saveBox() const { return m_save; }
    QLabel *nameLabel() const { return m_name; }
    QWidget *accountRow() const { return m_accountRow; }
    // What the code shows now.
    QString qrText() const;

    // The save routine behind "保存" (a run while one is busy does nothing).
    QCoro::Task<void> _saveDesktopQr();

signals:
    // The payload changed to the one with the download-page URL.
    void qrDataLoaded();
    // A save ended: the path written, or empty when nothing was (cancelled, failed, page gone).
    void saveFinished(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<void> _loadQrData();

    FNavBar *m_navBar = nullptr;
    QrCard *m_card = nullptr;
    QrSaveBox *m_save = nullptr;
    QLabel *m_name = nullptr;
    QWidget *m_accountRow = nullptr;
    bool m_saving = false;
};
