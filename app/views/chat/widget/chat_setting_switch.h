#pragma once

#include <QAbstractButton>
#include <QColor>

// The on/off switch of a settings row: a rounded track, filled in the active colour when on, with a white
// knob. A click toggles it and emits clicked(bool) with the new state; setChecked from code emits nothing
// of the kind, so a page can show a model's value without being told it again.
class ChatSettingSwitch : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 46;
    static constexpr int kHeight = 28;

    explicit ChatSettingSwitch(QColor activeColor = QColor::fromRgba(0xFF0063FF), QWidget *parent = nullptr);

    QColor activeColor() const { return m_active; }
    QSize sizeHint() const override { return QSize(kWidth, kHeight); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    QColor m_active;
};
