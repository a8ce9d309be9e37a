#pragma once

#include <QAbstractButton>
#include <QString>

// One row of a settings card: the left text (size 16), an optional right text (size 14, grey 0xFF999999),
// and a grey chevron when the row leads somewhere. A row without chevron and without action is a plain
// line of information; it still takes clicks, which then do nothing.
class SettingsRow : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kMinHeight = 24;
    static constexpr int kChevronWidth = 16;

    explicit SettingsRow(const QString &text, bool chevron = true, QWidget *parent = nullptr);

    void setValue(const QString &value);
    QString value() const { return m_value; }
    bool hasChevron() const { return m_chevron; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont leftFont() const;
    QFont rightFont() const;

    QString m_value;
    bool m_chevron;
};
