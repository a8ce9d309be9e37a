/*
 * Helpers for a post page's bottom bar: some build the comment prompt and the flat buttons, others
 * write picture and count onto those buttons, and the rest run the actions behind them through the
 * page's view model. Nothing is kept here between calls; state comes from the signed-in user, the
 * theme and the view model handed in.
 */
#include "app/dynamics/views/post_page_parts.h"

#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include "app/dynamics/entity/dynamics_detail_entity.h"
#include "app/dynamics/vm/note_details_image_vm.h"
#include "app/provider/user_info_vm.h"
#include "app/router/login_router.h"
#include "app/styles/f_style.h"
#include "app/styles/glyph_icon.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"

namespace post_page_parts {

bool isOwnPost(const std::optional<DynamicsDetailEntity> &post)
{
    // While signed out the uid is empty; without the first test a post with an empty userId would
    // count as one's own.
    const QString me = UserInfoVm::instance().currentUser().uid();
    return !me.isEmpty() && post && post->userId == me;
}

void composeNewComment(QWidget *page, NoteDetailsImageVm *vm)
{
    if (!vm || !LoginRouter::ensureSignedIn(page))
        return;
    // The three empty strings name no comment to reply to, and they go in before the input opens,
    // so that it opens for a new comment.
    vm->judgeSameReply(QString(), QString(), QString());
    vm->showBottomInput();
}

void toggleCollect(QWidget *page, NoteDetailsImageVm *vm, std::function<void()> answered)
{
    if (!vm)
        return;
    const bool collected = vm->post() && vm->post()->isCollect == 1;
    // The lambda captures nothing and takes what it needs as parameters: those live in the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    startDetached(
        [](QPointer<QWidget> page, QCoro::Task<bool> toggle,
           std::function<void()> answered) -> QCoro::Task<void> {
            co_await std::move(toggle);
            if (page && answered)
                answered();
        }(page, vm->collectPost(collected), std::move(answered)),
        "post collect");
}

QPushButton *commentPrompt(const QString &text, const QString &objectName, QWidget *bar)
{
    auto *prompt = new QPushButton(text, bar);
    prompt->setObjectName(objectName);
    prompt->setCursor(Qt::PointingHandCursor);
    prompt->setMinimumHeight(36);
    prompt->setStyleSheet(
        QStringLiteral("QPushButton{border:none;border-radius:18px;text-align:left;"
                       "padding-left:14px;color:#999999;background:rgba(128,128,128,0.12);}"));
    return prompt;
}

QToolButton *barButton(const QString &objectName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumWidth(44);
    return button;
}

void setBarCount(QToolButton *button, int glyph, std::optional<QColor> colour, const QString &count)
{
    constexpr int kIcon = 20;
    // Drawn again only when the picture changes: the bar syncs on every answer.
    setGlyphIcon(button, glyph, kIcon, colour.value_or(ThemeManager::currentTextColor()));
    button->setToolButtonStyle(count.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    button->setText(count);
}

void setCollectCount(QToolButton *button, bool collected, const QColor &starColour, const QString &count)
{
    setBarCount(button, collected ? FStyle::glyphStarFilled : FStyle::glyphStar,
                collected ? std::optional<QColor>(starColour) : std::nullopt, count);
    // Clearing the style sheet gives the count its normal colour back once the post is not
    // collected.
    button->setStyleSheet(collected ? QStringLiteral("QToolButton{color:%1;}").arg(starColour.name())
                                    : QString());
}

} // namespace post_page_parts
