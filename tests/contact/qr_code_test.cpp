/*
 * Checks the QR payloads, the drawn codes and the pages that show and save them, by reading
 * pictures back with ZXing instead of trusting the text a page claims to draw. The fixture swaps
 * in a registrar with a fake save dialog, so a test decides what the user answers. Page tests push
 * a page, let the held or free configuration request answer, then compare the page's text with
 * what decode() finds in a grab or a saved file. Spies are set up before the action whose signal
 * they wait for.
 */
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "app/components/qr_code_view.h"
#include "app/generated/toolkit_locale.h"
#include "app/utils/app_state.h"
#include "app/utils/locale_tool.h"
#include "app/utils/other_utils.h"
#include "app/utils/permission_apply_utils.h"
#include "app/utils/snack_bar.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/group/group_qrcode.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/contact/entity/group_info_entity.h"
#include "app/views/contact/utils/qr_data_util.h"
#include "app/views/contact/utils/qr_suc_entity.h"
#include "app/views/contact/widget/qr_card.h"
#include "app/views/my/my_qrcode.h"
#include "app/views/scanner_page.h"
#include "devservice/group_endpoints.h"
#include "engine/plugin_registrar.h"
#include "engine/services/file_selection_service.h"
#include "engine/services/permission_service.h"
#include "l10n/s.h"
#include "tests/contact/contact_pages_fixture.h"

namespace qr_code_test {

const QString kConfigPath = QStringLiteral("io-user/api/appConfig/get");

// The save dialog: answers `answer` (none = cancelled) and remembers what it was asked.
class SaveDialog : public FileSelectionService {
public:
    QCoro::Task<QStringList> openFiles(const OpenRequest &) override { co_return QStringList(); }
    // The answer is read when the page asks, so a test sets it before the click; the request is
    // recorded even when the answer is a cancel.
    QCoro::Task<std::optional<QString>> saveFile(const SaveRequest &request) override
    {
        requests << request;
        std::optional<QString> copy = answer;
        co_return copy;
    }
    QCoro::Task<std::optional<QString>> selectDirectory(const QString &) override { co_return std::nullopt; }

    std::optional<QString> answer;
    QList<SaveRequest> requests;
};

// Storage access granted (saving a picture asks for it).
class StorageGranted : public PermissionService {
public:
    QCoro::Task<Status> check(Kind) override { co_return Status::Granted; }
    QCoro::Task<Status> request(Kind) override { co_return Status::Granted; }
    bool openSettings() override { return false; }
};

// Puts a registrar holding the fake dialog in the place of the previous one for the length of a
// test; the messenger stays the same.
class QrCodeTest : public ContactPagesTest {
protected:
    void SetUp() override
    {
        ContactPagesTest::SetUp();
        m_previousRegistrar = app_state::pluginRegistrar();
        m_messenger = app_state::binaryMessenger();
        m_registrar.registerService<FileSelectionService>(m_dialog);
        app_state::setHost(m_messenger, &m_registrar);
        ASSERT_TRUE(m_dir.isValid());
    }

    void TearDown() override
    {
        // The old registrar goes back while m_registrar still exists, since app_state was given a
        // pointer to it.
        app_state::setHost(m_messenger, m_previousRegistrar);
        ContactPagesTest::TearDown();
    }

    // What a QR reader finds in `image`; empty when it finds no code.
    static QString decode(const QImage &image)
    {
        // The reader needs a light quiet zone around the code: the card gives one, a bare code gets one here.
        QImage canvas(image.size() + QSize(80, 80), QImage::Format_ARGB32);
        // A new QImage has undefined pixels; the fill is what makes the 40 pixel border white.
        canvas.fill(Qt::white);
        {
            // The inner block ends the painter before the canvas is converted.
            QPainter painter(&canvas);
            painter.drawImage(40, 40, image);
        }
        // One grey byte per pixel is the layout read() declares to the reader.
        QImage framed = canvas.convertToFormat(QImage::Format_Grayscale8);
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::QRCode);
        ZXing::Result result = read(framed, hints);
        if (!result.isValid()) {
            // Light modules on a dark card (the dark theme).
            framed.invertPixels();
            result = read(framed, hints);
        }
        return result.isValid() ? QString::fromStdString(result.text()) : QString();
    }

