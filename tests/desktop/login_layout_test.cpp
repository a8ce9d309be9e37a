/*
 * Checks the geometry and painting of the frame around the login forms: a brand panel on the left
 * when there is room, and a column with a centred form above a diagnostics button. The helpers
 * build a frame around a form of a chosen height, show it as its own window and translate widget
 * positions into that window, so the expected numbers are plain window pixels. The last test puts
 * the real login pages on a navigator and looks for the same frame inside them.
 */
#include <QAbstractScrollArea>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

#include "app/desktop/desktop_brand_logo.h"
#include "app/desktop/desktop_diagnostics_button.h"
#include "app/desktop/desktop_login_layout.h"
#include "app/desktop/desktop_scroll_region.h"
#include "app/router/navigator.h"
#include "app/views/auth/code_login.h"
#include "app/views/auth/login.h"
#include "tests/support/wait_until.h"
#include "l10n/s.h"

namespace login_layout_test {

namespace {

// A form `contentHeight` tall in the frame's usual scroll view.
QWidget *formOf(int contentHeight)
{
    auto *content = new QWidget;
    // A minimum height, so that a shorter viewport has to scroll the content and can't squeeze it.
    content->setMinimumHeight(contentHeight);
    auto *column = new QVBoxLayout(content);
    column->addWidget(new QLabel(QStringLiteral("手机号")));
    return DesktopLoginLayout::scrollableForm(content);
}

// The frame has no parent and is therefore its own window, which inLayout() relies on. Events are
// drained before returning so that the layout has been applied when a caller reads geometry.
std::unique_ptr<DesktopLoginLayout> shown(int w, int h, int contentHeight = 300)
{
    auto layout = std::make_unique<DesktopLoginLayout>(formOf(contentHeight));
    layout->resize(w, h);
    layout->show();
    test_wait::drain(2);
    return layout;
}

// Maps to the top-level window, because a widget's own geometry() is relative to its direct parent
// and the form and button are nested deeper.
QRect inLayout(QWidget *w)
{
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

} // namespace

TEST(DesktopLoginLayoutTest, TheBrandPanelTakesFourPartsFrom800AndTheFormStaysCentredAndNarrow)
{
    // The panel is four tenths of the width, e.g. 800 * 4 / 10 = 320. The form takes its column
    // less 12 on either side, up to 456: a 400 column gives 376, and at 800 the 480 column gives
    // exactly 456.
    const struct {
        int width;
        int brand; // 0: no panel
        int formWidth;
    } cases[] = {{799, 0, 456},    {800, 320, 456}, {1000, 400, 456},
                 {1100, 440, 456}, {780, 0, 456},   {400, 0, 376}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        auto layout = shown(c.width, 700);
        EXPECT_EQ(layout->brandPanel()->isVisible(), c.brand > 0);
        if (c.brand > 0) {
            EXPECT_EQ(layout->brandPanel()->geometry(), QRect(0, 0, c.brand, 700));
        }
        QWidget *column = layout->formColumn();
        EXPECT_EQ(column->objectName(), QStringLiteral("desktop-login-form"));
        EXPECT_EQ(column->geometry(), QRect(c.brand, 0, c.width - c.brand, 700));

        const QRect form = inLayout(layout->form());
        EXPECT_EQ(form.width(), c.formWidth);
        EXPECT_LE(form.width(), DesktopLoginLayout::kFormMaxWidth);
        // Centred in its column (to the pixel, odd leftovers go right) and 12 clear of the column's top.
        const int columnCentre2 = 2 * c.brand + column->width();
        // Twice the centre is compared, which avoids half pixels. At 799 the leftover 343 splits
        // into 171 and 172, so 2 * 171 + 456 = 798 against 799, the one pixel allowed.
        EXPECT_LE(std::abs(2 * form.left() + form.width() - columnCentre2), 1);
        EXPECT_GE(form.left() - c.brand, 12);
        EXPECT_EQ(form.top(), 12);

        // The diagnostics button: centred, 10 above the bottom, the form ending 12 above it.
        const QRect button = inLayout(layout->diagnosticsButton());
        // QRect::bottom() is top + height - 1, so 1 is added to get the real edge.
        EXPECT_EQ(button.bottom() + 1, 700 - 10);
        EXPECT_LE(std::abs(2 * button.left() + button.width() - columnCentre2), 1);
        EXPECT_EQ(form.bottom() + 1 + 12, button.top());
        EXPECT_EQ(layout->diagnosticsButton()->text(), S::current()->diagnostics_copy());
    }
}

TEST(DesktopLoginLayoutTest, AShortWindowScrollsTheFormAndKeepsTheButtonAtTheBottom)
{
    // The content wants 900 in a window 300 high, so the form has to give way while the button
    // keeps its 10 below, ending at 290.
    auto layout = shown(1000, 300, 900);
    auto *region = qobject_cast<DesktopScrollRegion *>(layout->form());
    ASSERT_NE(region, nullptr);
    const QRect button = inLayout(layout->diagnosticsButton());
    EXPECT_EQ(button.bottom() + 1, 290);
    const QRect form = inLayout(layout->form());
    EXPECT_LT(form.bottom(), button.top());
    EXPECT_LT(form.height(), 900);
    // The scroll range is read from the inner view, while the bar checked for visibility is the
    // region's own.
    EXPECT_GT(region->view()->verticalScrollBar()->maximum(), 0) << "the form scrolls";
    EXPECT_TRUE(region->scrollBar()->isVisible());

    // Tall enough: nothing to scroll.
    layout->resize(1000, 1200);
    test_wait::drain(2);
    EXPECT_EQ(region->view()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(inLayout(layout->diagnosticsButton()).bottom() + 1, 1190);
}

TEST(DesktopLoginLayoutTest, TheBrandPanelShowsTheLogoOnADiagonalBlueGradient)
{
    ASSERT_TRUE(DesktopBrandLogo::artworkAvailable()) << "the logo artwork is an app resource";
    auto layout = shown(1000, 700);
    QWidget *panel = layout->brandPanel();
    auto *logo = panel->findChild<DesktopBrandLogo *>(QStringLiteral("brand-logo"));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->accessibleName(), QStringLiteral("Telvi"));
    // At width 1000 the panel is 400 by 700, so the logo sits at (400 - 160) / 2 = 120 and (700 -
    // 160) / 2 = 270.
    EXPECT_EQ(logo->geometry(), QRect(120, 270, 160, 160)) << "160 square in the panel's centre";
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(logo->graphicsEffect());
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->offset(), QPointF(0, 12));
    EXPECT_EQ(shadow->blurRadius(), 30.0);

