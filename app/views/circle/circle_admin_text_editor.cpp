/*
 * Loads one text field of a circle into a length-limited box and saves it through a function given
 * at construction. The constructor builds the page with the box hidden and starts load(), which
 * fetches the circle, fills the box and reveals it. Each edit goes through onChanged(), which cuts
 * the text to the limit and keeps m_text and the counter in step. publish() sends m_text, not the
 * box's content, and closes the page on success. The two subclasses supply only the title, the
 * field's name and the save call.
 */
#include "app/views/circle/circle_admin_text_editor.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/components/spin_kit_circle.h"
#include "app/dynamics/api_dynamics.h"
#include "app/router/navigator.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/views/contact/utils/contact_page_kit.h"
#include "app/views/uzone/api_circle.h"
#include "l10n/s.h"

namespace circle_admin_text_editor {

// The first `count` characters of `text`, never splitting a surrogate pair.
QString firstCharacters(const QString &text, int count)
{
    // `units` counts UTF-16 units while `n` counts characters. With a count of 2 and the text "a",
    // a surrogate pair, "b", `units` goes to 1 and then 3, so the pair is kept whole.
    int units = 0;
    for (int n = 0; n < count && units < text.size(); ++n)
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    return text.left(units);
}

} // namespace circle_admin_text_editor

int CircleAdminTextEditor::lengthOf(const QString &text)
{
    int n = 0;
    // The extra step over a low surrogate makes a pair raise `n` once; an unpaired surrogate
    // counts as one. "a" followed by a pair is three units but gives 2.
    for (int i = 0; i < text.size(); ++i, ++n) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    return n;
}

// Only the pointer `field` is kept, and load() reads it after a wait, so it must outlive the
// editor; the callers here pass string literals.
CircleAdminTextEditor::CircleAdminTextEditor(std::int64_t circleId, const QString &title, const char *field,
                                             Save save, QWidget *parent)
    : QWidget(parent), m_circleId(circleId), m_field(field), m_save(std::move(save))
{
    using namespace contact_page_kit;
    // A child widget paints no background of its own by default; the Window colour set below shows
    // because of this.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ThemeManager::currentOrFallbackTheme().scaffoldBackground);
    setPalette(pal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new FNavBar(title, this);
    auto *publishButton = new QPushButton(S::current()->release(), bar);
    publishButton->setObjectName(QStringLiteral("circleTextPublish"));
    publishButton->setFlat(true);
    publishButton->setCursor(Qt::PointingHandCursor);
    publishButton->setStyleSheet(
        QStringLiteral("QPushButton{border:none;background:transparent;color:%1;font-size:15px;}")
            .arg(theme_constants::accentColor.name()));
    bar->setActions({publishButton});
    connect(publishButton, &QPushButton::clicked, this,
            [this] { startDetached(publish(), "circle text save"); });
    layout->addWidget(bar);

    auto *card = new ContactCard(this);
    card->column()->setContentsMargins(12, 12, 12, 12);
    m_spinner = new SpinKitCircle(QColor(0x99, 0x99, 0x99), 24, 1200, card);
    m_spinner->setObjectName(QStringLiteral("circleTextSpinner"));
    card->column()->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_box = new QPlainTextEdit(card);
    m_box->setObjectName(QStringLiteral("circleTextBox"));
    m_box->setFrameShape(QFrame::NoFrame);
    m_box->setStyleSheet(QStringLiteral("QPlainTextEdit{background:transparent;border:none;color:%1;}")
                             .arg(ThemeManager::currentTextColor().name()));
    m_box->setFixedHeight(180);
    // The box and its counter stay hidden until load() ends, so nothing can be typed that the
    // loaded value would then replace.
    m_box->hide();
    card->column()->addWidget(m_box);
    m_counter = contact_page_kit::text(QStringLiteral("0/%1").arg(kMaxLength), 13, card, kGrey);
    m_counter->setObjectName(QStringLiteral("circleTextCounter"));
    m_counter->setAlignment(Qt::AlignRight);
    m_counter->hide();
    card->column()->addWidget(m_counter);
    auto *body = new QVBoxLayout();
    body->setContentsMargins(12, 12, 12, 12);
    body->addWidget(card);
    body->addStretch(1);
    layout->addLayout(body, 1);
    connect(m_box, &QPlainTextEdit::textChanged, this, &CircleAdminTextEditor::onChanged);
    // Started last, since load() works on the spinner, box and counter made above.
    startDetached(load(), "circle text load");
}

CircleAdminTextEditor::~CircleAdminTextEditor() = default;

void CircleAdminTextEditor::onChanged()
{
    QString value = m_box->toPlainText();
    // The limit is in characters, not UTF-16 units: 200 emoji made of one pair each are 400 units
    // and still fit.
    if (lengthOf(value) > kMaxLength) {
        value = circle_admin_text_editor::firstCharacters(value, kMaxLength);
        // Without the blocker, setPlainText() would emit textChanged and enter this method again.
        // It lasts to the end of the block, so it covers the cursor move too.
        const QSignalBlocker blocker(m_box);
        m_box->setPlainText(value);
        // setPlainText() puts the cursor at the start; moving it to the end lets the user go on
        // typing there.
        m_box->moveCursor(QTextCursor::End);
    }
    m_text = value;
    m_counter->setText(QStringLiteral("%1/%2").arg(lengthOf(value)).arg(kMaxLength));
}

QCoro::Task<void> CircleAdminTextEditor::load()
{
    // The page may be closed while the request runs, so no member is touched after the wait until
    // this pointer has been checked.
    QPointer<CircleAdminTextEditor> self(this);
    auto loading = ApiDynamics::instance().getCircleDetail(m_circleId);
    const BaseResponse response = co_await std::move(loading);
    if (!self)
        co_return;
    QString value;
    // A failed request, a reply that is no object and a field that is no text are logged and leave
    // `value` empty; the box is then shown empty. A missing or null field does the same without a
    // log line.
    if (!response.isSuccess()) {
        qDebug().noquote() << QStringLiteral("获取圈子详情错误: ") + QStringLiteral("获取圈子详情失败: ") +
                                  response.getMsg();
    } else if (!response.data.is_object()) {
        qDebug().noquote() << QStringLiteral("获取圈子详情错误: the reply is no circle");
    } else {
        const auto field = response.data.find(m_field);
        if (field != response.data.end() && field->is_string())
            value = QString::fromStdString(field->get<std::string>());
        else if (field != response.data.end() && !field->is_null())
            qDebug().noquote() << QStringLiteral("获取圈子详情错误: ") + QLatin1String(m_field) +
                                      QStringLiteral(" is no text");
    }
    m_loading = false;
    m_spinner->hide();
    m_box->show();
    m_counter->show();
    m_box->setPlainText(value);
    // Called directly so that m_text and the counter are set even if filling the box emitted no
    // change, as may happen with an empty value.
    onChanged();
}

QCoro::Task<void> CircleAdminTextEditor::publish()
{
    // m_text is also empty until load() has finished, so a tap on the button before then ends here
    // with the toast.
    if (m_text.isEmpty()) {
        IMToast::showDetached(S::current()->dynamics_public_enter_content());
        co_return;
    }
    QPointer<CircleAdminTextEditor> self(this);
    auto saving = m_save(m_circleId, m_text);
    const BaseResponse response = co_await std::move(saving);
    // After a failed save the page stays open with the text still in the box.
    if (!self || !response.isSuccess())
        co_return;
    // maybeOf() can give null, in which case the save stands but there is no route to close.
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this);
}

