/*
 * Shows one circle's home: a header with its facts, a notice row and sort tabs that scroll
 * together with its posts, and a bar and two round buttons that float above the list. m_topic is
 * the shared state; code that changes it calls updateHeader() to bring the header and the
 * management button in line. The page starts from the topic it is given, and _fetchCircleDetail()
 * replaces that with the service's record, while m_vm loads the posts on its own. switchCircle()
 * repeats this start for another circle in the same page. Requests run detached, so each holds a
 * QPointer and checks it after waiting.
 */
#include "app/views/circle/circle_sort_home.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

#include "app/components/cached_network_image.h"
#include "app/components/f_nav_bar.h"
#include "app/components/http_header_net_work_image.h"
#include "app/components/list/refresh_list_view.h"
#include "app/components/spin_kit_circle.h"
#include "app/desktop/desktop_workspace.h"
#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/utils/other_dynamics_people_info_router.h"
#include "app/dynamics/views/dynamics_search.h"
#include "app/dynamics/views/publish_notes.h"
#include "app/dynamics/widgets/comment_menu_sheet.h"
#include "app/event/circle_avatar_update_event.h"
#include "app/event/circle_follow_event.h"
#include "app/event/event_bus.h"
#include "app/main.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/image_cdn_url.h"
#include "app/utils/permission_apply_utils.h"
#include "app/utils/utils.h"
#include "app/views/chat/entity/chat_record.h"
#include "app/views/chat/entity/forward_msg_entity.h"
#include "app/views/chat/report_select_view.h"
#include "app/views/chat/select_people.h"
#include "app/views/circle/circle_leader_add_group_view.h"
#include "app/views/circle/circle_leader_admin_view.h"
#include "app/views/circle/entity/circle_sign_in_reward.h"
#include "app/views/circle/vm/circle_sort_vm.h"
#include "app/views/circle/widget/check_in_dialog.h"
#include "app/views/circle/widget/circle_announcement_dialog.h"
#include "app/views/circle/widget/circle_detail_dialog.h"
#include "app/views/circle/widget/reward_popup.h"
#include "app/views/legal/privacy_web_view.h"
#include "app/views/uzone/entity/report_model.h"
#include "app/views/uzone/widget/change_circle_dialog.h"
#include "app/views/uzone/widget/circle_post_actions.h"
#include "app/views/uzone/widget/circle_post_delegate.h"
#include "l10n/s.h"

namespace circle_sort_home_detail {

const QColor kAccent(0x2F, 0x7B, 0xFF);
constexpr int kBarHeight = 50;
constexpr int kCirclePicture = 64;

QPushButton *flatButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The text format is fixed to plain because names and descriptions come from outside: a name
// containing tags is shown letter by letter instead of being laid out as rich text.
QLabel *plainLabel(const QString &text, int px, bool bold, const QString &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(px);
    f.setBold(bold);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    return label;
}

// The record's id as a whole number; 0 when it has none.
std::int64_t idOf(const TopicEntity &topic)
{
    return topic.id.value_or(0);
}

// A topic without an id gives an empty text here but 0 from idOf(), so the two stand for "no id"
// in different ways and a caller has to use the form its receiver expects.
QString idText(const TopicEntity &topic)
{
    return topic.id ? QString::number(*topic.id) : QString();
}

// The header's front: the circle's facts, over a dark gradient while the circle's picture shows beneath.
class HeaderFront : public QWidget {
public:
    using QWidget::QWidget;
    // Set by HeaderBlock::show() to match whether there is a picture. Changing it repaints nothing
    // by itself, so update() has to follow.
    bool shaded = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Without a picture nothing is painted here, and the default background drawn by the block
        // behind shows through unchanged.
        if (!shaded)
            return;
        QPainter p(this);
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, QColor(0, 0, 0, 150));
        shade.setColorAt(1, QColor(0, 0, 0, 90));
        p.fillRect(rect(), shade);
    }
};

// The header block: our default background or the circle's picture under a dark gradient, with the circle's
// facts in front.
class HeaderBlock : public QWidget {
public:
    // Builds the two layers and the empty fields; show() fills them. The cover is created before
    // the front, which places it underneath, as later siblings lie on top. The layers are not in a
    // layout, because both have to fill the whole block; resizeEvent() sizes them.
    explicit HeaderBlock(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("circleHeader"));
        m_cover = new CachedNetworkImage(this);
        m_cover->setObjectName(QStringLiteral("circleHeaderCover"));
        m_cover->setFit(CachedNetworkImage::Fit::cover);
        // Placeholder and error painter draw nothing, so while the picture loads or after it
        // fails, the area shows only the front's gradient and texts.
        m_cover->setPlaceholder([](QPainter &, const QRect &) {});
        m_cover->setErrorWidget([](QPainter &, const QRect &) {});
        m_cover->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_front = new HeaderFront(this);
        auto *column = new QVBoxLayout(m_front);
        // The top margin is the bar's height plus 4, so 54: the bar floats over the header, and
        // the facts have to begin below it.
        column->setContentsMargins(16, kBarHeight + 4, 16, 12);
        column->setSpacing(10);

