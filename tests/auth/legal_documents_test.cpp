#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <optional>

#include "app/components/f_nav_bar.h"
#include "app/desktop/external_browser_fallback.h"
#include "app/generated/toolkit_locale.h"
#include "app/router/navigator.h"
#include "app/utils/ui_clock.h"
#include "app/views/legal/bundled_legal_document.h"
#include "app/views/legal/bundled_legal_document_view.h"
#include "app/views/legal/legal_html.h"
#include "app/views/legal/privacy_web_view.h"
#include "l10n/s.h"
#include "tests/auth/legal_url_launcher_fake.h"
#include "tests/auth/login_page_snapshot.h"
#include "tests/support/scoped_env.h"
#include "tests/support/wait_until.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace legal_documents_test {

namespace {

const QByteArray kHost = "legal.telvi.test";
const QByteArray kTermsFile = "terms-of-use.html";

class LegalTest : public ::testing::Test {
protected:
    ScopedEnv m_host{"TELVI_LEGAL_HOST", kHost};
    ScopedEnv m_terms{"TELVI_TERMS_FILE", kTermsFile};
    void SetUp() override
    {
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    }
};

QString labelText(QWidget *w)
{
    auto *label = qobject_cast<QLabel *>(w);
    return label ? label->text() : QString();
}

} // namespace

TEST_F(LegalTest, FromUrlRecognisesOnlyTheTwoLegalAddresses)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    using Doc = BundledLegalDocument;
    struct Case {
        const char *url;
        std::optional<Doc::Value> expected;
    };
    const Case cases[] = {
        {"http://legal.telvi.test/privacy.html", Doc::privacy},
        {"https://legal.telvi.test/privacy.html", Doc::privacy},
        {"http://legal.telvi.test/privacy.html?lang=zh#section-2", Doc::privacy},
        {"http://legal.telvi.test:8443/privacy.html", Doc::privacy},
        {"http://legal.telvi.test/terms-of-use.html", Doc::terms},
        {"https://legal.telvi.test/terms-of-use.html?v=3", Doc::terms},
        // Another host, or the legal host with user information.
        {"http://www.telvi.test/privacy.html", std::nullopt},
        {"http://legal.telvi.test.evil.test/privacy.html", std::nullopt},
        {"http://someone@legal.telvi.test/privacy.html", std::nullopt},
        {"http://someone:secret@legal.telvi.test/privacy.html", std::nullopt},
        // The path compares exactly.
        {"http://legal.telvi.test/privacy.html/", std::nullopt},
        {"http://legal.telvi.test/Privacy.html", std::nullopt},
        {"http://legal.telvi.test/PRIVACY.HTML", std::nullopt},
        {"http://legal.telvi.test/docs/privacy.html", std::nullopt},
        {"http://legal.telvi.test/", std::nullopt},
        {"http://legal.telvi.test/user-terms.html", std::nullopt},
        // Other schemes and texts that are no address.
        {"ftp://legal.telvi.test/privacy.html", std::nullopt},
        {"file:///privacy.html", std::nullopt},
        {"/privacy.html", std::nullopt},
        {"", std::nullopt},
        {"http://[legal.telvi.test/privacy.html", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        const std::optional<Doc> doc = Doc::fromUrl(QString::fromUtf8(c.url));
        ASSERT_EQ(doc.has_value(), c.expected.has_value());
        if (doc) {
            EXPECT_EQ(doc->value(), *c.expected);
        }
    }
}

