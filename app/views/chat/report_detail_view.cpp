/*
 * Builds the report form and sends it. The inputs live in m_reasons, m_scene and m_evidence:
 * choosing a scene or category, or picking evidence, writes the state first and then calls the
 * matching refresh method, which restyles the widgets from it. submit() reads the same state,
 * uploads the pictures if there are some, then sends the report with their addresses. Both
 * coroutines can outlast the page, so they hold it through a QPointer while waiting for the viewer
 * or the service.
 */
#include "app/views/chat/report_detail_view.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "app/api/api_chat.h"
#include "app/components/picture_strip.h"
#include "app/provider/user_info_vm.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/styles/font_scale.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/text_characters.h"
#include "app/views/auth/widgets/pill_button.h"
#include "app/views/chat/chat_look_record.h"
#include "app/views/message/session_entity.h"
#include "l10n/s.h"

namespace {

const QColor kDetailRed(0xFF, 0x3B, 0x30);
const QColor kDetailGrey(0x99, 0x99, 0x99);

// Without a theme manager the page counts as light.
bool detailDark()
{
    const ThemeManager *theme = ThemeManager::instance();
    return theme && theme->isDark();
}

QColor detailShade()
{
    return detailDark() ? QColor(0x2A, 0x2F, 0x36) : QColor(0xF5, 0xF6, 0xF8);
}

// Text is shown literally, so a reason containing markup characters is not interpreted as rich
// text. With no colour given, the label keeps the palette it inherits.
QLabel *detailLabel(const QString &text, double base, std::optional<QColor> color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    font_scale::tag(label, base);
    if (color) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, *color);
        label->setPalette(pal);
    }
    return label;
}

// A section title, with a red "*" after it when the part is required.
QWidget *detailTitle(const QString &text, bool required, QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 18, 0, 10);
    layout->setSpacing(2);
    auto *title = detailLabel(text, 15, std::nullopt, line);
    // Wrapping is off and the stretch below takes the spare width, which keeps the star right
    // beside the title.
    title->setWordWrap(false);
    layout->addWidget(title);
    if (required)
        layout->addWidget(detailLabel(QStringLiteral("*"), 15, kDetailRed, line));
    layout->addStretch(1);
    return line;
}

// A choice (scene tile or sub-category chip) painted chosen or not.
void styleChoice(QToolButton *button, bool chosen, bool outlined)
{
    // A chosen tile gets accent text on a tinted background, while a chosen outlined chip keeps
    // the plain shade and gets an accent border. The border is transparent rather than absent in
    // the other cases, so choosing a button does not change its size by a pixel.
    const QString accent = theme_constants::accentColor.name();
    const QString text = chosen ? accent : kDetailGrey.name();
    const QString background = chosen && !outlined
                                   ? (detailDark() ? QStringLiteral("#1B2B45") : QStringLiteral("#E6EFFF"))
                                   : detailShade().name();
    const QString border = outlined && chosen ? accent : QStringLiteral("transparent");
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %3; "
                                         "border-radius: 6px; padding: 8px 10px; }")
                              .arg(background, text, border));
}

} // namespace

