/*
 * Builds the page of one post and keeps its widgets in step with the view-model. The constructor
 * lays out the app bar, the comment section and the bottom bar, connects the view-model's signals
 * and then starts the load through onInit. From there postChanged runs syncPost, which fills the
 * header and the author and ends in syncBar, while changed runs syncBar alone. Handlers such as
 * onFollowClicked and openPicture read m_vm->post() at the moment of the click and do nothing
 * while it is empty. Callbacks that may fire after a sheet or page is gone hold it through a
 * QPointer.
 */
#include "app/dynamics/views/note_details_image.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/components/confirm_dialog.h"
#include "app/components/http_header_net_work_image.h"
#include "app/components/image_cache.h"
#include "app/components/image_viewer.h"
#include "app/components/picture_pager.h"
#include "app/dynamics/comments/comment_composer_sheet.h"
#include "app/dynamics/comments/comment_engine.h"
#include "app/dynamics/entity/dynamics_detail_entity.h"
#include "app/dynamics/views/post_page_parts.h"
#include "app/dynamics/views/publish_notes.h"
#include "app/dynamics/vm/my_dynamic_people_info_vm.h"
#include "app/dynamics/vm/note_details_image_vm.h"
#include "app/dynamics/widgets/comment_composer.h"
#include "app/dynamics/widgets/group_chat_square_sort_dialog.h"
#include "app/dynamics/widgets/like_button.h"
#include "app/dynamics/widgets/note_comment_section.h"
#include "app/dynamics/widgets/post_header.h"
#include "app/provider/user_info_vm.h"
#include "app/router/fade_route.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/styles/f_style.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/oss_image_util.h"
#include "app/utils/other_utils.h"
#include "app/utils/utils.h"
#include "app/views/chat/report_select_view.h"
#include "app/views/shop/shop_address.h"
#include "app/views/shop/shop_web_view.h"
#include "l10n/s.h"

namespace {

const QColor kGrey(0x99, 0x99, 0x99);
const QColor kBlue(0x00, 0x63, 0xFF);
const QColor kStar(0xFB, 0xD2, 0x6B);

// preloadPictures and openPicture both take their address from here, so a change of the two
// numbers reaches both and they keep asking for the same converted picture.
QString postPicture(const QString &url)
{
    return OssImageUtil::convertUrl(url, 1600, 80);
}

// Everything the header shows: a new record that keeps it keeps the header (and the pager's place).
QString headerKey(const DynamicsDetailEntity &post)
{
    // Likes, collects and the follow state are left out on purpose: they change often and belong
    // to the bars. A field the header starts to show must be added here, or a record that differs
    // only in that field would leave the old header standing. An absent field and an empty one
    // give the same key.
    QStringList parts{post.fileUrls.value_or(QStringList()).join(QLatin1Char('\n')),
                      post.title.value_or(QString()),
                      post.content.value_or(QString()),
                      post.groupId.value_or(QString()),
                      post.groupName.value_or(QString()),
                      post.groupAvatarUpdateTime.value_or(QString()),
                      post.productId.value_or(QString()),
                      post.productName.value_or(QString()),
                      post.productImg.value_or(QString()),
                      post.createTime.value_or(QString()),
                      post.locationStr.value_or(QString())};
    // The separator keeps neighbouring fields apart. Without it a title "ab" with content "c" and
    // a title "a" with content "bc" would both read "abc", and the second post would keep the
    // first one's header.
    return parts.join(QChar(0x1F));
}

// The post's menu: one full-width row per action, "取消" after a gap.
class PostMenuSheet : public QWidget {
public:
    explicit PostMenuSheet(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("PostMenuSheet"));
        // A plain child widget paints no background of its own; without this the page beneath
        // would show through the gap and around the flat rows.
        setAutoFillBackground(true);
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(0);
    }
    // Appends a row at the bottom, so the order of the calls is the order on screen. A click runs
    // the action and nothing else: an action that should dismiss the sheet has to call close()
    // itself. The sheet is the connection's context, so the action goes with it.
    QPushButton *addRow(const QString &text, std::function<void()> action)
    {
        auto *row = new QPushButton(text, this);
        row->setFlat(true);
        row->setFixedHeight(52);
        row->setCursor(Qt::PointingHandCursor);
        QObject::connect(row, &QPushButton::clicked, this, std::move(action));
        m_column->addWidget(row);
        return row;
    }
    void addGap() { m_column->addSpacing(8); }
    // Names this sheet as the route to remove instead of taking whatever lies on top, and does
    // nothing when the sheet is under no navigator.
    void close()
    {
        if (Navigator *nav = Navigator::maybeOf(this))
            nav->removeRoute(this);
    }

private:
    QVBoxLayout *m_column;
};

} // namespace

