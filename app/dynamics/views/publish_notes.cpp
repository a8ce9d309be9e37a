/*
 * The editor page for a new or reopened post: media strip, title, text, chips and option rows
 * above a bar with draft and publish. What the user enters goes into the PublicVm, and its changed
 * signal runs rebuild(), which copies the state back into the widgets, so the widgets hold no
 * state of their own. The pick methods are coroutines that open a page or sheet, wait, and write
 * the answer only if the editor still exists. Back is refused by the navigator and comes round
 * through watchNavigator() to leave(), which asks about a draft when something was written.
 */
#include "app/dynamics/views/publish_notes.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/components/bottom_picker_sheet.h"
#include "app/components/cached_network_image.h"
#include "app/components/confirm_dialog.h"
#include "app/components/f_nav_bar.h"
#include "app/components/image_viewer.h"
#include "app/components/theme_switcher_image.h"
#include "app/dynamics/entity/topic_entity.h"
#include "app/dynamics/views/simple_video_pre.h"
#include "app/dynamics/views/topic_view.h"
#include "app/dynamics/vm/public_vm.h"
#include "app/dynamics/widgets/special_text_field.h"
#include "app/router/fade_route.h"
#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"
#include "app/utils/app_state.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/json_util.h"
#include "app/utils/oss_image_util.h"
#include "app/utils/permission_apply_utils.h"
#include "app/views/chat/entity/chat_json_read.h"
#include "app/views/chat/entity/location_entity.h"
#include "app/views/chat/group/my_group.h"
#include "app/views/chat/location_picker.h"
#include "app/views/contact/entity/group_info_entity.h"
#include "app/views/contact/entity/select_user_return_entity.h"
#include "app/views/contact/select_friend_return_info_and_follow.h"
#include "app/views/shop/entity/select_goods_entity.h"
#include "app/views/shop/shop_address.h"
#include "app/views/shop/shop_web_view.h"
#include "engine/plugin_registrar.h"
#include "engine/services/file_selection_service.h"
#include "l10n/s.h"

namespace {

const QColor kNotePrimaryBlue(0x21, 0x96, 0xF3);
const QColor kNoteChosenRed(0xF4, 0x43, 0x36);
const QString kNoteAssets = QStringLiteral(":/assets/dynamics/");

// Sizes in logical pixels. An 80 pixel tile in the 100 pixel strip is centred by the layout, with
// 10 pixels free above and below.
constexpr int kNoteTile = 80;
constexpr int kNoteStripHeight = 100;
constexpr int kNoteRowHeight = 52;

QString noteAsset(const QString &name)
{
    return kNoteAssets + name;
}

// Draws at twice the logical size for sharp edges on dense screens: an 80 x 80 tile becomes a 160
// x 160 pixmap with a pixel ratio of 2, while the painter keeps working in 80 x 80 coordinates.
// The clip is set before the null test, so the grey placeholder gets the same round corners as a
// picture.
QPixmap noteRoundedCover(const QPixmap &source, QSize size, qreal radius)
{
    const qreal ratio = 2.0;
    QPixmap out(size * ratio);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    p.setClipPath(clip);
    if (source.isNull()) {
        p.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), QColor(0xEE, 0xEE, 0xEE));
        return out;
    }
    // Cropped to fill the tile.
    const QSize scaled = source.size().scaled(size * ratio, Qt::KeepAspectRatioByExpanding);
    // The target already has the source's proportions, so ignoring the ratio here distorts
    // nothing. A 4000 x 3000 picture for a 160 x 160 target becomes 213 x 160, and the offset of
    // 26 cuts about the same amount off the left and right.
    const QPixmap fitted = source.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QPoint offset((fitted.width() - size.width() * ratio) / 2,
                        (fitted.height() - size.height() * ratio) / 2);
    p.drawPixmap(QRectF(QPointF(0, 0), QSizeF(size)), fitted, QRectF(offset, QSizeF(size * ratio)));
    return out;
}

// A picture tile: a local file at once, a web address through the image cache.
class NoteMediaTile : public QLabel {
public:
    // The grey placeholder goes in first and stays for an empty source, which is how the add tile
    // starts before it gets its own picture, and behind a web picture that is still loading.
    NoteMediaTile(const QString &source, QSize size, QWidget *parent) : QLabel(parent), m_size(size)
    {
        setFixedSize(size);
        setCursor(Qt::PointingHandCursor);
        setPixmap(noteRoundedCover(QPixmap(), size, 6));
        if (source.isEmpty())
            return;
        if (source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://"))) {
            auto *image = new CachedNetworkImage(this);
            image->setGeometry(rect());
            image->setFit(CachedNetworkImage::Fit::cover);
            image->setCornerRadius(6);
            image->setUrl(OssImageUtil::convertUrl(source));
            // The image covers the whole tile, so it has to let the mouse through; otherwise the
            // tile would not see the release that triggers onTap.
            image->setAttribute(Qt::WA_TransparentForMouseEvents);
        } else {
            QImageReader reader(source);
            // Must be set before the picture is read, so that a photo stored sideways with an
            // orientation tag comes out upright. A file that cannot be read gives a null pixmap,
            // which draws as the grey placeholder.
            reader.setAutoTransform(true);
            setPixmap(noteRoundedCover(QPixmap::fromImageReader(&reader), size, 6));
        }
    }
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Acts on release inside the tile, so dragging off before letting go cancels the tap. A
        // tile without onTap does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }

private:
    QSize m_size;
};

// The arms run from 28 to 52, 24 pixels long and centred on 40, the middle of an 80 pixel tile.
// These ends are fixed numbers, so they have to move along when kNoteTile changes.
QPixmap notePlusPixmap()
{
    QPixmap pixmap(QSize(kNoteTile, kNoteTile) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x99, 0x99, 0x99, 0x30));
    p.drawRoundedRect(QRectF(0, 0, kNoteTile, kNoteTile), 6, 6);
    p.setPen(QPen(QColor(0x99, 0x99, 0x99), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(kNoteTile / 2.0, 28), QPointF(kNoteTile / 2.0, 52));
    p.drawLine(QPointF(28, kNoteTile / 2.0), QPointF(52, kNoteTile / 2.0));
    return pixmap;
}

