/*
 * Shows the records of a merged forward as a page with a title bar above a message list. The
 * constructor does the work in one pass: it takes the payload from the route argument, derives the
 * title, copies the records into the model and joins model, delegate and view. Without a usable
 * payload the page still opens, with the group title and no rows. The model hands out whole
 * records, which the chat's own delegate reads under RecordRole.
 */
#include "app/views/chat/multi_forward_detail.h"

#include <QAbstractListModel>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

#include "app/components/f_nav_bar.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/views/chat/entity/chat_record.h"
#include "app/views/chat/entity/forward_msg_entity.h"
#include "app/views/chat/list/chat_message_list_view.h"
#include "app/views/chat/message_date_utils.h"
#include "app/views/chat/rows/chat_item_delegate.h"
#include "l10n/s.h"

// The forwarded records in payload order; each row gives its ChatRecord under RecordRole.
class ForwardRecordsModel : public QAbstractListModel {
public:
    enum Role { RecordRole = Qt::UserRole + 1 };

    ForwardRecordsModel(std::vector<ChatRecord> records, QObject *parent)
        : QAbstractListModel(parent), m_records(std::move(records))
    {
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // The list is flat: rows exist only under the invalid root index, so a valid parent has
        // none.
        return parent.isValid() ? 0 : int(m_records.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != RecordRole || !index.isValid() || index.row() >= rowCount())
            return {};
        // Works on a copy, so the stored record stays as it came. Whether a time header shows
        // depends on the record before it; row 0 has none and passes null.
        ChatRecord shown = m_records[std::size_t(index.row())];
        shown.showTopTime = MessageDateUtils::showsTimeHeader(
            shown, index.row() > 0 ? &m_records[std::size_t(index.row() - 1)] : nullptr);
        return QVariant::fromValue(std::move(shown));
    }

private:
    std::vector<ChatRecord> m_records;
};

QString MultiForwardDetail::titleFor(const ForwardMsgEntity *payload)
{
    S *s = S::current();
    // A missing chatType counts as -1, which is not 0, so it gets the group title just as a
    // missing payload does.
    if (!payload || payload->chatType.value_or(-1) != 0)
        return s->long_click_msg_forward_title_group();
    return s->long_click_msg_forward_title(payload->fromName.value_or(QString()),
                                           payload->toName.value_or(QString()));
}

MultiForwardDetail::MultiForwardDetail(std::optional<QVariant> argument, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MultiForwardDetail"));
    setAutoFillBackground(true);
    std::optional<ForwardMsgEntity> payload;
    // value() on an argument of another type would give a default-built entity; the test keeps the
    // payload absent instead.
    if (argument && argument->canConvert<ForwardMsgEntity>())
        payload = argument->value<ForwardMsgEntity>();
    m_title = titleFor(payload ? &*payload : nullptr);
    std::vector<ChatRecord> records;
    if (payload && payload->message)
        records = *payload->message;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new FNavBar(m_title, this));
    // The page is the parent of model and view and deletes them with itself; setModel does not
    // take ownership.
    m_model = new ForwardRecordsModel(std::move(records), this);
    m_view = new ChatMessageListView(this);
    m_view->setObjectName(QStringLiteral("forward-records"));
    m_view->setFrameShape(QFrame::NoFrame);
    // The chat's page colour, so the bubbles (in the card colour) stand out as they do in a chat.
    m_view->setStyleSheet(QStringLiteral("QListView { background: %1; }")
                              .arg(ThemeManager::currentOrFallbackTheme().scaffoldBackground.name()));
    ChatListParams params;
    // Long press: nothing to offer on a forwarded record.
    params.onLongPressMenu = [](const ChatRecord &, const QRect &) {};
    m_delegate = new ChatItemDelegate(m_view, ForwardRecordsModel::RecordRole, std::move(params));
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    column->addWidget(m_view, 1);
    // The first record at the top: the list measures from its last row.
    QTimer::singleShot(0, m_view, [view = m_view] { view->jumpTo(view->maxExtent()); });
}

MultiForwardDetail::~MultiForwardDetail() = default;

// Defined here because the header only forward-declares the model's type.
int MultiForwardDetail::rowCount() const
{
    return m_model->rowCount();
}
