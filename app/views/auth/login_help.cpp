#include "app/views/auth/login_help.h"

#include <QDebug>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>
#include <optional>

#include "app/api/api_login.h"
#include "app/app_init_config.h"
#include "app/components/spin_kit_circle.h"
#include "app/desktop/f_tab_bar.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/utils/sp_util.h"
#include "app/views/auth/login.h"
#include "app/views/auth/privacy_consent_initializer.h"
#include "engine/first_frame_report.h"
#include "l10n/s.h"

namespace {

constexpr int kSpinnerSize = 56;
constexpr int kHelpCardWidth = 320;

bool hasStoredText(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

} // namespace

LoginHelp::LoginHelp(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LoginHelp"));

    m_spinner = new SpinKitCircle(Qt::white, kSpinnerSize, 1200, this);
    m_spinner->setObjectName(QStringLiteral("loginHelpSpinner"));

    m_layout = new QVBoxLayout(this);
    m_layout->addStretch(1);
    m_layout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_layout->addStretch(1);
    setFlags(false, false);
}

void LoginHelp::buildRetryCard()
{
    // Made at the first failure: a start that goes well never shows it, and its style sheets, shadow and
    // texts would otherwise be parsed, polished and measured before the launch page's first frame.
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("loginHelpRetryCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setFixedWidth(kHelpCardWidth);
    m_card->setStyleSheet(QStringLiteral("#loginHelpRetryCard{background:white;border-radius:12px;}"));
    auto *shadow = new QGraphicsDropShadowEffect(m_card);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 60));
    m_card->setGraphicsEffect(shadow);
    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(24, 28, 24, 20);
    cardLayout->setSpacing(12);
    m_cardText = new QLabel(S::current()->login_help_unavailable(), m_card);
    m_cardText->setTextFormat(Qt::PlainText);
    m_cardText->setAlignment(Qt::AlignCenter);
    m_cardText->setStyleSheet(QStringLiteral("color:#1f2329;font-size:16px;"));
    m_retry = new QPushButton(S::current()->general_retry(), m_card);
    m_retry->setObjectName(QStringLiteral("loginHelpRetry"));
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setMinimumHeight(40);
    m_retry->setStyleSheet(
        QStringLiteral("QPushButton{background:#0063FF;color:white;border:none;border-radius:"
                       "20px;font-size:15px;}QPushButton:pressed{background:#0052d6;}"));
    m_back = new QPushButton(S::current()->login_help_back(), m_card);
    m_back->setObjectName(QStringLiteral("loginHelpBackToLogin"));
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setFlat(true);
    m_back->setStyleSheet(
        QStringLiteral("QPushButton{color:#0063FF;border:none;font-size:14px;padding:6px;}"));
    cardLayout->addWidget(m_cardText);
    cardLayout->addSpacing(8);
    cardLayout->addWidget(m_retry);
    cardLayout->addWidget(m_back, 0, Qt::AlignHCenter);

    m_layout->insertWidget(2, m_card, 0, Qt::AlignCenter);
    connect(m_retry, &QPushButton::clicked, this,
            [this] { startDetached(checkLogin(), "LoginHelp.checkLogin"); });
    connect(m_back, &QPushButton::clicked, this, [this] { _openLogin(); });
}

void LoginHelp::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    paintBackground(painter, size());
    painter.end();
    QWidget::paintEvent(event);
    onFirstFrame();
}