ReportDetailView::ReportDetailView(QList<ReportEntity> reasons, std::int64_t reportType, QString targetId,
                                   std::optional<QString> evidenceIds, std::optional<QString> targetName,
                                   QWidget *parent)
    : SettingsScrollPage(S::current()->contact_report(), QMargins(15, 6, 15, 24), parent),
      m_reasons(std::move(reasons)), m_reportType(reportType), m_targetId(std::move(targetId)),
      m_targetName(std::move(targetName)), m_evidence(evidenceIds.value_or(QString()))
{
    setObjectName(QStringLiteral("ReportDetailView"));
    // Kind 0 gets no scene tiles, so its scene is fixed here. Left unset, refreshScene() would
    // hide the evidence row and the user could not reach the viewer.
    if (m_reportType == 0)
        m_scene = kSceneMessages;
    // Evidence handed in by the opener also selects the messages scene, so a group report starts
    // with its evidence row visible. The ids are joined by commas: "a,b,c" counts as 3. The empty
    // check must come first, because splitting an empty string still yields one entry and would
    // count as 1.
    if (!m_evidence.isEmpty()) {
        m_evidenceCount = int(m_evidence.split(QLatin1Char(',')).size());
        m_scene = kSceneMessages;
    }
    const ReportEntity *reason = selectedReason();

    column()->addWidget(detailLabel(S::current()->reason_reporting() + QStringLiteral(": ") +
                                        (reason ? report_reasons::shown(reason->title) : QString()),
                                    16, std::nullopt, content()));
    // m_explanation stays null when the reason has no text, so explanationBox() can return null.
    if (reason && !reason->content.isEmpty()) {
        m_explanation = detailLabel(report_reasons::shown(reason->content), 13, kDetailGrey, content());
        m_explanation->setContentsMargins(10, 8, 10, 8);
        m_explanation->setAutoFillBackground(true);
        QPalette pal = m_explanation->palette();
        pal.setColor(QPalette::Window, detailShade());
        m_explanation->setPalette(pal);
        column()->addSpacing(10);
        column()->addWidget(m_explanation);
    }

    // Without evidence a group report starts with no scene: no tile is marked and the evidence row
    // stays hidden until the messages tile is chosen.
    if (m_reportType == 2) {
        column()->addWidget(detailTitle(S::current()->reason_scene(), true, content()));
        auto *tiles = new QWidget(content());
        auto *tileLayout = new QHBoxLayout(tiles);
        tileLayout->setContentsMargins(0, 0, 0, 0);
        tileLayout->setSpacing(10);
        const QStringList names{S::current()->reason_scene_hint_1(), S::current()->reason_scene_hint_2(),
                                S::current()->reason_scene_hint_3()};
        for (int i = 0; i < names.size(); ++i) {
            auto *tile = new QToolButton(tiles);
            tile->setText(names.at(i));
            tile->setCursor(Qt::PointingHandCursor);
            tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            tile->setMinimumHeight(44);
            tileLayout->addWidget(tile, 1);
            m_sceneTiles.append(tile);
            // Scenes count from 1 and tiles from 0, so the first tile chooses kSceneMessages.
            connect(tile, &QToolButton::clicked, this, [this, i] { chooseScene(i + 1); });
        }
        column()->addWidget(tiles);
    }

    m_evidenceTitle = detailTitle(S::current()->reason_chat_evidence(), true, content());
    column()->addWidget(m_evidenceTitle);
    m_evidenceRow = new QWidget(content());
    m_evidenceRow->setObjectName(QStringLiteral("reportEvidence"));
    m_evidenceRow->setCursor(Qt::PointingHandCursor);
    m_evidenceRow->setAutoFillBackground(true);
    QPalette rowPal = m_evidenceRow->palette();
    rowPal.setColor(QPalette::Window, detailShade());
    m_evidenceRow->setPalette(rowPal);
    // A plain QWidget has no clicked signal; eventFilter() turns a left-button release on the row
    // into pickEvidence().
    m_evidenceRow->installEventFilter(this);
    auto *rowLayout = new QHBoxLayout(m_evidenceRow);
    rowLayout->setContentsMargins(12, 12, 12, 12);
    m_evidenceLabel = detailLabel(QString(), 14, std::nullopt, m_evidenceRow);
    rowLayout->addWidget(m_evidenceLabel, 1);
    rowLayout->addWidget(detailLabel(QStringLiteral("›"), 18, kDetailGrey, m_evidenceRow));
    column()->addWidget(m_evidenceRow);

    // The chips are made in the order of the reason's categories. chooseCategory() and
    // refreshCategories() rely on a chip's position being its category's index.
    if (reason && reason->category && !reason->category->isEmpty()) {
        column()->addWidget(
            detailTitle(S::current()->reason_select_secondary_classification(), false, content()));
        auto *chips = new QWidget(content());
        auto *chipLayout = new QGridLayout(chips);
        chipLayout->setContentsMargins(0, 0, 0, 0);
        chipLayout->setSpacing(10);
        for (int i = 0; i < reason->category->size(); ++i) {
            auto *chip = new QToolButton(chips);
            chip->setText(report_reasons::shown(reason->category->at(i).title));
            chip->setCursor(Qt::PointingHandCursor);
            chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            // Three chips to a line: index 4 lands in row 1, column 1.
            chipLayout->addWidget(chip, i / 3, i % 3);
            m_chips.append(chip);
            connect(chip, &QToolButton::clicked, this, [this, i] { chooseCategory(i); });
        }
        column()->addWidget(chips);
    }

    column()->addWidget(detailTitle(S::current()->reason_describe(), false, content()));
    column()->addWidget(detailLabel(S::current()->reason_describe_detail(), 13, kDetailGrey, content()));
    auto *box = new QWidget(content());
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 10, 0, 0);
    boxLayout->setSpacing(4);
    m_description = new QPlainTextEdit(box);
    m_description->setPlaceholderText(S::current()->reason_describe_detail_hint());
    m_description->setFixedHeight(120);
    boxLayout->addWidget(m_description);
    m_counter = detailLabel(QStringLiteral("0/%1").arg(kDescriptionMax), 12, kDetailGrey, box);
    m_counter->setWordWrap(false);
    boxLayout->addWidget(m_counter, 0, Qt::AlignRight);
    column()->addWidget(box);
    connect(m_description, &QPlainTextEdit::textChanged, this, &ReportDetailView::onDescriptionChanged);

    column()->addWidget(detailTitle(S::current()->reason_image_submit(), false, content()));
    m_pictures = new PictureStrip(kPicturesMax, QStringLiteral("report"), content());
    m_pictures->setRemoveMarkColor(kDetailRed);
    column()->addWidget(m_pictures);

    auto *submitBox = new QWidget(content());
    auto *submitLayout = new QVBoxLayout(submitBox);
    submitLayout->setContentsMargins(0, 30, 0, 0);
    m_submit = new PillButton(S::current()->submit(), submitBox);
    m_submit->setColor(theme_constants::accentColor);
    submitLayout->addWidget(m_submit);
    column()->addWidget(submitBox);
    column()->addStretch(1);
    // A slot cannot await, so the coroutine is started detached; its outcome is reported through
    // submitFinished.
    connect(m_submit, &QAbstractButton::clicked, this, [this] { startDetached(submit(), "report submit"); });

    // These come last because they use the tiles, the evidence row and the chips without null
    // checks.
    refreshScene();
    refreshEvidence();
    refreshCategories();
}