        auto *first = new QHBoxLayout;
        first->setSpacing(10);
        picture = new CachedNetworkImage(m_front);
        picture->setObjectName(QStringLiteral("circlePicture"));
        picture->setFixedSize(kCirclePicture, kCirclePicture);
        picture->setCornerRadius(8);
        // Decoded at twice its size, 128 by 128 for the 64-point square, so that it stays sharp on
        // a screen with a ratio of 2.
        picture->setDecodeSize(QSize(kCirclePicture, kCirclePicture) * 2);
        picture->setPlaceholder([](QPainter &, const QRect &) {});
        first->addWidget(picture, 0, Qt::AlignTop);

        auto *facts = new QVBoxLayout;
        facts->setSpacing(6);
        auto *nameRow = new QHBoxLayout;
        nameRow->setSpacing(6);
        name = plainLabel(QString(), 18, true, QStringLiteral("white"), m_front);
        name->setObjectName(QStringLiteral("circleName"));
        nameRow->addWidget(name);
        level = flatButton(QString(), QStringLiteral("circleLevel"), m_front);
        level->setFixedHeight(18);
        level->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 9px; padding: 0 6px; "
                                            "color: white; font-size: 11px; background: #FFB21F; }"));
        nameRow->addWidget(level);
        nameRow->addStretch(1);
        facts->addLayout(nameRow);

        leader = new QPushButton(m_front);
        leader->setObjectName(QStringLiteral("circleLeader"));
        leader->setFlat(true);
        leader->setCursor(Qt::PointingHandCursor);
        leader->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        leader->setFixedHeight(24);
        // The row is a button with a layout inside. Its labels and the avatar let mouse events
        // through, so a click anywhere on them counts as a click on the button.
        m_leaderRow = new QHBoxLayout(leader);
        m_leaderRow->setContentsMargins(0, 0, 0, 0);
        m_leaderRow->setSpacing(6);
        QLabel *tag = plainLabel(S::current()->circle_leader_tip_1(), 11, false, QStringLiteral("white"), leader);
        tag->setStyleSheet(
            QStringLiteral("color: white; background: %1; border-radius: 3px; padding: 1px 4px;")
                .arg(kAccent.name()));
        tag->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_leaderRow->addWidget(tag);
        leaderName = plainLabel(QString(), 13, false, QStringLiteral("white"), leader);
        leaderName->setObjectName(QStringLiteral("circleLeaderName"));
        leaderName->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_leaderRow->addWidget(leaderName);
        m_leaderRow->addStretch(1);
        facts->addWidget(leader);
        first->addLayout(facts, 1);

        followButton = flatButton(QString(), QStringLiteral("circleFollow"), m_front);
        followButton->setFixedSize(72, 30);
        first->addWidget(followButton, 0, Qt::AlignTop);
        column->addLayout(first);

        auto *second = new QHBoxLayout;
        description = plainLabel(QString(), 13, false, QStringLiteral("rgba(255,255,255,0.85)"), m_front);
        description->setObjectName(QStringLiteral("circleDescription"));
        description->setWordWrap(true);
        description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        second->addWidget(description, 1);
        groups = flatButton(S::current()->set_privacy_tip_3_1(), QStringLiteral("circleGroups"), m_front);
        groups->setFixedSize(52, 26);
        groups->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid rgba(255,255,255,0.7); "
                                             "border-radius: 13px; color: white; font-size: 12px; }"));
        second->addWidget(groups, 0, Qt::AlignTop);
        column->addLayout(second);
        column->addStretch(1);
    }

    // Fills the header from a topic and can be called as often as the topic changes; the pictures
    // and the avatar are touched only when their source differs. It hides QWidget::show() in this
    // class, so a plain show() without an argument does not compile on a HeaderBlock.
    void show(const TopicEntity &topic)
    {
        const QString img = topic.imgText();
        const QString resolved = img.isEmpty() ? QString() : ImageCdnUrl::resolve(img);
        // Setting the address only on a change avoids starting the pictures over on updates that
        // concern something else, such as the follow state or the sign-in.
        if (resolved != m_shownImg) {
            m_shownImg = resolved;
            m_cover->setUrl(resolved);
            picture->setUrl(resolved);
        }
        // The cover's visibility also decides what paintEvent() does: hidden, the default
        // background is drawn. The shade follows the same condition, so the dark gradient never
        // lies over the default background.
        m_cover->setVisible(!resolved.isEmpty());
        m_front->shaded = !resolved.isEmpty();
        m_front->update();
        name->setText(topic.name.value_or(QString()));
        level->setText(QStringLiteral("LV.") + QString::number(topic.level.value_or(1)));
        // Only the value 1 hides the leader row; a missing value counts as 0 and leaves it
        // visible.
        leader->setVisible(topic.isCanApply.value_or(0) != 1);
        // The leader's id can hold the text "null", which is treated as no leader. The leader
        // row's click and report() make the same conversion, so a change here belongs there too.
        const QString master =
            topic.circleMasterId == QLatin1String("null") ? QString() : topic.circleMasterId;
        // The avatar is rebuilt only when the leader's id changes. Deleting the old widget also
        // takes it out of the row, so index 1 is again the place between the tag and the name.
        if (master != m_avatarUid) {
            delete m_avatar;
            m_avatarUid = master;
            m_avatar = new HttpHeaderNetWorkImage(master, 20, 20, {}, leader);
            m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_leaderRow->insertWidget(1, m_avatar);
        }
        leaderName->setText(Utils::truncateText(topic.circleName.value_or(QString()), 6));
        // At most three lines of the description.
        description->setText(topic.descriptionText());
        // The limit comes from the font in use: with a line spacing of 17 it is 17 * 3 + 2 = 53. A
        // longer description is cut off at that height.
        description->setMaximumHeight(description->fontMetrics().lineSpacing() * 3 + 2);
        // The button has three looks: follow while not subscribed, check in while subscribed but
        // not signed in today's record, and a dimmed one once isSign is set. A missing isSubscribe
        // counts as not subscribed. onFollowOrSignIn() reads the same flag to choose the request.
        if (!topic.isSubscribe.value_or(false)) {
            followButton->setText(S::current()->dynamics_follow());
            followButton->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 15px; "
                                                       "background: white; color: %1; font-size: 13px; }")
                                            .arg(kAccent.name()));
        } else if (!topic.isSign) {
            followButton->setText(S::current()->circle_check_in());
            followButton->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 15px; "
                                                       "background: %1; color: white; font-size: 13px; }")
                                            .arg(kAccent.name()));
        } else {
            followButton->setText(S::current()->circle_checked_in());
            followButton->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 15px; "
                                                       "background: rgba(255,255,255,0.3); color: white; "
                                                       "font-size: 13px; }"));
        }
    }

    CachedNetworkImage *picture = nullptr;
    QLabel *name = nullptr;
    QPushButton *level = nullptr;
    QPushButton *leader = nullptr;
    QLabel *leaderName = nullptr;
    QPushButton *followButton = nullptr;
    QLabel *description = nullptr;
    QPushButton *groups = nullptr;

protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_cover->setGeometry(rect());
        // The decode size is given in device pixels: a block of 400 by 200 at a ratio of 2 asks
        // for 800 by 400.
        m_cover->setDecodeSize(size() * devicePixelRatioF());
        m_front->setGeometry(rect());
    }

    void paintEvent(QPaintEvent *) override
    {
        // A visible cover stands for the background, so the default one is left out.
        if (m_cover->isVisible())
            return;
        QPainter p(this);
        // Our default background: a deep blue sweep with two soft rings.
        QLinearGradient fill(0, 0, width(), height());
        fill.setColorAt(0, QColor(0x24, 0x3B, 0x6B));
        fill.setColorAt(1, QColor(0x3A, 0x6F, 0xC4));
        p.fillRect(rect(), fill);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 40), 2));
        p.setBrush(Qt::NoBrush);
        // Centres and radii are shares of the block's size, so the rings move with it. At 400 by
        // 200 this one has its centre at (340, 40) and a radius of 90; the next lies at (40, 190)
        // with a radius of 60.
        p.drawEllipse(QPointF(width() * 0.85, height() * 0.2), height() * 0.45, height() * 0.45);
        p.drawEllipse(QPointF(width() * 0.1, height() * 0.95), height() * 0.3, height() * 0.3);
    }

private:
    CachedNetworkImage *m_cover = nullptr;
    HeaderFront *m_front = nullptr;
    QHBoxLayout *m_leaderRow = nullptr;
    HttpHeaderNetWorkImage *m_avatar = nullptr;
    // Starts with a control character instead of an empty text so that the first show() sees a
    // change even for a circle without a leader id. With an empty start value no avatar would be
    // created in that case. m_shownImg starts the same way.
    QString m_avatarUid = QStringLiteral("\x01");
    QString m_shownImg = QStringLiteral("\x01");
};

// The pinned bar over the list: back, then the management entry, search and more; black at the page's
// opacity.
class AppBar : public QWidget {
public:
    // `back` stays null when showBack is false, so it has to be checked before use; the other
    // three buttons of the constructor always exist. The stretch after it keeps them at the right
    // edge.
    AppBar(bool showBack, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("circleAppBar"));
        setFixedHeight(kBarHeight);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 0, 8, 0);
        row->setSpacing(4);
        if (showBack) {
            back = barButton(QStringLiteral("‹"), QStringLiteral("circleBack"));
            QFont f = back->font();
            f.setPixelSize(28);
            back->setFont(f);
            row->addWidget(back);
        }
        row->addStretch(1);
        manage = barButton(S::current()->dynamics_admin_edit(), QStringLiteral("circleManage"));
        search = barButton(QStringLiteral("⌕"), QStringLiteral("circleSearch"));
        more = barButton(QStringLiteral("⋯"), QStringLiteral("circleMore"));
        for (QToolButton *b : {manage, search, more})
            row->addWidget(b);
    }

    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        update();
    }

    // The switch to another circle, at the bar's left where a pushed page has its back arrow.
    QToolButton *addChange()
    {
        change = barButton(S::current()->circle_switch(), QStringLiteral("circleChange"));
        static_cast<QHBoxLayout *>(layout())->insertWidget(0, change);
        return change;
    }
    QToolButton *change = nullptr;

    QToolButton *back = nullptr;
    QToolButton *manage = nullptr;
    QToolButton *search = nullptr;
    QToolButton *more = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The opacity from 0 to 1 becomes the alpha of the black fill: 0.5 gives 127. At 0 the
        // header shows fully behind the white buttons.
        p.fillRect(rect(), QColor(0, 0, 0, int(255 * m_opacity)));
    }

