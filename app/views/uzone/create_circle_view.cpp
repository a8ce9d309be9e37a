/*
 * Shows a form for a circle's cover, name and category, filled from an existing record when one is
 * given, and submits it. The constructor lays out the fields and starts loading the categories,
 * whose buttons appear once the answer arrives. A picked cover stays a local path until submit()
 * has passed its checks and calls send(), which uploads that file, sends the form and on success
 * removes the page from its navigator. m_type and m_coverPath carry the user's choices between
 * these steps; an empty path means that no new cover was picked.
 */
#include "app/views/uzone/create_circle_view.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/components/network_img_layer.h"
#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/vm/topic_vm.h"
#include "app/http/http_api_request.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/image_cdn_url.h"
#include "app/utils/permission_apply_utils.h"
#include "app/utils/utils.h"
#include "app/views/chat/widget/chat_file_picker.h"
#include "app/views/uzone/api_circle.h"
#include "l10n/s.h"

namespace {

constexpr int kCreateCircleCover = 96;
const QColor kCreateCircleAccent(0x00, 0x63, 0xFF);

// The faint grey of the cover tile and of the categories not chosen, a step off the page in either theme.
QString createCircleFaint()
{
    return ThemeManager::currentOrFallbackTheme().dark ? QStringLiteral("#2A2A2A")
                                                       : QStringLiteral("#F2F2F2");
}

// Reduces the picked file to its path; no file gives nullopt, which chooseCover() takes as no
// change.
QCoro::Task<std::optional<QString>> createCirclePickFromDialog()
{
    auto picking = chat_file_picker::pickDesktopChatFile(true);
    const std::optional<chat_file_picker::PickedFile> file = co_await std::move(picking);
    if (!file)
        co_return std::nullopt;
    co_return file->path;
}

} // namespace

CreateCircleView::CreateCircleView(std::optional<TopicEntity> circle, QWidget *parent)
    : QWidget(parent), m_circle(std::move(circle))
{
    setObjectName(QStringLiteral("CreateCircleView"));
    // A form on the card colour, over which the faint tiles stand out in either theme.
    setAutoFillBackground(true);
    QPalette page = palette();
    page.setColor(QPalette::Window, ThemeManager::currentOrFallbackTheme().card);
    setPalette(page);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new FNavBar(S::current()->circle_change_tip_6(), this);
    m_bar->setCenterTitle(true);
    m_bar->setLeading(FNavBar::backButton());
    m_action = new QLabel(m_circle ? S::current()->edit() : S::current()->submit(), this);
    m_action->setObjectName(QStringLiteral("createCircleSubmit"));
    m_action->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so eventFilter() turns a left-button release on it into
    // submit().
    m_action->installEventFilter(this);
    m_bar->setActions({m_action});
    column->addWidget(m_bar);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(12);
    m_cover = new QPushButton(this);
    m_cover->setObjectName(QStringLiteral("createCircleCover"));
    m_cover->setFixedSize(kCreateCircleCover, kCreateCircleCover);
    m_cover->setCursor(Qt::PointingHandCursor);
    // The selector names the button itself, which keeps the rule from spreading to the picture
    // placed inside it.
    m_cover->setStyleSheet(QStringLiteral("#createCircleCover { background: %1; border: none; "
                                          "font-size: 32px; color: #999999; }")
                               .arg(createCircleFaint()));
    if (m_circle && !m_circle->imgText().isEmpty()) {
        auto *picture = new NetworkImgLayer(ImageCdnUrl::resolve(m_circle->imgText()), kCreateCircleCover,
                                            kCreateCircleCover, m_cover);
        picture->setObjectName(QStringLiteral("createCircleCurrentCover"));
        // The picture fills the whole tile, so it lets the mouse through for clicks to reach the
        // button.
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        m_cover->setText(QStringLiteral("+"));
    }
    body->addWidget(m_cover);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("createCircleName"));
    m_name->setFrame(false);
    m_name->setStyleSheet(QStringLiteral("#createCircleName { background: transparent; }"));
    m_name->setPlaceholderText(S::current()->circle_change_tip_8());
    m_counter = new QLabel(this);
    m_counter->setStyleSheet(QStringLiteral("color: #999999;"));
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(m_name, 1);
    nameRow->addWidget(m_counter);
    body->addLayout(nameRow);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(
        QStringLiteral("color: %1;").arg(ThemeManager::currentOrFallbackTheme().divider.name()));
    body->addWidget(line);

    auto *typeTitle = new QLabel(S::current()->circle_change_tip_7(), this);
    QFont bold = typeTitle->font();
    bold.setBold(true);
    typeTitle->setFont(bold);
    body->addWidget(typeTitle);
    m_tagBox = new QWidget(this);
    // Constructing the layout with the box as parent installs it there; loadTypes() fetches it
    // back through layout().
    new QGridLayout(m_tagBox);
    body->addWidget(m_tagBox);
    body->addStretch(1);
    column->addLayout(body, 1);

    // setText() emits textChanged again, so the nested call writes the counter and the outer one
    // must return without touching it. When a 16th letter is typed, the outer call sees 16 and
    // cuts to 15, the nested call shows "15/15", and going on would overwrite that with "16/15".
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) {
        const QString cut = limitName(text);
        if (cut != text) {
            m_name->setText(cut);
            return;
        }
        m_counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kNameLimit));
    });
    // Finishing the input keeps the focus; only a tap outside drops it.
    connect(m_name, &QLineEdit::returnPressed, m_name, [this] { m_name->setFocus(); });
    // The picker starts from the permission's callback, which may run after the page is gone,
    // hence the guard inside it.
    connect(m_cover, &QPushButton::clicked, this, [this] {
        QPointer<CreateCircleView> self(this);
        startDetached(PermissionApplyUtils::storage(this,
                                                    [self] {
                                                        if (self)
                                                            startDetached(self->chooseCover(),
                                                                          "circle cover");
                                                    }),
                      "circle cover permission");
    });

    if (m_circle) {
        // The textChanged connection is already in place, so a stored name over the limit is cut
        // here as well.
        m_name->setText(m_circle->name.value_or(QString()));
        // The category may come as a number or as text: 7 and "7" both give 7. Text that is not a
        // number gives 0.
        const Json &parent = m_circle->parentId;
        std::int64_t type = 0;
        if (parent.is_number_integer())
            type = parent.get<std::int64_t>();
        else if (parent.is_string())
            type = QString::fromStdString(parent.get<std::string>()).toLongLong();
        m_type = type;
    }
    // In a form without a record textChanged has not fired yet, so the counter gets its first
    // text, "0/15", here.
    m_counter->setText(QStringLiteral("%1/%2").arg(m_name->text().size()).arg(kNameLimit));
    startDetached(loadTypes(), "circle types");
}

