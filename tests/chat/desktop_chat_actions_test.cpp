// The chat's "+" bar: which entries it offers and in what order, how it lays them out, what a click hands
// on, how a name too wide for its button is drawn, its colours; the icons of the chat input; the voice
// recorder's place in the input row.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <optional>

#include "app/generated/toolkit_locale.h"
#include "app/theme/theme_manager.h"
#include "app/views/chat/voice/voice_widget.h"
#include "app/views/chat/widget/desktop_chat_action_button.h"
#include "app/views/chat/widget/desktop_chat_actions.h"
#include "app/views/chat/widget/widget_icons.h"
#include "l10n/s.h"
#include "tests/support/wait_until.h"

namespace desktop_chat_actions_test {

namespace {

// Loads the locale that the expected Chinese texts are written in. The loaded strings are shared
// by the whole process, so a test that switches to another locale has to load this one again
// before it checks simplified texts.
void loadZh()
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
}

// Keeps the options' order and any duplicates, so comparing the result with a literal list checks
// the order as well as the content.
QStringList keysOf(const QList<ChatActionOption> &options)
{
    QStringList keys;
    for (const ChatActionOption &option : options)
        keys << option.key;
    return keys;
}

// What the widget and its children paint themselves, without the window background under them.
QImage renderWidget(QWidget &widget)
{
    // The image has one pixel for each logical unit of the widget, so the tests can use widget
    // coordinates directly as pixel positions.
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory. Clearing it to transparent is what lets an alpha of
    // 0 mean that nothing was painted there.
    image.fill(Qt::transparent);
    // The empty region stands for the whole widget. Passing DrawChildren alone replaces the
    // default flags, which would also draw the window background and make every pixel look
    // painted.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Any alpha above 0 counts, so even a faint antialiased pixel is ink. An image with no pixels
// gives false.
bool hasInk(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
        }
    }
    return false;
}

// One kind of chat and what is expected of it. shownKeys and shownNames run in parallel: the name
// at index i belongs to the key at index i. The case's name becomes part of the test's name, so it
// must be unique and hold only letters, digits and underscores.
struct OptionsCase {
    const char *name;
    bool oneToOne;
    QStringList allKeys;   // what the chat screen offers
    QStringList shownKeys; // what the bar shows
    QStringList shownNames;
};

class ChatActionEntries : public ::testing::TestWithParam<OptionsCase> {
protected:
    void SetUp() override { loadZh(); }
};

// Checks the two stages separately: chatPlusOptions() builds the full list for the kind of chat,
// camera included, then the bar built from that list drops the camera and makes one button for
// each entry left, in the same order.
TEST_P(ChatActionEntries, OffersTheChatsEntriesInOrderWithoutTheCamera)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    const OptionsCase &c = GetParam();
    const QList<ChatActionOption> options = chatPlusOptions(c.oneToOne);
    EXPECT_EQ(keysOf(options), c.allKeys);
    for (const ChatActionOption &option : options) {
        // The icon path follows from the key: "photo" gives ":/assets/images/chat/plus_photo.svg".
        // Renaming a key therefore means renaming its image too.
        EXPECT_EQ(option.icon, QStringLiteral(":/assets/images/chat/plus_%1.svg").arg(option.key));
        EXPECT_FALSE(option.name.isEmpty()) << option.key.toStdString();
    }

    DesktopChatActions bar(options);
    EXPECT_EQ(keysOf(bar.shownOptions()), c.shownKeys);
    const QList<QAbstractButton *> buttons = bar.buttons();
    // This has to stop the test on a mismatch, because the loop below uses the button index to
    // read shownNames.
    ASSERT_EQ(buttons.size(), c.shownNames.size());
    for (int i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->text(), c.shownNames[i]);
        EXPECT_EQ(buttons[i]->toolTip(), c.shownNames[i]);
        EXPECT_EQ(buttons[i]->accessibleName(), c.shownNames[i]);
        EXPECT_EQ(bar.shownOptions()[i].name, c.shownNames[i]);
    }
}

