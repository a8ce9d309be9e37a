#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class YouthModePinField;

// The card of youth mode's dialogs (the refusal, setting the guardian PIN, checking it): a title, the
// content added in order (texts, PIN fields), an error line in small red type that shows only while set,
// and the actions in a row at the right. Shown through the navigator; dismiss() ends it with a result.
class YouthModeDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;

    explicit YouthModeDialog(const QString &title, QWidget *parent = nullptr);

    QString title() const { return m_titleText; }
    QLabel *addText(const QString &text);
    YouthModePinField *addPinField(const QString &hint);
    // A text button; the last one added is the one the row ends with.
    QPushButton *addAction(const QString &text);

    void setError(const QString &error);
    QString error() const;
    QLabel *errorLabel() const { return m_error; }
    QList<YouthModePinField *> pinFields() const { return m_pinFields; }
    QList<QPushButton *> actions() const { return m_actions; }
    QPushButton *action(const QString &text) const;

    // Removes the dialog from the navigator showing it, completing it with `result`; nothing when it is
    // not shown any more.
    void dismiss(std::optional<QVariant> result = std::nullopt);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_titleText;
    QVBoxLayout *m_content = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_actionRow = nullptr;
    QList<YouthModePinField *> m_pinFields;
    QList<QPushButton *> m_actions;
};
