#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/components/placeholder_page.h"
#include "app/views/uzone/entity/report_model.h"

// The first page of the report flow, opened with what is reported: kind 0 a user, 2 a group; the
// reported id (kind 3, a work: the prepared report body instead); the fingerprints of the chat messages given
// as evidence joined by ","; the name shown. Until the report flow is built it only shows its title and keeps
// what it was opened with.
class ReportSelectView : public PlaceholderPage {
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

    std::int64_t reportType() const { return m_reportType; }
    const std::optional<QString> &targetId() const { return m_targetId; }
    const std::optional<QString> &evidenceIds() const { return m_evidenceIds; }
    const std::optional<QString> &targetName() const { return m_targetName; }
    const std::optional<ReportModel> &reportModel() const { return m_reportModel; }

private:
    std::int64_t m_reportType;
    std::optional<QString> m_targetId;
    std::optional<QString> m_evidenceIds;
    std::optional<QString> m_targetName;
    std::optional<ReportModel> m_reportModel;
};