// Returns the first checked reason as a pointer into m_reasons, or null when none is checked.
// Callers have to allow for null.
const ReportEntity *ReportDetailView::selectedReason() const
{
    for (const ReportEntity &reason : m_reasons)
        if (reason.check)
            return &reason;
    return nullptr;
}

// Takes the scene number, not the list position: scene 1 is the tile at 0. Reports without tiles
// get null for every scene.
QToolButton *ReportDetailView::sceneTile(int scene) const
{
    return scene >= 1 && scene <= m_sceneTiles.size() ? m_sceneTiles.at(scene - 1) : nullptr;
}

QToolButton *ReportDetailView::categoryChip(int index) const
{
    return index >= 0 && index < m_chips.size() ? m_chips.at(index) : nullptr;
}

void ReportDetailView::chooseScene(int scene)
{
    // A number outside 1 to 3 leaves the current scene as it was.
    if (scene < kSceneMessages || scene > kSceneOther)
        return;
    m_scene = scene;
    refreshScene();
}

void ReportDetailView::chooseCategory(int index)
{
    for (ReportEntity &reason : m_reasons) {
        // Only the checked reason is touched, and a bad index skips it before anything is cleared,
        // so the earlier choice survives.
        if (!reason.check || !reason.category || index < 0 || index >= reason.category->size())
            continue;
        // Clearing all before setting one keeps at most one category checked. Tapping the chosen
        // chip again leaves it chosen, as there is no toggling off.
        for (ReportCategoryEntity &category : *reason.category)
            category.check = false;
        (*reason.category)[index].check = true;
    }
    refreshCategories();
}

