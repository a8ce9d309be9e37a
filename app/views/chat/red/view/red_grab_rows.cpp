/*
 * Lays out and paints the rows of red-packet lists in two steps joined by named regions. layoutRow
 * turns a model row into rectangles with their texts, and paintRow draws what it finds under those
 * names without reading the model, so a region name must match in both. The shared base paints the
 * avatar and the texts; the claim delegate adds the luck icon on top.
 */
#include "app/views/chat/red/view/red_grab_rows.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "app/theme/theme_manager.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "l10n/s.h"

namespace {

const QColor kRedGrabGrey = QColor::fromRgba(0xFF999999);
const QColor kRedGrabLuck = QColor::fromRgba(0xFFF25542);

} // namespace

RedRowDelegate::RedRowDelegate(const QColor &noteColour, QObject *parent)
    : RowDelegate(parent), m_avatars(new RowAvatarCache(kAvatarSide * 2, this)), m_noteColour(noteColour)
{
    setUniformRowHeight(kRowHeight);
}

RedGrabRowDelegate::RedGrabRowDelegate(QObject *parent) : RedRowDelegate(kRedGrabLuck, parent) {}

RowLayout RedGrabRowDelegate::layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    RowLayout l;
    const RedGrabListModel *r = RedGrabRowsModel::rowAt(index);
    // An index without a row gives a layout with no regions.
    if (!r)
        return l;
    const QRect box = option.rect.adjusted(16, 0, -16, 0);
    // The receiver id stands in only when the avatar is absent; with neither, the key is empty.
    const QString avatarKey = r->receiverAvatar.value_or(r->receiverId.value_or(QString()));
    l.add(QStringLiteral("avatar"),
          QRect(box.left(), box.center().y() - kAvatarSide / 2, kAvatarSide, kAvatarSide), avatarKey);
    const QString amount = r->amount.value_or(QString()) + S::current()->z_red_detail_tip_4();
    // The amount takes its text width plus 24, but at most a third of the box. In a row 400 wide
    // from x = 0 the box spans 16 to 383, a width of 368, so the limit is 122; a text of 50 gets
    // 74, and the name column runs from 70 with a width of 383 - 74 - 8 - 70 = 231.
    const int amountWidth =
        std::min(box.width() / 3, QFontMetrics(option.font).horizontalAdvance(amount) + 24);
    const int textLeft = box.left() + kAvatarSide + 12;
    // Clamped so that a very narrow row gives an empty column and not a negative width.
    const int textWidth = std::max(0, box.right() - amountWidth - 8 - textLeft);
    l.add(QStringLiteral("name"), QRect(textLeft, box.top() + 12, textWidth, 22),
          r->receiverNickname.value_or(QString()));
    l.add(QStringLiteral("time"), QRect(textLeft, box.top() + 36, textWidth, 18),
          r->createTime.value_or(QString()));
    l.add(QStringLiteral("amount"), QRect(box.right() - amountWidth, box.top() + 12, amountWidth, 22),
          amount);
    if (r->lucky.value_or(false)) {
        const QString luck = S::current()->z_red_detail_tip_3();
        const int luckWidth = QFontMetrics(option.font).horizontalAdvance(luck) + 4;
        l.add(QStringLiteral("note"), QRect(box.right() - luckWidth, box.top() + 36, luckWidth, 18), luck);
        // The icon has a rectangle but no text. Its 13 pixels end 4 pixels before the note.
        l.add(QStringLiteral("luckIcon"), QRect(box.right() - luckWidth - 17, box.top() + 39, 13, 13));
    }
    return l;
}

void RedRowDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &,
                              const RowLayout &layout) const
{
    RowAvatarCache *avatars = m_avatars;
    const QColor noteColour = m_noteColour;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    avatars->paintUser(*painter, layout.rect(QStringLiteral("avatar")),
                       layout.text(QStringLiteral("avatar")));
    const QColor text = ThemeManager::currentTextColor();
    QFont font = option.font;
    // The size is set on one shared font copy before each text. A region the layout lacks is
    // skipped, which is how rows without a note get by.
    const auto draw = [&](const char *name, int pixelSize, const QColor &colour, Qt::Alignment align) {
        const QString region = QString::fromLatin1(name);
        if (!layout.contains(region))
            return;
        const QRect r = layout.rect(region);
        font.setPixelSize(pixelSize);
        painter->setFont(font);
        painter->setPen(colour);
        painter->drawText(r, align | Qt::AlignVCenter,
                          QFontMetrics(font).elidedText(layout.text(region), Qt::ElideRight, r.width()));
    };
    draw("name", 15, text, Qt::AlignLeft);
    draw("time", 12, kRedGrabGrey, Qt::AlignLeft);
    draw("amount", 15, text, Qt::AlignRight);
    draw("note", 12, noteColour, Qt::AlignRight);
    painter->restore();
}

void RedGrabRowDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index, const RowLayout &layout) const
{
    RedRowDelegate::paintRow(painter, option, index, layout);
    if (layout.contains(QStringLiteral("luckIcon"))) {
        // Loaded once, at the first row with the mark, then reused by every delegate of this type.
        static const QImage luckIcon(QString::fromLatin1(kLuckIcon));
        painter->drawImage(layout.rect(QStringLiteral("luckIcon")), luckIcon);
    }
}
