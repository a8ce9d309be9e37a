// The driver's commands for publishing a note and acting on a post's page as a reader does.
//
//   {"cmd":"publishNote","title","text","pictures":[file, ...],"category","categoryName","groupId",
//    "groupName"}                                  the note editor over the picked pictures, the fields set
//    as
//                                                  its rows set them, "发布" -> {"published": the editor
//                                                  closed}
//   {"cmd":"postState"}                            the top post page: {"liked", "likes", "collected",
//                                                  "collects", "pictures": [empty|loading|loaded|failed],
//                                                  "group": the group card's name, none without one}
//   {"cmd":"likePost"} / {"cmd":"collectPost"}     a tap on the bar's heart / star -> the post's state once
//                                                  the tap changed it
//   {"cmd":"joinPostGroup"}                        the group card's panel and its button -> {"label": the
//                                                  button before the tap, "closed": the panel went}

#include <QCoro/QCoroTimer>

#include <chrono>
#include <functional>

#include "app/components/cached_network_image.h"
#include "app/components/picture_pager.h"
#include "app/dynamics/views/note_details_image.h"
#include "app/dynamics/views/publish_notes.h"
#include "app/dynamics/vm/note_details_image_vm.h"
#include "app/dynamics/vm/public_vm.h"
#include "app/dynamics/widgets/group_chat_square_sort_dialog.h"
#include "app/dynamics/widgets/like_button.h"
#include "app/dynamics/widgets/post_header.h"
#include "app/utils/im_toast.h"
#include "app/utils/oss_client.h"
#include "app/views/auth/privacy_consent_initializer.h"
#include "app/views/contact/entity/group_info_entity.h"
#include "engine/settings.h"
#include "tests/e2e/client_driver/driver_commands.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace driver_post_page_commands {

using namespace driver_commands;

QCoro::Task<bool> soon(std::function<bool()> holds)
{
    for (int i = 0; i < 400; ++i) {
        if (holds())
            co_return true;
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
    co_return holds();
}

Json stateOf(NoteDetailsImage &page)
{
    const auto &post = page.vm()->post();
    Json pictures = Json::array();
    static const char *const kStates[] = {"empty", "loading", "loaded", "failed"};
    if (page.header() && page.header()->pager())
        for (int i = 0; i < page.header()->pager()->count(); ++i)
            pictures.push_back(kStates[int(page.header()->pager()->imageAt(i)->state())]);
    Json urls = Json::array();
    if (page.header() && page.header()->pager())
        for (int i = 0; i < page.header()->pager()->count(); ++i)
            urls.push_back(page.header()->pager()->imageAt(i)->url());
    Json out{{"liked", page.likeButton()->isLiked()},
             {"likes", page.likeButton()->count()},
             {"collected", post && post->isCollect == 1},
             {"collects", post ? post->collectTotal : 0},
             {"pictures", pictures},
             {"urls", urls}};
    if (page.header() && page.header()->groupCard())
        out["group"] = page.header()->groupCard()->findChild<QLabel *>(QStringLiteral("cardName"))->text();
    return out;
}

DRIVER_COMMAND("publishNote", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    // The app binds the bucket's token route once the user agreed to the privacy terms; the driver's
    // client skips that screen.
    if (!OssClient::isBound())
        OssClient::bindTokenEndpoint(Settings::apiBaseUrl() +
                                     QLatin1String(PrivacyConsentInitializer::kTokenEndpointPath));
    QStringList files;
    for (const Json &file : command.value("pictures", Json::array()))
        files << QString::fromStdString(file.get<std::string>());
    PublishNotesArguments arguments;
    arguments.files = files;
    arguments.editorType = PublicVm::kNote;
    auto *editor = new PublishNotes(arguments);
    c.pages().pushPage(editor, Navigator::Transition::none);
    const QPointer<PublishNotes> guard(editor);
    if (!co_await soon([guard] { return !guard || guard->vm().imageList().size() > 0; }) || !guard)
        throw std::runtime_error("the editor did not take the pictures");
    PublicVm &vm = editor->vm();
    vm.setTitle(text(command, "title"));
    vm.setContent(text(command, "text"));
    vm.setCategory(text(command, "category"), text(command, "categoryName"));
    GroupInfoEntity group;
    group.g_id = text(command, "groupId");
    group.g_name = text(command, "groupName");
    vm.setSelectedGroupChat(group);
    editor->publishButton()->click();
    const bool published = co_await soon([guard] { return !guard; });
    // What the editor says when it stays open.
    co_return Json{{"published", published},
                   {"toast", IMToast::currentText()},
                   {"invalid", guard ? guard->vm().validationError() : QString()}};
});

DRIVER_COMMAND("postState", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    co_return stateOf(requirePage<NoteDetailsImage>(c, "a post page"));
});

DRIVER_COMMAND("likePost", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    NoteDetailsImage &page = requirePage<NoteDetailsImage>(c, "a post page");
    const bool before = page.likeButton()->isLiked();
    page.likeButton()->tap();
    const QPointer<NoteDetailsImage> guard(&page);
    if (!co_await soon([guard, before] { return guard && guard->likeButton()->isLiked() != before; }))
        throw std::runtime_error("the like did not change");
    co_return stateOf(page);
});

DRIVER_COMMAND("collectPost", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    NoteDetailsImage &page = requirePage<NoteDetailsImage>(c, "a post page");
    const auto collected = [](NoteDetailsImage *p) {
        return p->vm()->post() && p->vm()->post()->isCollect == 1;
    };
    const bool before = collected(&page);
    page.collectButton()->click();
    const QPointer<NoteDetailsImage> guard(&page);
    if (!co_await soon([&] { return guard && collected(guard) != before; }))
        throw std::runtime_error("the collect did not change");
    co_return stateOf(page);
});

DRIVER_COMMAND("joinPostGroup", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    NoteDetailsImage &page = requirePage<NoteDetailsImage>(c, "a post page");
    const QPointer<GroupChatSquareSortDialog> card(
        qobject_cast<GroupChatSquareSortDialog *>(page.openGroupCard()));
    if (!card)
        throw std::runtime_error("the post links no group");
    if (!co_await soon([card] { return card && card->group().has_value(); }))
        throw std::runtime_error("the group did not load");
    const QString label = card->actionButton()->text();
    card->actionButton()->click();
    const bool closed = co_await soon([card] { return !card; });
    co_return Json{{"label", label}, {"closed", closed}};
});

} // namespace driver_post_page_commands
