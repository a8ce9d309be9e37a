#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

#include "app/views/chat/entity/report_entity.h"
#include "app/views/my/set/widgets/settings_scroll_page.h"

class PictureStrip;
class PillButton;
class QLabel;
class QPlainTextEdit;
class QToolButton;

// The second page of a report about a user (kind 0) or a group (kind 2): where it happened (groups only),
// the chat messages given as evidence, a sub-category of the reason, a description; then the report is
// sent, with up to four pictures uploaded first. A failed attempt keeps every input for the next one.
class ReportDetailView : public SettingsScrollPage {
    Q_OBJECT
public:
    static constexpr int kDescriptionMax = 200;
    static constexpr int kPicturesMax = 4;
    // Where a group's violation happened: its chat messages, its name/avatar/notice, elsewhere.
    static constexpr int kSceneMessages = 1;
    static constexpr int kSceneProfile = 2;
    static constexpr int kSceneOther = 3;

    ReportDetailView(QList<ReportEntity> reasons, std::int64_t reportType, QString targetId,
                     std::optional<QString> evidenceIds, std::optional<QString> targetName,
                     QWidget *parent = nullptr);

    std::int64_t reportType() const { return m_reportType; }
    const QString &targetId() const { return m_targetId; }
    const QString &evidence() const { return m_evidence; }
    int evidenceCount() const { return m_evidenceCount; }
    std::optional<int> scene() const { return m_scene; }
    const QList<ReportEntity> &reasons() const { return m_reasons; }

    void chooseScene(int scene);
    void chooseCategory(int index);
    // The evidence row's action: the records viewer, whose answer replaces the evidence.
    QCoro::Task<void> pickEvidence();
    // The submit bar's action. A press while an attempt runs does nothing.
    QCoro::Task<void> submit();

    QToolButton *sceneTile(int scene) const;
    QWidget *evidenceRow() const { return m_evidenceRow; }
    QLabel *evidenceLabel() const { return m_evidenceLabel; }
    QLabel *explanationBox() const { return m_explanation; }
    QToolButton *categoryChip(int index) const;
    PictureStrip *pictureStrip() const { return m_pictures; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    QLabel *counterLabel() const { return m_counter; }
    PillButton *submitButton() const { return m_submit; }
    bool isSubmitting() const { return m_submitting; }

signals:
    // An attempt ended: `sent` when the service took the report (the page is closing then).
    void submitFinished(bool sent);
    // The records viewer has answered and the evidence is updated.
    void evidencePicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const ReportEntity *selectedReason() const;
    void refreshScene();
    void refreshEvidence();
    void refreshCategories();
    void onDescriptionChanged();
    QString violationType() const;
    void closePage();

    QList<ReportEntity> m_reasons;
    std::int64_t m_reportType;
    QString m_targetId;
    std::optional<QString> m_targetName;
    QString m_evidence;
    int m_evidenceCount = 0;
    std::optional<int> m_scene;
    QList<QToolButton *> m_sceneTiles;
    QWidget *m_evidenceTitle = nullptr;
    QWidget *m_evidenceRow = nullptr;
    QLabel *m_evidenceLabel = nullptr;
    QLabel *m_explanation = nullptr;
    QList<QToolButton *> m_chips;
    QPlainTextEdit *m_description = nullptr;
    QLabel *m_counter = nullptr;
    PictureStrip *m_pictures = nullptr;
    PillButton *m_submit = nullptr;
    bool m_submitting = false;
};