void ReportDetailView::refreshScene()
{
    // An unset m_scene equals no number, so then every tile is painted as not chosen.
    for (int i = 0; i < m_sceneTiles.size(); ++i)
        styleChoice(m_sceneTiles.at(i), m_scene == i + 1, false);
    // Leaving the messages scene only hides the evidence; the ids and their count stay and are
    // still sent.
    const bool evidenceShown = m_scene == kSceneMessages;
    m_evidenceTitle->setVisible(evidenceShown);
    m_evidenceRow->setVisible(evidenceShown);
}

void ReportDetailView::refreshEvidence()
{
    const bool any = m_evidenceCount > 0;
    m_evidenceLabel->setText(any ? S::current()->reason_chat_evidence_count(m_evidenceCount)
                                 : S::current()->reason_chat_evidence_hint());
    QPalette pal = m_evidenceLabel->palette();
    pal.setColor(QPalette::WindowText, any ? ThemeManager::currentTextColor() : kDetailGrey);
    m_evidenceLabel->setPalette(pal);
}

void ReportDetailView::refreshCategories()
{
    const ReportEntity *reason = selectedReason();
    // The lookup by chip index is in range because the chips were built from this same reason, and
    // this page never changes which reason is checked.
    for (int i = 0; i < m_chips.size(); ++i)
        styleChoice(m_chips.at(i), reason && reason->category && reason->category->at(i).check, true);
}

void ReportDetailView::onDescriptionChanged()
{
    const QString text = m_description->toPlainText();
    if (text_characters::count(text) > kDescriptionMax) {
        // Cut by characters as the user sees them: an emoji at the limit stays whole or goes whole.
        const QSignalBlocker blocker(m_description);
        // The blocker stops this replacement from emitting textChanged and entering the slot
        // again. setPlainText puts the cursor at the start, hence the move to the end, so that
        // typing goes on where it was.
        m_description->setPlainText(text_characters::cut(text, kDescriptionMax));
        m_description->moveCursor(QTextCursor::End);
    }
    // The field is read again because the text may just have been cut: pasting 205 characters into
    // an empty field shows 200/200, not 205/200.
    m_counter->setText(QStringLiteral("%1/%2")
                           .arg(text_characters::count(m_description->toPlainText()))
                           .arg(kDescriptionMax));
}

bool ReportDetailView::eventFilter(QObject *watched, QEvent *event)
{
    // Other buttons and other events go on to the base class; returning true ends the handling of
    // a release that opened the viewer.
    if (watched == m_evidenceRow && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        startDetached(pickEvidence(), "report evidence");
        return true;
    }
    return SettingsScrollPage::eventFilter(watched, event);
}

QCoro::Task<void> ReportDetailView::pickEvidence()
{
    // The viewer gets the reported user or group as a conversation, with the report kind as its
    // chat type, along with the ids picked so far.
    SessionEntity conversation;
    conversation.chatType = m_reportType;
    conversation.id = m_targetId;
    conversation.nickName = m_targetName;
    conversation.deleted = false;
    QPointer<ReportDetailView> self(this);
    const std::optional<QVariant> result =
        co_await RouterManager::navigateTo(this, new ChatLookRecord(conversation, 1, m_evidence));
    // The page may have been destroyed while the viewer was open, so no member is touched before
    // this check.
    if (!self)
        co_return;
    const QString picked = result ? result->toString() : QString();
    m_evidence = picked;
    // The ids and their count are set together, since submit() tests only the count and sends only
    // the ids. An empty answer counts as 0, as in the constructor.
    m_evidenceCount = picked.isEmpty() ? 0 : int(picked.split(QLatin1Char(',')).size());
    refreshEvidence();
    emit evidencePicked();
}

