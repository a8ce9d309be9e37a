#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

#include "app/views/chat/entity/report_entity.h"
#include "app/views/my/set/widgets/settings_scroll_page.h"
#include "app/views/uzone/entity/report_model.h"

class PillButton;
class QLabel;
class QVBoxLayout;

// The first page of every report: the list of reasons. Opened with what is reported: kind 0 a user,
// 2 a group (with the reported id, the fingerprints of the chat messages given as evidence joined by ","
// and the name shown), 3 a work (with the report body its opener prepared). A work report is sent from
// here as soon as the reason is confirmed.
class ReportSelectView : public SettingsScrollPage {
    Q_OBJECT
public:
    static constexpr std::int64_t kUser = 0;
    static constexpr std::int64_t kGroup = 2;
    static constexpr std::int64_t kWork = 3;

    explicit ReportSelectView(std::int64_t reportType, std::optional<QString> targetId = std::nullopt,
                              std::optional<QString> evidenceIds = std::nullopt,
                              std::optional<QString> targetName = std::nullopt,
                              std::optional<ReportModel> reportModel = std::nullopt,
                              QWidget *parent = nullptr);

    // Opens the flow for a work (a person page, a post, a circle, a live room) from `context`: the body
    // names the signed-in user as reporter. The entry point of every "举报" on a work.
    static void openWorkReport(QWidget *context, const QString &toUserId, ReportWorkType workType,
                               const QString &workId = QString());

    std::int64_t reportType() const { return m_reportType; }
    const std::optional<QString> &targetId() const { return m_targetId; }
    const std::optional<QString> &evidenceIds() const { return m_evidenceIds; }
    const std::optional<QString> &targetName() const { return m_targetName; }
    const std::optional<ReportModel> &reportModel() const { return m_reportModel; }
    const QList<ReportEntity> &reasons() const { return m_reasons; }

    // A tap on the reason at `index`: it alone is selected (a work report's body follows it).
    void selectReason(int index);
    // The "下一步" button's action. A press while a report is being sent does nothing.
    QCoro::Task<void> next();

    // The row of the reason at `index` (its taps select it) and the explanation box under the selected
    // reason (nullptr while that reason has no explanation).
    QWidget *reasonRow(int index) const;
    QLabel *explanationBox() const { return m_explanation; }
    PillButton *nextButton() const { return m_next; }
    bool isSending() const { return m_sending; }

signals:
    // A work report attempt ended: `sent` when the service took it (the page is closing then).
    void sendFinished(bool sent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildReasons();
    void fillBody(ReportModel &body) const;
    void closePage();

    std::int64_t m_reportType;
    std::optional<QString> m_targetId;
    std::optional<QString> m_evidenceIds;
    std::optional<QString> m_targetName;
    std::optional<ReportModel> m_reportModel;
    QList<ReportEntity> m_reasons;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QList<QWidget *> m_rows;
    QLabel *m_explanation = nullptr;
    PillButton *m_next = nullptr;
    bool m_sending = false;
};