TEST_F(LegalTest, DocumentsNameTheirAssetTitleAndAddress)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    const BundledLegalDocument privacy(BundledLegalDocument::privacy);
    const BundledLegalDocument terms(BundledLegalDocument::terms);
    EXPECT_EQ(privacy.assetPath(), QStringLiteral("assets/agreement/privacy.html"));
    EXPECT_EQ(terms.assetPath(), QStringLiteral("assets/agreement/terms-of-use.html"));
    EXPECT_EQ(privacy.title(), S::current()->about_privacy_policy());
    EXPECT_EQ(terms.title(), S::current()->about_user_agreement());
    EXPECT_EQ(privacy.toString(), QStringLiteral("BundledLegalDocument.privacy"));
    EXPECT_EQ(terms.toString(), QStringLiteral("BundledLegalDocument.terms"));
    // The addresses the login pages link to lead back to their documents.
    EXPECT_EQ(BundledLegalDocument::url(terms), QStringLiteral("http://legal.telvi.test/terms-of-use.html"));
    EXPECT_EQ(BundledLegalDocument::fromUrl(BundledLegalDocument::url(privacy)), privacy);
    EXPECT_EQ(BundledLegalDocument::fromUrl(BundledLegalDocument::url(terms)), terms);
}

TEST(LegalHtmlTest, TheFirstMainElementsInnerHtmlOrNone)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    struct Case {
        const char *html;
        std::optional<const char *> inner;
    };
    const Case cases[] = {
        {"<html><body><main><p>第一条</p></main><main><p>第二条</p></main></body></html>", "<p>第一条</p>"},
        // Nested deeper than the body, and forgiving of unclosed tags as browsers are.
        {"<body><div><section><main><p>正文<br>第二行</main></section></div>", "<p>正文<br>第二行</p>"},
        {"<body><p>没有 main 元素</p></body>", std::nullopt},
        {"<body><main>   \n\t </main></body>", std::nullopt},
        {"<body><main><p> </p><div></div></main><main>后面的正文不算</main></body>", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.html);
        const std::optional<QString> inner = legal_html::firstMainInnerHtml(QByteArray(c.html));
        ASSERT_EQ(inner.has_value(), c.inner.has_value());
        if (inner) {
            EXPECT_EQ(*inner, QString::fromUtf8(*c.inner));
        }
    }
}

