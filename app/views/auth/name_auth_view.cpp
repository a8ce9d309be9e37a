/*
 * Shows a name and identity-number form or a success view under one navigation bar, never both.
 * The choice rests on the flag held by UserInfoVm: rebuild() reads it again at construction, on
 * each change signal, after the opening refresh and after a passed check, so the page keeps no
 * copy of its own. _submit() validates the input, sends it through ApiMyInfo and reads a verdict
 * from reply data that may be a boolean, a number, an object or a text holding an object. Both
 * coroutines run detached and guard themselves with a QPointer, since the page may be destroyed
 * while they wait.
 */
#include "app/views/auth/name_auth_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/api/api_my_info.h"
#include "app/components/f_nav_bar.h"
#include "app/desktop/desktop_scroll_region.h"
#include "app/http/base_response.h"
#include "app/provider/user_info_vm.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/text_toast.h"
#include "l10n/s.h"

namespace {

// fromRgba() reads 0xAARRGGBB, so the leading FF makes these colours opaque; without it they would
// be painted fully transparent.
const QColor kNameAuthSuccessFill = QColor::fromRgba(0xFFE8F7EF);
const QColor kNameAuthSuccessGreen = QColor::fromRgba(0xFF18A058);
const QColor kNameAuthPrimary = QColor::fromRgba(0xFF0063FF);

// The 76 circle with the check-circle icon (48) in the middle.
class NameAuthCheckBadge : public QWidget {
public:
    explicit NameAuthCheckBadge(QWidget *parent) : QWidget(parent) { setFixedSize(76, 76); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // With no pen the two circles get no outline, which would otherwise widen them by part of
        // the pen's width.
        p.setPen(Qt::NoPen);
        p.setBrush(kNameAuthSuccessFill);
        p.drawEllipse(QRectF(rect()));
        // The icon's circle fills about 5/6 of its 48 box.
        const QRectF icon(14, 14, 48, 48);
        p.setBrush(kNameAuthSuccessGreen);
        // Taking 4 off each side of the 48 box leaves a circle of 40, and 40/48 is the 5/6 named
        // above.
        p.drawEllipse(icon.adjusted(4, 4, -4, -4));
        QPen tick(Qt::white, 4.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        // Offsets are relative to the icon box, which starts at 14 because (76 - 48) / 2 = 14. In
        // widget coordinates the tick runs from (28, 39) down to (35, 46) and up to (48, 32).
        const QPointF points[] = {{icon.left() + 14, icon.top() + 25},
                                  {icon.left() + 21, icon.top() + 32},
                                  {icon.left() + 34, icon.top() + 18}};
        p.drawPolyline(points, 3);
    }
};

// The page's inks are those of the light theme; in the dark theme dark text takes the theme's text colour
// and the greys are lifted, so that nothing disappears into the background.
QColor nameAuthInk(QRgb light)
{
    // The theme is read at the moment of the call, and callers store the result in palettes and
    // style sheets, so a colour already handed out does not follow a later theme change.
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    if (!theme.dark)
        return QColor::fromRgba(light);
    // The match is on the exact light value, alpha included. A new ink used by the page needs its
    // own case here or it takes the default grey.
    switch (light) {
    case 0xFF222222:
    case 0xFF333333:
        return theme.onSurface;
    case 0xFF666666:
        return QColor::fromRgba(0xFFB0B0B0);
    case 0xFFE5E7EB:
        return QColor::fromRgba(0xFF3A3F47);
    case 0xFF9CA3AF:
        return QColor::fromRgba(0xFF6B7280);
    // 0xFF777777 and 0xFF999999 both end here, so the success note, the form note and the
    // placeholders share one grey in the dark theme.
    default:
        return QColor::fromRgba(0xFFA0A0A0);
    }
}

QLabel *nameAuthLabel(const QString &text, int pixelSize, QFont::Weight weight, const QColor &color,
                      QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text keeps QLabel from guessing the format, so characters that look like markup are
    // shown as they are.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

QLineEdit *nameAuthField(const QString &hint, const QString &name, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    field->setFixedHeight(48);
    // The style sheet below draws its own focus border; the native macOS focus ring would appear
    // around it as a second one.
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QFont f = field->font();
    f.setPixelSize(14);
    field->setFont(f);
    // QColor::name() yields "#rrggbb" without alpha, which is enough as these inks are opaque. The
    // three values are passed to one arg() call, which fills %1 to %3 together.
    field->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid %1;border-radius:10px;padding:0 12px;"
                                        "background:transparent;color:%2;}"
                                        "QLineEdit:focus{border:1px solid %3;}")
                             .arg(nameAuthInk(0xFFE5E7EB).name(), nameAuthInk(0xFF333333).name(),
                                  nameAuthInk(0xFF9CA3AF).name()));
    QPalette pal = field->palette();
    pal.setColor(QPalette::PlaceholderText, nameAuthInk(0xFF999999));
    field->setPalette(pal);
    return field;
}

// The verdict of an object in the reply data.
std::optional<bool> nameAuthMapVerdict(const Json &map)
{
    // "verified" takes precedence, and "status" is looked at only when "verified" is absent or of
    // another type, such as null or a fraction. So {"verified": 0, "status": "PASS"} gives false.
    // The contains() test is needed because at() throws on a missing key.
    const Json verified = map.contains("verified") ? map.at("verified") : Json();
    if (verified.is_boolean())
        return verified.get<bool>();
    // Only 1 means verified; 0, 2 or -1 give a definite false rather than no verdict.
    if (verified.is_number_integer())
        return verified.get<std::int64_t>() == 1;
    // Text always settles the matter here: "1" and "TRUE" are true, while any other text, the
    // empty one included, is false and "status" is not consulted.
    if (verified.is_string()) {
        const QString text = QString::fromStdString(verified.get_ref<const std::string &>());
        return text == QLatin1String("1") || text.toLower() == QLatin1String("true");
    }
    // A textual status can confirm but never deny: exactly "PASS" is true, while "pass" or another
    // word leaves the verdict open. A numeric status does decide both ways, with 1 as true.
    const Json status = map.contains("status") ? map.at("status") : Json();
    if (status.is_string()) {
        if (status.get_ref<const std::string &>() == "PASS")
            return true;
        return std::nullopt;
    }
    if (status.is_number_integer())
        return status.get<std::int64_t>() == 1;
    return std::nullopt;
}

// The reply data as an object: a map as it is, or a text that holds one.
std::optional<Json> nameAuthDataObject(const Json &data)
{
    if (data.is_object())
        return data;
    if (!data.is_string() || data.get_ref<const std::string &>().empty())
        return std::nullopt;
    // The text must parse to an object. "{\"status\":1}" is accepted, while "1" or "[1]" may be
    // valid JSON but yields nothing.
    std::optional<Json> decoded =
        json_util::parse(QString::fromStdString(data.get_ref<const std::string &>()));
    if (decoded && decoded->is_object())
        return decoded;
    return std::nullopt;
}

} // namespace