// A group's list lacks "media", the call entry, so it offers six keys and shows five, where a
// one-to-one chat offers seven and shows six.
INSTANTIATE_TEST_SUITE_P(
    Chats, ChatActionEntries,
    ::testing::Values(OptionsCase{"OneToOne",
                                  true,
                                  {"photo", "camera", "media", "file", "business_card", "favorite", "red"},
                                  {"photo", "media", "file", "business_card", "favorite", "red"},
                                  {"相册", "语音通话", "文件", "名片", "我的收藏", "红包"}},
                      OptionsCase{"Group",
                                  false,
                                  {"photo", "camera", "file", "business_card", "favorite", "red"},
                                  {"photo", "file", "business_card", "favorite", "red"},
                                  {"相册", "文件", "名片", "我的收藏", "红包"}}),
    [](const ::testing::TestParamInfo<OptionsCase> &info) { return std::string(info.param.name); });

// The names are fixed when chatPlusOptions() runs: the list built under the TW locale still holds
// traditional names after loadZh() has switched the locale. The keys do not depend on the locale.
TEST(ChatActionOptions, NamesComeFromTheLocaleCurrentAtTheCall)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("TW")});
    const QList<ChatActionOption> traditional = chatPlusOptions(true);
    loadZh();
    const QList<ChatActionOption> simplified = chatPlusOptions(true);
    ASSERT_EQ(traditional.size(), simplified.size());
    EXPECT_EQ(traditional[0].name, QStringLiteral("相冊"));
    // Index 2 is "media" because this is the unfiltered list, where "camera" still sits at index
    // 1.
    EXPECT_EQ(traditional[2].name, QStringLiteral("語音通話"));
    EXPECT_EQ(simplified[0].name, QStringLiteral("相册"));
    EXPECT_EQ(keysOf(traditional), keysOf(simplified));
}

TEST(DesktopChatActions, WithOnlyCameraAndLocationTakesNoSpaceAndPaintsNothing)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    const QList<ChatActionOption> options{
        {QStringLiteral("camera"), QStringLiteral("拍摄"),
         QStringLiteral(":/assets/images/chat/plus_camera.svg")},
        {QStringLiteral("location"), QStringLiteral("位置"), QString()},
    };
    // A list whose entries are all dropped has to behave exactly like an empty one, so both go
    // through the same checks.
    for (const QList<ChatActionOption> &list : {options, QList<ChatActionOption>{}}) {
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Shares the column with the bar and takes whatever height the bar leaves. With margins
        // and spacing at 0, its full 300 pixels prove that the bar uses none.
        auto *above = new QWidget(&page);
        auto *bar = new DesktopChatActions(list, &page);
        layout->addWidget(above);
        layout->addWidget(bar);
        page.resize(600, 300);
        page.show();
        // Sizes are settled only once the page has been shown and laid out, so the geometry checks
        // come after this.
        test_wait::drain();

        EXPECT_TRUE(bar->shownOptions().isEmpty());
        EXPECT_TRUE(bar->buttons().isEmpty());
        EXPECT_EQ(bar->sizeHint(), QSize(0, 0));
        EXPECT_EQ(bar->minimumSizeHint(), QSize(0, 0));
        EXPECT_EQ(bar->height(), 0);
        EXPECT_EQ(above->height(), 300);

        // Given room of its own it still draws nothing.
        DesktopChatActions alone(list);
        // resize() is clamped to the minimum and maximum size. Lifting any limits the bar has put
        // on itself gives it a real 200 by 80 area; otherwise the image could be empty and the
        // check would pass without testing anything.
        alone.setMinimumSize(0, 0);
        alone.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        alone.resize(200, 80);
        EXPECT_FALSE(hasInk(renderWidget(alone)));
    }
}

// buttonWidth is the expected share: the parent's width less 8 at each side, divided by the number
// of entries, rounded down and capped at 96. For 5 entries in 316 that is 300 / 5 = 60; in 1200 it
// would be 236, so 96 applies.
struct LayoutCase {
    const char *name;
    int entries;
    int parentWidth;
    int buttonWidth;
};

class ChatActionLayout : public ::testing::TestWithParam<LayoutCase> {};

