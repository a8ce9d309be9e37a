#pragma once

#include <QWidget>

class QVariantAnimation;

// The start-up screen's small circular progress indicator: 22 × 22, stroke width 2, an arc that turns.
class StartupSpinner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 22;
    static constexpr qreal kStrokeWidth = 2.0;

    explicit StartupSpinner(QWidget *parent = nullptr);

    bool isSpinning() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *m_rotation = nullptr;
};