QPixmap notePlayMark()
{
    QPixmap pixmap(QSize(22, 22) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 0x80));
    p.drawEllipse(QRectF(0, 0, 22, 22));
    p.setBrush(Qt::white);
    // The corners average to about x 11.2 and y 11, which puts the triangle's weight on the middle
    // of the 22 pixel disc.
    p.drawPolygon(QPolygonF({QPointF(8.5, 6), QPointF(16.5, 11), QPointF(8.5, 16)}));
    return pixmap;
}

// The text of a row while nothing is chosen; build() starts with it and rebuild() returns to it
// when a value is cleared. Visibility has no hint because one of its settings is in force at all
// times, and rebuild() writes that setting's name.
QString noteRowHint(PublishNotes::Row row)
{
    switch (row) {
    case PublishNotes::Row::category:
        return S::current()->dynamics_category();
    case PublishNotes::Row::location:
        return S::current()->dynamics_edit_add_location();
    case PublishNotes::Row::group:
        return S::current()->dynamics_edit_add_group_chat();
    case PublishNotes::Row::product:
        return S::current()->dynamics_edit_add_goods();
    default:
        return QString();
    }
}

} // namespace

// The public way in, for the editor with a media strip; the text-only form is reached through the
// other constructor.
PublishNotes::PublishNotes(PublishNotesArguments arguments, QWidget *parent)
    : PublishNotes(std::move(arguments), false, parent)
{
}

PublishNotes::PublishNotes(PublishNotesArguments arguments, bool textOnly, QWidget *parent)
    : QWidget(parent), m_arguments(std::move(arguments)), m_textOnly(textOnly), m_vm(new PublicVm(this))
{
    setObjectName(textOnly ? QStringLiteral("PublishNotesFriend") : QStringLiteral("PublishNotes"));
    // Has to come before the first rebuild(), which uses the text field and the draft button
    // without a null test.
    build();
    connect(m_vm, &PublicVm::changed, this, &PublishNotes::rebuild);
    // The row icons have a light and a dark drawing.
    if (ThemeManager *theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, &PublishNotes::rebuild);
    // Leaving goes through the draft question.
    Navigator::setUserPopAllowed(this, false);
    // The changed signal is already connected here. A QCoro task runs at once up to its first
    // suspension, so a change made in that first stretch redraws the page too.
    startDetached(m_vm->init(m_arguments.files, m_arguments.sizes, m_arguments.editorType, m_arguments.post),
                  "PublishNotes: init");
    // An editor opened from within a circle starts with that circle chosen. The id arrives as
    // text, and text that is not a number would become 0.
    if (!m_arguments.circleId.isEmpty()) {
        TopicEntity circle;
        circle.id = m_arguments.circleId.toLongLong();
        circle.name = m_arguments.circleName;
        circle.circleName = m_arguments.circleName;
        m_vm->setSelectedCircleSort(circle);
    }
    // Needed even if init() reports no change: the rows still lack their icons and the visibility
    // row its text, as build() sets neither.
    rebuild();
}

PublishNotes::~PublishNotes() = default;

// A mention is kept inside the plain text as an @ followed by a JSON object, with a space on both
// sides to part it from its neighbours. Going through the JSON writer means a quote in a nickname
// is escaped instead of ending the value early.
QString PublishNotes::mentionMarkup(const QString &name, const QString &userId)
{
    Json object = Json::object();
    object["name"] = name;
    object["userId"] = userId;
    return QStringLiteral(" @") + json_util::dump(object) + QLatin1Char(' ');
}

// Built like a mention, but with # in front. The three values are all written as strings, so an id
// of 12 is stored as "12", and a topic without a name or id gets an empty string there.
QString PublishNotes::topicMarkup(const TopicEntity &topic, int editorType)
{
    Json object = Json::object();
    object["name"] = topic.name.value_or(QString());
    object["id"] = topic.id ? QString::number(*topic.id) : QString();
    object["type"] = QString::number(editorType);
    return QStringLiteral(" #") + json_util::dump(object) + QLatin1Char(' ');
}

// Takes bare file names and adds the asset folder itself. The cast is there because the theme
// lookup wants a non-const widget, while callers may hold a const page.
QString PublishNotes::themed(const QString &light, const QString &dark) const
{
    return ThemeSwitcherImage::getThemeImagePath(const_cast<PublishNotes *>(this), noteAsset(light),
                                                 noteAsset(dark));
}

