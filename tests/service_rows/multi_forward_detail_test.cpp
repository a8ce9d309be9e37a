// The merged-forward page: its title, one row per record in payload order, nothing on a long press.
#include <gtest/gtest.h>

#include "app/views/chat/entity/forward_msg_entity.h"
#include "app/views/chat/list/chat_message_list_view.h"
#include "app/views/chat/multi_forward_detail.h"
#include "app/views/chat/rows/chat_item_delegate.h"
#include "tests/chat/qstring_printer.h"
#include "tests/render/rows_test_support.h"

namespace multi_forward_detail_test {

namespace {

// Builds a payload whose records are numbered in text and sender, 记录0 from 人0 and so on, so a test
// can tell their order. Without names both name fields stay unset, and a count of 0 gives a
// message list that is present but empty.
ForwardMsgEntity payload(int count, std::optional<std::int64_t> chatType, bool withNames = true)
{
    ForwardMsgEntity e;
    e.type = 2;
    if (withNames) {
        e.fromName = QStringLiteral("甲");
        e.toName = QStringLiteral("乙");
    }
    e.chatType = chatType;
    std::vector<ChatRecord> records;
    for (int i = 0; i < count; ++i) {
        ChatRecord r = rows_test::record(0, QStringLiteral("记录%1").arg(i));
        r.senderDisplayName = QStringLiteral("人%1").arg(i);
        records.push_back(r);
    }
    e.message = records;
    return e;
}

// The expected titles are Chinese, so the language is loaded before a test builds its page.
class MultiForwardDetailTest : public ::testing::Test {
protected:
    void SetUp() override { rows_test::loadChinese(); }
};

} // namespace

// Names appear in the title for chat type 0 alone. Missing names read as empty there, which leaves
// "和的聊天记录"; type 2, no type and no payload all give the group title.
TEST_F(MultiForwardDetailTest, Titles)
{
    struct Case {
        const char *name;
        std::optional<ForwardMsgEntity> entity;
        const char *title;
    };
    const std::vector<Case> cases = {
        {"one-to-one", payload(1, 0), "甲和乙的聊天记录"},
        {"one-to-one without names", payload(1, 0, false), "和的聊天记录"},
        {"group", payload(1, 2), "群聊的聊天记录"},
        {"no chat type", payload(1, std::nullopt), "群聊的聊天记录"},
        {"no payload", std::nullopt, "群聊的聊天记录"},
    };
    for (const Case &c : cases) {
        MultiForwardDetail page(c.entity ? std::optional<QVariant>(QVariant::fromValue(*c.entity))
                                         : std::nullopt);
        EXPECT_EQ(page.title(), QString::fromUtf8(c.title)) << c.name;
    }
    // A route argument of another kind counts as none.
    MultiForwardDetail wrong(QVariant(QStringLiteral("x")));
    // The string can't be read as a payload, so the page is built without records and doesn't
    // fail.
    EXPECT_EQ(wrong.rowCount(), 0);
}

// Reads the rows through the delegate, as the list would, and finds the number i in row i.
TEST_F(MultiForwardDetailTest, OneRowPerRecordInPayloadOrder)
{
    MultiForwardDetail page(QVariant::fromValue(payload(7, 2)));
    page.resize(420, 700);
    ASSERT_EQ(page.rowCount(), 7);
    ChatItemDelegate *delegate = page.delegate();
    QAbstractItemModel *model = page.listView()->model();
    for (int i = 0; i < 7; ++i) {
        const chat_rows::RowViewModel vm = delegate->viewModel(model->index(i, 0), 400);
        EXPECT_TRUE(vm.texts.contains(QStringLiteral("记录%1").arg(i))) << i;
        EXPECT_FALSE(vm.selectionMark);
    }
    EXPECT_FALSE(delegate->params().isMultiSelect);
    EXPECT_FALSE(delegate->params().showReadMark);
    // The long press reaches a menu that does nothing.
    ASSERT_TRUE(bool(delegate->params().onLongPressMenu));
    // Calling an empty std::function would throw, hence the assert before it. The call passes if
    // it simply returns.
    delegate->params().onLongPressMenu(delegate->recordAt(model->index(0, 0)), QRect());
    // An empty record list gives no rows, just as a missing payload does.
    MultiForwardDetail empty(QVariant::fromValue(payload(0, 0)));
    EXPECT_EQ(empty.rowCount(), 0);
}

} // namespace multi_forward_detail_test
