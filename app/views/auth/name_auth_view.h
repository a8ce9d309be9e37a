#pragma once

#include <QString>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class BaseResponse;
class FNavBar;
class QLineEdit;
class QPushButton;

// The real-name check with two elements, the legal name and the identity card number; a verified user sees
// the success view instead of the form. On opening it asks the service for the flag once (not awaited) and
// shows what the answer says. What the user types here is sent to the service and nowhere else: it is never
// written to the debug output or the diagnostics.
class NameAuthView : public QWidget {
    Q_OBJECT
public:
    explicit NameAuthView(QWidget *parent = nullptr);

    // Whether the current record's flag is exactly true.
    static bool _isAuthed();
    // 15 digits, or 17 digits and a digit or X (either case), after trimming; nothing else is verified.
    static bool _isValidIdCard(const QString &text);
    // The verdict in a verification reply's data: true, false, or none when it has no usable one.
    static std::optional<bool> _parseVerifySuccess(const BaseResponse &response);
    // The service's explanation: the deciphered message, else "message", "msg" or "verifyMsg" of the data;
    // empty when there is none.
    static QString _parseVerifyMessage(const BaseResponse &response);

    QCoro::Task<void> _refreshAuthStatus();
    QCoro::Task<void> _submit();

    FNavBar *navBar() const { return m_navBar; }
    QWidget *formView() const { return m_form; }
    QWidget *successView() const { return m_success; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *idField() const { return m_id; }
    QPushButton *submitButton() const { return m_submit; }

private:
    void rebuild();
    QWidget *buildForm();
    QWidget *_buildSuccessView();

    FNavBar *m_navBar = nullptr;
    QWidget *m_form = nullptr;
    QWidget *m_success = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_id = nullptr;
    QPushButton *m_submit = nullptr;
    bool m_submitting = false;
};