NameAuthView::NameAuthView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NameAuthView"));
    setAutoFillBackground(true);
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.card);
    setPalette(pal);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_navBar = new FNavBar(S::current()->set_authentication(), this);
    page->addWidget(m_navBar);
    // The views are built without a parent and become children of this page when the layout takes
    // them. Both have stretch 1, and since a hidden widget takes no room in the layout, the
    // visible one fills the space under the bar.
    m_form = buildForm();
    page->addWidget(m_form, 1);
    m_success = _buildSuccessView();
    page->addWidget(m_success, 1);

    // Connected only after m_form and m_success exist, because rebuild() dereferences both.
    connect(&UserInfoVm::instance(), &UserInfoVm::changed, this, &NameAuthView::rebuild);
    // Shows the flag already known before the refresh starts, so the page has a definite state
    // while the service is being asked.
    rebuild();
    startDetached(_refreshAuthStatus(), "NameAuthView._refreshAuthStatus");
}

QWidget *NameAuthView::buildForm()
{
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 30);
    column->setSpacing(0);
    const QColor labelColor = nameAuthInk(0xFF666666);
    column->addWidget(nameAuthLabel(S::current()->name_auth_name(), 16, QFont::Medium, labelColor, content));
    column->addSpacing(8);
    m_name = nameAuthField(S::current()->pay_card_name_missing(), QStringLiteral("nameAuthName"), content);
    column->addWidget(m_name);
    column->addSpacing(16);
    column->addWidget(nameAuthLabel(S::current()->name_auth_id(), 16, QFont::Medium, labelColor, content));
    column->addSpacing(8);
    m_id = nameAuthField(S::current()->name_auth_id_hint(), QStringLiteral("nameAuthIdCard"), content);
    column->addWidget(m_id);
    column->addSpacing(8);
    QLabel *note =
        nameAuthLabel(S::current()->name_auth_id_note(), 14, QFont::Normal, nameAuthInk(0xFF999999), content);
    note->setObjectName(QStringLiteral("nameAuthNote"));
    column->addWidget(note);
    column->addSpacing(28);
    m_submit = new QPushButton(S::current()->submit(), content);
    m_submit->setObjectName(QStringLiteral("nameAuthSubmit"));
    m_submit->setCursor(Qt::PointingHandCursor);
    m_submit->setFixedHeight(46);
    // Keeps Return from pressing this button by default inside a dialog; Return submits through
    // the number field's own connection below.
    m_submit->setAutoDefault(false);
    QFont f = m_submit->font();
    f.setPixelSize(15);
    f.setWeight(QFont::Medium);
    m_submit->setFont(f);
    // darker(112) divides the colour's brightness by 1.12, so the blue's 255 drops to about 228
    // while the button is pressed.
    m_submit->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:10px;}"
                       "QPushButton:pressed{background:%2;}")
            .arg(kNameAuthPrimary.name(), kNameAuthPrimary.darker(112).name()));
    column->addWidget(m_submit);
    column->addStretch(1);

    // The button stays enabled during a request, so repeated clicks and Return presses all reach
    // _submit(), which drops them while m_submitting is set.
    connect(m_submit, &QPushButton::clicked, this,
            [this] { startDetached(_submit(), "NameAuthView._submit"); });
    connect(m_id, &QLineEdit::returnPressed, this,
            [this] { startDetached(_submit(), "NameAuthView._submit"); });

    auto *region = new DesktopScrollRegion([content](QWidget *, QScrollBar *) {
        auto *area = new QScrollArea;
        area->setFrameShape(QFrame::NoFrame);
        // Lets the content follow the viewport's width, so the fields stretch and the labels wrap
        // instead of keeping their size hint.
        area->setWidgetResizable(true);
        area->viewport()->setAutoFillBackground(false);
        // setWidget() makes the scroll area the owner of the content, which was created without a
        // parent.
        area->setWidget(content);
        return area;
    });
    region->setObjectName(QStringLiteral("nameAuthForm"));
    return region;
}