// Static because the subclass needs the title for its base's constructor, before the object itself
// exists.
QString CircleLeaderAdminEditView::titleFor(EditType type)
{
    switch (type) {
    case EditType::description:
        return S::current()->circle_edit_description();
    case EditType::profile:
        return S::current()->circle_edit_profile();
    case EditType::introduce:
        return S::current()->circle_edit_introduce();
    }
    return QString();
}

namespace circle_admin_text_editor {

const char *fieldOf(EditType type)
{
    switch (type) {
    case EditType::description:
        return "description";
    case EditType::profile:
        return "profile";
    case EditType::introduce:
        return "introduce";
    }
    return "description";
}

CircleAdminTextEditor::Save saveOf(EditType type)
{
    // `type` is captured by value, since the function is stored in the editor and runs long after
    // this call has returned.
    return [type](std::int64_t id, const QString &text) {
        const ApiCircle &api = ApiCircle::instance();
        switch (type) {
        case EditType::profile:
            return api.updateCircleprofile(id, text);
        case EditType::introduce:
            return api.updateCircleIntroduce(id, text);
        // Leaves the switch so that description shares the last return, which also gives the
        // lambda a result for a value outside the enum.
        case EditType::description:
            break;
        }
        return api.updateCircledescription(id, text);
    };
}

} // namespace circle_admin_text_editor

CircleLeaderAdminEditView::CircleLeaderAdminEditView(std::int64_t circleId, EditType type, QWidget *parent)
    : CircleAdminTextEditor(circleId, titleFor(type), circle_admin_text_editor::fieldOf(type),
                            circle_admin_text_editor::saveOf(type), parent),
      m_type(type)
{
    setObjectName(QStringLiteral("CircleLeaderAdminEditView"));
}

// The first argument is unnamed because the box is filled from the "notice" field of the circle's
// details.
CircleLeaderAdminNoticeView::CircleLeaderAdminNoticeView(const QString &, std::int64_t circleId,
                                                         QWidget *parent)
    : CircleAdminTextEditor(
          circleId, S::current()->circle_leader_tip_7(), "notice",
          [](std::int64_t id, const QString &text) {
              return ApiCircle::instance().updateCircleNotice(id, text);
          },
          parent)
{
    setObjectName(QStringLiteral("CircleLeaderAdminNoticeView"));
}
