/*
 * Builds one drama card from child widgets that are placed by hand, without a layout object. The
 * constructor creates the cover, badge and labels from m_drama, and resizeEvent positions them and
 * asks for the cover picture once a width is known. heightForWidth and resizeEvent both start from
 * coverHeight, so the height promised to the parent's layout matches what the children take. The
 * children let mouse events through, which brings a tap to mouseReleaseEvent and from there to
 * open, where the sign-in check precedes either way of navigating.
 */
#include "app/views/short/widgets/short_home_item.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

#include "app/components/cached_network_image.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/oss_image_util.h"
#include "app/views/short/play/short_play_view.h"
#include "l10n/s.h"

namespace {

constexpr int kShortHomeTextMargin = 8;
constexpr int kShortHomeNameHeight = 40;
constexpr int kShortHomeMetaHeight = 18;
constexpr int kShortHomeBadgeSize = 24;

// The white play arrow on a round translucent black badge.
class ShortHomePlayBadge : public QWidget {
public:
    explicit ShortHomePlayBadge(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(kShortHomeBadgeSize, kShortHomeBadgeSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 110));
        painter.drawEllipse(rect());
        painter.setBrush(Qt::white);
        const QPointF c = QRectF(rect()).center();
        // Corners relative to the centre: in the 24 pixel badge they lie at (8.5, 7), (8.5, 17)
        // and (17, 12).
        const QPointF arrow[3] = {c + QPointF(-3.5, -5), c + QPointF(-3.5, 5), c + QPointF(5, 0)};
        painter.drawPolygon(arrow, 3);
    }
};

// Turns a count held as text into digits for display: missing text, or text that is not a whole
// number, gives "0", and "012" gives "12".
QString shortHomeCount(const std::optional<QString> &text)
{
    bool ok = false;
    const qlonglong n = text.value_or(QString()).toLongLong(&ok);
    return QString::number(ok ? n : 0);
}

} // namespace

QString ShortHomeItem::metaText(const ShortHomeListDetailEntity &drama)
{
    QStringList parts{S::current()->short_play_home_episode(shortHomeCount(drama.episodes))};
    const QString tags = drama.tags.value_or(QString()).trimmed();
    // Blank tags and the literal word "null" both count as none, so no empty part lands between
    // two separators.
    if (!tags.isEmpty() && tags != QLatin1String("null"))
        parts << tags;
    parts << S::current()->short_play_home_play(shortHomeCount(drama.playedCount));
    return parts.join(QStringLiteral(" | "));
}

ShortHomeItem::ShortHomeItem(ShortHomeListDetailEntity drama, std::optional<bool> replace, QWidget *parent)
    : QWidget(parent), m_drama(std::move(drama)), m_replace(replace)
{
    setObjectName(QStringLiteral("ShortHomeItem"));
    setCursor(Qt::PointingHandCursor);
    // A layout may vary the width, while the height has to be the one heightForWidth gives for it.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_cover = new CachedNetworkImage(this);
    m_cover->setFit(CachedNetworkImage::Fit::cover);
    m_cover->setCornerRadius(kCornerRadius);
    // Nothing while it loads; a failure says so.
    m_cover->setPlaceholder([](QPainter &, const QRect &) {});
    m_cover->setErrorWidget([](QPainter &painter, const QRect &box) {
        // The icon gets the box without its lowest 24 pixels, and the text starts 8 below the
        // middle: in a box 200 high from 0 it takes 107 to 126.
        CachedNetworkImage::brokenImageIcon()(painter, box.adjusted(0, 0, 0, -24));
        painter.setPen(CachedNetworkImage::brokenImageColor());
        QFont font = painter.font();
        font.setPixelSize(12);
        painter.setFont(font);
        painter.drawText(QRect(box.left(), box.center().y() + 8, box.width(), 20), Qt::AlignCenter,
                         S::current()->dynamics_image_load_fail());
    });
    m_cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_badge = new ShortHomePlayBadge(this);
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    m_name = new QLabel(m_drama.name.value_or(QString()), this);
    // Plain text keeps QLabel from reading markup in a name; the meta line is set the same way.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setWordWrap(true);
    m_name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont nameFont = m_name->font();
    nameFont.setPixelSize(14);
    nameFont.setWeight(QFont::Medium);
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    m_name->setFont(nameFont);
    m_name->setStyleSheet(QStringLiteral("color: %1;").arg(theme.onSurface.name()));
    m_meta = new QLabel(metaText(m_drama), this);
    m_meta->setTextFormat(Qt::PlainText);
    m_meta->setStyleSheet(QStringLiteral("color: #999999; font-size: 11px;"));
    for (QWidget *part : {static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_meta)})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Works in whole pixels: 160 wide gives 640 / 3 = 213, and from 188 wide on the result stays at