void PublishNotes::build()
{
    // Decides which parts exist. A note gets everything; a circle post loses title, topic chip,
    // category, group and product; the text-only form loses the media strip as well. Parts left
    // out stay null, so code that runs for every form, such as rebuild(), must test for them.
    const bool note = !m_textOnly && m_arguments.editorType == PublicVm::kNote;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *navBar = new FNavBar(QString(), this);
    // Its back arrow, like Escape, is a user pop the page refuses and answers with leave().
    outer->addWidget(navBar);

    m_scroll = new QScrollArea(this);
    // Lets the body follow the viewport's width, so rows and text wrap to the window instead of
    // keeping their own width.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(m_scroll);
    body->setObjectName(QStringLiteral("publishBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(8);

    if (!m_textOnly) {
        m_mediaStrip = new QWidget(body);
        m_mediaLayout = new QHBoxLayout(m_mediaStrip);
        m_mediaLayout->setContentsMargins(0, 0, 0, 0);
        m_mediaLayout->setSpacing(8);
        column->addWidget(m_mediaStrip);
    }
    if (note) {
        m_title = new QLineEdit(body);
        m_title->setObjectName(QStringLiteral("titleField"));
        m_title->setPlaceholderText(S::current()->dynamics_edit_add_title());
        m_title->setMaxLength(kTitleMaxLength);
        m_title->setFrame(false);
        m_title->setStyleSheet(QStringLiteral("background: transparent;"));
        QFont f = m_title->font();
        f.setPixelSize(18);
        m_title->setFont(f);
        m_title->setMinimumHeight(40);
        // textEdited fires for the user's typing and not for setText(), so the title that
        // rebuild() writes does not travel back into the view model.
        connect(m_title, &QLineEdit::textEdited, m_vm, &PublicVm::setTitle);
        column->addWidget(m_title);
        m_titleDivider = new QWidget(body);
        m_titleDivider->setFixedHeight(1);
        m_titleDivider->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.25);"));
        column->addWidget(m_titleDivider);
    }
    m_content = new SpecialTextField(body);
    m_content->setObjectName(QStringLiteral("contentField"));
    m_content->setFontSize(16);
    m_content->setMinLines(1);
    m_content->setMaxLines(5);
    m_content->setHintText(S::current()->dynamics_edit_add_content());
    m_content->viewport()->setAutoFillBackground(false);
    connect(m_content, &SpecialTextField::textEdited, m_vm, &PublicVm::setContent);
    column->addWidget(m_content);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    const QString chipStyle =
        m_textOnly ? QStringLiteral("QPushButton { background: rgba(128,128,128,0.12); border: none;"
                                    " border-radius: 14px; padding: 4px 12px; }")
                   : QStringLiteral("QPushButton { background: rgba(128,128,128,0.18); border: none;"
                                    " border-radius: 4px; padding: 4px 10px; }");
    if (note) {
        m_topicChip = new QPushButton(S::current()->dynamics_edit_add_topic(), body);
        m_topicChip->setObjectName(QStringLiteral("topicChip"));
        m_topicChip->setStyleSheet(chipStyle);
        m_topicChip->setCursor(Qt::PointingHandCursor);
        m_topicChip->setFixedHeight(28);
        connect(m_topicChip, &QPushButton::clicked, this,
                [this] { startDetached(pickTopic(), "PublishNotes: topic"); });
        chips->addWidget(m_topicChip);
    }
    m_mentionChip = new QPushButton(QStringLiteral("@ ") + S::current()->dynamics_edit_add_at(), body);
    m_mentionChip->setObjectName(QStringLiteral("mentionChip"));
    m_mentionChip->setStyleSheet(chipStyle);
    m_mentionChip->setCursor(Qt::PointingHandCursor);
    m_mentionChip->setFixedHeight(28);
    connect(m_mentionChip, &QPushButton::clicked, this,
            [this] { startDetached(pickMentions(), "PublishNotes: mention"); });
    chips->addWidget(m_mentionChip);
    chips->addStretch(1);
    column->addLayout(chips);

    const QList<Row> rows = {Row::category, Row::location, Row::visibility, Row::group, Row::product};
    // Gives the lists one slot for every value up to Row::product, so they can be indexed by the
    // enum. A row of its own must therefore have a value no higher than Row::product. Slots of
    // rows not built for this form stay null, and so do those of topic and mention, which are
    // chips.
    for (int i = 0; i <= static_cast<int>(Row::product); ++i) {
        m_rows << nullptr;
        m_rowIcons << nullptr;
        m_rowTexts << nullptr;
        m_rowExtras << nullptr;
        m_rowIconPaths << QString();
    }
    for (Row r : rows) {
        const bool noteOnly = r == Row::category || r == Row::group || r == Row::product;
        if (noteOnly && !note)
            continue;
        column->addWidget(makeRow(r, noteRowHint(r)));
    }
    column->addStretch(1);
    m_scroll->setWidget(body);
    outer->addWidget(m_scroll, 1);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 16, 12);
    bar->setSpacing(12);
    // The bar is added to the outer layout, not to the scrolled body, so draft and publish stay in
    // view however long the post is.
    m_draft = new QPushButton(this);
    m_draft->setObjectName(QStringLiteral("draftButton"));
    m_draft->setFixedSize(40, 40);
    m_draft->setFlat(true);
    m_draft->setCursor(Qt::PointingHandCursor);
    m_draft->setStyleSheet(QStringLiteral("QPushButton { border: none; }"));
    auto *draftColumn = new QVBoxLayout(m_draft);
    draftColumn->setContentsMargins(0, 0, 0, 0);
    draftColumn->setSpacing(0);
    auto *draftIcon = new QLabel(m_draft);
    // rebuild() finds this label by its object name to give it the light or dark picture; under
    // another name the button would stay without an icon.
    draftIcon->setObjectName(QStringLiteral("draftIcon"));
    draftIcon->setAlignment(Qt::AlignCenter);
    draftIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *draftText = new QLabel(S::current()->dynamics_save_draft(), m_draft);
    draftText->setAlignment(Qt::AlignCenter);
    draftText->setStyleSheet(QStringLiteral("font-size: 10px;"));
    draftText->setAttribute(Qt::WA_TransparentForMouseEvents);
    draftColumn->addWidget(draftIcon);
    draftColumn->addWidget(draftText);
    // The editor passes itself as the context, as it does for publish below. The task is started
    // detached because a clicked handler cannot wait for it.
    connect(m_draft, &QPushButton::clicked, this,
            [this] { startDetached(m_vm->saveDraft(this), "PublishNotes: draft"); });
    bar->addWidget(m_draft);
    m_publish = new QPushButton(
        note ? S::current()->dynamics_publish() : S::current()->dynamics_publish_circle(), this);
    m_publish->setObjectName(QStringLiteral("publishButton"));
    m_publish->setFixedHeight(40);
    m_publish->setCursor(Qt::PointingHandCursor);
    m_publish->setStyleSheet(QStringLiteral("QPushButton { background: #2196F3; color: white; border: none;"
                                            " border-radius: 20px; font-size: 16px; }"
                                            "QPushButton:pressed { background: #1976D2; }"));
    connect(m_publish, &QPushButton::clicked, this,
            [this] { startDetached(m_vm->publish(this), "PublishNotes: publish"); });
    bar->addWidget(m_publish, 1);
    outer->addLayout(bar);

    // A click outside a field takes the focus from it.
    body->installEventFilter(this);
}

