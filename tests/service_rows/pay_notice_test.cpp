// Pay notices: their rows by kind, the refund's arrival time, the card in the list and its sheet.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <ctime>
#include <memory>

#include "app/router/navigator.h"
#include "app/views/chat/entity/message_type.h"
#include "app/views/chat/entity/pay_message_entity.h"
#include "app/views/chat/rows/pay_detail_sheet.h"
#include "app/views/chat/rows/pay_notice_rows.h"
#include "tests/chat/qstring_printer.h"
#include "tests/service_rows/service_rows_test_support.h"
#include "tests/support/scoped_env.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace pay_notice_test {

using pay_notice::Row;
using rows_test::record;
using service_rows_support::lay;
using service_rows_support::tap;

namespace {

// Follows one pay notice body from JSON to the screen: the time format, the rows derived from the
// parsed entity, the card laid out in the list, and the sheet a page can open. The data0 field
// picks the kind, and with it the title, the labels and which of the other fields are shown. Card
// and sheet are checked against literal Chinese texts and the times against UTC, so the fixture
// fixes both language and time zone first.
QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// Local time is UTC for these tests.
class PayNoticeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
        rows_test::loadChinese();
        // The variable must change before tzset runs, since that call is what makes the C library
        // take up the new zone.
        m_tz = std::make_unique<ScopedEnv>("TZ", QByteArrayLiteral("UTC"));
        tzset();
    }
    void TearDown() override
    {
        // Ends the override first and then calls tzset, so the C library drops UTC as well. In the
        // other order it would read UTC once more.
        m_tz.reset();
        tzset();
    }

private:
    // Held by pointer so that TearDown can end the override at a chosen moment, before its tzset,
    // and not in the fixture's destructor.
    std::unique_ptr<ScopedEnv> m_tz;
};

QVector<Row> rowsOf(const char *json)
{
    return pay_notice::detailRows(PayMessageEntity::fromJson(u8(json)));
}

} // namespace