    // The view points into the pixels of `grey` without copying them, so the image has to stay
    // alive and unchanged during the call. The row length is passed because QImage pads rows to
    // four bytes: a picture 334 wide takes 336 bytes a row, and without it the rows would drift by
    // two bytes each.
    static ZXing::Result read(const QImage &grey, const ZXing::DecodeHints &hints)
    {
        const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                    int(grey.bytesPerLine()));
        return ZXing::ReadBarcode(view, hints);
    }

    // Paints the widget and its children without the window background, so what they leave
    // unpainted stays white.
    static QImage grab(QWidget *widget)
    {
        QImage image(widget->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    std::shared_ptr<SaveDialog> m_dialog = std::make_shared<SaveDialog>();
    QTemporaryDir m_dir;

private:
    PluginRegistrar m_registrar;
    PluginRegistrar *m_previousRegistrar = nullptr;
    BinaryMessenger *m_messenger = nullptr;
};

TEST_F(QrCodeTest, ThePayloadIsTheJsonOrTheUrlWithTheJsonInItsFragment)
{
    const QrSucEntity user{QrSucEntity::kUser, QStringLiteral("123")};
    const QString json = QStringLiteral(R"({"type":1,"content":"123"})");
    EXPECT_EQ(user.toJsonText(), json) << "the id stays a text, the type a number";
    const QString fragment = QStringLiteral("#d=") + QString::fromLatin1(json.toUtf8().toBase64());
    struct Case {
        const char *name;
        std::optional<QString> base;
        QString expected;
    };
    // Both spellings of the base give one slash before the fragment; a missing and an empty base
    // both fall back to the bare JSON.
    const Case cases[] = {
        {"ends with a slash", QStringLiteral("https://dl.example/app/"),
         "https://dl.example/app/" + fragment},
        {"without one", QStringLiteral("https://dl.example/app"), "https://dl.example/app/" + fragment},
        {"no url", std::nullopt, json},
        {"empty url", QString(), json},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QrDataUtil::payload(c.base, user), c.expected) << c.name;
    // Padding kept: a content of one character makes a text whose Base64 needs it.
    const QString padded =
        QrDataUtil::buildQrDataWithPrefix(QStringLiteral("u"), QrSucEntity{2, QStringLiteral("78")});
    // The JSON text is 25 bytes, one more than a multiple of three, so its Base64 ends in two
    // equals signs.
    EXPECT_TRUE(padded.endsWith(QLatin1Char('='))) << padded.toStdString();
    // Adding 3 steps over "#d=" to the first Base64 character.
    EXPECT_EQ(QByteArray::fromBase64(padded.mid(padded.indexOf(QStringLiteral("#d=")) + 3).toLatin1()),
              QByteArrayLiteral(R"({"type":2,"content":"78"})"));
}

TEST_F(QrCodeTest, TheDrawnCodeReadsBackAsItsPayload)
{
    // The content is not ASCII, but the Base64 of its UTF-8 keeps the drawn text ASCII, so the
    // comparison does not depend on the character set the reader assumes.
    const QString payload = QrDataUtil::buildQrDataWithPrefix(QStringLiteral("https://dl.example/telvi"),
                                                              QrSucEntity{1, QStringLiteral("用户-42")});
    QrCodeView view(254);
    view.setText(payload);
    // The smallest QR code has 21 modules a side, so more than 20 means a code was built.
    ASSERT_GT(view.moduleCount(), 20);
    EXPECT_EQ(decode(grab(&view)), payload);
    QrCodeView empty(254);
    EXPECT_TRUE(decode(grab(&empty)).isEmpty());
}

TEST_F(QrCodeTest, MyCodeIsTheBareJsonUntilTheConfigurationAnswers)
{
    dev().setAppConfig(QStringLiteral("apk_download_url"), Json("https://dl.example/telvi"));
    // Held before the page is pushed, so the configuration cannot answer before the bare text is
    // checked.
    dev().holdPath(kConfigPath);
    auto *page = push(new MyQrcode);
    EXPECT_EQ(page->navBar()->title(), QStringLiteral("我的二维码"));
    const QString bare = QStringLiteral(R"({"type":1,"content":"me"})");
    EXPECT_EQ(page->qrText(), bare);
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }, 5000));
    EXPECT_EQ(page->qrText(), bare);
    // The spy has to exist before the held answer is released, or the signal could be missed.
    QSignalSpy loaded(page, &MyQrcode::qrDataLoaded);
    dev().unholdPath(kConfigPath);
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::forSpy(loaded));
    const QString expected = QrDataUtil::buildQrDataWithPrefix(QStringLiteral("https://dl.example/telvi"),
                                                               QrSucEntity{1, QStringLiteral("me")});
    EXPECT_EQ(page->qrText(), expected);
    // The card on screen carries it.
    EXPECT_EQ(decode(grab(page->card())), expected);
}

TEST_F(QrCodeTest, SavingWritesTheCardAtTwiceItsSizeCancelWritesNothingAFailureSaysSo)
{
    auto *page = push(new MyQrcode);
    settle();
    const QSize card = page->card()->size();
    // Without a laid-out card the size comparison below would prove nothing.
    ASSERT_FALSE(card.isEmpty());

    // Saved.
    const QString path = m_dir.filePath(QStringLiteral("code.png"));
    m_dialog->answer = path;
    // One spy counts all three saves, so each wait names the running total: 1, 2, 3.
    QSignalSpy finished(page, &MyQrcode::saveFinished);
    QTest::mouseClick(page->saveBox()->icon(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::forSpy(finished, 1));
    ASSERT_EQ(m_dialog->requests.size(), 1);
    EXPECT_EQ(m_dialog->requests.first().suggestedName, S::current()->my_qr_file_name());
    EXPECT_TRUE(m_dialog->requests.first().nameFilters.join(' ').contains(QStringLiteral("*.png")));
    const QImage written(path, "PNG");
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), card * 2);
    EXPECT_EQ(decode(written), page->qrText());
    EXPECT_EQ(SnackBar::currentText(), QStringLiteral("保存成功"));

    // Cancelled.
    m_dialog->answer = std::nullopt;
    QTest::mouseClick(page->saveBox()->icon(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::forSpy(finished, 2));
    // The signal comes on a cancel and on a failure too, both times with an empty path; the snack
    // bar text is what reports the failure.
    EXPECT_TRUE(finished.last().first().toString().isEmpty());
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList({QStringLiteral("code.png")}));

    // A path that cannot be written.
    m_dialog->answer = m_dir.filePath(QStringLiteral("missing/folder/code.png"));
    QTest::mouseClick(page->saveBox()->icon(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::forSpy(finished, 3));
    EXPECT_TRUE(finished.last().first().toString().isEmpty());
    EXPECT_EQ(SnackBar::currentText(), S::current()->my_qr_save_failed());
}

