/*
 * Builds the top of a post's page once, in the constructor: pictures, title, body, a group card, a
 * goods card and a line with time and place, stacked in one column. Pictures, title and cards get
 * a widget only when the post has them, while the body and the time line are there for every post.
 * Taps leave as signals (pictureTapped, groupCardClicked, goodsCardClicked), and opening a page is
 * left to whoever connects to them.
 */
#include "app/dynamics/widgets/post_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/components/cached_network_image.h"
#include "app/components/elided_label.h"
#include "app/components/picture_pager.h"
#include "app/components/theme_divider.h"
#include "app/dynamics/entity/dynamics_detail_entity.h"
#include "app/dynamics/widgets/markup_text_view.h"
#include "app/styles/f_style.h"
#include "app/utils/http_group_header_net_work_image.h"
#include "app/utils/utils.h"
#include "l10n/s.h"

namespace {

const QColor kGrey(0x99, 0x99, 0x99);

// A row that reports a left click.
class ClickableRow : public QWidget {
public:
    // onClick must hold a callable, as the release handler calls it unchecked.
    explicit ClickableRow(std::function<void()> onClick, QWidget *parent = nullptr)
        : QWidget(parent), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The widget that got the press also gets the release, even outside its bounds, so the
        // rect test lets a user cancel by dragging off the row.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

QLabel *greyLabel(const QString &text, double size, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    // Pixel sizes are whole numbers, so a fractional size is cut, not rounded: 12.8 gives 12.
    font.setPixelSize(int(size));
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, kGrey);
    label->setPalette(pal);
    return label;
}

} // namespace

PostHeader::PostHeader(const DynamicsDetailEntity &post, int mediaHeight, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PostHeader"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // A missing list and an empty one are treated alike: no pager is made and the texts move to
    // the top.
    const QStringList urls = post.fileUrls.value_or(QStringList());
    if (!urls.isEmpty()) {
        m_pager = new PicturePager(this);
        m_pager->setPagerHeight(mediaHeight);
        m_pager->setUrls(urls);
        connect(m_pager, &PicturePager::tapped, this, &PostHeader::pictureTapped);
        column->addWidget(m_pager);
    }

    auto *texts = new QVBoxLayout();
    texts->setContentsMargins(16, 12, 16, 8);
    texts->setSpacing(8);
    column->addLayout(texts);
    // A non-empty result here proves the optional holds a value, which the dereference below
    // depends on.
    if (!post.title.value_or(QString()).isEmpty()) {
        m_title = new QLabel(*post.title, this);
        m_title->setObjectName(QStringLiteral("postTitle"));
        m_title->setWordWrap(true);
        m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont font = m_title->font();
        font.setPixelSize(int(FStyle::fontSize18()));
        font.setBold(true);
        m_title->setFont(font);
        texts->addWidget(m_title);
    }
    m_body = new SpecialTextView(this);
    m_body->setSelectionEnabled(true);
    m_body->setText(post.content.value_or(QString()));
    texts->addWidget(m_body);

    // Dereferencing groupId below relies on Utils::isEmpty counting a missing value as empty.
    if (!Utils::isEmpty(post.groupId)) {
        auto *avatar = new HttpGroupHeaderNetWorkImage(
            *post.groupId, post.groupAvatarUpdateTime.value_or(QString()), 20, 20, this);
        m_groupCard = card(avatar, post.groupName.value_or(QString()), S::current()->dynamics_detail_add_group_hint());
        m_groupCard->setObjectName(QStringLiteral("groupCard"));
        texts->addWidget(m_groupCard);
    }
    if (!Utils::isEmpty(post.productId)) {
        auto *image = new CachedNetworkImage(this);
        image->setFixedSize(20, 20);
        image->setErrorWidget(CachedNetworkImage::brokenImageIcon());
        image->setUrl(post.productImg.value_or(QString()));
        m_goodsCard = card(image, post.productName.value_or(QString()), S::current()->dynamics_detail_look_goods_hint());
        m_goodsCard->setObjectName(QStringLiteral("goodsCard"));
        texts->addWidget(m_goodsCard);
    }

    // The three spaces are added even when the time or the place is missing, so a post without a
    // place ends in blanks.
    m_time = greyLabel(post.createTime.value_or(QString()) + QStringLiteral("   ") +
                           post.locationStr.value_or(QString()),
                       12, this);
    m_time->setObjectName(QStringLiteral("postTime"));
    texts->addWidget(m_time);
    column->addWidget(new ThemeDivider(this, 16, 16));
}

QWidget *PostHeader::card(QWidget *avatar, const QString &name, const QString &action)
{
    // The hint text alone tells the two cards apart, so the group card must be given exactly this
    // string and the goods hint must differ from it in every language. The result is captured by
    // value, so a later language change does not affect which signal the card emits.
    const bool group = action == S::current()->dynamics_detail_add_group_hint();
    auto *row = new ClickableRow(
        [this, group] {
            if (group)
                emit groupCardClicked();
            else
                emit goodsCardClicked();
        },
        this);
    row->setFixedHeight(36);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    // The picture was created as a child of the header; from here the row owns it and deletes it.
    // At 20 px in a 36 px row it has 8 px above and below.
    avatar->setParent(row);
    avatar->setFixedSize(20, 20);
    line->addWidget(avatar);
    auto *title = new ElidedLabel(name, row);
    title->setObjectName(QStringLiteral("cardName"));
    // The stretch gives the name all the width left by the picture, hint and arrow, so a long name
    // is elided instead of pushing them out.
    line->addWidget(title, 1);
    line->addWidget(greyLabel(action, 12, row));
    line->addWidget(greyLabel(QStringLiteral("›"), 16, row));
    return row;
}
