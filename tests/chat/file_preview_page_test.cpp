/*
 * Checks the page that offers a chat file's link to the external browser, first on its own over a
 * table of links, then pushed by the router onto a navigator and closed again. Both tests create a
 * LauncherHost before the page, and its launcher keeps the URLs it is asked to open, so a click
 * can be checked by what it launched. The page's parts are read through its fallback and its title
 * bar.
 */
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/components/f_nav_bar.h"
#include "app/desktop/external_browser_fallback.h"
#include "app/router/navigator.h"
#include "app/views/chat/file_preview_router.h"
#include "app/views/chat/file_preview_web_view.h"
#include "tests/auth/legal_url_launcher_fake.h"
#include "tests/auth/login_page_snapshot.h"
#include "tests/support/wait_until.h"
#include "l10n/s.h"

namespace file_preview_page_test {

// The clicks are spread over the loop, but launches are compared once after it, so a refused link
// that did launch shows up as a wrong count or order.
TEST(FilePreviewTest, OnlyHttpsLinksAreOffered)
{
    LauncherHost host;
    struct Case {
        const char *url;
        bool offered;
    };
    // Being https is not enough: the link with a user name before the host is refused too. The
    // second row has spaces around it and an escaped space inside; the launched URL loses the
    // outer ones and keeps %20.
    const Case cases[] = {
        {"https://files.telvi.test/chat/report.pdf", true},
        {"  https://files.telvi.test/a%20b.docx?sig=1  ", true},
        {"http://files.telvi.test/chat/report.pdf", false},
        {"ftp://files.telvi.test/report.pdf", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://someone@files.telvi.test/report.pdf", false},
        {"/local/report.pdf", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        FilePreviewWebView page(QString::fromUtf8(c.url));
        page.resize(600, 500);
        page.show();
        // The page keeps the text as it was given, outer spaces and refused links included.
        EXPECT_EQ(page.fileUrl(), QString::fromUtf8(c.url));
        EXPECT_TRUE(page.navBar()->title().isEmpty());
        ExternalBrowserFallback *fallback = page.fallback();
        ASSERT_NE(fallback, nullptr);
        EXPECT_EQ(fallback->usable(), c.offered);
        EXPECT_EQ(fallback->messageLabel()->text(), c.offered
                                                        ? S::current()->chat_file_preview_in_browser()
                                                        : S::current()->browser_link_invalid());
        // A refused link leaves the button out altogether, so openButton() is null and must be
        // tested before use.
        EXPECT_EQ(fallback->openButton() != nullptr, c.offered);
        if (c.offered) {
            EXPECT_EQ(fallback->hostLabel()->text(), QStringLiteral("files.telvi.test"));
        }
        // Nothing on the page opens a link that is not offered.
        for (QPushButton *button : page.findChildren<QPushButton *>())
            QTest::mouseClick(button, Qt::LeftButton);
        // Gives work started by the clicks a chance to run before the page is destroyed at the end
        // of this round.
        test_wait::drain(2);
    }
    // Two of the nine rows are offered. A wrong size stops the test before the list is indexed.
    ASSERT_EQ(host.launcher->launched.size(), 2);
    EXPECT_EQ(host.launcher->launched[0], QUrl(QStringLiteral("https://files.telvi.test/chat/report.pdf")));
    EXPECT_EQ(host.launcher->launched[1], QUrl(QStringLiteral("https://files.telvi.test/a%20b.docx?sig=1")));
}

TEST(FilePreviewTest, TheRouterOpensThePageAboveTheCallerAndBackClosesIt)
{
    LauncherHost host;
    Navigator::setTransitionDurationMs(0);
    QWidget window;
    window.resize(600, 500);
    Navigator navigator(&window);
    navigator.setGeometry(window.rect());
    auto *chat = new QWidget();
    // The router gets this widget and no navigator, so the chat has to be on the navigator before
    // the preview is asked for.
    navigator.pushPage(chat, Navigator::Transition::none);
    window.show();

    FilePreviewRouter::goToFilePreview(chat, QStringLiteral("https://files.telvi.test/x.zip"));
    ASSERT_TRUE(test_wait::until([&] { return navigator.depth() == 2; }));
    auto *page = qobject_cast<FilePreviewWebView *>(navigator.topPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->fileUrl(), QStringLiteral("https://files.telvi.test/x.zip"));
    EXPECT_TRUE(host.launcher->launched.isEmpty()) << "opening the page opens no browser";
    test_wait::drain(2);
    saveSnapshot(&window, QStringLiteral("file_preview_page"));

    QTest::mouseClick(page->fallback()->openButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return host.launcher->launched.size() == 1; }));
    EXPECT_EQ(host.launcher->launched.first(), QUrl(QStringLiteral("https://files.telvi.test/x.zip")));

    ASSERT_NE(page->navBar()->impliedLeading(), nullptr) << "a back arrow while the page can be popped";
    QTest::mouseClick(page->navBar()->impliedLeading(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return navigator.depth() == 1; }));
    // The chat widget stayed alive beneath the preview and is the very same page again.
    EXPECT_EQ(navigator.topPage(), chat);
}

} // namespace file_preview_page_test