private:
    QToolButton *barButton(const QString &text, const QString &name)
    {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoRaise(true);
        b->setMinimumSize(36, 36);
        b->setStyleSheet(QStringLiteral("QToolButton { border: none; color: white; font-size: 18px; }"));
        return b;
    }

    double m_opacity = 0;
};

} // namespace circle_sort_home_detail

using namespace circle_sort_home_detail;

// Turns the list's scroll offset into the bar's opacity: 50 gives 0.5 and 80 still gives 0.8,
// while 81 jumps to 1. Negative offsets give 0, so the result stays between 0 and 1.
double CircleSortHome::opacityForOffset(int offset)
{
    const double opacity = offset / 100.0;
    if (opacity > 0.8)
        return 1;
    if (opacity < 0)
        return 0;
    return opacity;
}

// Builds the page from the given topic and starts two independent requests, one for the circle's
// detail and one for its posts. `showChange` selects the bar's left button: the switch to another
// circle when true, the back arrow when false.
CircleSortHome::CircleSortHome(TopicEntity topic, bool showChange, OnChange onChange, Origin origin,
                               QWidget *parent)
    : QWidget(parent), m_topic(std::move(topic)), m_showChange(showChange), m_onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("CircleSortHome"));
    if (origin != Origin::service) {
        // What a card says about following, signing in or managing is the sender's, not this user's.
        const TopicEntity defaults;
        // These three fields return to the defaults of an empty TopicEntity, so the management
        // button and the follow button do not act on someone else's state. The detail request then
        // brings the values that hold for this user.
        m_topic.circlePlace = defaults.circlePlace;
        m_topic.isSubscribe = defaults.isSubscribe;
        m_topic.isSign = defaults.isSign;
    }
    // A topic that already has a picture is shown at once and refreshed in place. One without it,
    // for example one that carries little more than an id, waits behind the loading view until the
    // detail request ends.
    m_loading = m_topic.imgText().isEmpty();

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    m_loadingView = new QWidget(this);
    m_loadingView->setObjectName(QStringLiteral("circleLoading"));
    auto *loadingColumn = new QVBoxLayout(m_loadingView);
    loadingColumn->setContentsMargins(0, 0, 0, 0);
    loadingColumn->addWidget(new FNavBar(QString(), m_loadingView));
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new SpinKitCircle(QColor(0x99, 0x99, 0x99), 28, 1200, m_loadingView), 0,
                             Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    stack->addWidget(m_loadingView);

    // The children of this widget are not in a layout, because the bar and the round buttons
    // overlap the list; layoutOverlays() places them.
    m_content = new QWidget(this);
    stack->addWidget(m_content);
    m_list = new RefreshListView(m_content);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_delegate = new CirclePostDelegate(CirclePostDelegate::Variant::home, m_list);
    m_vm = new CircleSortVM(this);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_vm);
    CirclePostActions::attach(m_list, m_vm, m_delegate);

    // Header, notice row and tabs form one widget that is handed to the list as its leading part,
    // so they scroll away with the posts while the bar stays.
    auto *leading = new QWidget;
    leading->setObjectName(QStringLiteral("circleLeading"));
    auto *lead = new QVBoxLayout(leading);
    lead->setContentsMargins(0, 0, 0, 0);
    lead->setSpacing(0);
    m_header = new HeaderBlock(leading);
    lead->addWidget(m_header);

    m_notice = new QPushButton(leading);
    m_notice->setObjectName(QStringLiteral("circleNotice"));
    m_notice->setCursor(Qt::PointingHandCursor);
    m_notice->setFixedHeight(44);
    auto *noticeRow = new QHBoxLayout(m_notice);
    noticeRow->setContentsMargins(16, 0, 16, 0);
    QLabel *speaker = plainLabel(QStringLiteral("📢"), 14, false, kAccent.name(), m_notice);
    QLabel *noticeText = plainLabel(S::current()->circle_notice_title(), 14, true, QString(), m_notice);
    QLabel *arrow = plainLabel(QStringLiteral("›"), 18, false, QStringLiteral("#999999"), m_notice);
    // The labels cover most of the button, so they pass mouse events on to it; otherwise a click
    // on the text would not open the announcement.
    for (QLabel *l : {speaker, noticeText, arrow})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    noticeRow->addWidget(speaker);
    noticeRow->addWidget(noticeText, 1);
    noticeRow->addWidget(arrow);
    lead->addWidget(m_notice);

    auto *tabs = new QWidget(leading);
    auto *tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(16, 4, 16, 4);
    tabRow->setSpacing(20);
    const S &s = *S::current();
    // The order matters: a tab's index is the search type given to the view model, so all is 0,
    // hot is 1 and new is 2. updateTabs() compares the same index to mark the chosen one.
    const QStringList names = {s.circle_tab_all(), s.dynamics_hot(), s.dynamics_new()};
    for (int i = 0; i < names.size(); ++i) {
        QPushButton *tab = flatButton(names[i], QStringLiteral("circleSort%1").arg(i), tabs);
        connect(tab, &QPushButton::clicked, this, [this, i] {
            m_vm->setSearchType(i);
            updateTabs();
        });
        tabRow->addWidget(tab);
        m_tabs << tab;
    }
    tabRow->addStretch(1);
    lead->addWidget(tabs);
    m_list->setLeadingWidget(leading);

    m_appBar = new AppBar(!showChange, m_content);
    if (showChange)
        installChangeControl();
    m_publish = flatButton(QStringLiteral("+"), QStringLiteral("circlePublish"), m_content);
    m_refresh = flatButton(QStringLiteral("↻"), QStringLiteral("circleRefresh"), m_content);
    for (QPushButton *b : {m_publish, m_refresh}) {
        b->setFixedSize(48, 48);
        b->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 24px; color: white; "
                                        "font-size: 24px; background: %1; }")
                             .arg(kAccent.name()));
    }

    // Has to come after the notice row, the tabs and the list are built, since it styles them all.
    applyThemeColours();
    if (ThemeManager *themes = ThemeManager::instance())
        connect(themes, &ThemeManager::changed, this, [this] {
            applyThemeColours();
            // The posts are painted by the delegate and not by child widgets, so the viewport
            // needs its own repaint for the new colours.
            m_list->viewport()->update();
        });

    if (m_appBar->back)
        connect(m_appBar->back, &QToolButton::clicked, this, [this] {
            // Outside a navigator there is no route to remove, and the click then does nothing.
            if (Navigator *navigator = Navigator::maybeOf(this))
                navigator->removeRoute(this);
        });
    // m_topic is read at the moment of the click, here and in the handlers below, so after
    // switchCircle() they act on the new circle.
    connect(m_appBar->manage, &QToolButton::clicked, this, [this] {
        startDetached(RouterManager::navigateTo(this, new CircleLeaderAdminView(idOf(m_topic))),
                      "circle admin");
    });
    connect(m_appBar->search, &QToolButton::clicked, this, [this] {
        startDetached(RouterManager::navigateTo(this, new DynamicsSearch(2, m_vm->circleId())),
                      "circle search");
    });
    connect(m_appBar->more, &QToolButton::clicked, this, &CircleSortHome::showMoreSheet);
    connect(m_header->level, &QPushButton::clicked, this, [this] {
        startDetached(RouterManager::navigateTo(this, new PrivacyWebView(QString())), "circle level");
    });
    connect(m_header->leader, &QPushButton::clicked, this, [this] {
        const QString master =
            m_topic.circleMasterId == QLatin1String("null") ? QString() : m_topic.circleMasterId;
        startDetached(OtherDynamicsPeopleInfoRouter::goToInfo(this, master), "circle leader");
    });
    connect(m_header->groups, &QPushButton::clicked, this, [this] {
        startDetached(RouterManager::navigateTo(this, new CircleLeaderAddGroupView(idOf(m_topic), false)),
                      "circle groups");
    });
    connect(m_header->followButton, &QPushButton::clicked, this, &CircleSortHome::onFollowOrSignIn);
    connect(m_notice, &QPushButton::clicked, this,
            [this] { startDetached(openAnnouncement(), "circle announcement"); });
    connect(m_publish, &QPushButton::clicked, this, [this] {
        if (!LoginRouter::ensureSignedIn(this))
            return;
        // Publishing takes two steps after the click, the sign-in check and the permission. The
        // page can be gone when the permission's callback runs, hence the guard.
        QPointer<CircleSortHome> guard(this);
        startDetached(PermissionApplyUtils::storage(this,
                                                    [guard] {
                                                        if (guard)
                                                            guard->handlePhotoClick();
                                                    }),
                      "circle publish permission");
    });
    connect(m_refresh, &QPushButton::clicked, this, &CircleSortHome::onScrollToTop);
    // A pull reloads page 1 like the refresh button: the list empties at once.
    connect(m_list, &RefreshListView::refreshTriggered, this, [this] { m_vm->setRecords({}); });
    // The scroll offset alone drives the bar, so returning to the top makes it transparent again,
    // also while onScrollToTop() animates.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { setAppBarOpacity(opacityForOffset(value)); });

    // Sent by the management hub after a successful picture change. Events for other circles are
    // ignored, as is any event while the topic has no id. The new address goes straight into
    // m_topic, so no request is needed.
    app_main::eventBus().on<CircleAvatarUpdateEvent>(this, [this](const CircleAvatarUpdateEvent &e) {
        if (!m_topic.id || *m_topic.id != e.circleId)
            return;
        m_topic.img = e.avatar.toStdString();
        updateHeader();
    });

    // Header, tabs and loading state are set from the given topic first, so the page has its
    // starting look before an answer arrives.
    updateHeader();
    updateTabs();
    showLoading(m_loading);
    startDetached(_fetchCircleDetail(), "circle detail");
    m_vm->init(idText(m_topic));
}

