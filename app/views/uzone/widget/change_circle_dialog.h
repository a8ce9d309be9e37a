#pragma once

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

#include "app/dynamics/entity/topic_entity.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

// The narrow panel at the left edge from which a signed-in user picks the circle the circle tab shows: the
// circles the user joined or applied for, each with its review state, then the circle square, back to the
// tab's home and a new application. An approved circle is remembered under "selectCircle" and handed to
// `onChoose`; one under review or refused opens its application for correction; "回到主页" forgets the
// remembered circle and calls `onHome`. Closing it any other way calls neither.
class ChangeCircleDialog : public QWidget {
    Q_OBJECT
public:
    using OnChoose = std::function<void(const TopicEntity &)>;
    using OnHome = std::function<void()>;
    static constexpr int kWidth = 220;

    ChangeCircleDialog(OnChoose onChoose, OnHome onHome, QWidget *parent = nullptr);

    // Opens the panel at the left edge of `context`'s root navigator.
    static void open(QWidget *context, OnChoose onChoose, OnHome onHome);

    // The band over a circle's picture: none for an approved circle.
    static QString bandText(const TopicEntity &circle);

    const QList<TopicEntity> &circles() const { return m_circles; }
    // One button per circle, in the list's order.
    const QList<QPushButton *> &entries() const { return m_entries; }
    QPushButton *squareEntry() const { return m_square; }
    QPushButton *homeEntry() const { return m_home; }
    QPushButton *createEntry() const { return m_create; }
    bool isLoaded() const { return m_loaded; }

    void choose(const TopicEntity &circle);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> loadData();
    void rebuild();
    void close();

    OnChoose m_onChoose;
    OnHome m_onHome;
    QList<TopicEntity> m_circles;
    QList<QPushButton *> m_entries;
    QVBoxLayout *m_list = nullptr;
    QPushButton *m_square = nullptr;
    QPushButton *m_home = nullptr;
    QPushButton *m_create = nullptr;
    bool m_loaded = false;
};
