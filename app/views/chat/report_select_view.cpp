#include "app/views/chat/report_select_view.h"

#include <utility>

ReportSelectView::ReportSelectView(std::int64_t reportType, std::optional<QString> targetId,
                                   std::optional<QString> evidenceIds, std::optional<QString> targetName,
                                   QWidget *parent)
    : PlaceholderPage(QStringLiteral("举报"), parent), m_reportType(reportType),
      m_targetId(std::move(targetId)), m_evidenceIds(std::move(evidenceIds)),
      m_targetName(std::move(targetName))
{
    setObjectName(QStringLiteral("ReportSelectView"));
}