CircleSortHome::~CircleSortHome() = default;

// Applies the theme in force to the page and its list, at the start and on each theme change.
// Colours written into style sheets as text do not follow the palette, so the notice row gets a
// new sheet and updateTabs() rewrites those of the tabs.
void CircleSortHome::applyThemeColours()
{
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    for (QWidget *w : {static_cast<QWidget *>(this), m_content, m_list->viewport()}) {
        w->setAutoFillBackground(true);
        QPalette p = w->palette();
        p.setColor(QPalette::Window, theme.card);
        p.setColor(QPalette::Base, theme.card);
        p.setColor(QPalette::WindowText, theme.onSurface);
        w->setPalette(p);
    }
    m_notice->setStyleSheet(QStringLiteral("QPushButton#circleNotice { border: none; background: %1; } "
                                           "QLabel { color: %2; }")
                                .arg(theme.card.name(), theme.onSurface.name()));
    updateTabs();
}

QAbstractButton *CircleSortHome::manageButton() const
{
    return m_appBar->manage;
}
QAbstractButton *CircleSortHome::searchButton() const
{
    return m_appBar->search;
}
QAbstractButton *CircleSortHome::moreButton() const
{
    return m_appBar->more;
}
QPushButton *CircleSortHome::followButton() const
{
    return m_header->followButton;
}
QPushButton *CircleSortHome::levelBadge() const
{
    return m_header->level;
}
QWidget *CircleSortHome::leaderRow() const
{
    return m_header->leader;
}
QLabel *CircleSortHome::nameLabel() const
{
    return m_header->name;
}
QLabel *CircleSortHome::leaderNameLabel() const
{
    return m_header->leaderName;
}
QLabel *CircleSortHome::descriptionLabel() const
{
    return m_header->description;
}
QPushButton *CircleSortHome::groupsEntry() const
{
    return m_header->groups;
}