// 250.
int ShortHomeItem::coverHeight(int width) const
{
    // Portrait covers: four wide by three high the other way round, cut at the limit.
    return std::min(kMaxCoverHeight, width * 4 / 3);
}

// Has to add up the same pieces that resizeEvent lays out, or the meta line would be cut off or
// leave a gap. For 160 wide: 213 + 8 + 40 + 18 + 8 = 287.
int ShortHomeItem::heightForWidth(int width) const
{
    return coverHeight(width) + kShortHomeTextMargin + kShortHomeNameHeight + kShortHomeMetaHeight +
           kShortHomeTextMargin;
}

void ShortHomeItem::resizeEvent(QResizeEvent *)
{
    const int cover = coverHeight(width());
    m_cover->setGeometry(0, 0, width(), cover);
    if (const QString url = m_drama.coverUrl.value_or(QString()); !url.isEmpty()) {
        const qreal ratio = devicePixelRatioF();
        // The decode width is in physical pixels: a card 160 wide at a ratio of 2 asks for 320.
        m_cover->setDecodeSize(QSize(int(width() * ratio), 0));
        // The address is set only while the cover has none, so later resizes change just the
        // decode size.
        if (m_cover->url().isEmpty())
            m_cover->setUrl(OssImageUtil::convertUrl(url));
    }
    m_badge->move(width() - kShortHomeBadgeSize - 6, 6);
    const int textWidth = std::max(0, width() - 2 * kShortHomeTextMargin);
    m_name->setGeometry(kShortHomeTextMargin, cover + kShortHomeTextMargin, textWidth, kShortHomeNameHeight);
    m_meta->setGeometry(kShortHomeTextMargin, cover + kShortHomeTextMargin + kShortHomeNameHeight, textWidth,
                        kShortHomeMetaHeight);
    // Elided from the full text and not from what the label shows, so a card that grows wider gets
    // its lost words back.
    m_meta->setText(m_meta->fontMetrics().elidedText(metaText(m_drama), Qt::ElideRight, textWidth));
}

void ShortHomeItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(path, ThemeManager::currentOrFallbackTheme().card);
}

void ShortHomeItem::mouseReleaseEvent(QMouseEvent *event)
{
    // A press dragged off the card before the release opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        open();
}

void ShortHomeItem::open()
{
    if (!LoginRouter::ensureSignedIn(this))
        return;
    if (m_replace.value_or(false)) {
        // The card lies in a sheet over the pager: the sheet goes, then the new pager takes the old one's
        // place, so back returns below it.
        Navigator *navigator = Navigator::maybeOf(this);
        if (!navigator)
            return;
        // Both are read before the removal below, which changes what lies on top.
        QWidget *sheet = navigator->topWidget();
        QWidget *pager = navigator->topPage();
        // Built while the sheet is still there, since m_drama belongs to a card inside that sheet.
        auto *next = new ShortPlayView(m_drama);
        if (sheet && sheet != pager)
            navigator->removeRoute(sheet);
        // Starts from the pager, or the navigator if there is no page, and not from this card,
        // whose sheet may just have been removed.
        startDetached(RouterManager::navigateTo(pager ? pager : navigator, next, true),
                      "ShortHomeItem: replace");
        return;
    }
    startDetached(RouterManager::navigateTo(this, new ShortPlayView(m_drama)), "ShortHomeItem: open");
}
