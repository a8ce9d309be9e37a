/*
 * Shows one conversation's history as rows that can be ticked, and hands the ticked messages back
 * as the page's result. init gives the view-model its target, sets up the delegate and the models
 * for the view, and asks for the first page. Requests are started and not awaited; their records
 * reach the view through the view-model's signals and the model's rows. The delegate's selection
 * callback flips a tick in the view-model, and selectMsg later reads those ticks. The callbacks
 * hold QPointers, so one that fires after the page is gone does nothing.
 */
#include "app/views/chat/chat_look_record.h"

#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <utility>

#include "app/components/f_nav_bar.h"
#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"
#include "app/utils/clipboard_util.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/views/chat/chat_look_record_model.h"
#include "app/views/chat/chat_look_record_vm.h"
#include "app/views/chat/list/chat_message_list_view.h"
#include "app/views/chat/rows/chat_item_delegate.h"
#include "app/views/chat/widget/grid_menu_layout.h" // popup_menu.h reaches its grid through a QPointer
#include "app/views/chat/widget/popup_menu.h"
#include "l10n/s.h"

namespace {

// The menu's one action.
constexpr int kLookRecordCopyAction = 1;
const QColor kLookRecordCompleteColor = QColor::fromRgba(0xFF0063FF);
// The copy picture of the message menu (the chat screens' menu registers it).
const char *const kLookRecordCopyIcon = ":/assets/images/chat/icon_long_click_copy.svg";

void lookRecordToast(const QString &text)
{
    IMToast::showDetached(text);
}

// The list's pull: the page is asked for and the spinner band ends at once.
QCoro::Task<void> lookRecordPull(QPointer<ChatLookRecord> page, int direction)
{
    if (page)
        page->pull(direction);
    co_return;
}

} // namespace

ChatLookRecord::ChatLookRecord(SessionEntity conversation, int mode,
                               std::optional<QString> selectedFingerprints, QWidget *parent)
    : QWidget(parent), m_conversation(std::move(conversation)), m_mode(mode),
      m_selectedFingerprints(std::move(selectedFingerprints))
{
    setObjectName(QStringLiteral("ChatLookRecord"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemeManager::currentOrFallbackTheme().scaffoldBackground);
    setPalette(palette);

    // The view-model comes first because the model connects to its signals and reads its size
    // while being built. Both are children of the page, which deletes them.
    m_viewModel = new ChatLookRecordVm(this);
    m_model = new ChatLookRecordModel(m_viewModel, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_navBar = new FNavBar(QString(), this);
    m_complete = new QPushButton(S::current()->complete());
    m_complete->setObjectName(QStringLiteral("lookRecordComplete"));
    m_complete->setFlat(true);
    m_complete->setCursor(Qt::PointingHandCursor);
    m_complete->setAutoDefault(false);
    m_complete->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:%1;"
                                             "font-size:16px;padding:6px 12px;}")
                                  .arg(kLookRecordCompleteColor.name(QColor::HexRgb)));
    m_navBar->setActions({m_complete});
    layout->addWidget(m_navBar);

    m_view = new ChatMessageListView(this);
    m_view->setObjectName(QStringLiteral("lookRecordList"));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    layout->addWidget(m_view, 1);

    connect(m_complete, &QPushButton::clicked, this, &ChatLookRecord::selectMsg);
    init();
}

ChatLookRecord::~ChatLookRecord() = default;

