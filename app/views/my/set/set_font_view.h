#pragma once

#include <QList>

#include <qcoro/qcorotask.h>

#include "app/views/my/set/widgets/settings_scroll_page.h"

class QLabel;
class QPushButton;
class QSlider;

// Chooses the font offset with a live preview: three chat bubbles at 16 plus the slider's value. The slider
// runs from -1 to 7 in seven steps (-1 + 8k/7); "完成" stores and applies the value, back discards it.
class SetFontView : public SettingsScrollPage {
    Q_OBJECT
public:
    static constexpr double kMin = -1;
    static constexpr double kMax = 7;
    static constexpr int kDivisions = 7;

    explicit SetFontView(QWidget *parent = nullptr);

    double sliderValue() const { return m_value; }
    // The value of stop `k` (0..kDivisions).
    static double stopValue(int k);
    // Moves the slider to stop `k`, as a drag ending there does.
    void moveToStop(int k);
    // One stop up (1) or down (-1), as a tap on the large or the small "A" does.
    void step(int direction);
    QSlider *slider() const { return m_slider; }
    QList<QLabel *> previewTexts() const { return m_bubbles; }
    QPushButton *completeButton() const { return m_complete; }

    // Reads the stored offset (absent: 0) into the slider while the page is still shown.
    QCoro::Task<void> getFontSize();
    void complete();

private:
    void showValue();
    void onSliderMoved(int position);

    double m_value = 0;
    bool m_placing = false;
    QSlider *m_slider = nullptr;
    QList<QLabel *> m_bubbles;
    QPushButton *m_complete = nullptr;
};
