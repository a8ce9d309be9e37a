#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// A round action of a video page: an icon above a short white label (a count, or nothing). The caller
// decides what a tap does.
class InteractionButton : public QWidget {
    Q_OBJECT
public:
    InteractionButton(const QString &icon, const QString &label, QWidget *parent = nullptr);

    void setIcon(const QString &icon);
    void setLabel(const QString &label);
    QString icon() const { return m_icon; }
    QString label() const;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_icon;
    QLabel *m_image = nullptr;
    QLabel *m_label = nullptr;
};