TEST_F(LegalTest, ADocumentWithoutReadableTextShowsTheBrowserFallback)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/assets-XXXXXX"));
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("assets/agreement")));
    const QString rootPath = root.path() + QLatin1Char('/');
    struct Case {
        const char *name;
        std::optional<QByteArray> file; // none: the asset is missing
        QString error;
    };
    const Case cases[] = {
        {"no main", QByteArray("<html><body><p>正文不在 main 里</p></body></html>"),
         QStringLiteral("Missing legal document body")},
        {"empty main", QByteArray("<html><body><main> <p>\n</p> </main></body></html>"),
         QStringLiteral("Missing legal document body")},
        {"missing asset", std::nullopt, QString()},
    };
    const QString url = QStringLiteral("http://legal.telvi.test/privacy.html");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = rootPath + QStringLiteral("assets/agreement/privacy.html");
        QFile::remove(path);
        if (c.file) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.file);
        }
        const auto loaded = BundledLegalDocumentView::_loadDocument(BundledLegalDocument::privacy, rootPath);
        EXPECT_FALSE(loaded.body.has_value());
        if (!c.error.isEmpty()) {
            EXPECT_EQ(loaded.error, c.error);
        }

        PrivacyWebView page(url, nullptr, rootPath);
        EXPECT_EQ(page.navBar()->title(), S::current()->about_privacy_policy());
        auto *view = qobject_cast<BundledLegalDocumentView *>(page.body());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->state(), BundledLegalDocumentView::State::loading);
        ASSERT_TRUE(
            test_wait::until([&] { return view->state() != BundledLegalDocumentView::State::loading; }));
        EXPECT_EQ(view->state(), BundledLegalDocumentView::State::failed);
        auto *fallback = qobject_cast<ExternalBrowserFallback *>(view->fallback());
        ASSERT_NE(fallback, nullptr);
        EXPECT_EQ(labelText(fallback->messageLabel()), S::current()->legal_read_failed());
        // Plain http is allowed here: the button offers the page's own address.
        ASSERT_NE(fallback->openButton(), nullptr);
        EXPECT_EQ(labelText(fallback->hostLabel()), QStringLiteral("legal.telvi.test"));
    }

    // The same root with a readable document shows it.
    QFile f(rootPath + QStringLiteral("assets/agreement/privacy.html"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html><body><header>页眉</header><main><p>只有这一段</p></main></body></html>");
    f.close();
    const auto loaded = BundledLegalDocumentView::_loadDocument(BundledLegalDocument::privacy, rootPath);
    ASSERT_TRUE(loaded.body.has_value());
    EXPECT_EQ(*loaded.body, QStringLiteral("<p>只有这一段</p>"));
}

TEST_F(LegalTest, PagesForOtherAddressesOfferTheBrowserWithAnEmptyTitle)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    struct Case {
        const char *url;
        const char *message;
        const char *host; // empty: no button
    };
    const Case cases[] = {
        {"http://www.telvi.test/privacy.html", "此页面可在默认浏览器中查看。", "www.telvi.test"},
        {"https://someone@legal.telvi.test/privacy.html", "链接无效或不支持打开。", ""},
        {"", "链接无效或不支持打开。", ""},
        {"not a link", "链接无效或不支持打开。", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        PrivacyWebView page(QString::fromUtf8(c.url));
        EXPECT_FALSE(page._showBundled());
        EXPECT_TRUE(page.navBar()->title().isEmpty());
        auto *fallback = qobject_cast<ExternalBrowserFallback *>(page.body());
        ASSERT_NE(fallback, nullptr);
        EXPECT_EQ(labelText(fallback->messageLabel()), QString::fromUtf8(c.message));
        EXPECT_EQ(fallback->openButton() != nullptr, *c.host != '\0');
        if (fallback->hostLabel()) {
            EXPECT_EQ(labelText(fallback->hostLabel()), QString::fromUtf8(c.host));
        }
    }
}

TEST(LegalShippedDocumentsTest, BothShippedDocumentsShowTheirTextInTheReadingColumn)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    // The build's own settings: the terms file the app ships.
    for (auto value : {BundledLegalDocument::privacy, BundledLegalDocument::terms}) {
        const BundledLegalDocument doc(value);
        SCOPED_TRACE(doc.toString().toStdString());
        QWidget window;
        window.resize(1400, 800);
        auto *page = new PrivacyWebView(BundledLegalDocument::url(doc), &window);
        page->setGeometry(window.rect());
        window.show();
        ASSERT_TRUE(page->_showBundled());
        EXPECT_EQ(page->navBar()->title(), doc.title());
        auto *view = qobject_cast<BundledLegalDocumentView *>(page->body());
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(
            test_wait::until([&] { return view->state() == BundledLegalDocumentView::State::shown; }));
        LegalTextBrowser *browser = view->browser();
        ASSERT_NE(browser, nullptr);
        EXPECT_FALSE(browser->toPlainText().trimmed().isEmpty());
        EXPECT_TRUE(browser->toPlainText().contains(doc.title()));
        EXPECT_EQ(browser->linkColor(), QColor(QStringLiteral("#0757b8")));
        EXPECT_TRUE(browser->textInteractionFlags() & Qt::TextSelectableByMouse);
        for (QTextBlock b = browser->document()->begin(); b.isValid(); b = b.next()) {
            EXPECT_EQ(b.blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
            EXPECT_EQ(b.blockFormat().lineHeight(), 165.0);
        }
        // At most 960 wide with 24 at each side, centred in the wide window.
        const int viewport = browser->viewport()->width();
        EXPECT_EQ(browser->columnWidth(), 960 - 48);
        EXPECT_EQ(browser->columnLeft(), (viewport - 960) / 2 + 24);
        saveSnapshot(&window, doc.toString());
        // A narrow window keeps 24 at the sides.
        window.resize(500, 800);
        page->setGeometry(window.rect());
        test_wait::drain(2);
        EXPECT_EQ(browser->columnWidth(), browser->viewport()->width() - 48);
        EXPECT_EQ(browser->columnLeft(), 24);
    }
}

TEST(LegalShippedDocumentsTest, TheTextViewLoadsNothingFromOutsideTheApp)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    LegalTextBrowser browser;
    for (const char *url : {"http://127.0.0.1:1/pixel.png", "https://www.telvi.test/a.png",
                            "file:///etc/hostname", "/etc/hostname", "pixel.png"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(
            browser.loadResource(QTextDocument::ImageResource, QUrl(QString::fromUtf8(url))).isValid());
        EXPECT_FALSE(
            browser.loadResource(QTextDocument::StyleSheetResource, QUrl(QString::fromUtf8(url))).isValid());
    }
    // A document that asks for an outside picture shows without it.
    browser.setBody(QStringLiteral("<p>正文<img src=\"file:///etc/hostname\"></p>"), true);
    EXPECT_EQ(browser.linkColor(), QColor(QStringLiteral("#8bbcff")));
    EXPECT_TRUE(browser.toPlainText().startsWith(QStringLiteral("正文")));
}

TEST_F(LegalTest, LinksInADocumentOpenOnlyHttpsInTheBrowser)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    LauncherHost host;
    BundledLegalDocumentView view(BundledLegalDocument::privacy,
                                  QStringLiteral("http://legal.telvi.test/privacy.html"));
    struct Case {
        const char *link;
        bool handled;
        bool launched;
    };
    const Case cases[] = {
        {"#section-2", false, false},
        {"https://www.telvi.test/help?q=1", true, true},
        {"http://www.telvi.test/help", true, false},
        {"mailto:help@telvi.test", true, false},
        {"privacy-detail.html", true, false},
        {"https://someone@www.telvi.test/", true, false},
        {"https:///no-host", true, false},
        {"http://[www.telvi.test", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        host.launcher->launched.clear();
        EXPECT_EQ(view._openLink(QString::fromUtf8(c.link)), c.handled);
        test_wait::drain(2);
        EXPECT_EQ(host.launcher->launched.size(), c.launched ? 1 : 0);
        if (c.launched && !host.launcher->launched.isEmpty()) {
            EXPECT_EQ(host.launcher->launched.first(), QUrl(QString::fromUtf8(c.link)));
        }
        EXPECT_TRUE(ExternalBrowserFallback::snackBarText(&view).isEmpty());
    }
}

TEST_F(LegalTest, ALinkTheBrowserCannotOpenShowsASnackBarForFourSeconds)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    ui_clock::setManual(true);
    struct Case {
        const char *name;
        bool withLauncher;
        FakeUrlLauncher::Answer answer;
    };
    const Case cases[] = {
        {"declined", true, FakeUrlLauncher::Answer::declined},
        {"platform error", true, FakeUrlLauncher::Answer::platformError},
        {"no launcher", false, FakeUrlLauncher::Answer::opened},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LauncherHost host(c.withLauncher);
        host.launcher->answer = c.answer;
        QWidget window;
        window.resize(600, 500);
        auto *view = new BundledLegalDocumentView(BundledLegalDocument::privacy,
                                                  QStringLiteral("http://legal.telvi.test/privacy.html"),
                                                  ":/", &window);
        window.show();
        EXPECT_TRUE(view->_openLink(QStringLiteral("https://www.telvi.test/help")));
        ASSERT_TRUE(test_wait::until([&] { return !ExternalBrowserFallback::snackBarText(view).isEmpty(); }));
        EXPECT_EQ(ExternalBrowserFallback::snackBarText(view), S::current()->legal_link_failed());
        ui_clock::advance(std::chrono::milliseconds(3999));
        EXPECT_FALSE(ExternalBrowserFallback::snackBarText(view).isEmpty());
        ui_clock::advance(std::chrono::milliseconds(1));
        EXPECT_TRUE(ExternalBrowserFallback::snackBarText(view).isEmpty());
    }
}

