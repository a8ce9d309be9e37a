/*
 * Builds the settings page once and then only refreshes the parts that depend on the mode. A click
 * on the main button starts _requestEnable or _requestDisable, which both hand a plan to
 * youthRunPinDialog; the dialog's confirming button runs the plan's coroutine, which calls the
 * service and dismisses the dialog with true on success. That result travels back to
 * youthRunPinDialog, which shows the snack bar and emits dialogClosed. The page itself is redrawn
 * separately, through the service's changed() signal and rebuild(). Because dialog and page can
 * each vanish during a wait, both are held by QPointer.
 */
#include "app/views/my/set/youth_mode_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>

#include "app/components/f_nav_bar.h"
#include "app/desktop/desktop_workspace.h"
#include "app/router/navigator.h"
#include "app/theme/theme_constants.h"
#include "app/utils/detached_task.h"
#include "app/utils/snack_bar.h"
#include "app/views/my/set/youth_mode_dialog.h"
#include "app/views/my/set/youth_mode_icon.h"
#include "app/views/my/set/youth_mode_pin_field.h"
#include "app/views/my/set/youth_mode_service.h"
#include "l10n/s.h"

namespace {

constexpr int kYouthViewColumnWidth = 520;
constexpr std::chrono::milliseconds kYouthSnackDuration{4000};
const QString kYouthGreyText = QStringLiteral("#8A9099");

// Takes the page because the choice of navigator depends on where the page sits.
NavigatorDialogOptions youthModalOptions(const QWidget *page)
{
    NavigatorDialogOptions options;
    options.useRootNavigator = desktop_workspace::useRootNavigator(page);
    // Only its own actions close it: a stray click must not lose a half-typed PIN.
    options.barrierDismissible = false;
    return options;
}

// "开启" of the PIN dialog: the form is checked here, before the service sees the PIN.
QCoro::Task<void> youthConfirmEnable(QPointer<YouthModeDialog> dialog)
{
    // The dialog can be used unchecked up to the first co_await, since this runs from a click on
    // its own button; after that it has to be tested.
    const QList<YouthModePinField *> fields = dialog->pinFields();
    const QString pin = fields.at(0)->text();
    const QString repeat = fields.at(1)->text();
    // The format is checked before the repeat, so "12" typed twice gets the digits hint, while
    // "1234" and "1235" get the mismatch text. Both leave the dialog open for another try.
    if (!YouthModeService::_isValidPin(pin)) {
        dialog->setError(S::current()->youth_pin_digits_hint());
        co_return;
    }
    if (repeat != pin) {
        dialog->setError(S::current()->youth_pin_mismatch());
        co_return;
    }
    // The confirming button is the last action youthRunPinDialog adds. It is disabled during the
    // call so that a second click cannot start a second one, and as it goes away with the dialog,
    // it is touched later only if the dialog still exists.
    QPushButton *confirm = dialog->actions().constLast();
    confirm->setEnabled(false);
    try {
        auto enabling = YouthModeService::instance().enable(pin);
        co_await std::move(enabling);
    } catch (...) {
        // The dialog stays open as it was; the failure goes to the error report.
        if (dialog)
            confirm->setEnabled(true);
        throw;
    }
    // The true value is what youthRunPinDialog reads as confirmed.
    if (dialog)
        dialog->dismiss(QVariant(true));
}

// Has no form check of its own: an empty or short PIN simply fails to match in the service and
// gets the same "wrong" text as any other. A failing store is different: it arrives as an
// exception, re-enables the button and passes on to the detached task's handling.
QCoro::Task<void> youthConfirmDisable(QPointer<YouthModeDialog> dialog)
{
    const QString pin = dialog->pinFields().at(0)->text();
    QPushButton *confirm = dialog->actions().constLast();
    confirm->setEnabled(false);
    bool disabled = false;
    try {
        auto disabling = YouthModeService::instance().disable(pin);
        disabled = co_await std::move(disabling);
    } catch (...) {
        if (dialog)
            confirm->setEnabled(true);
        throw;
    }
    // The mode may be off by now even though the dialog is gone; the page learns that from
    // changed(), so nothing is left to do here.
    if (!dialog)
        co_return;
    // Needed for the refused PIN: the dialog stays open and the guardian can correct the entry and
    // confirm again.
    confirm->setEnabled(true);
    if (disabled)
        dialog->dismiss(QVariant(true));
    else
        dialog->setError(S::current()->youth_pin_wrong());
}

// QLabel guesses the format by default and would render text that looks like markup; plain text
// shows it as written.
QLabel *youthPlainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Builds one row of icon, title and wrapped description, closed by a hairline. The row is a child
// of `parent`, but the caller still has to add it to a layout.
QWidget *youthBuildRule(YouthModeIcon::Kind icon, const QString &title, const QString &description,
                        QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("youthModeRule"));
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *line = new QHBoxLayout;
    line->setContentsMargins(4, 12, 4, 12);
    line->setSpacing(14);
    // Aligned to the top so the icon stays beside the title when the description wraps over
    // several lines.
    line->addWidget(new YouthModeIcon(icon, 24, theme_constants::accentColor, row), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *titleLabel = youthPlainLabel(title, row);
    titleLabel->setObjectName(QStringLiteral("youthModeRuleTitle"));
    QFont titleFont = titleLabel->font();
    titleFont.setPixelSize(15);
    titleFont.setBold(true);
    titleLabel->setFont(titleFont);
    auto *descriptionLabel = youthPlainLabel(description, row);
    descriptionLabel->setObjectName(QStringLiteral("youthModeRuleDescription"));
    descriptionLabel->setWordWrap(true);
    descriptionLabel->setStyleSheet(QStringLiteral("color:%1;font-size:13px;").arg(kYouthGreyText));
    texts->addWidget(titleLabel);
    texts->addWidget(descriptionLabel);
    // The stretch gives the texts all the width the icon leaves, which is what the description
    // wraps to.
    line->addLayout(texts, 1);
    column->addLayout(line);
    auto *hairline = new QFrame(row);
    hairline->setFixedHeight(1);
    hairline->setStyleSheet(QStringLiteral("background:rgba(128,128,128,50);border:none;"));
    column->addWidget(hairline);
    return row;
}

} // namespace

