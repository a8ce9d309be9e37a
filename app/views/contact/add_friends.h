#pragma once

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

class FNavBar;
class QLabel;
class QLineEdit;
class QPushButton;
class QrCodeView;

// "添加朋友": finds a user by phone or account number and opens their profile (the own profile for the
// signed-in user's own phone or account number); shows the own QR code and account number for others to
// scan or copy. The own identity comes from the signed-in user's record, never the stored login record.
class AddFriends : public QWidget {
    Q_OBJECT
public:
    static constexpr int kQrSide = 169;

    explicit AddFriends(QWidget *parent = nullptr);

    FNavBar *navBar() const { return m_navBar; }
    QLineEdit *searchField() const { return m_field; }
    QPushButton *searchButton() const { return m_searchButton; }
    QrCodeView *qrCode() const { return m_qr; }
    QLabel *nameLabel() const { return m_name; }
    QPushButton *accountLine() const { return m_account; }
    // A search runs, or the profile it opened is still open.
    bool searching() const { return m_searching; }

    // The search of the field's text (the button and Enter run it).
    QCoro::Task<void> _searchUser();

private:
    QCoro::Task<void> loadQrPayload();
    void setSearching(bool searching);
    // Opens `page` beside this one and completes once it has closed.
    QCoro::Task<void> openAndWait(QWidget *page);

    FNavBar *m_navBar = nullptr;
    QLineEdit *m_field = nullptr;
    QPushButton *m_searchButton = nullptr;
    QrCodeView *m_qr = nullptr;
    QLabel *m_name = nullptr;
    QPushButton *m_account = nullptr;
    bool m_searching = false;
};