TEST(ExternalBrowserFallbackTest, UsableLinksGetTheButtonOthersOnlyTheNotice)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    struct Case {
        const char *url;
        bool allowHttp;
        const char *host; // empty: unusable
    };
    const Case cases[] = {
        {"https://files.telvi.test/a.pdf", false, "files.telvi.test"},
        {"  https://files.telvi.test/a.pdf \n", false, "files.telvi.test"},
        {"http://files.telvi.test/a.pdf", false, ""},
        {"http://files.telvi.test/a.pdf", true, "files.telvi.test"},
        {"https://user@files.telvi.test/a.pdf", true, ""},
        {"https://user:pw@files.telvi.test/a.pdf", true, ""},
        {"ftp://files.telvi.test/a.pdf", true, ""},
        {"https:///a.pdf", true, ""},
        {"", true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        ExternalBrowserFallback panel(QString::fromUtf8(c.url),
                                      S::current()->chat_file_preview_in_browser(), c.allowHttp);
        const bool usable = *c.host != '\0';
        EXPECT_EQ(panel.usable(), usable);
        EXPECT_EQ(panel.openButton() != nullptr, usable);
        EXPECT_EQ(panel.messageLabel()->text(), usable ? S::current()->chat_file_preview_in_browser()
                                                       : S::current()->browser_link_invalid());
        if (usable) {
            EXPECT_EQ(panel.hostLabel()->text(), QString::fromUtf8(c.host));
            EXPECT_EQ(panel.openButton()->text(), S::current()->browser_open_in());
            EXPECT_FALSE(panel.openButton()->icon().isNull());
        }
    }
}

