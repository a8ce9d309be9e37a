#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class FNavBar;
class QLabel;
class QrCard;
class QrSaveBox;

// A group's QR code ("群二维码") for the open group of GroupVm: avatar, name, the code and
// "扫一扫，进去群聊"; "保存" puts the card into the user's pictures. The id is the open group's, else the
// opener's argument.
class GroupQrcode : public QWidget {
    Q_OBJECT
public:
    // `argument` is the route argument (the group id, any value used as text), absent when none.
    explicit GroupQrcode(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QVariant> &argument() const { return m_argument; }

    FNavBar *navBar() const { return m_navBar; }
    QrCard *card() const { return m_card; }
    QrSaveBox *saveBox() const { return m_save; }
    QLabel *nameLabel() const { return m_name; }
    QString qrText() const;

    // Saves the card into the pictures folder; the path written, or "" when nothing was.
    QCoro::Task<QString> save();

signals:
    void qrDataLoaded();
    void saveFinished(const QString &path);

private:
    QCoro::Task<void> _loadQrData();

    std::optional<QVariant> m_argument;
    FNavBar *m_navBar = nullptr;
    QrCard *m_card = nullptr;
    QrSaveBox *m_save = nullptr;
    QLabel *m_name = nullptr;
};