// The bar itself spans the parent's full width; only its buttons stop growing at 96 and stay at
// the left.
TEST_P(ChatActionLayout, ButtonsShareOneLeftAlignedRowOfAtMostNinetySixEach)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    const LayoutCase &c = GetParam();
    QList<ChatActionOption> options;
    // Generated keys such as "k0" are not among those the bar drops, so each entry gets a button.
    for (int i = 0; i < c.entries; ++i)
        options << ChatActionOption{QStringLiteral("k%1").arg(i), QStringLiteral("名%1").arg(i),
                                    QStringLiteral(":/assets/images/chat/plus_file.svg")};
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    // Takes up the page's spare height, leaving the bar at the bottom with its own height.
    layout->addStretch();
    auto *bar = new DesktopChatActions(options, &page);
    layout->addWidget(bar);
    page.resize(c.parentWidth, 400);
    page.show();
    test_wait::drain();

    EXPECT_EQ(bar->width(), c.parentWidth);
    EXPECT_EQ(bar->height(), DesktopChatActions::kHeight);
    // The hint asks for full-width buttons plus the two margins of 8 whatever the parent's width:
    // 5 entries give 16 + 480 = 496.
    EXPECT_EQ(bar->sizeHint(), QSize(16 + 96 * c.entries, 80));
    const QList<QAbstractButton *> buttons = bar->buttons();
    ASSERT_EQ(buttons.size(), c.entries);
    for (int i = 0; i < c.entries; ++i) {
        // With 6 entries in 320 each button gets 304 / 6 = 50, so they start at 8, 58, 108 and so
        // on up to 258. The row ends at 308, and the 4 pixels lost to rounding stay empty before
        // the right margin. Vertically, 6 + 68 leaves 6 below in a bar of 80.
        EXPECT_EQ(buttons[i]->geometry(), QRect(8 + i * c.buttonWidth, 6, c.buttonWidth, 68))
            << "button " << i;
    }
    // QRect::right() is the last column inside the rectangle, one less than left plus width, hence
    // the + 1. For 5 buttons of 60 the last one's right() is 307, so the row measures 307 + 1 - 8
    // = 300.
    EXPECT_LE(buttons.last()->geometry().right() + 1 - 8, 96 * c.entries);
    EXPECT_LE(buttons.last()->geometry().right(), bar->width() - 8);
}

// A parent of 496 is the exact limit for five entries: 480 / 5 is 96, so any narrower row starts
// to shrink the buttons.
INSTANTIATE_TEST_SUITE_P(
    Widths, ChatActionLayout,
    ::testing::Values(LayoutCase{"FiveInAWideWindow", 5, 1200, 96},
                      LayoutCase{"FiveFillingTheirRow", 5, 496, 96}, LayoutCase{"FiveNarrowed", 5, 316, 60},
                      LayoutCase{"SixUnevenShare", 6, 320, 50}, LayoutCase{"One", 1, 800, 96}),
    [](const ::testing::TestParamInfo<LayoutCase> &info) { return std::string(info.param.name); });

TEST(DesktopChatActions, AClickHandsOnTheEntrysKey)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    loadZh();
    DesktopChatActions bar(chatPlusOptions(true));
    bar.resize(700, 80);
    bar.show();
    test_wait::drain();
    // The spy goes on recording to the end of the test, so the final count also covers the press
    // that is released outside.
    QSignalSpy chosen(&bar, &DesktopChatActions::actionChosen);
    const QList<QAbstractButton *> buttons = bar.buttons();
    // Clicks from last to first, so a key that depended on the number of clicks rather than on the
    // button would come out in the wrong order.
    for (int i = buttons.size() - 1; i >= 0; --i)
        QTest::mouseClick(buttons[i], Qt::LeftButton, Qt::NoModifier, buttons[i]->rect().center());
    QStringList keys;
    // The signals arrive in reverse order of the buttons; prepending each key restores the bar's
    // order for the comparison.
    for (const QList<QVariant> &call : chosen)
        keys.prepend(call.at(0).toString());
    EXPECT_EQ(keys, QStringList({"photo", "media", "file", "business_card", "favorite", "red"}));
    // A press released outside the button chooses nothing.
    QTest::mousePress(buttons[0], Qt::LeftButton, Qt::NoModifier, buttons[0]->rect().center());
    // The position is relative to the button, so (-20, -20) lies outside it. QAbstractButton
    // reports a click only when the release falls inside, so the count stays at the six earlier
    // clicks.
    QTest::mouseRelease(buttons[0], Qt::LeftButton, Qt::NoModifier, QPoint(-20, -20));
    EXPECT_EQ(chosen.count(), 6);
}

