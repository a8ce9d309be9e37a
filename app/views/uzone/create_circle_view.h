#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "app/dynamics/entity/topic_entity.h"

class FNavBar;
class QLabel;
class QLineEdit;
class QPushButton;

// The application for a new circle (cover, name, category), or with a circle under review or refused the
// correction of that application. Submitting checks the inputs in the order the user fills them, uploads a
// newly picked cover and sends the application; the service reviews it before the circle is shown. A
// failure keeps every input.
class CreateCircleView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNameLimit = 15;
    // Where the cover comes from; by default the system's file dialog for one image. Tests put their own.
    static inline std::function<QCoro::Task<std::optional<QString>>()> pickCover;

    explicit CreateCircleView(std::optional<TopicEntity> circle = std::nullopt, QWidget *parent = nullptr);

    // `text` cut to the name limit in UTF-16 units, without splitting a surrogate pair.
    static QString limitName(const QString &text);

    const std::optional<TopicEntity> &circle() const { return m_circle; }
    FNavBar *bar() const { return m_bar; }
    QLabel *action() const { return m_action; }
    QPushButton *coverTile() const { return m_cover; }
    QLineEdit *nameField() const { return m_name; }
    QLabel *counter() const { return m_counter; }
    const QList<QPushButton *> &typeTags() const { return m_tags; }
    std::optional<std::int64_t> type() const { return m_type; }
    const QString &coverPath() const { return m_coverPath; }
    bool isSubmitting() const { return m_submitting; }

    QCoro::Task<void> chooseCover();
    QCoro::Task<void> submit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QCoro::Task<void> loadTypes();
    QCoro::Task<void> send();
    void setCover(const QString &path);
    void updateTags();

    std::optional<TopicEntity> m_circle;
    FNavBar *m_bar = nullptr;
    QLabel *m_action = nullptr;
    QPushButton *m_cover = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_counter = nullptr;
    QWidget *m_tagBox = nullptr;
    QList<QPushButton *> m_tags;
    QList<TopicEntity> m_types;
    std::optional<std::int64_t> m_type;
    QString m_coverPath;
    bool m_submitting = false;
};

namespace create_circle {

// Opens the application page over `context`.
void open(QWidget *context, std::optional<TopicEntity> circle);

} // namespace create_circle