// Adds the switch control, which asks for a signed-in user before it opens the dialog. A chosen
// circle is shown in this same page by switchCircle(). The dialog's second callback passes
// std::nullopt to m_onChange, if one was given. Both check the page first, as it may be gone by
// then.
void CircleSortHome::installChangeControl()
{
    connect(m_appBar->addChange(), &QToolButton::clicked, this, [this] {
        if (!LoginRouter::ensureSignedIn(this))
            return;
        QPointer<CircleSortHome> self(this);
        ChangeCircleDialog::open(
            this,
            [self](const TopicEntity &circle) {
                if (self)
                    self->switchCircle(circle);
            },
            [self] {
                if (self && self->m_onChange)
                    self->m_onChange(std::nullopt);
            });
    });
}

QAbstractButton *CircleSortHome::changeButton() const
{
    return m_appBar->change;
}

// Shows another circle without building a new page. m_topic has to be replaced first, because the
// header, the detail request and the post list all read it. As at the start, a topic with a
// picture appears at once and one without waits behind the loading view.
void CircleSortHome::switchCircle(const TopicEntity &circle)
{
    m_topic = circle;
    showLoading(m_topic.imgText().isEmpty());
    updateHeader();
    startDetached(_fetchCircleDetail(), "circle detail");
    // The posts of the new circle, in the sort chosen before.
    m_vm->init(idText(m_topic));
}

// Exactly one of the two views is visible at a time.
void CircleSortHome::showLoading(bool loading)
{
    m_loading = loading;
    m_loadingView->setVisible(loading);
    m_content->setVisible(!loading);
}

// Brings the header and the management entry in line with m_topic. circlePlace "1" or "2" shows
// the entry; a missing or different value hides it.
void CircleSortHome::updateHeader()
{
    m_header->show(m_topic);
    // Only the user's own service names a leader or sub-leader.
    m_appBar->manage->setVisible(m_topic.circlePlace == QLatin1String("1") ||
                                 m_topic.circlePlace == QLatin1String("2"));
}

void CircleSortHome::updateTabs()
{
    if (!m_vm)
        return;
    const QString text = ThemeManager::currentOrFallbackTheme().onSurface.name();
    for (int i = 0; i < m_tabs.size(); ++i) {
        // The view model holds the chosen sort, so the marking comes from there and not from the
        // last click. The chosen tab is bold and underlined.
        const bool chosen = i == m_vm->searchType();
        QFont f = m_tabs[i]->font();
        f.setPixelSize(15);
        f.setBold(chosen);
        f.setUnderline(chosen);
        m_tabs[i]->setFont(f);
        m_tabs[i]->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; }").arg(text));
    }
}

void CircleSortHome::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutOverlays();
}