// Maps the scene to the code sent with the report. An unset scene is treated as the messages scene
// and gives "4", as does kSceneMessages itself.
QString ReportDetailView::violationType() const
{
    switch (m_scene.value_or(kSceneMessages)) {
    case kSceneProfile:
        return QStringLiteral("2");
    case kSceneOther:
        return QStringLiteral("6");
    default:
        return QStringLiteral("4");
    }
}

QCoro::Task<void> ReportDetailView::submit()
{
    // The path that goes on from here does not suspend before m_submitting is set, so a second
    // press cannot slip in between.
    if (m_submitting)
        co_return;
    // Signing in does not resume the attempt: it ends as not sent, and the user presses submit
    // again.
    if (!UserInfoVm::instance().isSignedIn()) {
        co_await LoginRouter::goToLogin(this);
        emit submitFinished(false);
        co_return;
    }
    // Evidence is asked for in every scene, also when its row is hidden.
    if (m_evidenceCount == 0) {
        IMToast::showDetached(S::current()->reason_chat_evidence_hint());
        emit submitFinished(false);
        co_return;
    }
    const ReportEntity *reason = selectedReason();
    // The category is optional, so this may stay empty. The stored title is sent, not the text
    // that report_reasons::shown() puts on the chip; the reason's title below goes out the same
    // way.
    QString concreteProblem;
    if (reason && reason->category)
        for (const ReportCategoryEntity &category : *reason->category)
            if (category.check)
                concreteProblem = category.title;
    m_submitting = true;
    QPointer<ReportDetailView> self(this);
    QString img;
    if (!m_pictures->pictures().isEmpty()) {
        // Only the addresses the service stored go out, never a local path.
        const qsizetype count = m_pictures->pictures().size();
        // The number of pictures was taken before this wait, so the result is compared with what
        // was uploaded and not with what the strip holds afterwards.
        const BaseResponse uploaded = co_await ApiChat::instance().uploadChatFiles(m_pictures->uploadParts());
        if (!self)
            co_return;
        // A refused upload gives no list at all, which the checks below tell apart from an
        // accepted upload with addresses missing.
        const std::optional<QStringList> urls =
            uploaded.isSuccess() ? PictureStrip::uploadedUrls(uploaded) : std::optional<QStringList>();
        // Three pictures with two addresses back toast the failure here. A refused upload ends the
        // attempt as well, but without a toast from this page.
        if (uploaded.isSuccess() && (!urls || urls->size() != count))
            IMToast::showDetached(S::current()->reason_image_upload_fail());
        if (!urls || urls->size() != count) {
            // Released before the signal, so a listener may start the next attempt from its
            // handler.
            m_submitting = false;
            emit submitFinished(false);
            co_return;
        }
        // Without pictures img stays empty and the report goes out on its own.
        img = urls->join(QLatin1Char(','));
    }
    // The target fills one of the first two arguments by kind: the first for kind 0, the second
    // for kind 2, with the other left empty. The description is read now, so text typed during the
    // upload is included.
    auto sending = ApiChat::instance().reportMessage(
        m_reportType == 0 ? m_targetId : QString(), m_reportType == 2 ? m_targetId : QString(),
        reason ? reason->title : QString(), violationType(), m_evidence, concreteProblem,
        m_description->toPlainText(), img);
    const BaseResponse sent = co_await std::move(sending);
    if (!self)
        co_return;
    // Cleared for both outcomes; after a refusal the page stays open with its inputs and can be
    // sent again.
    m_submitting = false;
    if (!sent.isSuccess()) {
        emit submitFinished(false);
        co_return;
    }
    IMToast::showDetached(S::current()->contact_group_operate_success());
    // Emitted before closing, while listeners can still read the page's state.
    emit submitFinished(true);
    closePage();
}

void ReportDetailView::closePage()
{
    // A page shown outside a navigator has no route to remove and stays as it is.
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this);
}