void ChatLookRecord::init()
{
    m_multiSelect = true;
    m_targetId = m_conversation.idText();
    m_title = m_conversation.nickName.value_or(QString());
    m_navBar->setTitle(m_title);
    // Has to precede the first request: getMessageList takes the conversation and chat type from
    // the view-model, not as arguments. A missing chat type is passed as 0.
    m_viewModel->setTargetId(m_targetId, int(m_conversation.chatType.value_or(0)));

    ChatListParams params;
    params.isMultiSelect = m_multiSelect;
    params.showReadMark = false;
    QPointer<ChatLookRecordVm> vm(m_viewModel);
    params.onSelect = [vm](const ChatRecord &record) {
        if (vm)
            vm->selectMessage(record.fingerPrintOfProtocal.value_or(QString()));
    };
    QPointer<ChatLookRecord> self(this);
    params.onLongPressMenu = [self](const ChatRecord &record, const QRect &rect) {
        if (self)
            self->contextMenuDialog(record, rect);
    };
    m_delegate = new ChatItemDelegate(m_view, ChatLookRecordModel::RecordRole, std::move(params));
    m_accessible = new ChatRowAccessibleModel(m_delegate, this);
    m_accessible->setSourceModel(m_model);
    ChatLookRecordModel *model = m_model;
    // Keys and rows are looked up in m_model although the view shows m_accessible, so that wrapper
    // has to keep the same row order.
    m_view->setKeyOfRow([model](int row) { return model->keyAt(row); });
    m_view->setRowOfKey([model](quint64 key) { return model->rowOfKey(key); });
    m_view->setModel(m_accessible);
    m_view->setItemDelegate(m_delegate);
    m_view->setNewerPullDistance(kPullDistance);
    m_view->setLoader([self](int direction) { return lookRecordPull(self, direction); });

    // With a fingerprint the first page is the one around it (1); without one, older records are
    // asked for (2) from an empty start.
    const QString fp = m_conversation.fp.value_or(QString());
    initMessageList(m_conversation.fp, fp.isEmpty() ? 2 : 1);
}

void ChatLookRecord::initMessageList(std::optional<QString> startFp, int queryStatus)
{
    // The evidence goes along with each request, since a chosen message may lie in a page that is
    // loaded much later and has to arrive ticked there too.
    startDetached(m_viewModel->getMessageList(std::move(startFp), queryStatus,
                                              m_selectedFingerprints.value_or(QString())),
                  "ChatLookRecord: history page");
}

void ChatLookRecord::pull(int direction)
{
    // The view-model's list is newest first, the reverse of the rows: front is the newest record,
    // back the oldest. With nothing loaded, no start is given. Two pulls before the first answer
    // can ask for the same page twice; acceptPage then drops the repeats by fingerprint.
    const auto &records = m_viewModel->messages();
    if (direction == 3) {
        initMessageList(records.empty() ? std::nullopt : records.front().fingerPrintOfProtocal, 3);
    } else {
        initMessageList(records.empty() ? std::nullopt : records.back().fingerPrintOfProtocal, 2);
    }
}

void ChatLookRecord::contextMenuDialog(const ChatRecord &record, const QRect &rect)
{
    // A missing type counts as 0, so such a record gets the menu as well.
    if (record.msgType.value_or(0) != 0)
        return;
    // Copied because the menu's click comes after this call has returned, when the reference to
    // the record may no longer hold.
    const std::optional<QString> text = record.text;
    QList<MenuItemProvider> items{MenuItemProvider{QIcon(QString::fromLatin1(kLookRecordCopyIcon)),
                                                   S::current()->long_click_msg_copy(),
                                                   kLookRecordCopyAction}};
    auto *menu = new PopupMenu(this, items,
                               [text](const MenuItemProvider &item) {
                                   if (item.action == kLookRecordCopyAction)
                                       ClipboardUtil::setData(text);
                               },
                               {});
    menu->show(rect);
}

void ChatLookRecord::selectMsg()
{
    const std::vector<ChatRecord> chosen = m_viewModel->getForwardMsgEntity();
    // With nothing ticked the page stays open and shows a hint, so an empty selection does not
    // become a result.
    if (chosen.empty()) {
        lookRecordToast(S::current()->long_click_msg_forward_tip());
        return;
    }
    QStringList fingerprints;
    for (const ChatRecord &record : chosen)
        fingerprints << record.fingerPrintOfProtocal.value_or(QString());
    // The result keeps the list's order: ticked records A (newer) and B give "A,B". Without a
    // navigator around the page nothing happens.
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this, QVariant(fingerprints.join(QLatin1Char(','))));
}
