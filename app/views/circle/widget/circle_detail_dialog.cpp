/*
 * Turns a circle record into label and value rows inside the shared info dialog. factsOf fills in
 * defaults for absent fields, the constructor adds one row per fact through addRow, and fitBody
 * then sizes the dialog to them. Each value label is also kept in m_rows, from which valueOf reads
 * the text back.
 */
#include "app/views/circle/widget/circle_detail_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/dynamics/entity/topic_entity.h"
#include "app/theme/theme_manager.h"
#include "l10n/s.h"

CircleDetailDialog::CircleDetailDialog(const Facts &facts, QWidget *parent)
    : CircleInfoDialog(S::current()->circle_details(), false, parent)
{
    setObjectName(QStringLiteral("CircleDetailDialog"));
    addRow(S::current()->circle_created_at(), facts.createTime);
    addRow(S::current()->circle_profile_label(), facts.profile);
    addRow(S::current()->circle_introduce_label(), facts.introduce);
    addRow(S::current()->circle_member_count(), S::current()->live_people(facts.memberCount));
    addRow(S::current()->circle_active_today(), S::current()->live_people(facts.todayActive));
    // Must follow the last addRow, or the height would miss rows.
    fitBody();
}

void CircleDetailDialog::addRow(const QString &label, const QString &value)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    auto *name = new QLabel(label, this);
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("color: #999999; font-size: 14px;"));
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *shown = new QLabel(value, this);
    shown->setTextFormat(Qt::PlainText);
    // A long value wraps under itself, beside its label.
    shown->setWordWrap(true);
    shown->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    shown->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;")
                             .arg(ThemeManager::currentOrFallbackTheme().onSurface.name()));
    row->addWidget(name, 0, Qt::AlignTop);
    row->addWidget(shown, 1);
    body()->addLayout(row);
    // The label pointer is not owned here; the dialog is its parent and deletes it.
    m_rows.append({label, shown});
}

QString CircleDetailDialog::valueOf(const QString &label) const
{
    // Matches the whole label, punctuation included; of two equal labels the first row answers.
    for (const auto &row : m_rows)
        if (row.first == label)
            return row.second->text();
    return QString();
}

std::int64_t CircleDetailDialog::todayActiveOf(const QString &text)
{
    bool ok = false;
    // " 12 " gives 12, while "12.5" or a number beyond 64 bits fails the parse and gives 0.
    const qlonglong value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

CircleDetailDialog::Facts CircleDetailDialog::factsOf(const TopicEntity &circle)
{
    Facts facts;
    facts.createTime = circle.createTime.value_or(QString());
    facts.profile = circle.profile.value_or(QString());
    facts.introduce = circle.introduce.value_or(QString());
    facts.memberCount = circle.subscribes.value_or(0);
    facts.todayActive = todayActiveOf(circle.todayActive);
    return facts;
}
