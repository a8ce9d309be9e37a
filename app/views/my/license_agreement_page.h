#pragma once

#include <QString>
#include <QWidget>

class QPlainTextEdit;

// A service agreement shipped with the app: the back arrow and the title over the agreement's text, which
// scrolls and can be selected. A text that cannot be read shows why instead.
class LicenseAgreementPage : public QWidget {
    Q_OBJECT
public:
    // `assetPath` is the agreement's path among the app's resources ("assets/agreement/…").
    LicenseAgreementPage(const QString &title, const QString &assetPath, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QPlainTextEdit *textView() const { return m_text; }

private:
    QString m_title;
    QPlainTextEdit *m_text = nullptr;
};