// The button carries its own layout of labels. They let the mouse through, so a click anywhere on
// the row reaches the button; the clear button of the location row keeps its own clicks, and using
// it does not open the picker. The finished parts are stored under the row's enum value for
// updateRow().
QPushButton *PublishNotes::makeRow(Row r, const QString &hint)
{
    auto *button = new QPushButton(m_scroll);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(kNoteRowHeight);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; }"
                                         "QPushButton:pressed { background: rgba(128,128,128,0.15); }"));
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *icon = new QLabel(button);
    icon->setFixedSize(22, 22);
    icon->setScaledContents(true);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(icon);
    auto *text = new QLabel(hint, button);
    // Names of places, groups and goods are shown as they are written; with automatic detection,
    // text that looks like HTML would be rendered as markup.
    text->setTextFormat(Qt::PlainText);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    text->setMinimumWidth(20);
    // Ignoring the size hint lets a long name be cut off at the row's edge, where its full width
    // would otherwise push the extra text and the arrow out of the page.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(text, 1);
    auto *extra = new QLabel(button);
    extra->setTextFormat(Qt::PlainText);
    extra->setStyleSheet(QStringLiteral("color: #F44336;"));
    extra->setAttribute(Qt::WA_TransparentForMouseEvents);
    extra->hide();
    layout->addWidget(extra);
    // Clearing writes an empty name and zero coordinates, and the empty name is what rebuild()
    // takes as no place. It shows either this button or the arrow, which is why both are kept as
    // members.
    if (r == Row::location) {
        m_locationClear = new QPushButton(QStringLiteral("✕"), button);
        m_locationClear->setObjectName(QStringLiteral("locationClear"));
        m_locationClear->setToolTip(S::current()->notes_hide_location());
        m_locationClear->setFlat(true);
        m_locationClear->setFixedSize(24, 24);
        m_locationClear->setStyleSheet(QStringLiteral("border: none; color: #999999;"));
        connect(m_locationClear, &QPushButton::clicked, this,
                [this] { m_vm->setSelectedLocationName(QString(), 0, 0); });
        layout->addWidget(m_locationClear);
    }
    auto *arrow = new QLabel(QStringLiteral("›"), button);
    arrow->setStyleSheet(QStringLiteral("color: #999999; font-size: 20px;"));
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(arrow);
    if (r == Row::location)
        m_locationArrow = arrow;
    const int i = static_cast<int>(r);
    m_rows[i] = button;
    m_rowIcons[i] = icon;
    m_rowTexts[i] = text;
    m_rowExtras[i] = extra;
    // The row is captured by value, since r is gone by the time of the click. Topic and mention do
    // not occur here: their chips are wired in build().
    connect(button, &QPushButton::clicked, this, [this, r] {
        switch (r) {
        case Row::category:
            startDetached(pickCategory(), "PublishNotes: category");
            break;
        case Row::location:
            startDetached(pickLocation(), "PublishNotes: location");
            break;
        case Row::visibility:
            startDetached(pickVisibility(), "PublishNotes: visibility");
            break;
        case Row::group:
            startDetached(pickGroup(), "PublishNotes: group");
            break;
        case Row::product:
            startDetached(pickProduct(), "PublishNotes: product");
            break;
        default:
            break;
        }
    });
    return button;
}

// Gives null for a row this form of the editor did not build, such as the product row of a circle
// post, so callers have to test the result.
QPushButton *PublishNotes::row(Row r) const
{
    switch (r) {
    case Row::topic:
        return m_topicChip;
    case Row::mention:
        return m_mentionChip;
    default:
        return m_rows.value(static_cast<int>(r));
    }
}

QString PublishNotes::rowText(Row r) const
{
    // A slot without a label reads as empty text, the same as an index outside the list.
    const QLabel *label = m_rowTexts.value(static_cast<int>(r));
    return label ? label->text() : QString();
}

QString PublishNotes::rowIcon(Row r) const
{
    // The path is remembered by updateRow() because a pixmap does not tell which file it came
    // from.
    return m_rowIconPaths.value(static_cast<int>(r));
}

void PublishNotes::updateRow(Row r, const QString &icon, const QString &text, bool chosen,
                             const QString &extra)
{
    const int i = static_cast<int>(r);
    // Makes the call harmless for rows that were not built, so rebuild() can go through them all
    // without asking which form of the editor this is.
    if (!m_rows.value(i))
        return;
    m_rowIconPaths[i] = icon;
    m_rowIcons[i]->setPixmap(QPixmap(icon));
    m_rowTexts[i]->setText(text);
    // Blue marks a chosen value. The empty style sheet takes the colour off again, and the hint
    // returns to the theme's text colour.
    m_rowTexts[i]->setStyleSheet(chosen ? QStringLiteral("color: #2196F3;") : QString());
    m_rowExtras[i]->setText(extra);
    m_rowExtras[i]->setVisible(!extra.isEmpty());
}

