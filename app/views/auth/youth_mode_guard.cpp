/*
 * Stacks a lock panel over the app content without a layout, so resizeEvent gives both widgets the
 * guard's full area. The panel's hidden flag is the only record of the lock: refresh() sets it,
 * from the youth-mode service and a lock source shared by the whole process, and isLocked() reads
 * it.
 */
#include "app/views/auth/youth_mode_guard.h"

#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/views/auth/youth_mode_service.h"

namespace {
std::function<bool()> &lockSource()
{
    // A function-local static is built on first use, so a source can be set before any guard
    // exists.
    static std::function<bool()> source;
    return source;
}
} // namespace

void YouthModeGuard::setLockSource(std::function<bool()> source)
{
    // Storing a source refreshes no guard; its answer counts from the next refresh().
    lockSource() = std::move(source);
}

YouthModeGuard::YouthModeGuard(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("youthModeGuard"));
    if (child) {
        child->setParent(this);
        child->show();
    }
    m_lockPanel = new QWidget(this);
    m_lockPanel->setObjectName(QStringLiteral("youthModeLockPanel"));
    m_lockPanel->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(m_lockPanel);
    auto *title = new QLabel(QStringLiteral("青少年模式"), m_lockPanel);
    title->setAlignment(Qt::AlignCenter);
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 1.4);
    f.setBold(true);
    title->setFont(f);
    auto *text = new QLabel(QStringLiteral("今日使用时长已达上限，请注意休息"), m_lockPanel);
    text->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addStretch();
    m_lockPanel->hide();

    connect(&YouthModeService::instance(), &YouthModeService::changed, this, &YouthModeGuard::refresh);
    refresh();
}

QWidget *YouthModeGuard::child() const
{
    return m_child.data();
}

bool YouthModeGuard::isLocked() const
{
    // isHidden tells the panel's own state, whereas isVisible would also be false while a parent
    // is not shown.
    return !m_lockPanel->isHidden();
}

void YouthModeGuard::refresh()
{
    const auto &source = lockSource();
    // The source is called only while the mode is enabled and a source is set.
    const bool locked = YouthModeService::instance().enabled() && source && source();
    m_lockPanel->setVisible(locked);
    if (locked) {
        m_lockPanel->setGeometry(rect());
        // Lifts the panel above the child, which shares its area.
        m_lockPanel->raise();
    }
}

void YouthModeGuard::resizeEvent(QResizeEvent *)
{
    // The pointer turns null if the child is destroyed elsewhere.
    if (m_child)
        m_child->setGeometry(rect());
    m_lockPanel->setGeometry(rect());
}
