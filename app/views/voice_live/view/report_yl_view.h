#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>

#include "app/views/chat/entity/report_entity.h"
#include "app/views/my/set/widgets/settings_scroll_page.h"

class PillButton;
class QPlainTextEdit;
class QVBoxLayout;

namespace voice_live {

// Reporting a person met in a meeting room: one of nine fixed reasons and a description, sent at once.
class ReportYlView : public SettingsScrollPage {
    Q_OBJECT
public:
    // The kind the meeting room's person sheet reports with.
    static constexpr std::int64_t kMeetingPerson = 7;
    static constexpr int kDescriptionMax = 200;

    ReportYlView(std::int64_t reportType, QString userId, QWidget *parent = nullptr);

    // The nine reasons in order, the first chosen when the page opens.
    static QList<ReportEntity> reasonList();

    std::int64_t reportType() const { return m_reportType; }
    const QString &userId() const { return m_userId; }
    const QList<ReportEntity> &reasons() const { return m_reasons; }
    // The mark picture of reason `index` ("icon_select" or "icon_not_selected").
    QString markOf(int index) const;
    // A tap on reason `index`: it alone is chosen.
    void tapReason(int index);
    QPlainTextEdit *description() const { return m_description; }
    PillButton *submitButton() const { return m_submit; }
    QCoro::Task<void> submit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void paintMarks();
    void limitDescription();

    std::int64_t m_reportType;
    QString m_userId;
    QList<ReportEntity> m_reasons;
    QList<QWidget *> m_rows;
    QPlainTextEdit *m_description = nullptr;
    PillButton *m_submit = nullptr;
    bool m_sending = false;
};

} // namespace voice_live