// The single path from the view model to the widgets, run for every change of the post and of the
// theme. It can run often, on each typed letter for one, so steps that would disturb the user or
// cost much are skipped when nothing differs.
void PublishNotes::rebuild()
{
    rebuildMedia();
    // Typing a letter comes back here through the view model. Setting the same text again would
    // send the cursor to the end, so editing in the middle of a title would jump after every
    // letter.
    if (m_title && m_title->text() != m_vm->title())
        m_title->setText(m_vm->title());
    if (m_content->text() != m_vm->content())
        m_content->setText(m_vm->content());

    const QString category = m_vm->categoryName();
    // The text "null" counts as no category as well, so the row shows its hint and not that word.
    const bool hasCategory = !category.isEmpty() && category != QLatin1String("null");
    updateRow(Row::category,
              themed(QStringLiteral("icon_public_1.png"), QStringLiteral("icon_public_dark_1.png")),
              hasCategory ? category : noteRowHint(Row::category), hasCategory);
    const bool hasPlace = !m_vm->locationName().isEmpty();
    updateRow(Row::location,
              themed(QStringLiteral("icon_public_2.png"), QStringLiteral("icon_public_dark_2.png")),
              hasPlace ? m_vm->locationName() : noteRowHint(Row::location), hasPlace);
    if (m_locationClear) {
        m_locationClear->setVisible(hasPlace);
        m_locationArrow->setVisible(!hasPlace);
    }
    // The number goes straight into the icon's file name: 2 gives
    // icon_set_dynamics_permission_2.png, or the same with _dark. A new visibility value therefore
    // needs both pictures.
    const int showType = m_vm->showType();
    // Passed as not chosen, since a visibility is in force from the start and blue would say
    // nothing. The people it applies to go into the red extra text, which hides itself when there
    // are none.
    updateRow(Row::visibility,
              themed(QStringLiteral("icon_set_dynamics_permission_%1.png").arg(showType),
                     QStringLiteral("icon_set_dynamics_permission_%1_dark.png").arg(showType)),
              PublicVm::showTypeText(showType), false, m_vm->chosenNames());
    const bool hasGroup = !m_vm->groupName().isEmpty();
    updateRow(Row::group,
              themed(QStringLiteral("icon_public_group_chat.png"),
                     QStringLiteral("icon_public_group_chat_dark.png")),
              hasGroup ? m_vm->groupName() : noteRowHint(Row::group), hasGroup);
    const bool hasProduct = !m_vm->productName().isEmpty();
    updateRow(Row::product,
              themed(QStringLiteral("icon_public_select_goods.png"),
                     QStringLiteral("icon_public_select_goods_dark.png")),
              hasProduct ? m_vm->productName() : noteRowHint(Row::product), hasProduct);
    if (auto *draftIcon = m_draft->findChild<QLabel *>(QStringLiteral("draftIcon")))
        draftIcon->setPixmap(QPixmap(themed(QStringLiteral("icon_public_draft.png"),
                                            QStringLiteral("icon_public_draft_dark.png")))
                                 .scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void PublishNotes::rebuildMedia()
{
    // The text-only form has no strip.
    if (!m_mediaLayout)
        return;
    // Typing changes the post too; the tiles are made again only when the media changed.
    const QStringList media =
        QStringList{QString::number(m_vm->type()), m_vm->video(), m_vm->cover(), m_vm->durationLabel()} +
        m_vm->imageList();
    if (m_mediaShown && media == m_shownMedia)
        return;
    m_mediaShown = true;
    m_shownMedia = media;
    const int type = m_vm->type();
    m_mediaStrip->setVisible(type != PublicVm::kTextOnly);
    qDeleteAll(m_imageTiles);
    m_imageTiles.clear();
    delete m_addTile;
    m_addTile = nullptr;
    delete m_videoTile;
    m_videoTile = nullptr;
    // Deleted tiles have already left the layout by themselves. This takes out what remains, the
    // stretch of the previous pass, which would otherwise pile up with every change.
    while (QLayoutItem *item = m_mediaLayout->takeAt(0))
        delete item;
    if (type == PublicVm::kImages) {
        m_mediaStrip->setFixedHeight(kNoteStripHeight);
        const QStringList images = m_vm->imageList();
        // The handlers keep the tile's index. It stays right because a change to the list makes
        // the tiles anew, with fresh indexes.
        for (int i = 0; i < images.size(); ++i) {
            auto *tile = new NoteMediaTile(images[i], QSize(kNoteTile, kNoteTile), m_mediaStrip);
            tile->setObjectName(QStringLiteral("imageTile"));
            tile->onTap = [this, i] { openImage(i); };
            auto *close = new QPushButton(tile);
            close->setObjectName(QStringLiteral("removeImage"));
            close->setFixedSize(18, 18);
            // Puts the 18 pixel button at x 60, which leaves 2 pixels to the tile's top and right
            // edges.
            close->move(kNoteTile - 20, 2);
            close->setCursor(Qt::PointingHandCursor);
            close->setText(QStringLiteral("✕"));
            close->setStyleSheet(
                QStringLiteral("QPushButton { background: #F44336; color: white; border: none;"
                               " border-radius: 9px; font-size: 10px; }"));
            connect(close, &QPushButton::clicked, this, [this, i] { removeImage(i); });
            m_mediaLayout->addWidget(tile);
            m_imageTiles << tile;
        }
        // The add tile goes away once the strip is full and is back after a picture is removed.
        if (images.size() < kMaxImages) {
            auto *add = new NoteMediaTile(QString(), QSize(kNoteTile, kNoteTile), m_mediaStrip);
            add->setObjectName(QStringLiteral("addTile"));
            add->setPixmap(notePlusPixmap());
            add->onTap = [this] { startDetached(addImages(), "PublishNotes: add pictures"); };
            m_mediaLayout->addWidget(add);
            m_addTile = add;
        }
    } else if (type == PublicVm::kVideo) {
        m_mediaStrip->setFixedHeight(170);
        auto *tile = new NoteMediaTile(m_vm->cover(), QSize(120, 160), m_mediaStrip);
        tile->setObjectName(QStringLiteral("videoTile"));
        tile->onTap = [this] { openVideo(); };
        auto *play = new QLabel(tile);
        play->setPixmap(notePlayMark());
        // At x 92 the 22 pixel mark ends at 114, so it keeps 6 pixels from the right edge, as it
        // does from the top.
        play->move(120 - 28, 6);
        auto *band = new QLabel(m_vm->durationLabel(), tile);
        band->setTextFormat(Qt::PlainText);
        band->setAlignment(Qt::AlignCenter);
        band->setStyleSheet(QStringLiteral("background: rgba(0,0,0,0.5); color: white; font-size: 12px;"));
        // The duration band fills the lowest 22 pixels of the 160 pixel tile, from y 138 down.
        band->setGeometry(0, 160 - 22, 120, 22);
        m_mediaLayout->addWidget(tile);
        m_videoTile = tile;
    }
    // Takes the spare width, so the tiles stay together at the left.
    m_mediaLayout->addStretch(1);
}

// --- media -----------------------------------------------------------------------------------------------

void PublishNotes::removeImage(int index)
{
    // Works on copies and hands both lists back in one call, so pictures and sizes never disagree
    // in between. Entry i of one belongs to entry i of the other.
    QStringList images = m_vm->imageList();
    QList<ImgSize> sizes = m_vm->mediaSizes();
    if (index < 0 || index >= images.size())
        return;
    images.removeAt(index);
    // The size list may be shorter than the picture list. With three pictures and one size,
    // removing index 2 drops the picture and leaves the size alone.
    if (index < sizes.size())
        sizes.removeAt(index);
    m_vm->setImages(images, sizes);
}

void PublishNotes::openImage(int index)
{
    // The viewer gets the whole list together with the tapped position.
    startDetached(FadeRoute::push(this, new ImageViewer(m_vm->imageList(), index)), "PublishNotes: viewer");
}

void PublishNotes::openVideo()
{
    if (Navigator *navigator = Navigator::of(this))
        navigator->pushPage(new SimpleVideoPre(m_vm->video()));
}

QCoro::Task<void> PublishNotes::addImages()
{
    // Guards against the editor being closed while the file dialog is open: the coroutine goes on
    // after that, and members may be touched only if this pointer is still set.
    QPointer<PublishNotes> self(this);
    PluginRegistrar *registrar = app_state::pluginRegistrar();
    const std::shared_ptr<FileSelectionService> picker =
        registrar ? registrar->service<FileSelectionService>() : nullptr;
    // A missing registrar and a missing service end the same way, with a toast and the post
    // unchanged.
    if (!picker) {
        IMToast::showDetached(S::current()->file_picker_unavailable());
        co_return;
    }
    FileSelectionService::OpenRequest request;
    request.title = S::current()->file_pick_image();
    request.nameFilters = {S::current()->general_image_desc() + QStringLiteral(" (*.png *.jpg *.jpeg *.gif *.webp *.bmp)")};
    request.allowMultiple = true;
    QStringList picked;
    // Covers both the call and the wait, as the dialog may fail while it is being opened or later.
    try {
        auto choosing = picker->openFiles(request); // docs/coroutines.md
        picked = co_await std::move(choosing);
    } catch (const std::exception &) {
        IMToast::showDetached(S::current()->file_picker_unavailable());
        co_return;
    }
    if (!self)
        co_return;
    // The dialog cannot cap the count: the first readable pictures are taken until the strip is full.
    for (const QString &path : picked) {
        // Counted anew for every path, because setImages() below lengthens the list. If two places
        // are free and five pictures were picked, the first two readable ones go in and the rest
        // are dropped.
        if (m_vm->imageList().size() >= kMaxImages)
            break;
        // The size is read from the file itself. A file that gives none is skipped and does not
        // use up a place.
        const std::optional<ImgSize> size = ImgSize::ofLocalPicture(path);
        if (!size)
            continue;
        QStringList images = m_vm->imageList();
        QList<ImgSize> sizes = m_vm->mediaSizes();
        // An absolute path keeps pointing to the same file, whatever the working directory is when
        // it is read.
        images << QFileInfo(path).absoluteFilePath();
        sizes << *size;
        m_vm->setImages(images, sizes);
    }
}

// --- rows ------------------------------------------------------------------------------------------------

QCoro::Task<void> PublishNotes::pickTopic()
{
    QPointer<PublishNotes> self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    // The wait lasts until the topic page is gone. Leaving it without a choice gives no result,
    // and one of another type is ignored; the text stays as it was in both cases.
    const std::optional<QVariant> result = co_await navigator->push(new TopicView(m_vm->editorType()));
    if (!self || !result || !result->canConvert<TopicEntity>())
        co_return;
    m_content->insertText(topicMarkup(result->value<TopicEntity>(), m_vm->editorType()));
}

QCoro::Task<void> PublishNotes::pickMentions()
{
    QPointer<PublishNotes> self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    const std::optional<QVariant> result = co_await navigator->push(new SelectFriendReturnInfoAndFollow);
    if (!self || !result)
        co_return;
    // A result of another type converts to an empty list, so nothing is inserted. Every chosen
    // person gets a markup of their own, in the order of the list.
    const auto people = result->value<QList<SelectUserReturnEntity>>();
    for (const SelectUserReturnEntity &person : people)
        m_content->insertText(mentionMarkup(person.nickname, person.userId));
}

QCoro::Task<void> PublishNotes::pickCategory()
{
    QPointer<PublishNotes> self(this);
    // Without names there is nothing to offer, so no sheet opens, for instance while the
    // categories have not been loaded.
    const QStringList names = m_vm->categoryNames();
    if (names.isEmpty())
        co_return;
    // Finds the row to preselect. With ids 5, 8 and 9 and category 8 this is 1. With no category
    // the id reads as 0, indexOf() gives -1, and the first row is taken.
    const int current =
        std::max(0, static_cast<int>(m_vm->categoryIds().indexOf(m_vm->categoryId().toLongLong())));
    const std::optional<int> chosen =
        co_await BottomPickerSheet::pick(this, S::current()->dynamics_category(), names, current);
    // The bound is checked against the list as it is now, since it may have changed while the
    // sheet was open. Ids and names have to run in the same order, because one index reads both.
    if (!self || !chosen || *chosen >= m_vm->categoryIds().size())
        co_return;
    m_vm->setCategory(QString::number(m_vm->categoryIds()[*chosen]), m_vm->categoryNames()[*chosen]);
}

QCoro::Task<void> PublishNotes::pickLocation()
{
    QPointer<PublishNotes> self(this);
    bool granted = false;
    // The flag lives in the coroutine's frame, so it is still there when the callback sets it
    // during the wait. If the callback does not run, the flag stays false and the picker is not
    // opened.
    co_await PermissionApplyUtils::location(this, [&granted] { granted = true; });
    if (!self || !granted)
        co_return;
    const std::optional<LocationEntity> place = co_await LocationPicker::pick(this, false);
    if (!self || !place)
        co_return;
    // Longitude goes before latitude here; swapping two plain numbers would go unnoticed by the
    // compiler.
    m_vm->setSelectedLocationName(place->locationName, place->longitude, place->latitude);
}

QCoro::Task<void> PublishNotes::pickGroup()
{
    QPointer<PublishNotes> self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    // Resumes with the group the pushed page returns. The earlier choice is replaced only by a
    // result that really is a group.
    const std::optional<QVariant> result = co_await navigator->push(new MyGroup(true));
    if (!self || !result || !result->canConvert<GroupInfoEntity>())
        co_return;
    m_vm->setSelectedGroupChat(result->value<GroupInfoEntity>());
}

QCoro::Task<void> PublishNotes::pickProduct()
{
    QPointer<PublishNotes> self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    // The shop page answers with text, a JSON list of goods. Text that does not parse, a value
    // that is not a list and an empty list leave the product as it was; from a longer list only
    // the first entry is used.
    const std::optional<QVariant> result =
        co_await navigator->push(new ShopWebView(shop_address::build(shop_address::Target::productPicker)));
    if (!self || !result || result->typeId() != QMetaType::QString)
        co_return;
    const std::optional<Json> list = json_util::parse(result->toString());
    if (!list || !list->is_array() || list->empty())
        co_return;
    // An entry that does not read as goods changes nothing.
    if (const std::optional<SelectGoodsEntity> goods =
            chat_json::tryRead<SelectGoodsEntity>(list->front(), nullptr))
        m_vm->setSelectedGoods(*goods);
}

// --- visibility --------------------------------------------------------------------------------------------

namespace {

// One row of the visibility sheet: its icon, its name, the chosen people in red beside the current one, and a
// check on the current one.
QPushButton *noteVisibilityRow(const QString &icon, const QString &name, const QString &people, bool current,
                               QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("visibilityRow"));
    // The button has no text of its own, as the name sits in a child label; the property makes the
    // name readable from the button.
    button->setProperty("visibilityName", name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(50);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; }"
                                         "QPushButton:pressed { background: rgba(128,128,128,0.15); }"));
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(10);
    auto *iconLabel = new QLabel(button);
    iconLabel->setFixedSize(22, 22);
    iconLabel->setScaledContents(true);
    iconLabel->setPixmap(QPixmap(icon));
    iconLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(iconLabel);
    auto *text = new QLabel(name, button);
    text->setTextFormat(Qt::PlainText);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(text);
    if (!people.isEmpty()) {
        auto *chosen = new QLabel(people, button);
        chosen->setTextFormat(Qt::PlainText);
        chosen->setStyleSheet(QStringLiteral("color: #F44336;"));
        chosen->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(chosen);
    }
    layout->addStretch(1);
    if (current) {
        auto *check = new QLabel(QStringLiteral("✓"), button);
        check->setObjectName(QStringLiteral("visibilityCheck"));
        check->setStyleSheet(QStringLiteral("color: #2196F3; font-size: 18px;"));
        check->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(check);
    }
    return button;
}

} // namespace

