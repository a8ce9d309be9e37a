/*
 * Runs the list's model and delegate outside any list: the model holds one record at row 0, and
 * the delegate lays out, measures and paints it. In detail mode a text view lies over the text
 * region, so placeText() must follow a change of post or size. A press stores a region's name, and
 * a release on the same region goes on to CirclePostActions::handle().
 */
#include "app/views/uzone/widget/circle_item.h"

#include <QMouseEvent>
#include <QPainter>

#include "app/dynamics/entity/dynamics_detail_entity.h"
#include "app/dynamics/widgets/markup_text_view.h"
#include "app/views/uzone/widget/circle_post_actions.h"
#include "app/views/uzone/widget/circle_post_delegate.h"
#include "app/views/uzone/widget/circle_post_model.h"

CircleItem::CircleItem(const DynamicsDetailEntity &post, bool isDetail, int srcFrom, QWidget *parent)
    : QWidget(parent), m_model(new CirclePostModel({}, this)),
      m_delegate(new CirclePostDelegate(CirclePostDelegate::Variant::feed, this)), m_detail(isDetail),
      m_srcFrom(srcFrom)
{
    setObjectName(QStringLiteral("CircleItem"));
    m_model->setRecords({post});
    connect(m_delegate, &CirclePostDelegate::picturesChanged, this, qOverload<>(&QWidget::update));
    // New text can change the card's height, so the text view is moved first, then the parent
    // layout is told to ask for the height again.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] {
        placeText();
        updateGeometry();
        update();
    });
    if (m_detail) {
        m_text = new SpecialTextView(this);
        m_text->setTextStyle(CirclePostDelegate::textStyle());
        m_text->setSelectionEnabled(true);
    }
    placeText();
}

CircleItem::~CircleItem() = default;

const DynamicsDetailEntity &CircleItem::post() const
{
    return m_model->at(0);
}

void CircleItem::setPost(const DynamicsDetailEntity &post)
{
    m_model->replaceAt(0, post);
}

RowLayout CircleItem::currentLayout() const
{
    CirclePostDelegate::CardState state;
    state.detail = m_detail;
    return m_delegate->layoutPost(post(), rect(), state);
}

int CircleItem::heightForWidth(int width) const
{
    CirclePostDelegate::CardState state;
    state.detail = m_detail;
    int height = 0;
    // A rectangle of zero height is enough, because the delegate's layout reads only its left, top
    // and right edges.
    m_delegate->layoutPost(post(), QRect(0, 0, width, 0), state, &height);
    return height;
}

QSize CircleItem::sizeHint() const
{
    const int width = this->width() > 0 ? this->width() : 400;
    return QSize(width, heightForWidth(width));
}

void CircleItem::placeText()
{
    if (!m_text)
        return;
    const RowLayout layout = currentLayout();
    m_text->setText(post().content.value_or(QString()));
    m_text->setVisible(layout.contains(QStringLiteral("text")));
    const QRect box = layout.rect(QStringLiteral("text"));
    m_text->setGeometry(box.x(), box.y(), box.width(), m_text->heightForWidth(box.width()));
}

void CircleItem::resizeEvent(QResizeEvent *)
{
    placeText();
}

void CircleItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    CirclePostDelegate::CardState state;
    state.detail = m_detail;
    m_delegate->paintPost(&painter, rect(), post(), state, currentLayout());
}

void CircleItem::mousePressEvent(QMouseEvent *event)
{
    m_pressed =
        event->button() == Qt::LeftButton ? currentLayout().regionAt(event->position().toPoint()) : QString();
    // Bare card area counts as the row region, so an empty m_pressed means only that no left press
    // is pending.
    if (m_pressed.isEmpty() && event->button() == Qt::LeftButton)
        m_pressed = RowDelegate::rowRegion();
}

void CircleItem::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_pressed.isEmpty())
        return;
    QString region = currentLayout().regionAt(event->position().toPoint());
    if (region.isEmpty())
        region = RowDelegate::rowRegion();
    // Cleared before the comparison, so a release elsewhere also ends the press.
    const QString pressed = std::exchange(m_pressed, QString());
    if (region != pressed)
        return;
    // In detail mode only the avatar and the pictures lead anywhere.
    if (m_detail && region != QLatin1String("avatar") && !region.startsWith(QLatin1String("grid:")))
        return;
    // handle() calls openPost() without its detail flag, so the filter above is what keeps a
    // detail card from opening its own page again.
    CirclePostActions::handle(this, m_model, *m_delegate, 0, region, m_srcFrom);
}