NoteDetailsImage::NoteDetailsImage(std::int64_t id, const std::optional<DynamicsDetailEntity> &record,
                                   QWidget *parent)
    : QWidget(parent), m_id(id), m_vm(new NoteDetailsImageVm(this))
{
    setObjectName(QStringLiteral("NoteDetailsImage"));
    setAutoFillBackground(true);
    m_section = new NoteCommentSection(m_vm, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildAppBar());
    column->addWidget(m_section, 1);
    column->addWidget(buildBottomBar());
    connect(m_vm->commentEngine(), &CommentEngine::composerRequested, this, &NoteDetailsImage::openComposer);
    connect(m_vm, &NoteDetailsImageVm::postChanged, this, &NoteDetailsImage::syncPost);
    connect(m_vm, &NoteDetailsImageVm::changed, this, &NoteDetailsImage::syncBar);
    // Gives the widgets a defined state before the first answer: while the view-model has no post
    // the menu is disabled, the follow button hidden and the like and collect totals are 0.
    syncPost();
    // Waits for the next turn of the event loop, so the page is built first. The record is
    // captured by value because the caller's object may be gone by then, and `this` as context
    // drops the call if the page is deleted earlier.
    if (record)
        QTimer::singleShot(0, this, [this, record] { preloadPictures(*record); });
    // Started last, so that signals the load emits before its first suspension already find their
    // slots connected.
    startDetached(m_vm->onInit(id, record, this), "NoteDetailsImage.onInit");
}

CommentComposer *NoteDetailsImage::composer() const
{
    // Looked up by engine each time, so the page keeps no pointer to a sheet that closes on its
    // own.
    return CommentComposerSheet::current(m_vm->commentEngine());
}

NoteDetailsImage::~NoteDetailsImage() = default;

bool NoteDetailsImage::eventFilter(QObject *watched, QEvent *event)
{
    // m_author is a plain widget without a clicked signal, so its mouse releases are caught here.
    // Only the left button acts, and the sign-in check comes after the check for a post, so nobody
    // is asked to sign in when there is no profile to open.
    if (watched == m_author && event->type() == QEvent::MouseButtonRelease) {
        auto *click = static_cast<QMouseEvent *>(event);
        if (click->button() == Qt::LeftButton && m_vm->post() && LoginRouter::ensureSignedIn(this))
            m_vm->goToUserDetails(this, m_vm->post()->userId);
        // A release on the author area is consumed whether or not it opened a profile.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void NoteDetailsImage::preloadPictures(const DynamicsDetailEntity &record)
{
    // Fetches at most the first two pictures: of five addresses indexes 0 and 1 are loaded, of one
    // only index 0, and an empty list runs no turn of the loop. An empty address among the two is
    // skipped, not replaced by the third.
    const QStringList urls = record.fileUrls.value_or(QStringList());
    for (int i = 0; i < std::min<qsizetype>(2, urls.size()); ++i)
        if (!urls[i].isEmpty())
            startDetached(ImageCache::instance().load(postPicture(urls[i])), "post picture preload");
}

// Has to run before the first syncPost, because syncPost and syncBar use m_menu, m_follow,
// m_avatarSlot and m_authorName without null checks. buildBottomBar is bound by the same order for
// the like, collect and comment count buttons.
QWidget *NoteDetailsImage::buildAppBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("noteAppBar"));
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(8);
    auto *back = post_page_parts::barButton(QStringLiteral("backButton"), bar);
    back->setText(QStringLiteral("‹"));
    QFont big = back->font();
    big.setPixelSize(26);
    back->setFont(big);
    connect(back, &QToolButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::maybeOf(this))
            nav->removeRoute(this);
    });
    row->addWidget(back);

    m_author = new QWidget(bar);
    m_author->setCursor(Qt::PointingHandCursor);
    auto *author = new QHBoxLayout(m_author);
    author->setContentsMargins(0, 0, 0, 0);
    author->setSpacing(8);
    // A holder of fixed size that stays while its content changes: syncPost puts the avatar in
    // once the author is known, and the name beside it does not move.
    m_avatarSlot = new QWidget(m_author);
    m_avatarSlot->setFixedSize(40, 40);
    new QHBoxLayout(m_avatarSlot);
    m_avatarSlot->layout()->setContentsMargins(0, 0, 0, 0);
    author->addWidget(m_avatarSlot);
    m_authorName = new QLabel(m_author);
    m_authorName->setObjectName(QStringLiteral("authorName"));
    author->addWidget(m_authorName);
    m_author->installEventFilter(this);
    row->addWidget(m_author);
    row->addStretch(1);

    m_follow = new QPushButton(bar);
    m_follow->setObjectName(QStringLiteral("followButton"));
    m_follow->setFixedSize(64, 28);
    m_follow->setCursor(Qt::PointingHandCursor);
    // Stays hidden until syncBar finds a post by someone else, so it does not flash up on one's
    // own post.
    m_follow->hide();
    connect(m_follow, &QPushButton::clicked, this, &NoteDetailsImage::onFollowClicked);
    row->addWidget(m_follow);

    m_menu = post_page_parts::barButton(QStringLiteral("postMenuButton"), bar);
    m_menu->setText(QStringLiteral("⋯"));
    m_menu->setFont(big);
    connect(m_menu, &QToolButton::clicked, this, [this] { openPostMenu(); });
    row->addWidget(m_menu);
    return bar;
}

