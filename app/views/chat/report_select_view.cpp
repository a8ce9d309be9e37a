#include "app/views/chat/report_select_view.h"

#include <utility>

#include "l10n/s.h"

ReportSelectView::ReportSelectView(std::int64_t reportType, std::optional<QString> targetId,
                                   std::optional<QString> evidenceIds, std::optional<QString> targetName,
                                   std::optional<ReportModel> reportModel, QWidget *parent)
    : PlaceholderPage(S::current()->contact_report(), parent), m_reportType(reportType),
      m_targetId(std::move(targetId)), m_evidenceIds(std::move(evidenceIds)),
      m_targetName(std::move(targetName)), m_reportModel(std::move(reportModel))
{
    setObjectName(QStringLiteral("ReportSelectView"));
}
