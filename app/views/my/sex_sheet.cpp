#include "app/views/my/sex_sheet.h"

#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/styles/f_style.h"
#include "app/styles/font_scale.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "l10n/s.h"

namespace {

QPushButton *sexSheetRow(const QString &text, const QString &name, const QColor &ink, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(56);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:%1;"
                                         "}QPushButton:hover{background:rgba(128,128,128,30);}")
                              .arg(ink.name()));
    font_scale::tag(button, 16);
    return button;
}

QFrame *sexSheetLine(const QColor &color, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, color);
    line->setPalette(pal);
    return line;
}

} // namespace

SexSheet::SexSheet(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SexSheet"));
    setFixedHeight(kHeight);
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    const S &s = *S::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    m_man = sexSheetRow(s.my_info_sex_man(), QStringLiteral("sexMan"), theme.onSurface, this);
    m_woman = sexSheetRow(s.my_info_sex_woman(), QStringLiteral("sexWoman"), theme.onSurface, this);
    m_cancel = sexSheetRow(s.cancel(), QStringLiteral("sexCancel"), QColor::fromRgb(0x99, 0x99, 0x99), this);
    column->addWidget(m_man);
    column->addWidget(sexSheetLine(theme.divider, this));
    column->addWidget(m_woman);
    column->addWidget(sexSheetLine(theme.divider, this));
    column->addWidget(m_cancel);
    connect(m_man, &QPushButton::clicked, this, [this] { choose(QStringLiteral("1")); });
    connect(m_woman, &QPushButton::clicked, this, [this] { choose(QStringLiteral("0")); });
    connect(m_cancel, &QPushButton::clicked, this, &SexSheet::close);
}

void SexSheet::choose(const QString &sex)
{
    // The reload after the service took it shows the new value; the panel does not wait for it.
    startDetached(UserInfoVm::instance().updateUserInfoApi(std::nullopt, sex), "SexSheet: update sex");
    close();
}

void SexSheet::close()
{
    if (Navigator *nav = Navigator::maybeOf(this))
        nav->removeRoute(this);
}

void SexSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const qreal r = 15;
    QPainterPath path;
    path.moveTo(box.left(), box.bottom() + 1);
    path.lineTo(box.left(), box.top() + r);
    path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
    path.lineTo(box.right() + 1 - r, box.top());
    path.arcTo(QRectF(box.right() + 1 - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(box.right() + 1, box.bottom() + 1);
    path.closeSubpath();
    p.fillPath(path, ThemeManager::currentOrFallbackTheme().card);
}