QWidget *NoteDetailsImage::buildBottomBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("noteBottomBar"));
    bar->setFixedHeight(kBarHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(8);
    m_commentBox =
        post_page_parts::commentPrompt(QStringLiteral("✎ ") + S::current()->dynamics_note_edit_comment_hit_2(), QStringLiteral("commentBox"), bar);
    // Shared by the comment box and the comment count: a click on either begins a new comment.
    const auto openBox = [this] { post_page_parts::composeNewComment(this, m_vm); };
    connect(m_commentBox, &QPushButton::clicked, this, openBox);
    row->addWidget(m_commentBox, 1);

    m_like = new LikeButton([this](bool liked) { return m_vm->likePost(liked); }, bar);
    // After each answer the bar is read from the post again, so the button ends on the state and
    // total the view-model holds, not on what the click assumed.
    connect(m_like, &LikeButton::answered, this, &NoteDetailsImage::syncBar);
    row->addWidget(m_like);

    m_collect = post_page_parts::barButton(QStringLiteral("collectButton"), bar);
    connect(m_collect, &QToolButton::clicked, this,
            [this] { post_page_parts::toggleCollect(this, m_vm, [this] { syncBar(); }); });
    row->addWidget(m_collect);

    m_commentCount = post_page_parts::barButton(QStringLiteral("commentCountButton"), bar);
    connect(m_commentCount, &QToolButton::clicked, this, openBox);
    row->addWidget(m_commentCount);
    return bar;
}

bool NoteDetailsImage::postIsMine() const
{
    return post_page_parts::isOwnPost(m_vm->post());
}