void LoginHelp::paintBackground(QPainter &painter, const QSize &page)
{
    if (page.isEmpty())
        return;
    // Drawn rather than read from a picture: a decoded picture and its copy at the page's size would hold
    // two window-sized images for as long as the page lives and take most of the page's start to decode and
    // scale, and a spinner frame repaints only its own square of this.
    // The design is 1280 x 800, scaled to cover the page and cropped around its centre.
    constexpr qreal kWidth = 1280;
    constexpr qreal kHeight = 800;
    const qreal scale = std::max(page.width() / kWidth, page.height() / kHeight);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.translate((page.width() - kWidth * scale) / 2, (page.height() - kHeight * scale) / 2);
    painter.scale(scale, scale);
    const QRectF design(0, 0, kWidth, kHeight);

    // A diagonal blend whose position is x / (width - 1) * 0.55 + y / (height - 1) * 0.45: the gradient's
    // axis ends where that sum reaches 1.
    const qreal a = 0.55 / (kWidth - 1);
    const qreal b = 0.45 / (kHeight - 1);
    const qreal norm = a * a + b * b;
    QLinearGradient blend(0, 0, a / norm, b / norm);
    blend.setColorAt(0, QColor(0x1F, 0x7A, 0xFF)); // light brand blue
    blend.setColorAt(1, QColor(0x0A, 0x1E, 0x5C)); // deep navy
    painter.fillRect(design, blend);

    // Two large soft light discs: white laid over the blend, strongest at the centre and fading to nothing
    // at the rim along half a cosine wave.
    struct Glow {
        QPointF centre;
        qreal radius;
        qreal strength;
    };
    constexpr int kSteps = 16;
    for (const Glow &glow : {Glow{{260, 180}, 520, 0.16}, Glow{{1080, 700}, 460, 0.10}}) {
        QRadialGradient light(glow.centre, glow.radius);
        for (int i = 0; i <= kSteps; ++i) {
            const qreal d = qreal(i) / kSteps;
            const qreal weight = glow.strength * (0.5 + 0.5 * std::cos(std::numbers::pi * d));
            light.setColorAt(d, QColor::fromRgbF(1, 1, 1, float(weight)));
        }
        painter.fillRect(QRectF(glow.centre.x() - glow.radius, glow.centre.y() - glow.radius, 2 * glow.radius,
                                2 * glow.radius)
                             .intersected(design),
                         light);
    }
    painter.restore();
}

void LoginHelp::onFirstFrame()
{
    if (m_firstFrameSeen)
        return;
    m_firstFrameSeen = true;
    // After this frame is on screen, not from inside the paint; the timer dies with an unmounted page.
    QTimer::singleShot(0, this, [this] {
        first_frame_report::launchPageDrawn();
        startDetached(checkLogin(), "LoginHelp.checkLogin");
    });
}

void LoginHelp::setFlags(bool busy, bool failed)
{
    const bool changed = busy != m_busy || failed != m_failed;
    m_busy = busy;
    m_failed = failed;
    if (m_failed && !m_card)
        buildRetryCard();
    m_spinner->setVisible(!m_failed);
    if (m_card)
        m_card->setVisible(m_failed);
    if (changed)
        emit stateChanged();
}

QCoro::Task<void> LoginHelp::checkLogin()
{
    if (m_busy)
        co_return;
    QPointer<LoginHelp> self(this);
    setFlags(true, false);

    try {
        auto consent = PrivacyConsentInitializer::initialize(self.data()); // docs/coroutines.md
        co_await std::move(consent);
        if (!self)
            co_return;

        auto reading = SpUtil::getUserLoginInfo();
        const std::optional<AuthedInfo> record = co_await std::move(reading);
        if (!self)
            co_return;

        if (!record || !hasStoredText(record->user_uid) || !hasStoredText(record->token)) {
            self->_openLogin();
            first_frame_report::launchDecided();
            if (self)
                self->setFlags(false, false);
            co_return;
        }

        AppInitConfig::instance().updateBaseMap(record->user_uid, record->token);
        UserInfoVm::instance().updateUserInfo(*record);

        QPointer<Navigator> navigator = Navigator::of(self);
        if (!navigator)
            throw std::runtime_error("the launch page is on no navigator");
        LoginInfo info;
        info.loginName = record->phone;
        info.loginPsw = record->userPsw;
        info.loginType = QStringLiteral("3");
        navigator->pushAndRemoveAllPage(new FTabBar());
        first_frame_report::launchDecided();

        startDetached(_verifyCachedLogin(navigator, std::move(info)), "LoginHelp._verifyCachedLogin");
        if (self)
            self->setFlags(false, false);
        co_return;
    } catch (...) {
        // Consent-time setup, the stored record or the navigation failed: the retry card offers the way on.
    }
    if (self)
        self->setFlags(false, true);
}

void LoginHelp::_openLogin()
{
    AppInitConfig::instance().updateBaseMap(std::nullopt, std::nullopt);
    UserInfoVm::instance().logout();
    if (Navigator *navigator = Navigator::of(this))
        navigator->pushAndRemoveAllPage(new Login());
}

QCoro::Task<void> LoginHelp::_verifyCachedLogin(QPointer<Navigator> navigator, LoginInfo info)
{
    try {
        QPointer<QWidget> context(navigator.data());
        auto relogin = ApiLogin::instance().login(context, std::move(info), true); // docs/coroutines.md
        co_await std::move(relogin);
    } catch (...) {
        qDebug().noquote() << QString::fromUtf8(kVerifyUnavailableLine);
    }
}
