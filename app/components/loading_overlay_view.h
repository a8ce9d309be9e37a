#pragma once

#include <QWidget>

class SpinKitCircle;

// What the loading overlay shows: a dim layer over the whole host that swallows input, with a
// spinner in a rounded box at its centre.
class LoadingOverlayView : public QWidget {
    Q_OBJECT
public:
    explicit LoadingOverlayView(QWidget *parent = nullptr);
    // A line under the spinner (what runs and its percentage); empty shows none.
    void setProgressText(const QString &text);
    QString progressText() const { return m_progressText; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    SpinKitCircle *m_spinner = nullptr;
    QString m_progressText;
};
