/*
 * Shows the signed-in user's QR card, copies the account number on a click and saves the card as a
 * PNG. The constructor encodes the plain entity first, then _loadQrData() replaces it with the
 * payload built on the base address and emits qrDataLoaded. Saving runs as a detached coroutine
 * that draws the card, asks for a path and writes the file, with m_saving keeping a second run
 * out. Both coroutines hold a QPointer to the page and test it after waiting, since the page can
 * be destroyed meanwhile.
 */
#include "app/views/my/my_qrcode.h"

#include <QBuffer>
#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app/components/f_nav_bar.h"
#include "app/components/http_header_net_work_image.h"
#include "app/components/qr_code_view.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/app_state.h"
#include "app/utils/clipboard_util.h"
#include "app/utils/detached_task.h"
#include "app/utils/snack_bar.h"
#include "app/utils/utils.h"
#include "app/views/contact/utils/contact_page_kit.h"
#include "app/views/contact/utils/qr_data_util.h"
#include "app/views/contact/utils/qr_suc_entity.h"
#include "app/views/contact/widget/qr_card.h"
#include "engine/plugin_registrar.h"
#include "engine/services/file_selection_service.h"
#include "l10n/s.h"

namespace {

constexpr int kMyQrAvatar = 50;
constexpr int kMyQrNameLimit = 12;
constexpr qreal kMyQrPixelRatio = 2.0;

QrSucEntity myQrEntity()
{
    return QrSucEntity{QrSucEntity::kUser, UserInfoVm::instance().currentUser().uid()};
}

// The card drawn at `ratio` device pixels per logical pixel, as PNG bytes (empty when it cannot be).
QByteArray myQrPng(QWidget *card, qreal ratio)
{
    // The image is measured in device pixels: a card of 300 by 400 at ratio 2 gives 600 by 800.
    // Setting the same ratio on the image lets the card render in its own logical coordinates and
    // still fill it.
    const QSize size = card->size() * ratio;
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised memory. As render() is called without DrawWindowBackground,
    // whatever the card does not paint stays transparent.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        card->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

} // namespace

MyQrcode::MyQrcode(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MyQrcode"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_navBar = new FNavBar(S::current()->my_qr(), this);
    m_navBar->setLeading(FNavBar::backButton());
    page->addWidget(m_navBar);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 40, 0, 0);
    column->setSpacing(0);