// Places the list under the whole area and the floating parts on top of it. In an area of 400 by
// 800 the refresh button sits at (336, 660) and the publish button at (336, 720); being 48 wide,
// both leave 16 to the right edge.
void CircleSortHome::layoutOverlays()
{
    const QRect area = m_content->rect();
    m_list->setGeometry(area);
    m_appBar->setGeometry(0, 0, area.width(), kBarHeight);
    // The bar and the buttons are siblings of the list, so raising them keeps them above it, where
    // they can be seen and clicked.
    m_appBar->raise();
    m_refresh->move(area.width() - 64, area.height() - 140);
    m_publish->move(area.width() - 64, area.height() - 80);
    m_refresh->raise();
    m_publish->raise();
    // The header takes 28 % of the page's height.
    const int headerHeight = std::max(kBarHeight + kCirclePicture + 60, int(height() * 0.28));
    // The minimum is 50 + 64 + 60 = 174, which leaves room for the bar, the picture and the
    // description. A page 600 high would give 168 and gets 174; one 1000 high gets 280. The list
    // is laid out again only when the height really changes, so that its posts start below the new
    // header.
    if (m_header->height() != headerHeight) {
        m_header->setFixedHeight(headerHeight);
        m_list->doItemsLayout();
    }
}

void CircleSortHome::setAppBarOpacity(double opacity)
{
    m_appBarOpacity = opacity;
    m_appBar->setOpacity(opacity);
}

// Loads the circle's full record and replaces m_topic with it. Every failure, from a missing id to
// an unreadable answer, is thrown to the one handler below, which only logs it. The page then
// leaves the loading view with the topic it already had, so it does not wait forever.
QCoro::Task<void> CircleSortHome::_fetchCircleDetail()
{
    QPointer<CircleSortHome> guard(this);
    try {
        if (!m_topic.id)
            throw std::runtime_error("圈子ID不能为空");
        const BaseResponse response = co_await ApiDynamics::instance().getCircleDetail(*m_topic.id);
        if (!guard)
            co_return;
        if (!response.isSuccess())
            throw std::runtime_error(
                (QStringLiteral("获取圈子详情失败: ") + response.msg.value_or(QString())).toStdString());
        const std::optional<TopicEntity> fresh = TopicEntity::fromJson(response.data);
        if (!fresh)
            throw std::runtime_error("获取圈子详情失败: 无法读取圈子");
        m_topic = *fresh;
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("获取圈子详情错误: ") + QString::fromUtf8(e.what());
    }
    // Checked once more because an exception can also arrive after the page is gone, and the
    // handler above touches no member.
    if (!guard)
        co_return;
    updateHeader();
    showLoading(false);
    // The content may have been hidden until now, so its children are placed again for the area it
    // has once visible.
    layoutOverlays();
}

// Reads the circle again before showing its notice, so the dialog has the text as the service
// holds it now and not as it was when the page opened. If the id is missing or the request fails,
// no dialog opens.
QCoro::Task<void> CircleSortHome::openAnnouncement()
{
    if (!m_topic.id)
        co_return;
    QPointer<CircleSortHome> guard(this);
    const BaseResponse response = co_await ApiDynamics::instance().getCircleDetail(*m_topic.id);
    if (!guard || !response.isSuccess())
        co_return;
    const std::optional<TopicEntity> fresh = TopicEntity::fromJson(response.data);
    if (!fresh)
        co_return;
    m_topic = *fresh;
    updateHeader();
    showCircleAnnouncement();
}

void CircleSortHome::showCircleAnnouncement()
{
    CircleInfoDialog::show(this, new CircleAnnouncementDialog(m_topic.notice.value_or(QString())));
}

void CircleSortHome::showCircleDetail()
{
    CircleInfoDialog::show(this, new CircleDetailDialog(CircleDetailDialog::factsOf(m_topic)));
}

// A single button serves both actions, and only isSubscribe decides between them: sign-in is
// offered to followers alone.
void CircleSortHome::onFollowOrSignIn()
{
    if (!m_topic.isSubscribe.value_or(false))
        startDetached(follow(), "circle follow");
    else
        startDetached(signIn(), "circle sign-in");
}

// The id is taken before the wait, so the event names the circle the request was made for. After
// success the topic is changed locally instead of being read again.
QCoro::Task<void> CircleSortHome::follow()
{
    QPointer<CircleSortHome> guard(this);
    const std::int64_t id = idOf(m_topic);
    const BaseResponse response = co_await ApiDynamics::instance().followCircle(Json(id));
    if (!guard || !response.isSuccess())
        co_return;
    app_main::eventBus().fire(CircleFollowEvent{id});
    m_topic.isSubscribe = true;
    // A missing count is taken as 0, so the first follower seen here makes it 1.
    m_topic.subscribes = m_topic.subscribes.value_or(0) + 1;
    updateHeader();
}

// Sends the check-in and, once it succeeds, marks the topic as signed so the button changes before
// the reward popup opens over it. A failure leaves the button as it was.
QCoro::Task<void> CircleSortHome::signIn()
{
    QPointer<CircleSortHome> guard(this);
    const BaseResponse response = co_await ApiDynamics::instance().circleSignIn(Json(idOf(m_topic)));
    if (!guard || !response.isSuccess())
        co_return;
    m_topic.isSign = true;
    updateHeader();
    showReward(CircleSignInReward::fromJson(response.data));
}