// Runs in two stages. The sheet settles on one kind of visibility, and for 2 and 3 a second page
// then asks for the people. The view model is written once at the very end, so giving up at either
// stage keeps the old setting.
QCoro::Task<void> PublishNotes::pickVisibility()
{
    QPointer<PublishNotes> self(this);
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("visibilitySheet"));
    sheet->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 8, 0, 12);
    column->setSpacing(0);
    const int current = m_vm->showType();
    // Chosen in the sheet: 0 for nothing, else the showType.
    auto chosen = std::make_shared<int>(0);
    // Captures by reference, which holds because it is called only while this function is building
    // the sheet. The click handler inside runs later, so it takes copies, and the shared pointer
    // keeps the choice alive for both the handler and the waiting coroutine.
    const auto addRow = [&](int showType, QWidget *parent, QBoxLayout *into) {
        const bool isCurrent = showType == current;
        // Names are shown only beside the current setting, and only for the two kinds that apply
        // to chosen people.
        const QString people =
            isCurrent && (showType == 2 || showType == 3) ? m_vm->chosenNames() : QString();
        QPushButton *button = noteVisibilityRow(
            themed(QStringLiteral("icon_set_dynamics_permission_%1.png").arg(showType),
                   QStringLiteral("icon_set_dynamics_permission_%1_dark.png").arg(showType)),
            PublicVm::showTypeText(showType), people, isCurrent, parent);
        QObject::connect(button, &QPushButton::clicked, sheet, [sheet, chosen, showType] {
            *chosen = showType;
            // The choice is stored before the sheet is removed, since its removal is what ends the
            // wait below.
            if (Navigator *navigator = Navigator::of(sheet))
                navigator->removeRoute(sheet);
        });
        into->addWidget(button);
    };
    addRow(1, sheet, column);
    // "不给谁看" and "只给谁看" share one panel.
    auto *panel = new QWidget(sheet);
    panel->setObjectName(QStringLiteral("visibilityPeoplePanel"));
    panel->setStyleSheet(QStringLiteral("#visibilityPeoplePanel { background: rgba(128,128,128,0.08); }"));
    auto *panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    panelColumn->setSpacing(0);
    addRow(2, panel, panelColumn);
    addRow(3, panel, panelColumn);
    column->addWidget(panel);
    // The rows appear as 1, 2, 3, 5, 4. The order is one of display alone; each handler carries
    // its own number.
    addRow(5, sheet, column);
    addRow(4, sheet, column);
    m_visibilitySheet = sheet;
    co_await Navigator::showBottomSheet(this, sheet);
    // Closing the sheet without a tap leaves 0 in place, which is no showType, so nothing changes.
    if (!self || *chosen == 0)
        co_return;
    if (*chosen == 2 || *chosen == 3) {
        Navigator *navigator = Navigator::of(this);
        if (!navigator)
            co_return;
        const std::optional<QVariant> result = co_await navigator->push(new SelectFriendReturnInfoAndFollow);
        if (!self || !result)
            co_return;
        const auto people = result->value<QList<SelectUserReturnEntity>>();
        // Choosing nobody counts as giving up; a setting of 2 or 3 with an empty list is not
        // stored.
        if (people.isEmpty())
            co_return;
        // Two lists in the same order, joined by commas: Ann with id 17 and Bob with id 23 become
        // "Ann,Bob" and "17,23". The names are for display in the row, the ids tell who is meant.
        QStringList names;
        QStringList ids;
        for (const SelectUserReturnEntity &person : people) {
            names << person.nickname;
            ids << person.userId;
        }
        m_vm->setShowType(*chosen, names.join(QLatin1Char(',')), ids.join(QLatin1Char(',')));
        co_return;
    }
    // The remaining kinds need no people and are stored without names or ids.
    m_vm->setShowType(*chosen);
}