void NoteDetailsImage::syncPost()
{
    const std::optional<DynamicsDetailEntity> &post = m_vm->post();
    m_menu->setEnabled(post.has_value());
    if (post) {
        const QString key = headerKey(*post);
        // A new header is built only for the first post or when something it shows has changed;
        // otherwise a refreshed record would throw the reader back to the first picture. The
        // header's signals are connected before the section receives it.
        if (!m_header || key != m_headerKey) {
            m_headerKey = key;
            m_header = new PostHeader(*post, int(m_vm->mediaHeight()));
            connect(m_header, &PostHeader::pictureTapped, this, &NoteDetailsImage::openPicture);
            connect(m_header, &PostHeader::groupCardClicked, this, [this] { openGroupCard(); });
            connect(m_header, &PostHeader::goodsCardClicked, this, [this] { openGoods(); });
            m_section->setPostHeader(m_header);
        }
        // The avatar follows the author's id alone, so a changed nickname or like does not load it
        // again. The old widget is deleted first, which also takes it out of the layout; otherwise
        // both would share the 40 pixels.
        if (m_avatarUid != post->userId) {
            m_avatarUid = post->userId;
            qDeleteAll(m_avatarSlot->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
            m_avatarSlot->layout()->addWidget(
                new HttpHeaderNetWorkImage(post->userId, 40, 40, {}, m_avatarSlot));
        }
        m_authorName->setText(Utils::truncateText(post->userNickName.value_or(QString()), kNameLength));
    }
    // Runs without a post too, so the buttons fall back to their empty state.
    syncBar();
}

void NoteDetailsImage::syncBar()
{
    const std::optional<DynamicsDetailEntity> &post = m_vm->post();
    // Only the value 1 counts as yes, here and for the like and the collect below; any other
    // value, or no post, counts as no.
    const bool following = post && post->isFollowerAuthor == 1;
    m_follow->setVisible(post && !postIsMine());
    m_follow->setText(following ? S::current()->dynamics_followed_by() : S::current()->dynamics_follow());
    const QString colour = (following ? kGrey : kBlue).name();
    // The one colour fills both %1 places, border and text: grey when already following, blue when
    // not.
    m_follow->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:14px;color:%1;"
                                           "background:transparent;}")
                                .arg(colour));
    m_like->setState(post && post->isLike == 1, post ? post->likeTotal : 0);
    const bool collected = post && post->isCollect == 1;
    post_page_parts::setCollectCount(m_collect, collected, kStar,
                                     QString::number(post ? post->collectTotal : 0));
    // The count comes from the view-model and not from the post record, unlike the like and
    // collect totals above.
    post_page_parts::setBarCount(m_commentCount, FStyle::glyphComment, std::nullopt,
                                 QString::number(m_vm->commentCount()));
}

void NoteDetailsImage::onFollowClicked()
{
    const std::optional<DynamicsDetailEntity> &post = m_vm->post();
    if (!post || !LoginRouter::ensureSignedIn(this))
        return;
    // Copied now, because `post` refers to the view-model's own record, which may be replaced
    // while the dialog is open.
    const QString uid = post->userId;
    if (post->isFollowerAuthor != 1) {
        startDetached(m_vm->subscribe(uid), "follow author");
        return;
    }
    // The dialog may be confirmed after the page and its view-model are gone; the guard then skips
    // the call. The action still answers true, so the dialog closes either way, unlike the one in
    // askDeletePost.
    QPointer<NoteDetailsImageVm> vm(m_vm);
    ConfirmDialog::open(this, S::current()->dynamics_remove_follow_user_tip(), [vm, uid]() -> QCoro::Task<bool> {
        if (vm)
            co_await vm->subscribe(uid);
        co_return true;
    });
}

void NoteDetailsImage::openPicture(int index)
{
    const std::optional<DynamicsDetailEntity> &post = m_vm->post();
    if (!post)
        return;
    QStringList pictures;
    // Empty addresses are kept here, though the preload skips them, because `index` counts
    // positions in fileUrls. With "a", "" and "c", a tap on index 2 must still mean "c"; dropping
    // the empty entry would leave no index 2.
    for (const QString &url : post->fileUrls.value_or(QStringList()))
        pictures << OtherUtils::peerPicture(postPicture(url));
    // The viewer opens at the picture tapped.
    startDetached(FadeRoute::push(this, new ImageViewer(pictures, index)), "post pictures");
}

QWidget *NoteDetailsImage::openGroupCard()
{
    const std::optional<DynamicsDetailEntity> &post = m_vm->post();
    // The sign-in check stands last, so it is reached only when there is a group to open.
    // openGoods orders its checks the same way.
    if (!post || Utils::isEmpty(post->groupId) || !LoginRouter::ensureSignedIn(this))
        return nullptr;
    auto *card = new GroupChatSquareSortDialog(*post->groupId);
    startDetached(Navigator::showBottomSheet(this, card), "group card");
    return card;
}

void NoteDetailsImage::openGoods()
{
    const std::optional<DynamicsDetailEntity> &post = m_vm->post();
    if (!post || Utils::isEmpty(post->productId) || !LoginRouter::ensureSignedIn(this))
        return;
    const QString address = shop_address::build(shop_address::Target::goodDetail, *post->productId);
    startDetached(RouterManager::navigateTo(this, new ShopWebView(address)), "goods page");
}