    // Dark navy in the top-left corner, sky blue in the bottom-right one, royal blue between.
    const QImage image = panel->grab().toImage();
    const QColor topLeft = image.pixelColor(2, 2);
    // Sampled two pixels in from the corner, using the image's own size, which can differ from the
    // panel's on a scaled display.
    const QColor bottomRight = image.pixelColor(image.width() - 3, image.height() - 3);
    EXPECT_LT(topLeft.lightness(), 70);
    EXPECT_GT(bottomRight.lightness(), 140);
    EXPECT_GT(bottomRight.blue(), bottomRight.red());
    EXPECT_GT(topLeft.blue(), topLeft.red());
    // The logo's artwork is drawn (its corners are rounded off, its middle is not the gradient).
    const QImage artwork = DesktopBrandLogo::render(160, 34);
    EXPECT_EQ(artwork.pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(artwork.pixelColor(80, 80).alpha(), 255);

    // A small panel shrinks the logo to fit inside 24 all around.
    layout->resize(1000, 150);
    test_wait::drain(2);
    // The height of 150 less 24 above and below leaves 102 for the square logo; across, (400 -
    // 102) / 2 = 149.
    EXPECT_EQ(logo->geometry(), QRect(149, 24, 102, 102));
}

TEST(DesktopLoginLayoutTest, BothLoginPagesSitInTheFrame)
{
    Navigator::setTransitionDurationMs(0);
    QWidget window;
    auto *nav = new Navigator(&window);
    window.resize(1100, 720);
    nav->setGeometry(window.rect());
    auto *login = new Login;
    nav->pushPage(login, Navigator::Transition::none);
    auto *code = new CodeLogin(false);
    nav->pushPage(code, Navigator::Transition::none);
    window.show();
    test_wait::drain(2);

    // The casts give the list one element type. The password login is covered by the code login
    // here, yet its frame must be laid out just the same.
    for (QWidget *page : {static_cast<QWidget *>(login), static_cast<QWidget *>(code)}) {
        SCOPED_TRACE(page->metaObject()->className());
        auto *frame = page->findChild<DesktopLoginLayout *>();
        ASSERT_NE(frame, nullptr);
        // Four tenths of the 1100 window, which shows that the page leaves the frame its full
        // width.
        EXPECT_EQ(frame->brandPanel()->geometry().width(), 440);
        ASSERT_NE(qobject_cast<DesktopScrollRegion *>(frame->form()), nullptr);
        EXPECT_EQ(frame->form()->parentWidget(), frame->formColumn());
    }
    EXPECT_EQ(code->frame()->size(), QSize(1100, 720));
    // The code login, pushed over the password login, can go back.
    EXPECT_TRUE(nav->maybePop());
    EXPECT_EQ(nav->topWidget(), login);
}

} // namespace login_layout_test
