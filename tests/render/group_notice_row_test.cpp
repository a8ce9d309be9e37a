// Group notice rows (type 20): under the "群公告" header the notice text is shown as a message text is:
// its links are tap areas that open outside the app through the URL launcher, bracket tokens are left
// out, and no markup of any kind reaches the screen.
#include <gtest/gtest.h>

#include <QDir>
#include <QListView>
#include <QStandardItemModel>
#include <QTest>

#include "app/utils/app_state.h"
#include "app/views/chat/rows/chat_item_delegate.h"
#include "engine/plugin_registrar.h"
#include "engine/services/url_launcher_service.h"
#include "tests/render/rows_test_support.h"
#include "tests/support/wait_until.h"

namespace group_notice_row_test {

namespace {

constexpr int kNoticeRole = Qt::UserRole + 11;

const QString kLink = QStringLiteral("https://example.com/plan?id=7&x=1");
const QString kNotice = QStringLiteral("周五团建[微笑]，详见 ") + kLink + QStringLiteral(" 谢谢 [OK]");
const QString kShown = QStringLiteral("周五团建，详见 ") + kLink + QStringLiteral(" 谢谢 ");

// The platform's URL launcher, recording what it is asked to open.
class NoticeLauncher : public UrlLauncherService {
public:
    bool canLaunch(const QUrl &) const override { return true; }
    QCoro::Task<bool> launch(const QUrl &url) override
    {
        launched.append(url);
        co_return true;
    }
    QList<QUrl> launched;
};

// Registers the launcher where the app looks platform services up, for one test.
class NoticeLauncherScope {
public:
    NoticeLauncherScope()
        : m_previous(app_state::pluginRegistrar()), m_messenger(app_state::binaryMessenger())
    {
        registrar.registerService<UrlLauncherService>(launcher);
        app_state::setHost(m_messenger, &registrar);
    }
    ~NoticeLauncherScope() { app_state::setHost(m_messenger, m_previous); }
    NoticeLauncherScope(const NoticeLauncherScope &) = delete;
    NoticeLauncherScope &operator=(const NoticeLauncherScope &) = delete;

    PluginRegistrar registrar;
    std::shared_ptr<NoticeLauncher> launcher = std::make_shared<NoticeLauncher>();

private:
    PluginRegistrar *m_previous;
    BinaryMessenger *m_messenger;
};

} // namespace

TEST(GroupNoticeRow, ShowsItsTextWithTappableLinksAndNoMarkup)
{
    rows_test::loadChinese();
    for (bool own : {false, true}) {
        SCOPED_TRACE(own ? "own" : "others'");
        const ChatRecord record = rows_test::record(20, kNotice, own, 2);
        const chat_rows::RowViewModel vm =
            ChatItemType::layout(record, ChatListParams(), rows_test::env(), 600);
        EXPECT_TRUE(vm.texts.contains(QStringLiteral("群公告")));
        EXPECT_TRUE(vm.texts.contains(kShown)) << vm.texts.join(QStringLiteral(" / ")).toStdString();
        for (const QString &text : vm.texts) {
            EXPECT_FALSE(text.contains(QLatin1Char('['))) << text.toStdString();
            EXPECT_FALSE(text.contains(QChar(0x200B))) << text.toStdString();
        }

        const chat_rows::Element *content = vm.element(QStringLiteral("content"));
        ASSERT_NE(content, nullptr);
        ASSERT_EQ(content->kind, chat_rows::ElementKind::RichText);
        ASSERT_TRUE(content->rich);
        EXPECT_EQ(content->rich->richText().links(), QStringList{kLink});
        // The text under the header and its divider, inside the bubble.
        EXPECT_GT(content->rect.top(), vm.element(QStringLiteral("notice.divider"))->rect.bottom());
        EXPECT_TRUE(vm.element(QStringLiteral("bubble"))->rect.contains(content->rect));
        // Own notices stand in white (the plain blue box), the others' in the body colour; the link in blue.
        EXPECT_EQ(content->color, own ? QColor(Qt::white) : rows_test::env().onSurface);
        EXPECT_EQ(vm.element(QStringLiteral("notice.header"))->color,
                  own ? QColor(Qt::white) : QColor(0x99, 0x99, 0x99));
        bool linkColoured = false;
        for (const QTextLayout::FormatRange &range : content->rich->formats())
            linkColoured = linkColoured || range.format.foreground().color() == RichTextUtil::linkColor();
        EXPECT_TRUE(linkColoured);

        // The link is a tap area of its own over the bubble: a tap there opens the link as written; the
        // rest of the bubble keeps the long-press menu.
        const chat_rows::HitArea *link = vm.hit(QStringLiteral("link"));
        ASSERT_NE(link, nullptr);
        EXPECT_TRUE(content->rect.toAlignedRect().adjusted(-1, -1, 1, 1).contains(link->rect));
        const chat_rows::HitArea *atLink = vm.hitAt(link->rect.center());
        ASSERT_NE(atLink, nullptr);
        EXPECT_EQ(atLink->action, chat_rows::Action::OpenLink);
        EXPECT_EQ(atLink->argument, kLink);
        const chat_rows::HitArea *atHeader =
            vm.hitAt(vm.element(QStringLiteral("notice.header"))->rect.center().toPoint());
        ASSERT_NE(atHeader, nullptr);
        EXPECT_EQ(atHeader->action, chat_rows::Action::LongPressMenu);

        rows_test::RecordingActions actions;
        ChatItemType::perform(*atLink, record, ChatListParams(), std::make_shared<ChatRowState>(), nullptr,
                              actions);
        EXPECT_EQ(actions.calls, QStringList{"link(" + kLink + ")"});
    }
}

// In a message list, a click on the notice's link reaches the platform's URL launcher with the link as
// written; a click on the header opens nothing.
TEST(GroupNoticeRow, ClickingTheLinkInAListOpensItThroughTheLauncher)
{
    rows_test::loadChinese();
    NoticeLauncherScope scope;
    QListView view;
    view.resize(600, 400);
    auto *model = new QStandardItemModel(&view);
    for (bool own : {false, true}) {
        auto *item = new QStandardItem;
        item->setData(QVariant::fromValue(rows_test::record(20, kNotice, own, 2)), kNoticeRole);
        model->appendRow(item);
    }
    view.setModel(model);
    auto *delegate = new ChatItemDelegate(&view, kNoticeRole);
    delegate->setImageSource([](const chat_rows::Element &, const QSize &) { return QImage(); });
    delegate->setEnvironment([](const QFont &, qreal) { return rows_test::env(); });
    view.show();
    test_wait::drain();

    if (const QByteArray dir = qgetenv("ROWS_SHOT_DIR"); !dir.isEmpty())
        view.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("group_notice.png")));

    const QModelIndex index = model->index(0, 0);
    const chat_rows::RowViewModel vm = delegate->viewModel(index);
    const QPoint origin = view.visualRect(index).topLeft();
    const QPoint header = vm.element(QStringLiteral("notice.header"))->rect.center().toPoint() + origin;
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, header);
    test_wait::drain();
    EXPECT_TRUE(scope.launcher->launched.isEmpty());

    const chat_rows::HitArea *link = vm.hit(QStringLiteral("link"));
    ASSERT_NE(link, nullptr);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, link->rect.center() + origin);
    ASSERT_TRUE(test_wait::until([&] { return !scope.launcher->launched.isEmpty(); }));
    ASSERT_EQ(scope.launcher->launched.size(), 1);
    EXPECT_EQ(scope.launcher->launched.first().toString(QUrl::FullyEncoded), kLink);
}

} // namespace group_notice_row_test
