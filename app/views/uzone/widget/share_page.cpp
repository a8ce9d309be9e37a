/*
 * Presents a bottom sheet with a row of share targets and a cancel button. open() creates the page
 * and hands it to the context's navigator; the constructor builds the cells through
 * _buildShareButton, which draws their icons with targetIcon and records them in m_cells for
 * labels() and cell(). A click on the copy target puts the link on the clipboard, and a click on
 * any target ends in close(), which removes the sheet's route.
 */
#include "app/views/uzone/widget/share_page.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/desktop/desktop_workspace.h"
#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/snack_bar.h"
#include "l10n/s.h"

namespace {

// Side of an icon in logical pixels. The glyph coordinates in targetIcon are written for a square
// of 48 with its centre at (24, 24), so a new size needs new coordinates too.
constexpr int kIcon = 48;

// The targets' marks, drawn by the app: a coloured disc with a simple glyph.
QPixmap targetIcon(int index)
{
    static const QColor fills[] = {QColor(0x2D, 0xC1, 0x00), QColor(0x1E, 0x9F, 0xFF),
                                   QColor(0xFF, 0x8A, 0x00), QColor(0x8C, 0x8C, 0x9A)};
    // At a ratio of 2 the pixmap holds 96 by 96 device pixels, yet with the ratio set on it the
    // painter still works in 0 to 48, which keeps the icon sharp on dense screens.
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(kIcon, kIcon) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap's content is undefined, so it is cleared before the disc is painted; otherwise
    // the corners could show garbage.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fills[index]);
    p.drawEllipse(QRectF(0, 0, kIcon, kIcon));
    p.setBrush(Qt::white);
    QPen pen(Qt::white, 2.2);
    pen.setCapStyle(Qt::RoundCap);
    switch (index) {
    case 0: // two speech bubbles
        p.drawEllipse(QRectF(11, 14, 18, 15));
        p.drawEllipse(QRectF(21, 21, 16, 13));
        // The eyes are painted in the disc's own colour, so they look like holes in the white
        // bubble.
        p.setBrush(fills[0]);
        p.drawEllipse(QRectF(16, 19, 3, 3));
        p.drawEllipse(QRectF(22, 19, 3, 3));
        break;
    case 1: { // a round figure
        p.drawEllipse(QRectF(16, 11, 16, 18));
        p.drawEllipse(QRectF(13, 26, 22, 11));
        break;
    }
    case 2: { // a shutter
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(13, 13, 22, 22));
        // Six strokes, 60 degrees apart, around the centre. Saving and restoring inside the loop
        // starts every stroke from the untouched coordinates; without it the shifts and turns
        // would add up.
        for (int i = 0; i < 6; ++i) {
            p.save();
            p.translate(24, 24);
            p.rotate(60 * i);
            p.drawLine(QPointF(0, -11), QPointF(5, -2));
            p.restore();
        }
        break;
    }
    default: { // two chain links
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.save();
        p.translate(24, 24);
        p.rotate(-45);
        // Before the turn the links span -13 to 2 and -2 to 13, so they overlap by 4 around the
        // centre and look joined.
        p.drawRoundedRect(QRectF(-13, -5, 15, 10), 5, 5);
        p.drawRoundedRect(QRectF(-2, -5, 15, 10), 5, 5);
        p.restore();
        break;
    }
    }
    return pixmap;
}

} // namespace