// --- leaving -----------------------------------------------------------------------------------------------

void PublishNotes::leave()
{
    // Only media, title and text count as something written. A chosen place, category or
    // visibility alone does not bring up the question, and the page closes at once.
    const bool empty = m_vm->video().isEmpty() && m_vm->imageList().isEmpty() && m_vm->title().isEmpty() &&
                       m_vm->content().isEmpty();
    if (empty) {
        // The route is removed directly, because a user pop would be refused again and end up back
        // here.
        if (Navigator *navigator = Navigator::of(this))
            navigator->removeRoute(this);
        return;
    }
    // Back can be pressed again while the question is open; the flag keeps a second dialog from
    // opening on top of the first.
    if (!m_asking)
        startDetached(leaveAsking(), "PublishNotes: leave");
}

QCoro::Task<void> PublishNotes::leaveAsking()
{
    QPointer<PublishNotes> self(this);
    m_asking = true;
    bool keep = false;
    // The confirm callback only notes the answer. The saving happens after the dialog has closed,
    // when the page is known to be still there.
    auto *dialog =
        new ConfirmDialog(S::current()->dynamics_dialog_save_draft(), [&keep]() -> QCoro::Task<bool> {
            keep = true;
            co_return true;
        });
    dialog->setTitle(S::current()->dynamics_dialog_prompt());
    co_await ConfirmDialog::show(this, dialog);
    if (!self)
        co_return;
    // Reset only after the test above, as the flag belongs to the page. From here on another back
    // press may ask again.
    m_asking = false;
    // The route is not removed on this path; the coroutine just waits for the save and ends.
    if (keep) {
        co_await m_vm->saveDraft(this);
        co_return;
    }
    // "取消": the editor closes and what was written is dropped.
    if (Navigator *navigator = Navigator::of(this))
        navigator->removeRoute(this);
}

