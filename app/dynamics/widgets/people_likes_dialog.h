#pragma once

#include <QWidget>

#include "app/dynamics/entity/dynamics_user_home_info.h"

class QLabel;
class QPushButton;

// The likes a person received, as their page held the counters when it was opened: posts published, likes
// and collects received, each "0" when unknown, and "我知道了" to close it.
class PeopleLikesDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;

    explicit PeopleLikesDialog(const DynamicsUserHomeInfo &counters, QWidget *parent = nullptr);

    // The three rows' texts, top to bottom.
    QStringList rowTexts() const;
    QPushButton *okButton() const { return m_ok; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QLabel *> m_rows;
    QPushButton *m_ok = nullptr;
};