// Fourteen letters and an emoji take 16 units. The first 15 end on the emoji's high surrogate,
// half a character, so it is dropped and 14 remain. A text within the limit comes back unchanged.
QString CreateCircleView::limitName(const QString &text)
{
    if (text.size() <= kNameLimit)
        return text;
    QString cut = text.left(kNameLimit);
    if (cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}

// Runs once, from the constructor. Buttons join m_tags in the order of m_types, and updateTags()
// relies on equal indexes in both; a second run would add another set of buttons after the first.
QCoro::Task<void> CreateCircleView::loadTypes()
{
    QPointer<CreateCircleView> self(this);
    const BaseResponse response = co_await ApiDynamics::instance().getCircleSortList(1);
    if (!self)
        co_return;
    // An answer that yields no topics leaves m_types empty, and no buttons are made.
    if (const std::optional<QList<TopicEntity>> types = TopicVm::topicsOf(response))
        m_types = *types;
    auto *grid = static_cast<QGridLayout *>(m_tagBox->layout());
    for (int i = 0; i < m_types.size(); ++i) {
        auto *tag = new QPushButton(m_types.at(i).name.value_or(QString()), m_tagBox);
        tag->setObjectName(QStringLiteral("createCircleTag"));
        tag->setCursor(Qt::PointingHandCursor);
        const std::int64_t value = m_types.at(i).id.value_or(0);
        connect(tag, &QPushButton::clicked, this, [this, value] {
            m_type = value;
            updateTags();
        });
        // Four to a row: index 5 lands in row 1, column 1.
        grid->addWidget(tag, i / 4, i % 4);
        m_tags << tag;
    }
    // A record's category was set before any button existed, so it is marked here.
    updateTags();
}

void CreateCircleView::updateTags()
{
    for (int i = 0; i < m_tags.size(); ++i) {
        // With m_type unset no button is chosen. The fallback to 0 for a missing id matches the
        // value that the click handler stores.
        const bool chosen = m_type && m_types.at(i).id.value_or(0) == *m_type;
        m_tags.at(i)->setProperty("chosen", chosen);
        // arg() fills the places by number, not by position: %1 is the accent for text and border,
        // %2 the theme's primary colour for the background.
        m_tags.at(i)->setStyleSheet(
            chosen
                ? QStringLiteral("background: %2; color: %1; border: 1px solid %1; "
                                 "border-radius: 12px; padding: 4px 10px;")
                      .arg(kCreateCircleAccent.name(), ThemeManager::currentOrFallbackTheme().primary.name())
                : QStringLiteral("background: %1; color: #999999; border: 1px solid %1; "
                                 "border-radius: 12px; padding: 4px 10px;")
                      .arg(createCircleFaint()));
    }
}

QCoro::Task<void> CreateCircleView::chooseCover()
{
    QPointer<CreateCircleView> self(this);
    auto picking = pickCover ? pickCover() : createCirclePickFromDialog();
    const std::optional<QString> path = co_await std::move(picking);
    // No path, or an empty one, keeps the cover shown so far.
    if (!self || !path || path->isEmpty())
        co_return;
    setCover(*path);
}

void CreateCircleView::setCover(const QString &path)
{
    m_coverPath = path;
    const QPixmap pixmap(path);
    // The record's picture lies over the button and would hide the new icon.
    for (QWidget *old : m_cover->findChildren<NetworkImgLayer *>())
        old->hide();
    // A file that can't be shown as a picture is named instead. Its path is kept all the same,
    // because send() uploads the file and not the pixmap.
    m_cover->setText(pixmap.isNull() ? QFileInfo(path).fileName() : QString());
    // A null pixmap makes an empty icon, which also clears that of an earlier pick.
    m_cover->setIcon(QIcon(pixmap));
    m_cover->setIconSize(QSize(kCreateCircleCover, kCreateCircleCover));
}

QCoro::Task<void> CreateCircleView::submit()
{
    // A second tap while a request is running ends here, so the form is not sent twice at once.
    if (m_submitting)
        co_return;
    // A record needs no new cover: send() falls back on the image it already has.
    if (!m_circle && m_coverPath.isEmpty()) {
        IMToast::showDetached(S::current()->circle_change_tip_9());
        co_return;
    }
    // The name goes as typed, spaces included.
    if (Utils::isEmpty(m_name->text())) {
        IMToast::showDetached(S::current()->circle_change_tip_8());
        co_return;
    }
    if (!m_type) {
        IMToast::showDetached(S::current()->circle_change_tip_10());
        co_return;
    }
    // Set after the checks, so a refused form can be submitted again at once. send() has several
    // early exits, and awaiting it here lets one place reset the flag for them.
    m_submitting = true;
    QPointer<CreateCircleView> self(this);
    co_await send();
    // After a success the page has been removed and may no longer exist.
    if (self)
        m_submitting = false;
}

QCoro::Task<void> CreateCircleView::send()
{
    QPointer<CreateCircleView> self(this);
    // The name, category and id are copied before the first suspension, so edits made during the
    // upload do not change what is sent. Reading *m_type relies on the check in submit().
    const QString name = m_name->text();
    const std::int64_t type = *m_type;
    const std::optional<std::int64_t> id = m_circle ? m_circle->id : std::nullopt;
    QString img;
    if (m_coverPath.isEmpty()) {
        img = m_circle ? m_circle->imgText() : QString();
    } else {
        const QFileInfo file(m_coverPath);
        HttpFormFile part{
            m_coverPath, file.fileName(), {}, QMimeDatabase().mimeTypeForFile(file).name().toUtf8()};
        const BaseResponse upload = co_await ApiDynamics::instance().uploadChatFile({std::move(part)});
        if (!self)
            co_return;
        const Json &urls = upload.data;
        // The upload must answer with an array that starts with text: ["a.png"] gives "a.png". The
        // tests run in this order because urls[0] needs a non-empty array. On any other answer the
        // application is not sent.
        if (!upload.isSuccess() || !urls.is_array() || urls.empty() || !urls[0].is_string())
            co_return;
        img = BaseResponse::textOf(urls[0]);
    }
    const BaseResponse sent = co_await ApiCircle::instance().createCircle(name, img, type, id);
    if (!self || !sent.isSuccess())
        co_return;
    IMToast::showDetached(S::current()->circle_change_tip_11());
    // The page is removed by identity, not as whatever lies on top. Outside a navigator it stays
    // open.
    if (Navigator *nav = Navigator::maybeOf(this))
        nav->removeRoute(this);
}

bool CreateCircleView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_action && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        startDetached(submit(), "circle application");
        // The release is used up here; other events, those of other buttons included, go on to the
        // base class.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Presses that a child such as a button accepts do not arrive here; those on bare page area do.
void CreateCircleView::mousePressEvent(QMouseEvent *event)
{
    // A tap outside the name drops its focus.
    m_name->clearFocus();
    QWidget::mousePressEvent(event);
}

namespace create_circle {

void open(QWidget *context, std::optional<TopicEntity> circle)
{
    // The navigation runs as a detached task, so the caller does not wait for it.
    startDetached(RouterManager::navigateTo(context, new CreateCircleView(std::move(circle))),
                  "create circle");
}

} // namespace create_circle