QWidget *NameAuthView::_buildSuccessView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("nameAuthSuccess"));
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(0);
    // This stretch and the equal one at the end split the spare height, which holds the badge and
    // texts in the vertical middle.
    column->addStretch(1);
    column->addWidget(new NameAuthCheckBadge(view), 0, Qt::AlignHCenter);
    column->addSpacing(18);
    QLabel *title =
        nameAuthLabel(S::current()->name_auth_done(), 20, QFont::DemiBold, nameAuthInk(0xFF222222), view);
    title->setObjectName(QStringLiteral("nameAuthSuccessTitle"));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addSpacing(8);
    QLabel *text =
        nameAuthLabel(S::current()->name_auth_done_note(), 14, QFont::Normal, nameAuthInk(0xFF777777), view);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    column->addStretch(1);
    return view;
}

// Hides and shows the two prepared views instead of recreating them, so it can run any number of
// times and text already typed survives in the fields.
void NameAuthView::rebuild()
{
    const bool authed = _isAuthed();
    m_form->setVisible(!authed);
    m_success->setVisible(authed);
}

bool NameAuthView::_isAuthed()
{
    return UserInfoVm::instance().currentUser().realNameAuthenticationFlag == true;
}

// Looks at length and characters only. Seventeen digits followed by "x" pass, as do the same with
// spaces around them; sixteen digits fail, and so does an "X" anywhere but in last place.
bool NameAuthView::_isValidIdCard(const QString &text)
{
    static const QRegularExpression fifteen(QStringLiteral("^\\d{15}$"));
    static const QRegularExpression eighteen(QStringLiteral("^\\d{17}[\\dXx]$"));
    const QString id = text.trimmed();
    // \d would also take digits of other scripts.
    for (const QChar c : id) {
        if (c.unicode() >= 0x80)
            return false;
    }
    // The length picks the pattern, so an empty text or any length other than 15 and 18 falls
    // through to false.
    if (id.size() == 15)
        return fifteen.match(id).hasMatch();
    if (id.size() == 18)
        return eighteen.match(id).hasMatch();
    return false;
}