    m_card = new QrCard(S::current()->my_qr_code_tip(), content);
    const AuthedInfo &me = UserInfoVm::instance().currentUser();
    auto *avatar = new HttpHeaderNetWorkImage(me.uid(), kMyQrAvatar, kMyQrAvatar, {}, m_card);
    m_card->header()->addWidget(avatar, 0, Qt::AlignVCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(5);
    m_name = contact_page_kit::text(Utils::truncateText(me.nickname.value_or(QString()), kMyQrNameLimit), 16,
                                    m_card);
    m_name->setObjectName(QStringLiteral("myQrName"));
    names->addWidget(m_name);
    m_accountRow = new QWidget(m_card);
    m_accountRow->setObjectName(QStringLiteral("myQrAccount"));
    m_accountRow->setCursor(Qt::PointingHandCursor);
    auto *accountLine = new QHBoxLayout(m_accountRow);
    accountLine->setContentsMargins(0, 0, 0, 0);
    accountLine->setSpacing(5);
    accountLine->addWidget(
        contact_page_kit::text(S::current()->my_account() + me.accountNumber.value_or(QString()), 12,
                               m_accountRow, contact_page_kit::kGrey));
    accountLine->addWidget(qrCopyIcon(contact_page_kit::kGrey, m_accountRow));
    accountLine->addStretch(1);
    // A plain QWidget has no clicked signal, so eventFilter() watches the row for the release of
    // the left button.
    m_accountRow->installEventFilter(this);
    names->addWidget(m_accountRow);
    m_card->header()->addLayout(names, 1);
    // Gives the code something to show until the base address arrives.
    m_card->code()->setText(myQrEntity().toJsonText());

    auto *cardRow = new QHBoxLayout;
    cardRow->setContentsMargins(25, 0, 25, 0);
    cardRow->addWidget(m_card);
    column->addLayout(cardRow);
    auto *saveRow = new QHBoxLayout;
    saveRow->setContentsMargins(0, 12, 25, 16);
    saveRow->addStretch(1);
    m_save = new QrSaveBox(content);
    saveRow->addWidget(m_save);
    column->addLayout(saveRow);
    column->addStretch(1);
    page->addWidget(contact_page_kit::scrollBody(content, this), 1);

    // A slot cannot await, so the coroutine is started detached and reports its end through
    // saveFinished.
    connect(m_save, &QrSaveBox::saveClicked, this,
            [this] { startDetached(_saveDesktopQr(), "MyQrcode: save"); });
    startDetached(_loadQrData(), "MyQrcode: payload");
}

// Returns what is encoded at the moment: the entity's JSON at first, the full payload once
// qrDataLoaded has been emitted.
QString MyQrcode::qrText() const
{
    return m_card->code()->text();
}

bool MyQrcode::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_accountRow && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // The number is read from UserInfoVm at the click, not from the label, which also carries
        // the translated caption. Returning true ends the handling of this event.
        ClipboardUtil::setData(UserInfoVm::instance().currentUser().accountNumber);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<void> MyQrcode::_loadQrData()
{
    QPointer<MyQrcode> self(this);
    // Taken before the wait, so the payload belongs to the user who was signed in when the page
    // opened.
    const QrSucEntity entity = myQrEntity();
    const std::optional<QString> base = co_await QrDataUtil::getQrBaseUri();
    if (!self)
        co_return;
    m_card->code()->setText(QrDataUtil::payload(base, entity));
    emit qrDataLoaded();
}

QCoro::Task<void> MyQrcode::_saveDesktopQr()
{
    // A call during a running save, or while the card is hidden, ends here without emitting
    // saveFinished.
    if (m_saving || !m_card->isVisible())
        co_return;
    QPointer<MyQrcode> self(this);
    m_saving = true;
    QString written;
    bool failed = false;
    try {
        // The card is drawn before the dialog opens, so the file shows it as it was at the click
        // and m_card is not needed after the wait.
        const QByteArray bytes = myQrPng(m_card, kMyQrPixelRatio);
        if (bytes.isEmpty())
            throw std::runtime_error("the card did not encode as PNG");
        PluginRegistrar *registrar = app_state::pluginRegistrar();
        const std::shared_ptr<FileSelectionService> picker =
            registrar ? registrar->service<FileSelectionService>() : nullptr;
        // A missing registrar and a missing service both end up as a null picker and take the same
        // failure path.
        if (!picker)
            throw std::runtime_error("no save dialog");
        FileSelectionService::SaveRequest request;
        request.title = S::current()->save();
        request.suggestedName = S::current()->my_qr_file_name();
        request.nameFilters = {QStringLiteral("PNG (*.png)")};
        const std::optional<QString> path = co_await picker->saveFile(request);
        // A cancelled dialog gives no path or an empty one; written then stays empty and no
        // message appears. If the page was destroyed while the dialog was open, nothing is
        // written.
        if (self && path && !path->isEmpty()) {
            QSaveFile file(*path);
            // QSaveFile writes to a temporary file and replaces the target on commit(), so a
            // failed or short write leaves an existing file as it was.
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                throw std::runtime_error("the file could not be written");
            written = *path;
        }
    } catch (const std::exception &) {
        failed = true;
    }
    if (!self)
        co_return;
    // Reached after success, failure and cancellation alike, so the next click can save again.
    // Listeners get the path on success and an empty string otherwise.
    m_saving = false;
    if (failed)
        SnackBar::show(S::current()->my_qr_save_failed(), kFailureDuration);
    else if (!written.isEmpty())
        SnackBar::show(S::current()->save_suc(), kSavedDuration);
    emit saveFinished(written);
}