TEST(ChatWidgetIcons, EveryIconLoadsAndDraws)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    initChatWidgetIcons();
    QStringList tiles;
    // Uses the unfiltered list, so the camera's image is checked as well although the bar never
    // shows it. That makes seven.
    for (const ChatActionOption &option : chatPlusOptions(true))
        tiles << option.icon;
    ASSERT_EQ(tiles.size(), 7);
    for (const QString &path : tiles) {
        SCOPED_TRACE(path.toStdString());
        const QIcon icon(path);
        ASSERT_FALSE(icon.isNull());
        const QImage image = icon.pixmap(QSize(38, 38)).toImage().convertToFormat(QImage::Format_ARGB32);
        // QIcon::pixmap() may return less than the requested size, so this is asserted before
        // fixed pixel positions are read.
        ASSERT_EQ(image.size(), QSize(38, 38));
        // A tile: rounded (its corner is clear), filled (its edge is not), and a glyph of another colour on
        // it.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(19, 1)), 255);
        // The middle of the top edge, one pixel in, serves as the tile's own colour for the glyph
        // search below.
        const QRgb tile = image.pixel(19, 1);
        bool glyph = false;
        // Searches the tile's centre, 8 to 29 both ways, and stops at the first opaque pixel of
        // another colour. Half-transparent pixels do not count.
        for (int y = 8; y < 30 && !glyph; ++y) {
            for (int x = 8; x < 30 && !glyph; ++x)
                glyph = qAlpha(image.pixel(x, y)) == 255 && image.pixel(x, y) != tile;
        }
        EXPECT_TRUE(glyph);
    }

    const char *const composer[] = {"voice", "keyboard", "emoji", "plus", "send", "close"};
    for (const char *name : composer) {
        const QString path = QStringLiteral(":/assets/images/chat/composer_%1.svg").arg(QLatin1String(name));
        SCOPED_TRACE(path.toStdString());
        const QIcon icon(path);
        ASSERT_FALSE(icon.isNull());
        const QImage image = icon.pixmap(QSize(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32);
        int inked = 0;
        int clear = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                // A fully transparent pixel has no meaningful colour, so it is counted and kept
                // out of the colour check.
                if (qAlpha(pixel) == 0) {
                    ++clear;
                    continue;
                }
                ++inked;
                // Black lines only, so that the row can tint them.
                EXPECT_EQ(qRed(pixel) | qGreen(pixel) | qBlue(pixel), 0) << x << "," << y;
            }
        }
        EXPECT_GT(inked, 20);
        EXPECT_GT(clear, inked); // line icons on a transparent canvas
    }
}

// The three outcomes go from mildest to strongest: the whole name at the normal size, the whole
// name in a smaller font, and a cut name ending in an ellipsis at the smallest font allowed.
struct NameCase {
    const char *name;
    QString text;
    enum Fit { FullSize, Shrunk, Elided } fit;
};

class ChatActionNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ChatActionNames, ANameStaysInsideItsButton)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    const NameCase &c = GetParam();
    QWidget page;
    page.resize(800, 80);
    // One entry: the button is 96 wide.
    DesktopChatActions bar(
        {{QStringLiteral("k"), c.text, QStringLiteral(":/assets/images/chat/plus_red.svg")}}, &page);
    // The page has no layout, so the bar is placed by hand.
    bar.setGeometry(0, 0, 800, 80);
    page.show();
    test_wait::drain();
    // nameRect(), shownName() and the rest belong to the concrete button type, while buttons()
    // hands out the base class.
    auto *button = qobject_cast<DesktopChatActionButton *>(bar.buttons().first());
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->width(), 96);

    const QRect nameRect = button->nameRect();
    EXPECT_TRUE(button->rect().contains(nameRect));
    EXPECT_TRUE(button->rect().contains(button->iconRect()));
    EXPECT_EQ(button->iconRect().size(), QSize(38, 38));
    // bottom() is the last row inside the icon, so the extra - 1 leaves the number of clear rows
    // between: a name starting at row 54 under an icon whose last row is 47 gives 6.
    EXPECT_EQ(nameRect.top() - button->iconRect().bottom() - 1, 6);
    const QFont font = button->nameFont();
    // Measured with the font the button settled on, so the rule holds for all three outcomes.
    EXPECT_LE(QFontMetrics(font).horizontalAdvance(button->shownName()), nameRect.width());
    switch (c.fit) {
    case NameCase::FullSize:
        EXPECT_EQ(font.pixelSize(), DesktopChatActionButton::kNamePixelSize);
        EXPECT_EQ(button->shownName(), c.text);
        break;
    case NameCase::Shrunk:
        EXPECT_LT(font.pixelSize(), DesktopChatActionButton::kNamePixelSize);
        EXPECT_GE(font.pixelSize(), DesktopChatActionButton::kMinNamePixelSize);
        EXPECT_EQ(button->shownName(), c.text);
        break;
    case NameCase::Elided:
        EXPECT_EQ(font.pixelSize(), DesktopChatActionButton::kMinNamePixelSize);
        EXPECT_NE(button->shownName(), c.text);
        EXPECT_TRUE(button->shownName().endsWith(QChar(0x2026))) << button->shownName().toStdString();
        break;
    }

    // What is drawn on the name's line keeps off the button's outermost columns: a name drawn wider than
    // its box would spill over both sides. (Not hovered, wherever the pointer happens to be.)
    button->setAttribute(Qt::WA_UnderMouse, false);
    const QImage image = renderWidget(*button);
    // Both bounds start outside the image, so the first inked pixel sets them. With no ink, right
    // stays at -1 and the assertion after the loop stops the test.
    int left = image.width();
    int right = -1;
    // Scans only the name's rows, which keeps the icon above out of the measurement.
    for (int y = nameRect.top(); y <= nameRect.bottom(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    ASSERT_GE(right, 0) << "no name drawn";
    // One pixel of slack on each side allows for glyph edges that antialiasing spreads past the
    // box.
    EXPECT_GE(left, nameRect.left() - 1);
    EXPECT_LE(right, nameRect.right() + 1);
}

// Two, eight and nineteen characters for the same 96 wide button. Which outcome a name gets
// depends on the font's metrics.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ChatActionNames,
    ::testing::Values(NameCase{"Short", QStringLiteral("文件"), NameCase::FullSize},
                      NameCase{"SlightlyTooWide", QStringLiteral("我的收藏我的收藏"), NameCase::Shrunk},
                      NameCase{"FarTooWide", QStringLiteral("一个远远超出按钮宽度的非常非常长的名字"),
                               NameCase::Elided}),
    [](const ::testing::TestParamInfo<NameCase> &info) { return std::string(info.param.name); });

TEST(DesktopChatActions, PaintsTheThemeCurrentAtEachPaint)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // Divider, background and text colours all differ within a theme and between the two, so a
    // pixel painted from the wrong field or the wrong theme cannot match by chance.
    AppTheme light;
    light.scaffoldBackground = QColor(0xF1, 0xF2, 0xF3);
    light.divider = QColor(0xC1, 0xC2, 0xC3);
    light.onSurface = QColor(0x20, 0x20, 0x20);
    AppTheme dark = light;
    dark.dark = true;
    dark.scaffoldBackground = QColor(0x11, 0x12, 0x13);
    dark.divider = QColor(0x41, 0x42, 0x43);
    dark.onSurface = QColor(0xE0, 0xE0, 0xE0);
    // The bar is never handed this manager and looks the theme up by itself. Being declared before
    // the bar, the manager is also destroyed after it.
    ThemeManager manager{light, dark};
    manager.setMode(ThemeManager::ThemeMode::light);

    loadZh();
    DesktopChatActions bar(chatPlusOptions(false));
    // Five buttons end at 8 + 5 * 96 = 488, so the column at 850 probed below shows the bar's own
    // painting.
    bar.resize(900, 80);
    bar.show();
    ASSERT_TRUE(test_wait::forExposed(&bar));
    test_wait::drain();

    const auto expectColours = [&bar](const AppTheme &theme) {
        const QImage image = renderWidget(bar);
        // The top line in the divider colour, then the page background (right of the buttons' row).
        EXPECT_EQ(QColor(image.pixel(850, 0)), theme.divider);
        EXPECT_EQ(QColor(image.pixel(850, 1)), theme.scaffoldBackground);
        EXPECT_EQ(QColor(image.pixel(850, 79)), theme.scaffoldBackground);
        // x = 4 lies in the left margin, before the first button at 8.
        EXPECT_EQ(QColor(image.pixel(4, 40)), theme.scaffoldBackground);
    };
    expectColours(light);

    // The same bar is rendered again straight after the switch, without being rebuilt, so colours
    // stored at construction would fail here.
    manager.setMode(ThemeManager::ThemeMode::dark);
    expectColours(dark);
}