SharePage::SharePage(bool, bool, QString link, QString title, QString text, std::optional<QString> picture,
                     QWidget *parent)
    : QWidget(parent), m_link(std::move(link)), m_title(std::move(title)), m_text(std::move(text)),
      m_picture(std::move(picture))
{
    setObjectName(QStringLiteral("SharePage"));
    setAutoFillBackground(true);
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    // The child widgets inherit this palette, so the heading and the buttons follow the theme
    // without colours of their own; the divider overrides it below.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.card);
    pal.setColor(QPalette::WindowText, theme.onSurface);
    pal.setColor(QPalette::ButtonText, theme.onSurface);
    setPalette(pal);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(0);
    auto *heading = new QLabel(S::current()->live_share_title(), this);
    heading->setTextFormat(Qt::PlainText);
    heading->setAlignment(Qt::AlignCenter);
    QFont hf = heading->font();
    hf.setPixelSize(16);
    heading->setFont(hf);
    column->addWidget(heading);
    column->addSpacing(16);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(12, 0, 12, 16);
    grid->setSpacing(8);
    // The position in this list is also the index targetIcon takes and the one compared with 3 to
    // find the copy target. Reordering or adding a label means changing all three, and targetIcon
    // has fill colours for 0 to 3 only.
    const QStringList labels = {S::current()->share_wechat(), QStringLiteral("QQ"), S::current()->contact_info_circle_tip(),
                                S::current()->share_copy_link()};
    for (int i = 0; i < labels.size(); ++i)
        grid->addWidget(_buildShareButton(i, labels[i], i == 3), 0, i);
    column->addLayout(grid);

    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dp = divider->palette();
    dp.setColor(QPalette::Window, theme.divider);
    divider->setPalette(dp);
    column->addWidget(divider);

    m_cancel = new QPushButton(S::current()->cancel(), this);
    m_cancel->setFlat(true);
    m_cancel->setFixedHeight(52);
    m_cancel->setCursor(Qt::PointingHandCursor);
    QFont cf = m_cancel->font();
    cf.setPixelSize(16);
    m_cancel->setFont(cf);
    connect(m_cancel, &QPushButton::clicked, this, &SharePage::close);
    column->addWidget(m_cancel);
}

SharePage *SharePage::open(QWidget *context, QString link, QString title, QString text,
                           std::optional<QString> picture)
{
    if (!context || !Navigator::of(context))
        return nullptr;
    auto *page =
        new SharePage(false, false, std::move(link), std::move(title), std::move(text), std::move(picture));
    NavigatorDialogOptions options;
    options.useRootNavigator = desktop_workspace::useRootNavigator(context);
    startDetached(Navigator::showBottomSheet(context, page, options), "share sheet");
    return page;
}

QToolButton *SharePage::_buildShareButton(int index, const QString &label, bool copies)
{
    auto *cell = new QToolButton(this);
    cell->setObjectName(QStringLiteral("share-target"));
    cell->setText(label);
    cell->setIcon(QIcon(targetIcon(index)));
    cell->setIconSize(QSize(kIcon, kIcon));
    cell->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    cell->setAutoRaise(true);
    cell->setCursor(Qt::PointingHandCursor);
    cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Room for the icon plus 30 for the label under it, 78 in all.
    cell->setMinimumHeight(kIcon + 30);
    connect(cell, &QToolButton::clicked, this, [this, copies] {
        // The copy comes first because it reads the page's own link, and close() takes the page
        // off the navigator.
        if (copies)
            _copyLink();
        close();
    });
    // Cells are kept in the order they are built, which is the order labels() reports.
    m_cells << cell;
    return cell;
}

void SharePage::_copyLink()
{
    // With an empty link the clipboard keeps its content and no confirmation appears, but the
    // click handler still closes the sheet.
    if (m_link.isEmpty())
        return;
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_link);
    SnackBar::show(S::current()->share_link_copied(), snackDuration);
}

// Hides QWidget::close(), so the calls and the connection in this class remove the route from the
// navigator instead of just closing the widget. Without a navigator nothing happens.
void SharePage::close()
{
    if (Navigator *nav = Navigator::maybeOf(this))
        nav->removeRoute(this);
}

QStringList SharePage::labels() const
{
    QStringList out;
    for (const QToolButton *cell : m_cells)
        out << cell->text();
    return out;
}

// Compares with the label as shown, so the text must be in the language the sheet was built in.
// The first match wins, and null means there is none.
QToolButton *SharePage::cell(const QString &label) const
{
    for (QToolButton *cell : m_cells)
        if (cell->text() == label)
            return cell;
    return nullptr;
}