TEST(ExternalBrowserFallbackTest, TheButtonOpensTheLinkAndReportsAFailure)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    ui_clock::setManual(true);
    LauncherHost host;
    QWidget window;
    window.resize(600, 500);
    auto *panel =
        new ExternalBrowserFallback(QStringLiteral(" https://files.telvi.test/a.pdf "),
                                    S::current()->chat_file_preview_in_browser(), false, &window);
    panel->setGeometry(window.rect());
    window.show();
    ASSERT_TRUE(test_wait::forExposed(&window));

    QTest::mouseClick(panel->openButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return host.launcher->launched.size() == 1; }));
    EXPECT_EQ(host.launcher->launched.first(), QUrl(QStringLiteral("https://files.telvi.test/a.pdf")));
    test_wait::drain(2);
    EXPECT_TRUE(ExternalBrowserFallback::snackBarText(panel).isEmpty());

    host.launcher->answer = FakeUrlLauncher::Answer::declined;
    QTest::mouseClick(panel->openButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return !ExternalBrowserFallback::snackBarText(panel).isEmpty(); }));
    EXPECT_EQ(ExternalBrowserFallback::snackBarText(panel), S::current()->browser_default_failed());
    ui_clock::advance(ExternalBrowserFallback::kSnackBarDuration);
    EXPECT_TRUE(ExternalBrowserFallback::snackBarText(panel).isEmpty());
}

TEST(ExternalBrowserFallbackTest, OnlyPlatformErrorsCountAsAFailureToOpen)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    LauncherHost host;
    host.launcher->answer = FakeUrlLauncher::Answer::logicError;
    bool threw = false;
    auto attempt = [&]() -> QCoro::Task<void> {
        try {
            auto launching =
                ExternalBrowserFallback::launchExternal(QUrl(QStringLiteral("https://a.telvi.test/")));
            co_await std::move(launching);
        } catch (const std::logic_error &) {
            threw = true;
        }
    };
    auto task = attempt();
    ASSERT_TRUE(test_wait::until([&] { return threw; }));
}

} // namespace legal_documents_test
