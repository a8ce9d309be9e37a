#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>

#include "app/http/base_response.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class SpinKitCircle;

// Which text of the circle an editor writes.
enum class EditType { description, profile, introduce };

// The editor of one text of a circle: the circle's current value loaded into a box of at most 200
// characters with a counter, saved with "发布". An empty box is not sent; a text of spaces is.
class CircleAdminTextEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 200;
    using Save = std::function<QCoro::Task<BaseResponse>(std::int64_t circleId, const QString &text)>;

    CircleAdminTextEditor(std::int64_t circleId, const QString &title, const char *field, Save save,
                          QWidget *parent = nullptr);
    ~CircleAdminTextEditor() override;

    std::int64_t circleId() const { return m_circleId; }
    bool loading() const { return m_loading; }
    QString text() const { return m_text; }
    // The characters of `text` (a surrogate pair is one).
    static int lengthOf(const QString &text);

    QCoro::Task<void> publish();

private:
    QCoro::Task<void> load();
    void onChanged();

    std::int64_t m_circleId;
    const char *m_field;
    Save m_save;
    QString m_text;
    bool m_loading = true;
    SpinKitCircle *m_spinner = nullptr;
    QPlainTextEdit *m_box = nullptr;
    QLabel *m_counter = nullptr;
};

// The editor of the circle's description, profile or introduction.
class CircleLeaderAdminEditView : public CircleAdminTextEditor {
    Q_OBJECT
public:
    CircleLeaderAdminEditView(std::int64_t circleId, EditType type, QWidget *parent = nullptr);
    EditType type() const { return m_type; }
    static QString titleFor(EditType type);

private:
    EditType m_type;
};

// The editor of the circle's notice. The text argument is not shown: the loaded notice is.
class CircleLeaderAdminNoticeView : public CircleAdminTextEditor {
    Q_OBJECT
public:
    CircleLeaderAdminNoticeView(const QString &text, std::int64_t circleId, QWidget *parent = nullptr);
};