// Dispatches on the JSON type of the data. No verdict differs from a definite false in the return
// value, yet _submit() treats both as not passed.
std::optional<bool> NameAuthView::_parseVerifySuccess(const BaseResponse &response)
{
    const Json &data = response.data;
    if (data.is_null())
        return std::nullopt;
    if (data.is_boolean())
        return data.get<bool>();
    if (data.is_number_integer())
        return data.get<std::int64_t>() == 1;
    if (data.is_object())
        return nameAuthMapVerdict(data);
    // A text counts only as a wrapper for an object, so the bare data "true" or "1" gives no
    // verdict, although the same text under "verified" inside an object would be true.
    if (data.is_string()) {
        const std::optional<Json> map = nameAuthDataObject(data);
        return map ? nameAuthMapVerdict(*map) : std::nullopt;
    }
    return std::nullopt;
}

QString NameAuthView::_parseVerifyMessage(const BaseResponse &response)
{
    // An absent message is no message (its text form "null" is not one, nor the reason phrase that stands
    // in for it).
    if (const QString message = response.serviceMsg(); !message.isEmpty())
        return message;
    const std::optional<Json> map = nameAuthDataObject(response.data);
    if (!map)
        return QString();
    // The order of the keys is their priority: "msg" is asked for only when "message" has no text
    // form, and "verifyMsg" last.
    for (const char *key : {"message", "msg", "verifyMsg"}) {
        if (std::optional<QString> text = json_util::textForm(*map, key))
            return *text;
    }
    return QString();
}

QCoro::Task<void> NameAuthView::_refreshAuthStatus()
{
    // The coroutine's `this` does not keep the page alive; the pointer turns null if the page is
    // deleted during the wait, and no member may be touched then.
    QPointer<NameAuthView> self(this);
    auto refreshing = UserInfoVm::instance().refreshRealNameAuthenticationFlag(); // docs/coroutines.md
    co_await std::move(refreshing);
    if (self)
        self->rebuild();
}

QCoro::Task<void> NameAuthView::_submit()
{
    if (m_submitting)
        co_return;
    const QString name = m_name->text().trimmed();
    // Upper case makes a final "x" go out as "X", so the service gets one spelling whichever the
    // user typed.
    const QString id = m_id->text().trimmed().toUpper();
    if (name.isEmpty()) {
        TextToast::show(this, S::current()->pay_card_name_missing());
        co_return;
    }
    if (!_isValidIdCard(id)) {
        TextToast::show(this, S::current()->name_auth_bad_id());
        co_return;
    }
    // Set only after the local checks, so their early returns have nothing to undo.
    m_submitting = true;
    QPointer<NameAuthView> self(this);
    auto verifying = ApiMyInfo::instance().realNameAuthByTwoElement(name, id); // docs/coroutines.md
    const BaseResponse response = co_await std::move(verifying);
    // This test must come before the next line, which writes to a member of the page.
    if (!self)
        co_return;
    // Cleared before the reply is judged, so the user can submit again after a refusal.
    m_submitting = false;
    if (response.isSuccess()) {
        // Comparing the optional with true demands an explicit pass: a successful reply with
        // {"status": "PASS"} goes on, one with {"status": "WAIT"} or null data does not.
        if (_parseVerifySuccess(response) == true) {
            TextToast::show(this, S::current()->name_auth_passed());
            // The flag has to be stored before rebuild(), which reads it back from UserInfoVm to
            // choose the view.
            UserInfoVm::instance().updateRealNameAuthenticationFlag(true);
            rebuild();
            co_return;
        }
        const QString message = _parseVerifyMessage(response);
        TextToast::show(this, message.isEmpty() ? S::current()->name_auth_not_passed() : message);
        co_return;
    }
    // The request itself did not succeed here, so the fallback text differs from the one for a
    // reply that came through without a pass.
    const QString message = _parseVerifyMessage(response);
    TextToast::show(this, message.isEmpty() ? S::current()->name_auth_failed() : message);
}
