#pragma once

#include <QStringList>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class QListWidget;
class QPushButton;

// A bottom sheet choosing one entry of a single column: a title between "取消" and "确定" and the entries.
// "确定" closes it with the chosen entry's index (an int result), "取消" or leaving closes it with none.
class BottomPickerSheet : public QWidget {
    Q_OBJECT
public:
    BottomPickerSheet(const QString &title, const QStringList &items, int current = 0,
                      QWidget *parent = nullptr);

    // Shows the sheet over `context`'s navigator; the chosen index, or none.
    // The title and the items are taken by value: the task outlives the caller's temporaries.
    static QCoro::Task<std::optional<int>> pick(QWidget *context, QString title, QStringList items,
                                                int current = 0);

    QListWidget *list() const { return m_list; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *confirmButton() const { return m_confirm; }
    int currentIndex() const;
    void setCurrentIndex(int index);

private:
    QListWidget *m_list = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
};