TEST_F(QrCodeTest, TheGroupCodeUsesTheOpenGroupElseTheArgumentAndSavesToPictures)
{
    // No open group: the bare code has no id until the configuration answered, then the argument's.
    dev().holdPath(kConfigPath);
    auto *bare = push(new GroupQrcode(QVariant(QStringLiteral("g5"))));
    EXPECT_EQ(bare->navBar()->title(), QStringLiteral("群二维码"));
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }, 5000));
    EXPECT_EQ(bare->qrText(), QStringLiteral(R"({"type":2,"content":""})"));
    dev().unholdPath(kConfigPath);
    dev().releaseHeld();
    settle();
    EXPECT_EQ(bare->qrText(), QStringLiteral(R"({"type":2,"content":"g5"})"));
    EXPECT_TRUE(bare->nameLabel()->text().isEmpty());
    host().pop();

    Json group = Json{{"g_id", "g7"}, {"g_name", "一个名字很长很长的读书会群聊"}, {"g_owner_user_uid", "me"}};
    GroupEndpoints::of(dev()).addGroup(QStringLiteral("g7"), group);
    // The chat target, the stored group info and the prepared state together make g7 the open
    // group. The page is pushed after that, with an argument that has to lose against it.
    ChatVM::instance().setTargetId(QStringLiteral("g7"), 2);
    GroupVm::instance().updateGroupInfoByGroupInfoEntity(GroupInfoEntity::read(group));
    run(GroupVm::instance().prepareCurrentGroupState(QStringLiteral("g7")));
    ASSERT_TRUE(GroupVm::instance().groupInfo().has_value());
    auto *page = push(new GroupQrcode(QVariant(QStringLiteral("other"))));
    settle();
    EXPECT_EQ(page->qrText(), QStringLiteral(R"({"type":2,"content":"g7"})"));
    // The name has 14 characters; the first 12 are kept and three dots follow.
    EXPECT_EQ(page->nameLabel()->text(), QStringLiteral("一个名字很长很长的读书会..."));
    EXPECT_EQ(page->card()->tip()->text(), QStringLiteral("扫一扫，进去群聊"));

    OtherUtils::picturesFolderOverride = m_dir.path();
    StorageGranted permissions;
    // The provider hands out the address of a local, so it is set back to null before
    // `permissions` goes out of scope.
    PermissionApplyUtils::serviceProvider = [&permissions] { return &permissions; };
    QSignalSpy finished(page, &GroupQrcode::saveFinished);
    QTest::mouseClick(page->saveBox()->icon(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::forSpy(finished));
    const QString saved = finished.first().first().toString();
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_EQ(QFileInfo(saved).absolutePath(), QFileInfo(m_dir.path()).absoluteFilePath());
    const QImage image(saved);
    // This page saves the card at its own size, where MyQrcode doubles it.
    EXPECT_EQ(image.size(), page->card()->size());
    EXPECT_EQ(decode(image), page->qrText());
    PermissionApplyUtils::serviceProvider = nullptr;
}

TEST_F(QrCodeTest, TheScannerSaysScanningIsNotSupportedInTheLocalesScript)
{
    struct Case {
        const char *code;
        ToolkitLocale locale;
        const char *text;
    };
    const Case cases[] = {
        {"zh_TW", {QStringLiteral("zh"), std::nullopt, QStringLiteral("TW")}, "電腦端暫不支援掃碼"},
        {"zh", {QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}, "电脑端暂不支持扫码"},
        {"en",
         {QStringLiteral("en"), std::nullopt, QStringLiteral("US")},
         "Scanning is not supported on the desktop yet"},
    };
    for (const Case &c : cases) {
        // Both settings are made before the page is built, so its texts belong to the case's
        // locale.
        S::load(c.locale);
        LocaleTool::instance().setLocale(QString::fromLatin1(c.code));
        ScannerPage page;
        EXPECT_EQ(page.message()->text(), QString::fromUtf8(c.text)) << c.code;
        EXPECT_EQ(page.navBar()->title(), S::current()->contact_scan()) << c.code;
    }
    // Both settings outlive the test; what runs next would otherwise start in English, the
    // language of the last case.
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    LocaleTool::instance().setLocale(QStringLiteral("zh"));
}

} // namespace qr_code_test