TEST_F(PayNoticeTest, FormatPayTime)
{
    struct Case {
        const char *in;
        const char *out;
    };
    // A whole number is read as milliseconds since 1970: 1709626026000 is 1709626026 seconds,
    // which is 2024-03-05 08:07:06 in UTC. Zero is a real time, not a missing one. Text that is no
    // whole number, such as "12.5" or a finished date, passes through unchanged.
    const Case cases[] = {
        {"", ""},
        {"1709626026000", "2024-03-05 08:07:06"},
        {"0", "1970-01-01 00:00:00"},
        {"2024-03-05 08:07:06", "2024-03-05 08:07:06"},
        {"12.5", "12.5"},
        {"abc", "abc"},
        // Beyond the years the calendar shows: left as it came.
        {"9223372036854775807", "9223372036854775807"},
        {"-99999999999999999", "-99999999999999999"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pay_notice::formatPayTime(u8(c.in)), u8(c.out)) << c.in;
}

TEST_F(PayNoticeTest, RowsByKind)
{
    // Kind 5 uses data3 and data4; its data6 is given here to show that it yields no row.
    EXPECT_EQ(rowsOf(R"({"data0":"5","data3":"6222****1234","data4":"2024-03-05","data6":"备注不显示"})"),
              (QVector<Row>{{u8("收款账号"), u8("6222****1234")}, {u8("提现时间"), u8("2024-03-05")}}));
    // For kind 3 the arrival time in data5 goes through the time format, so the millisecond count
    // comes out as a date.
    EXPECT_EQ(rowsOf(R"({"data0":"3","data3":"零钱","data4":"过期","data5":"1709626026000","data6":"无"})"),
              (QVector<Row>{{u8("收款账号"), u8("零钱")},
                            {u8("退款原因"), u8("过期")},
                            {u8("到账时间"), u8("2024-03-05 08:07:06")},
                            {u8("备注"), u8("无")}}));
    // An arrival time in words stays as it is, and the absent fields leave no empty rows behind.
    EXPECT_EQ(rowsOf(R"({"data0":"3","data5":"明天到账"})"),
              (QVector<Row>{{u8("到账时间"), u8("明天到账")}}));
    // The remark of kind 6 comes from data7, while kind 3 takes its remark from data6.
    EXPECT_EQ(
        rowsOf(R"({"data0":"6","data3":"余额","data5":"年费","data7":"感谢"})"),
        (QVector<Row>{{u8("付款方式"), u8("余额")}, {u8("会员类型"), u8("年费")}, {u8("备注"), u8("感谢")}}));
    EXPECT_EQ(rowsOf(R"({"data0":"7","data5":"888888","data6":"永久"})"),
              (QVector<Row>{{u8("靓号号码"), u8("888888")}, {u8("靓号时长"), u8("永久")}}));
    // Another kind: data3 and data4 without labels; the purchase time of kind 6 is not reformatted.
    EXPECT_EQ(rowsOf(R"({"data0":"9","data3":"第一行","data4":"第二行","data5":"不显示"})"),
              (QVector<Row>{{QString(), u8("第一行")}, {QString(), u8("第二行")}}));
    EXPECT_EQ(rowsOf(R"({"data0":"6","data4":"1709626026000"})"),
              (QVector<Row>{{u8("购买时间"), u8("1709626026000")}}));
}

TEST_F(PayNoticeTest, CardInTheList)
{
    struct Case {
        const char *body;
        QStringList texts;
    };
    // The texts are listed from top to bottom: title, content if there is any, the rows, then the
    // details line. An empty data2 adds no line, and an empty body still makes a card with the
    // general title.
    const Case cases[] = {
        {R"({"data0":"9","data2":"","data3":"a"})", {u8("支付通知"), u8("a"), u8("查看详情")}},
        {"", {u8("支付通知"), u8("查看详情")}},
        {R"({"data0":"5","data2":"提现已发起","data3":"卡","data4":"今天"})",
         {u8("零钱提现发起"), u8("提现已发起"), u8("收款账号"), u8("卡"), u8("提现时间"), u8("今天"),
          u8("查看详情")}},
        // A JSON list is no notice: the raw text as a grey line.
        {R"(["data0"])", {u8(R"(["data0"])")}},
    };
    for (const Case &c : cases) {
        const chat_rows::RowViewModel vm = lay(record(MessageType::payNotice, u8(c.body)));
        EXPECT_EQ(vm.texts, c.texts) << c.body;
        EXPECT_FALSE(vm.inFrame || vm.hasLongPressMenu) << c.body;
    }
    const chat_rows::RowViewModel card = lay(record(MessageType::payNotice, u8(R"({"data0":"5"})")));
    EXPECT_EQ(card.element("card")->radius, 5);
    EXPECT_EQ(card.element("detail.glyph")->value, 0xE65B);
    // The tap passes on the raw body, not the parsed entity, so whoever receives it has to parse
    // it again.
    EXPECT_EQ(tap(record(MessageType::payNotice, u8(R"({"data0":"5"})")), "pay"),
              QStringList{u8(R"(pay({"data0":"5"}))")});
    // The grey line for an unreadable body offers no tap area, so no sheet can be asked for from
    // it.
    EXPECT_EQ(lay(record(MessageType::payNotice, u8(R"(["x"])"))).hit("pay"), nullptr);
}

TEST_F(PayNoticeTest, SheetShowsTheSameRowsAndClosesOnADragDown)
{
    // With no transition time the test does not have to wait for animations.
    Navigator::setTransitionDurationMs(0);
    QWidget window;
    window.resize(400, 700);
    auto *navigator = new Navigator(&window);
    navigator->resize(400, 700);
    auto *page = new QWidget;
    navigator->pushPage(page, Navigator::Transition::none);
    window.show();
    PayDetailSheet::show(page, u8(R"({"data0":"6","data2":"会员已开通","data3":"余额","data7":"谢谢"})"));
    // The sheet is looked for under the navigator, not under the page that was passed to show.
    ASSERT_TRUE(test_wait::until([&] { return navigator->findChild<PayDetailSheet *>() != nullptr; }));
    auto *sheet = navigator->findChild<PayDetailSheet *>();
    EXPECT_EQ(navigator->kindOf(sheet), Navigator::EntryKind::bottomSheet);
    // Collects the texts of the labels that share one object name, so several rows can be compared
    // as a list.
    auto text = [sheet](const char *name) {
        QStringList out;
        for (QLabel *l : sheet->findChildren<QLabel *>(QString::fromLatin1(name)))
            out << l->text();
        return out;
    };
    EXPECT_EQ(text("pay.title"), QStringList{u8("购买会员")});
    EXPECT_EQ(text("pay.content"), QStringList{u8("会员已开通")});
    // Kind 6 has further fields, but the body holds just data3 and data7, so two labels remain.
    EXPECT_EQ(text("pay.label"), (QStringList{u8("付款方式"), u8("备注")}));
    EXPECT_EQ(text("pay.value"), (QStringList{u8("余额"), u8("谢谢")}));
    for (QLabel *l : sheet->findChildren<QLabel *>())
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
    EXPECT_TRUE(sheet->findChildren<QAbstractButton *>().isEmpty());
    // A body that is no object opens nothing.
    PayDetailSheet::show(page, QStringLiteral("[1]"));
    // Lets pending events run, so that a second sheet opened late would still be counted below.
    test_wait::drain();
    EXPECT_EQ(navigator->findChildren<PayDetailSheet *>().size(), 1);
    // Dragged down far enough, it goes.
    QPointer<PayDetailSheet> guard(sheet);
    // The press at y = 20 is the point from which the drag is measured.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 20), QPointF(50, 20),
                      sheet->mapToGlobal(QPointF(50, 20)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(sheet, &press);
    // A drag of 10 pixels, from 20 to 30, has to leave the sheet open. A move event carries no
    // button of its own; the held one goes in the buttons argument.
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 30), QPointF(50, 30), sheet->mapToGlobal(QPointF(50, 30)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(sheet, &move);
    EXPECT_TRUE(guard);
    // Ends exactly kDragCloseDistance below the press, so reaching the distance is enough. No
    // release is sent: the move itself closes the sheet.
    QMouseEvent far(QEvent::MouseMove, QPointF(50, 20 + PayDetailSheet::kDragCloseDistance),
                    QPointF(50, 20 + PayDetailSheet::kDragCloseDistance),
                    sheet->mapToGlobal(QPointF(50, 20 + PayDetailSheet::kDragCloseDistance)), Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(sheet, &far);
    EXPECT_TRUE(test_wait::until([&] { return guard.isNull(); }));
}

} // namespace pay_notice_test