// The rows depend on the reader. Signed in on one's own post they are delete, uninterested,
// report, edit and cancel; signed in on another's post uninterested, report and cancel; signed out
// on another's post only cancel. The choice is made when the menu opens and is not updated while
// it stands.
QWidget *NoteDetailsImage::openPostMenu()
{
    if (!m_vm->post())
        return nullptr;
    auto *sheet = new PostMenuSheet();
    // The rows run later, when the navigator may already have removed the sheet, so each holds it
    // through this guard.
    QPointer<PostMenuSheet> guard(sheet);
    if (postIsMine()) {
        sheet->addRow(S::current()->contact_del(), [this, guard] {
            if (guard)
                guard->close();
            askDelete();
        });
    }
    if (UserInfoVm::instance().isSignedIn()) {
        sheet->addRow(S::current()->uninterested(), [guard] {
            if (guard)
                guard->close();
            // Only the reader's wish: nothing goes to the service.
            IMToast::showDetached(S::current()->uninterested_tip());
        });
        const DynamicsDetailEntity &post = *m_vm->post();
        // A user id that is the literal text "null" is passed on as empty. Both values are copied
        // here, because the record may have changed by the time the row is clicked.
        const QString author = post.userId == QStringLiteral("null") ? QString() : post.userId;
        // A record without an id falls back to the id the page was opened with: on a page opened
        // for 42 the report names "42".
        const QString workId = QString::number(post.id.value_or(m_id));
        sheet->addRow(S::current()->contact_report(), [this, guard, author, workId] {
            if (guard)
                guard->close();
            ReportSelectView::openWorkReport(this, author, ReportWorkType::tz, workId);
        });
    }
    if (postIsMine()) {
        // The editor takes the sheet's place; the page stays beneath it.
        sheet->addRow(S::current()->edit(), [this, guard] {
            if (!guard || !m_vm->post())
                return;
            // The editor receives its own copy of the post, so its changes do not touch the record
            // this page shows.
            PublishNotesArguments arguments;
            arguments.editorType = 1;
            arguments.post = *m_vm->post();
            startDetached(RouterManager::navigateTo(guard, new PublishNotes(std::move(arguments)), true),
                          "post editor");
        });
    }
    sheet->addGap();
    sheet->addRow(S::current()->cancel(), [guard] {
        if (guard)
            guard->close();
    });
    startDetached(Navigator::showBottomSheet(this, sheet), "post menu");
    return sheet;
}

void NoteDetailsImage::askDelete()
{
    // Uses the record's id and falls back to the page's own when the record, or only its id, is
    // missing.
    askDeletePost(this, m_vm->post() ? m_vm->post()->id.value_or(m_id) : m_id);
}

void NoteDetailsImage::askDeletePost(QWidget *context, std::int64_t id)
{
    QPointer<QWidget> page(context);
    QPointer<ConfirmDialog> dialog =
        ConfirmDialog::open(context, S::current()->dynamics_dialog_del_note_tip(), [id]() -> QCoro::Task<bool> {
            // Becomes true only if deleteDynamics runs the callback. The variable lives in the
            // coroutine's frame, so the reference stays valid across the wait, and a refused
            // delete answers false.
            bool deleted = false;
            co_await MyDynamicPeopleInfoVm::instance().deleteDynamics(id, [&deleted] { deleted = true; });
            co_return deleted;
        });
    if (!dialog)
        return;
    dialog->setTitle(S::current()->dynamics_dialog_prompt());
    // Acts only on an action that closed the dialog: after a refusal the page stays and the user
    // can try again. The page is checked as well, since it may have been closed during the
    // request.
    QObject::connect(dialog, &ConfirmDialog::actionFinished, context, [page](bool closed) {
        if (!closed || !page)
            return;
        if (Navigator *nav = Navigator::maybeOf(page))
            nav->removeRoute(page);
    });
}

void NoteDetailsImage::openComposer()
{
    // The sheet is opened under the engine, which is the key composer() later uses to find it.
    CommentComposerSheet::show(m_vm->commentEngine(), this, NavigatorDialogOptions{});
}
