// The back arrow of a page header sits on the title's centre line, in the chat screens' header and in the
// header of any page pushed over them (found by the drawn pixels, not by widget geometry alone).
#include <QImage>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

#include "app/components/f_nav_bar.h"
#include "tests/chat/chat_screen_fixture.h"

namespace chat_header_alignment_test {

namespace {

// The rows of `area` (in the bar's coordinates) that hold something other than the bar's background.
std::optional<std::pair<int, int>> inkRows(const QImage &image, const QRect &area)
{
    const QColor background = image.pixelColor(1, 1);
    std::optional<std::pair<int, int>> rows;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int distance = std::abs(c.red() - background.red()) +
                                 std::abs(c.green() - background.green()) +
                                 std::abs(c.blue() - background.blue());
            if (distance < 96)
                continue;
            if (!rows)
                rows = std::make_pair(y, y);
            rows->first = std::min(rows->first, y);
            rows->second = std::max(rows->second, y);
        }
    }
    return rows;
}

double centre(const std::pair<int, int> &rows)
{
    return (rows.first + rows.second) / 2.0;
}

void expectArrowOnTitleLine(FNavBar *bar, QWidget *arrow)
{
    ASSERT_NE(arrow, nullptr);
    const QImage image = bar->grab().toImage();
    const auto arrowInk = inkRows(image, arrow->geometry());
    const auto titleInk = inkRows(image, bar->titleLabel()->geometry());
    ASSERT_TRUE(arrowInk.has_value());
    ASSERT_TRUE(titleInk.has_value());
    // The arrow is drawn whole inside the bar, and its middle is the title's middle.
    EXPECT_GT(arrowInk->first, 0);
    EXPECT_LT(arrowInk->second, bar->height() - 1);
    EXPECT_NEAR(centre(*arrowInk), centre(*titleInk), 1.5)
        << "arrow rows " << arrowInk->first << ".." << arrowInk->second << ", title rows " << titleInk->first
        << ".." << titleInk->second;
    EXPECT_NEAR(centre(*arrowInk), (bar->height() - 1) / 2.0, 1.5);
    // The title never lies under the arrow's button.
    EXPECT_GE(bar->titleLabel()->geometry().left(), arrow->geometry().right());
}

} // namespace

class ChatHeaderAlignmentTest : public ChatScreenTest {};

TEST_F(ChatHeaderAlignmentTest, TheBackArrowSitsOnTheTitlesCentreLine)
{
    auto *chat = openRoute<Chat>(session(0, QStringLiteral("p1"), QStringLiteral("聊天设置")));
    test_wait::drain();
    ASSERT_EQ(chat->navBar()->title(), QStringLiteral("聊天设置"));
    SCOPED_TRACE("chat header");
    expectArrowOnTitleLine(chat->navBar(), chat->navBar()->leading());

    // A detail page pushed over the chat: its header shows the bar's own arrow.
    for (const bool centred : {true, false}) {
        SCOPED_TRACE(centred ? "detail page, centred title" : "detail page, title at the start");
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *bar = new FNavBar(QStringLiteral("群公告"));
        bar->setCenterTitle(centred);
        layout->addWidget(bar);
        layout->addStretch(1);
        host().pushPage(page, Navigator::Transition::none);
        test_wait::drain();
        expectArrowOnTitleLine(bar, bar->impliedLeading());
        host().removeRoute(page);
        test_wait::drain();
    }
}

} // namespace chat_header_alignment_test
