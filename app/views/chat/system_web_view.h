#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QStackedWidget;
class SpinKitCircle;

// The page of one system notice: the title and time from the message, the text fetched from the service
// and shown as plain text; a retry button when it cannot be fetched. One load at opening, one per retry,
// nothing cached.
class SystemWebView : public QWidget {
    Q_OBJECT
public:
    SystemWebView(std::int64_t noticeId, QString title, std::int64_t time, QWidget *parent = nullptr);
    ~SystemWebView() override;

    std::int64_t noticeId() const { return m_noticeId; }
    QString title() const { return m_title; }
    std::int64_t time() const { return m_time; }

    // The notice text (HTML turned into text), or none when the notice is unavailable: a failed request, a
    // reply that is not a success, data that is not an object or does not read as a notice.
    static QCoro::Task<std::optional<QString>> _loadDesktopNotice(std::int64_t noticeId);

    // What shows now: "loading", "text" or "retry".
    QString stateName() const;
    QLabel *textLabel() const { return m_text; }
    QPushButton *retryButton() const { return m_retry; }

private:
    void startLoad();
    QCoro::Task<void> load();

    std::int64_t m_noticeId;
    QString m_title;
    std::int64_t m_time;
    // Counts loads: a finished load shows only when it is still the newest.
    int m_generation = 0;
    QStackedWidget *m_stack = nullptr;
    SpinKitCircle *m_spinner = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_date = nullptr;
    QLabel *m_text = nullptr;
    QPushButton *m_retry = nullptr;
};