TEST(DesktopChatActions, HoverAndPressHighlightTheButton)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    DesktopChatActions bar({{QStringLiteral("file"), QStringLiteral("文件"),
                             QStringLiteral(":/assets/images/chat/plus_file.svg")}});
    bar.resize(400, 80);
    bar.show();
    test_wait::drain();
    QAbstractButton *button = bar.buttons().first();
    // A point inside the rounded highlight but clear of the icon and the name, and the very corner, which
    // the rounding leaves clear.
    const QPoint probe(10, button->height() / 2);
    const QPoint corner(0, 0);
    // Renders the button afresh on each call, so each reading reflects the state set just before
    // it.
    const auto alphaAt = [button](const QPoint &point) { return qAlpha(renderWidget(*button).pixel(point)); };

    button->setAttribute(Qt::WA_UnderMouse, false);
    EXPECT_EQ(alphaAt(probe), 0);
    // Qt keeps the hover state in this attribute, so setting it by hand simulates the pointer
    // without moving it.
    button->setAttribute(Qt::WA_UnderMouse, true);
    const int hovered = alphaAt(probe);
    EXPECT_GT(hovered, 0);
    EXPECT_EQ(alphaAt(corner), 0);
    button->setDown(true);
    // A press has to show more strongly than the hover it adds to.
    EXPECT_GT(alphaAt(probe), hovered);
    EXPECT_EQ(alphaAt(corner), 0);
    button->setAttribute(Qt::WA_UnderMouse, false);
    // Still pressed but no longer hovered: the press alone must keep a highlight.
    EXPECT_GT(alphaAt(probe), 0);
}

TEST(VoiceWidget, IsAFortyHighRecorderThatKeepsItsSendCallback)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // Declared before the row, and so destroyed after the widget whose callback refers to it.
    QList<std::pair<QString, int>> calls;
    QWidget row;
    auto *voice = new VoiceWidget(
        [&calls](QString path, int seconds) -> QCoro::Task<bool> {
            // path and seconds are taken by value, so the coroutine owns its copies. The answer
            // depends on seconds, which lets the test see both a true and a false come back
            // through the widget.
            calls.append({path, seconds});
            co_return seconds > 0;
        },
        &row);
    auto *layout = new QVBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(voice);
    // Takes the other 260 of the 300 pixels, so the recorder is not stretched beyond its 40.
    layout->addStretch();
    row.resize(500, 300);
    row.show();
    test_wait::drain();
    EXPECT_EQ(voice->height(), 40);
    EXPECT_EQ(voice->width(), 500);
    EXPECT_EQ(voice->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);

    // Showing it records nothing and sends nothing; the kept callback is the one given, answer included.
    EXPECT_TRUE(calls.isEmpty());
    // Calling an empty callback would fail, so the test stops here if the widget did not keep it.
    ASSERT_TRUE(bool(voice->sendCallback()));
    // waitFor() runs an event loop until the coroutine has finished and then returns its result: 7
    // seconds gives true, 0 gives false.
    EXPECT_TRUE(QCoro::waitFor(voice->sendCallback()(QStringLiteral("/tmp/a.m4a"), 7)));
    EXPECT_FALSE(QCoro::waitFor(voice->sendCallback()(QStringLiteral("/tmp/b.m4a"), 0)));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0], std::make_pair(QStringLiteral("/tmp/a.m4a"), 7));
    EXPECT_EQ(calls[1], std::make_pair(QStringLiteral("/tmp/b.m4a"), 0));

    // The recorder fills the box: its button offers to start recording.
    auto *button = voice->findChild<QAbstractButton *>(QStringLiteral("voice-record-button"));
    ASSERT_NE(button, nullptr);
    // This text comes from the locale loaded at the top of the test, which has to happen before
    // the widget is built.
    EXPECT_EQ(button->text(), QStringLiteral("开始录音"));
    EXPECT_EQ(button->height(), 40);
}

} // namespace

} // namespace desktop_chat_actions_test