bool PublishNotes::eventFilter(QObject *watched, QEvent *event)
{
    // The body is recognised by its object name, so renaming it in build() would switch this off.
    // Only a focused widget inside the body loses the focus, and the press is passed on to the
    // base class, not swallowed.
    if (event->type() == QEvent::MouseButtonPress) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->objectName() == QLatin1String("publishBody")) {
            if (QWidget *focused = QApplication::focusWidget(); focused && widget->isAncestorOf(focused))
                focused->clearFocus();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A page may be built before it has a navigator above it, so the search is made when it is shown
// and again whenever its parent changes.
void PublishNotes::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    watchNavigator();
}

bool PublishNotes::event(QEvent *event)
{
    // The base class goes first, so the page has dealt with the event before its new surroundings
    // are searched.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange)
        watchNavigator();
    return handled;
}

void PublishNotes::watchNavigator()
{
    Navigator *navigator = Navigator::maybeOf(this);
    // Both callers can come here many times with the same navigator. Stopping then keeps a single
    // connection; a second one would run leave() twice for one back press.
    if (!navigator || navigator == m_watched)
        return;
    // After a move to another navigator the old one must no longer reach this page.
    if (m_watched)
        disconnect(m_watched, &Navigator::userPopRefused, this, nullptr);
    m_watched = navigator;
    // The signal comes for whichever page refused the pop, so the page compares itself first;
    // otherwise an editor lower in the stack would react to another page's back press.
    connect(navigator, &Navigator::userPopRefused, this, [this](QWidget *page) {
        if (page == this)
            leave();
    });
}

// The text-only editor: no files, no post to reopen and the circle post type. That leaves the
// text, the mention chip and the rows for location and visibility, with everything else handled by
// the base class.
PublishNotesFriend::PublishNotesFriend(int /*kind*/, QWidget *parent)
    : PublishNotes(PublishNotesArguments{{}, {}, PublicVm::kCirclePost, std::nullopt, {}, {}, {}}, true,
                   parent)
{
}