void CircleSortHome::showReward(const CircleSignInReward &reward)
{
    const QPointer<CircleSortHome> page(this);
    // The callbacks need the popup, but they are built before open() has returned it. They share
    // this holder, which is filled by the assignment below. The inner QPointer turns null when the
    // popup is destroyed, so the holder does not keep it alive.
    auto popup = std::make_shared<QPointer<RewardPopup>>();
    // The callbacks run after this method has returned, when `reward` may no longer exist, so they
    // capture copies of the values they use.
    const std::int64_t signDay = reward.signDay;
    const std::int64_t gained = reward.getValue;
    *popup = RewardPopup::open(this, new RewardPopup(
                                         reward.rewards(), reward.value, reward.nextValue,
                                         [popup, page, signDay, gained] {
                                             if (*popup)
                                                 (*popup)->dismiss();
                                             // Only a sign-in day of exactly 3 leads on to the
                                             // second dialog, after the popup has been dismissed
                                             // and only while the page still exists.
                                             if (signDay == 3 && page)
                                                 CheckInDialog::open(page, new CheckInDialog(gained));
                                         },
                                         [popup] {
                                             if (*popup)
                                                 (*popup)->dismiss();
                                         }));
}

// Opens the note editor with this circle already filled in. The publish button reaches it after
// the sign-in check and the storage permission, so another caller would have to take care of both.
void CircleSortHome::handlePhotoClick()
{
    PublishNotesArguments arguments;
    arguments.editorType = 2;
    arguments.circleId = idText(m_topic);
    arguments.circleName = m_topic.name.value_or(QString());
    startDetached(RouterManager::navigateTo(this, new PublishNotes(arguments)), "circle publish");
}

// Scrolls to the top and reloads together: the refresh starts at once and does not wait for the
// animation. DeleteWhenStopped frees the animation object, so repeated clicks do not pile them up.
void CircleSortHome::onScrollToTop()
{
    QScrollBar *bar = m_list->verticalScrollBar();
    auto *scroll = new QPropertyAnimation(bar, "value", this);
    scroll->setDuration(scrollToTopMs);
    scroll->setEasingCurve(QEasingCurve::OutCubic);
    scroll->setStartValue(bar->value());
    scroll->setEndValue(0);
    scroll->start(QAbstractAnimation::DeleteWhenStopped);
    m_vm->onRefresh();
}

void CircleSortHome::showMoreSheet()
{
    auto *sheet = new CommentMenuSheet;
    const QPointer<CommentMenuSheet> sheetGuard(sheet);
    const QPointer<CircleSortHome> page(this);
    // Wraps an action so that the sheet closes first and the action then runs on the page. Either
    // may be gone by the time of the click, so each has its own guard, and an action can rely on
    // getting a page that exists.
    auto entry = [sheetGuard, page](std::function<void(CircleSortHome *)> act) {
        return [sheetGuard, page, act = std::move(act)] {
            if (sheetGuard)
                sheetGuard->close();
            if (page)
                act(page);
        };
    };
    sheet->addAction(S::current()->circle_details(), entry([](CircleSortHome *home) {
                         const QPointer<CircleSortHome> later(home);
                         // The dialog waits a moment after the sheet was told to close. By then
                         // the page may be destroyed or hidden inside its window, for instance
                         // behind another page, and in both cases the dialog is left out.
                         QTimer::singleShot(detailDialogDelayMs, home, [later] {
                             if (later && later->isVisibleTo(later->window()))
                                 later->showCircleDetail();
                         });
                     }),
                     QColor(), true);
    sheet->addAction(S::current()->dynamic_share(), entry([](CircleSortHome *home) { home->shareToChat(); }),
                     QColor(), true);
    sheet->addAction(S::current()->contact_report(), entry([](CircleSortHome *home) { home->report(); }),
                     QColor(0xF5, 0x22, 0x2D), true);
    NavigatorDialogOptions options;
    options.useRootNavigator = desktop_workspace::useRootNavigator(this);
    startDetached(Navigator::showBottomSheet(this, sheet, options), "circle more sheet");
}

// Sends the circle as a card: the topic's JSON becomes the text of a single chat record, and the
// people picker receives it as a forwarded message. It carries the topic as the page holds it at
// this moment, without reading it again.
void CircleSortHome::shareToChat()
{
    ChatRecord card;
    card.msgType = 19;
    card.text = json_util::dump(m_topic.toJson());
    ForwardMsgEntity entity;
    entity.type = ForwardMsgEntity::kOneByOne;
    entity.message = std::vector<ChatRecord>{card};
    startDetached(RouterManager::navigateTo(this, new SelectPeople(QVariant::fromValue(entity))),
                  "circle share");
}

// Reports the circle as a work, naming both its leader and its own id. A leader id of "null" is
// passed on as an empty text, as in the header.
void CircleSortHome::report()
{
    const QString master =
        m_topic.circleMasterId == QLatin1String("null") ? QString() : m_topic.circleMasterId;
    ReportSelectView::openWorkReport(this, master, ReportWorkType::quanzi, idText(m_topic));
}