// The order matters: the constructor pairs each entry with an icon by position. The time rule
// takes its numbers from the service's constants, 120 minutes and the hours "22" and "06", so the
// text follows a change of the limits.
QList<std::pair<QString, QString>> YouthModeView::rules()
{
    return {
        {S::current()->youth_rule_time(),
         S::current()->youth_rule_time_text(
             YouthModeService::kDailyLimitMinutes,
             S::current()->youth_rest_window(
                 QString::number(YouthModeService::kRestStartHour),
                 QStringLiteral("%1").arg(YouthModeService::kRestEndHour, 2, 10, QLatin1Char('0'))))},
        {S::current()->youth_rule_content(), S::current()->youth_rule_content_text()},
        {S::current()->youth_rule_spending(), S::current()->youth_rule_spending_text()},
        {S::current()->youth_rule_social(), S::current()->youth_rule_social_text()},
    };
}

// Lays out the parts that never change and leaves headline, status and main button without text;
// rebuild() fills these in, so it has to run before the page is seen.
YouthModeView::YouthModeView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("YouthModeView"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new FNavBar(S::current()->youth_mode_title(), this));

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body follow the viewport's width, so long texts wrap inside the column.
    scroll->setWidgetResizable(true);
    auto *body = new QWidget(scroll);
    auto *bodyLayout = new QHBoxLayout(body);
    bodyLayout->setContentsMargins(24, 28, 24, 28);
    auto *column = new QWidget(body);
    column->setMaximumWidth(kYouthViewColumnWidth);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    m_shield =
        new YouthModeIcon(YouthModeIcon::Kind::shieldOutlined, 64, theme_constants::accentColor, column);
    m_shield->setObjectName(QStringLiteral("youthModeShield"));
    layout->addWidget(m_shield, 0, Qt::AlignHCenter);

    m_headline = youthPlainLabel(QString(), column);
    m_headline->setObjectName(QStringLiteral("youthModeHeadline"));
    m_headline->setAlignment(Qt::AlignCenter);
    QFont headlineFont = m_headline->font();
    headlineFont.setPixelSize(20);
    headlineFont.setBold(true);
    m_headline->setFont(headlineFont);
    layout->addWidget(m_headline);

    m_status = youthPlainLabel(QString(), column);
    m_status->setObjectName(QStringLiteral("youthModeStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    m_status->setStyleSheet(QStringLiteral("color:%1;font-size:14px;").arg(kYouthGreyText));
    layout->addWidget(m_status);
    layout->addSpacing(12);

    // Parallel to rules(): the loop runs over the rules and indexes this array, so a rule added
    // there needs its icon here at the same position, or the index runs past the end.
    const YouthModeIcon::Kind icons[] = {YouthModeIcon::Kind::clock, YouthModeIcon::Kind::eyeOff,
                                         YouthModeIcon::Kind::payments, YouthModeIcon::Kind::phoneOff};
    const auto ruleTexts = rules();
    for (int i = 0; i < ruleTexts.size(); ++i)
        layout->addWidget(youthBuildRule(icons[i], ruleTexts[i].first, ruleTexts[i].second, column));
    layout->addSpacing(20);

    m_mainButton = new QPushButton(column);
    m_mainButton->setObjectName(QStringLiteral("youthModeMainButton"));
    m_mainButton->setFixedHeight(48);
    m_mainButton->setCursor(Qt::PointingHandCursor);
    // Keeps the Enter key from pressing the switch should the page sit inside a QDialog.
    m_mainButton->setAutoDefault(false);
    layout->addWidget(m_mainButton);

    auto *footnote = youthPlainLabel(S::current()->youth_mode_off_note(), column);
    footnote->setObjectName(QStringLiteral("youthModeFootnote"));
    footnote->setAlignment(Qt::AlignCenter);
    footnote->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(kYouthGreyText));
    layout->addWidget(footnote);
    layout->addStretch(1);

    // The 1:100:1 stretches give the column nearly all the width until it meets its maximum of
    // 520; what is left then goes equally to both sides and centres it. With 1000 pixels inside
    // the margins, about 240 remain on each side.
    bodyLayout->addStretch(1);
    bodyLayout->addWidget(column, 100);
    bodyLayout->addStretch(1);
    scroll->setWidget(body);
    page->addWidget(scroll, 1);

    // The mode is read at the click, so the button acts on the present state and not on the one it
    // was built with.
    connect(m_mainButton, &QPushButton::clicked, this, [this] {
        if (YouthModeService::instance().enabled())
            startDetached(_requestDisable(), "YouthModeView::_requestDisable");
        else
            startDetached(_requestEnable(), "YouthModeView::_requestEnable");
    });
    // The page is the receiver, so Qt drops the connection when the page is destroyed while the
    // service lives on.
    connect(&YouthModeService::instance(), &YouthModeService::changed, this, &YouthModeView::rebuild);
    // Before the load this shows the service's defaults, the mode being off; the block below
    // corrects it.
    rebuild();
    // The page may be the first to need the state (it is loaded at start-up in the app).
    if (!YouthModeService::instance().isInitialized()) {
        QPointer<YouthModeView> self(this);
        // The view is passed as a parameter and not captured: a coroutine keeps its parameters in
        // its frame, but captures live in the lambda object, which is gone once the constructor
        // returns. The explicit rebuild is needed because initialize() does not emit changed().
        auto load = [](QPointer<YouthModeView> view) -> QCoro::Task<void> {
            auto loading = YouthModeService::instance().initialize();
            co_await std::move(loading);
            if (view)
                view->rebuild();
        };
        startDetached(load(self), "YouthModeView: load the youth-mode state");
    }
}

