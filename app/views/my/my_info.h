#pragma once

#include <QDate>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class AuthedInfo;
class QAbstractButton;
class QLabel;
class QVBoxLayout;

// The signed-in user's own profile: header picture, avatar (a tap changes it), and the rows of nickname,
// sex, birthday, account number and signature. Everything shown comes from UserInfoVm and is built anew
// whenever it notifies; the page itself never writes the record, it only asks UserInfoVm to change it.
class MyInfo : public QWidget {
    Q_OBJECT
public:
    enum class Row { nick, sex, birthday, account, signature };

    explicit MyInfo(QWidget *parent = nullptr);

    // "男" for user_sex "1", else "女" (missing and empty too).
    static QString sexText(const AuthedInfo &user);
    // The stored birthday up to its first blank; empty when there is none.
    static QString birthdayText(const AuthedInfo &user);
    // The signature to show; none when it is missing, empty or "null" (the hint shows instead).
    static std::optional<QString> signatureText(const AuthedInfo &user);
    // The text the service takes: year of four digits, month and day of two.
    static QString birthdayValue(const QDate &date);

    // The sex sheet, the birthday picker and the avatar change (the avatar's tap).
    QCoro::Task<void> showSelectSex();
    QCoro::Task<void> showSelectBirthday();
    QCoro::Task<void> showUpdateHead();

    QAbstractButton *row(Row row) const;
    // The value text of a row as shown (the hint for an empty signature).
    QString rowValue(Row row) const;
    // Whether the signature row shows the grey hint.
    bool showsSignatureHint() const { return m_signatureHint; }
    QAbstractButton *avatarButton() const { return m_avatarButton; }
    QAbstractButton *backButton() const { return m_back; }
    QWidget *avatarView() const { return m_avatar; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    QCoro::Task<void> _pickDesktopAvatar();
    void openEditor(bool nickname);

    QVBoxLayout *m_column = nullptr;
    QWidget *m_body = nullptr;
    QAbstractButton *m_back = nullptr;
    QAbstractButton *m_avatarButton = nullptr;
    QWidget *m_avatar = nullptr;
    QAbstractButton *m_rows[5] = {};
    QLabel *m_values[5] = {};
    bool m_signatureHint = false;
};
