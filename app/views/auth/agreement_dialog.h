#pragma once

#include <QPointer>

#include "app/views/auth/widgets/dialog_card.h"

// What a login page offers the consent dialog: called after the user agreed, once the dialog is closed.
class OnDialogClickListener {
public:
    virtual ~OnDialogClickListener() = default;
    virtual void onConfirm() = 0;
};

// The consent dialog of the login pages. Its text names the user terms and the privacy policy as links,
// each of which opens the document over the dialog (which stays open beneath it). "不同意" closes it;
// "已阅读并同意" closes it and then tells the listener.
class AgreementDialog : public DialogCard {
    Q_OBJECT
public:
    // `listener` is fixed for the dialog's life. When it is a QObject, a listener destroyed meanwhile is
    // not called.
    explicit AgreementDialog(OnDialogClickListener *listener, QWidget *parent = nullptr);

    QLabel *contentLabel() const { return m_content; }

    // The two links' targets (the legal pages' addresses).
    static QString termsUrl();
    static QString privacyUrl();

private:
    void openDocument(const QString &url);

    OnDialogClickListener *m_listener = nullptr;
    QPointer<QObject> m_listenerObject;
    bool m_listenerIsObject = false;
    QLabel *m_content = nullptr;
};