// Reads everything from the service anew and keeps no copy. With 3700 s used, the status shows 62
// minutes used and 58 remaining; it stands still between two notifications, as no timer of the
// page refreshes it.
void YouthModeView::rebuild()
{
    const YouthModeService &service = YouthModeService::instance();
    const bool on = service.enabled();
    m_shield->setKind(on ? YouthModeIcon::Kind::shieldFilled : YouthModeIcon::Kind::shieldOutlined);
    m_headline->setText(on ? S::current()->youth_mode_on() : S::current()->youth_mode_pitch());
    m_status->setText(on ? S::current()->youth_usage_today(service.usedMinutes(), service.remainingMinutes())
                         : S::current()->youth_mode_on_effect());
    m_mainButton->setText(on ? S::current()->youth_mode_disable() : S::current()->youth_mode_enable());
    // Turning off is drawn as a quiet outlined button, turning on as the filled main action.
    m_mainButton->setStyleSheet(
        on ? QStringLiteral("QPushButton{background:white;color:#E53935;border:1px solid #C9CED6;"
                            "border-radius:8px;font-size:16px;}"
                            "QPushButton:pressed{background:#F4F5F7;}")
           : QStringLiteral("QPushButton{background:#0063FF;color:white;border:none;border-radius:8px;"
                            "font-size:16px;}"
                            "QPushButton:pressed{background:#0052D6;}"));
}

namespace {

// One of the page's two PIN dialogs: what it asks, and what its confirming button runs.
struct YouthPinDialogPlan {
    QString title;
    QString objectName;
    // One PIN field is made per hint, in this order. The confirm function reads the fields by
    // index, so its expectations and this list must agree.
    QStringList hints;
    QString confirmText;
    // Runs detached at each click on the confirming button; it must dismiss the dialog with true
    // itself, or set an error and leave it open.
    QCoro::Task<void> (*confirm)(QPointer<YouthModeDialog>);
    // Only the pointer is kept and handed on at each click, so it has to outlive the dialog; the
    // string literals used below do.
    const char *confirmTag;
    QString doneSnack;
};

} // namespace

// Shows the dialog (one at a time) and, once it closes confirmed, the snack bar.
static QCoro::Task<void> youthRunPinDialog(YouthModeView *view, bool &open, YouthPinDialogPlan plan)
{
    // `open` refers to the page's m_dialogOpen, shared by both requests, so neither dialog can
    // open over the other. A call turned away here emits no signal.
    if (open)
        co_return;
    open = true;
    QPointer<YouthModeView> self(view);
    auto *dialog = new YouthModeDialog(plan.title);
    dialog->setObjectName(plan.objectName);
    for (const QString &hint : std::as_const(plan.hints))
        dialog->addPinField(hint);
    // Cancel first, confirm last: the confirm functions find their button with constLast().
    QPushButton *cancel = dialog->addAction(S::current()->cancel());
    QPushButton *confirm = dialog->addAction(plan.confirmText);
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->dismiss(QVariant(false)); });
    QObject::connect(confirm, &QPushButton::clicked, dialog,
                     [dialog, run = plan.confirm, tag = plan.confirmTag] {
                         startDetached(run(QPointer<YouthModeDialog>(dialog)), tag);
                     });
    auto shown = Navigator::showDialog(view, dialog, youthModalOptions(view)); // docs/coroutines.md
    // Emitted between showing and awaiting, so a listener gets the dialog while it is still open.
    emit view->dialogShown(dialog);
    const std::optional<QVariant> result = co_await std::move(shown);
    // Has to precede any use of `open`, which is a reference into the page and dangles once the
    // page is gone.
    if (!self)
        co_return;
    open = false;
    // A dialog closed without a result counts as cancelled, just like an explicit false.
    const bool confirmed = result && result->toBool();
    if (confirmed)
        SnackBar::show(plan.doneSnack, kYouthSnackDuration);
    // Comes after `open` is cleared, so a listener may request the next dialog straight away.
    emit self->dialogClosed(confirmed);
}

// Not a coroutine itself: it returns the runner's task. The first hint is for the new PIN and the
// second for its repeat, matching at(0) and at(1) in youthConfirmEnable.
QCoro::Task<void> YouthModeView::_requestEnable()
{
    return youthRunPinDialog(this, m_dialogOpen,
                             {S::current()->youth_pin_set_title(),
                              QStringLiteral("youthModeEnableDialog"),
                              {S::current()->youth_pin_hint(), S::current()->youth_pin_again()},
                              S::current()->youth_enable(),
                              youthConfirmEnable,
                              "YouthModeView: enable",
                              S::current()->youth_mode_on()});
}

// One hint only, since youthConfirmDisable reads a single field and leaves the comparison to the
// service.
QCoro::Task<void> YouthModeView::_requestDisable()
{
    return youthRunPinDialog(this, m_dialogOpen,
                             {S::current()->youth_pin_verify_title(),
                              QStringLiteral("youthModeDisableDialog"),
                              {S::current()->youth_pin_enter()},
                              S::current()->youth_disable(),
                              youthConfirmDisable,
                              "YouthModeView: disable",
                              S::current()->youth_mode_off()});
}
