/*
 * Builds the own profile page from UserInfoVm's current user and opens an editor, a sheet or a
 * picker for the values that can be changed. A change of user, font size, theme or language ends
 * in rebuild(), which deletes m_body and makes its widgets anew, so the row, value, back and
 * avatar pointers hold only until the next rebuild. A new birthday or avatar is not written into
 * the labels but sent to UserInfoVm, whose notification brings the page up to date. The avatar
 * passes through a chain of waits: pick, read, crop, encode, write to a file, upload. Reading and
 * encoding run off the UI thread.
 */
#include "app/views/my/my_info.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>
#include <stdexcept>

#include "app/components/crop_head_image.h"
#include "app/components/elided_label.h"
#include "app/components/http_header_net_work_image.h"
#include "app/components/name_badge.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/styles/f_style.h"
#include "app/styles/font_scale.h"
#include "app/styles/font_size_provider.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/off_thread.h"
#include "app/utils/other_utils.h"
#include "app/utils/snack_bar.h"
#include "app/views/chat/widget/chat_file_picker.h"
#include "app/views/my/birthday_picker.h"
#include "app/views/my/edit_nickname_view.h"
#include "app/views/my/edit_sign_view.h"
#include "app/views/my/sex_sheet.h"
#include "l10n/s.h"

namespace {

constexpr int kMyInfoHeaderHeight = 220;
constexpr int kMyInfoAvatar = 80;
// Four pixels wider than the avatar on each side; rebuild() derives the frame's inset from the two
// sizes.
constexpr int kMyInfoAvatarFrame = 88;
constexpr int kMyInfoLabelWidth = 100;
constexpr int kMyInfoRowHeight = 56;
const QColor kMyInfoGrey = QColor::fromRgb(0x99, 0x99, 0x99);

// The header picture: a soft blue wash with a few light rings.
class MyInfoHeader : public QWidget {
public:
    explicit MyInfoHeader(QWidget *parent) : QWidget(parent) { setFixedHeight(kMyInfoHeaderHeight); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The theme is read at each paint, so a repaint is enough to change the colours.
        const bool dark = ThemeManager::currentOrFallbackTheme().dark;
        QLinearGradient wash(0, 0, width(), height());
        wash.setColorAt(0, dark ? QColor::fromRgb(0x1E, 0x2A, 0x44) : QColor::fromRgb(0x6F, 0xA8, 0xFF));
        wash.setColorAt(1, dark ? QColor::fromRgb(0x2B, 0x1F, 0x3F) : QColor::fromRgb(0xB9, 0x9C, 0xFF));
        p.fillRect(rect(), wash);
        p.setPen(Qt::NoPen);
        const qreal w = width();
        // x and y are fractions of the header's size, r is in pixels. At a width of 400 the first
        // ring has its centre at (48, 55) and radius 70, so it runs past the left edge and is
        // clipped there.
        const struct {
            qreal x, y, r;
            int alpha;
        } rings[] = {{0.12, 0.25, 70, 40}, {0.85, 0.15, 95, 32}, {0.70, 0.95, 60, 28}, {0.30, 0.90, 40, 36}};
        for (const auto &ring : rings) {
            p.setBrush(QColor(255, 255, 255, ring.alpha));
            p.drawEllipse(QPointF(ring.x * w, ring.y * height()), ring.r, ring.r);
        }
    }
};

// A left arrow over the header; a tap closes the page.
class MyInfoBackButton : public QAbstractButton {
public:
    explicit MyInfoBackButton(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("myInfoBack"));
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // QAbstractButton leaves painting to its subclasses, so the buttons here draw themselves and
    // show no pressed state.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // QRectF gives the true middle, (22, 22) for the 44 square, where QRect::center() would
        // round to 21. The arrow then runs from (26, 14) over (18, 22) to (26, 30).
        const QPointF c = QRectF(rect()).center();
        const QPointF points[] = {{c.x() + 4, c.y() - 8}, {c.x() - 4, c.y()}, {c.x() + 4, c.y() + 8}};
        p.drawPolyline(points, 3);
    }
};

// The 88 frame in the primary colour around the avatar; the whole frame is the tap target.
class MyInfoAvatarFrame : public QAbstractButton {
public:
    explicit MyInfoAvatarFrame(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("myInfoAvatar"));
        setFixedSize(kMyInfoAvatarFrame, kMyInfoAvatarFrame);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeManager::currentOrFallbackTheme().primary);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

// One row of the card: grey label in a fixed column, the value, an arrow when it leads somewhere.
class MyInfoRow : public QAbstractButton {
public:
    // Without an arrow the row keeps the plain cursor and takes no keyboard focus, so it does not
    // look like something to tap. The height is a minimum, which leaves room for larger text.
    MyInfoRow(const QString &name, bool arrow, QWidget *parent) : QAbstractButton(parent), m_arrow(arrow)
    {
        setObjectName(name);
        setMinimumHeight(kMyInfoRowHeight);
        setCursor(arrow ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setFocusPolicy(arrow ? Qt::TabFocus : Qt::NoFocus);
    }
    bool hasArrow() const { return m_arrow; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The caption and the value are child widgets, so the arrow is all there is to paint.
        if (!m_arrow)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kMyInfoGrey, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The arrow's middle lies 20 from the right edge. In a row 300 wide it covers 277 to 283,
        // inside the right margin of 36 that rebuild() keeps free for it.
        const qreal x = width() - 20;
        const qreal y = height() / 2.0;
        const QPointF points[] = {{x - 3, y - 6}, {x + 3, y}, {x - 3, y + 6}};
        p.drawPolyline(points, 3);
    }

private:
    bool m_arrow;
};

// The card behind the rows, painted (a style sheet here would override the rows' text colours).
class MyInfoCard : public QWidget {
public:
    explicit MyInfoCard(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("myInfoCard")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeManager::currentOrFallbackTheme().card);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

// Makes the captions and most of the values. Text from the user is shown as plain text, so markup
// in it appears as typed. With `elided` the label may become narrower than its text.
QLabel *myInfoText(const QString &text, const QColor &color, QWidget *parent, bool elided = false)
{
    QLabel *label = elided ? new ElidedLabel(text, parent) : new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    font_scale::tag(label, 16);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    // The app's style sheet colours labels; the row's colour has to win over it.
    label->setStyleSheet(QStringLiteral("color:%1;").arg(color.name()));
    // The row underneath is the button: without this a press on the text would stop at the label.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (elided) {
        label->setMinimumWidth(1);
        // Ignored lets the layout shrink the label below the width of its text, which gives the
        // elision something to do; otherwise a long signature would set the width of the whole
        // row.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    return label;
}

// Reads a picked file off the UI thread; throws when it cannot be read.
QCoro::Task<QByteArray> myInfoReadFile(QString path)
{
    // The path is captured by value because the lambda runs on another thread. It reports failure
    // as nullopt, and the throw happens after the wait, back in the coroutine.
    auto reading = off_thread::run([path]() -> std::optional<QByteArray> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    });
    std::optional<QByteArray> bytes = co_await std::move(reading);
    // An empty file is no picture either.
    if (!bytes || bytes->isEmpty())
        throw std::runtime_error("the picked file cannot be read");
    co_return *bytes;
}

// The avatar is stored and served as a JPEG (its file name says so): the cropped picture, whatever the
// cropper encoded it as, is written as one. Throws when the bytes are no picture.
QCoro::Task<QByteArray> myInfoAsJpeg(QByteArray cropped)
{
    auto encoding = off_thread::run([cropped]() -> QByteArray {
        // QImage may be used outside the UI thread, which QPixmap in general may not.
        QImage image;
        if (!image.loadFromData(cropped))
            return {};
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // JPEG has no alpha channel, so the picture is first brought to a format without one. The
        // quality is 90 on a scale up to 100. When saving fails, whatever was already written to
        // the buffer is dropped and the empty answer stands for the failure.
        if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 90))
            return {};
        return jpeg;
    });
    QByteArray jpeg = co_await std::move(encoding);
    if (jpeg.isEmpty())
        throw std::runtime_error("the cropped picture cannot be encoded");
    co_return jpeg;
}

} // namespace

MyInfo::MyInfo(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MyInfo"));
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The layout is already set on the content, as QScrollArea wants it before setWidget. This
    // call also takes ownership of the content, which was made without a parent.
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    // With the page as receiver, these connections end when it is destroyed. They belong to the
    // page and not to m_body, so a rebuild does not add them again.
    connect(&UserInfoVm::instance(), &UserInfoVm::changed, this, &MyInfo::rebuild);
    connect(&FontSizeProvider::instance(), &FontSizeProvider::changed, this, &MyInfo::rebuild);
    // Without a theme manager there is nothing to follow, and the colours come from the fallback
    // theme.
    if (ThemeManager *themes = ThemeManager::instance())
        connect(themes, &ThemeManager::changed, this, &MyInfo::rebuild);
    rebuild();
}

// Only "1" gives the first text; every other value, a missing one included, gives the second.
QString MyInfo::sexText(const AuthedInfo &user)
{
    return user.user_sex.value_or(QString()) == QLatin1String("1") ? S::current()->my_info_sex_man()
                                                                   : S::current()->my_info_sex_woman();
}

// Keeps what stands before the first blank: "1990-05-12 00:00:00" becomes "1990-05-12". A value
// without a blank is returned whole, a missing one as an empty string.
QString MyInfo::birthdayText(const AuthedInfo &user)
{
    const QString birthday = user.birthday.value_or(QString());
    const qsizetype blank = birthday.indexOf(QLatin1Char(' '));
    return blank < 0 ? birthday : birthday.left(blank);
}

// Answers nullopt for a missing or empty signature and for the word "null", so that rebuild() can
// show the hint and openEditor can start empty from the same test.
std::optional<QString> MyInfo::signatureText(const AuthedInfo &user)
{
    const QString text = user.whatsUp.value_or(QString());
    if (text.isEmpty() || text == QLatin1String("null"))
        return std::nullopt;
    return text;
}

// Pads with zeros to a fixed width: 5 March 2001 becomes "2001-03-05".
QString MyInfo::birthdayValue(const QDate &date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

void MyInfo::changeEvent(QEvent *event)
{
    // The texts are fixed when the labels are made, so a new language needs new labels.
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(event);
}

void MyInfo::rebuild()
{
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(pal);

    // Takes the old widgets, their connections and their place in the layout away in one step; on
    // the first call the pointer is null and nothing happens. From here until they are set again
    // below, m_rows, m_values and the other widget pointers lead to deleted objects and must not
    // be read.
    delete m_body;
    m_body = new QWidget;
    m_column->addWidget(m_body);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(0);

    // A reference into UserInfoVm, used only within this call; the lambdas below do not capture
    // it.
    const AuthedInfo &user = UserInfoVm::instance().currentUser();
    const S &s = *S::current();

    // Header with the back arrow and the framed avatar on it.
    auto *header = new MyInfoHeader(m_body);
    m_back = new MyInfoBackButton(header);
    // The arrow is placed by hand and is not part of the header's layout, so it takes no room from
    // the avatar.
    m_back->move(6, 6);
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        // Removes this page's own route, not simply the topmost one. Outside a navigator a tap
        // does nothing.
        if (Navigator *nav = Navigator::maybeOf(this))
            nav->removeRoute(this);
    });
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 24);
    // The stretch pushes the frame down to the bottom margin: 220 - 24 - 88 puts its top at 108.
    headerColumn->addStretch(1);
    m_avatarButton = new MyInfoAvatarFrame(header);
    auto *frameLayout = new QVBoxLayout(m_avatarButton);
    // (88 - 80) / 2 leaves a border of 4 in which the frame's colour shows.
    const int inset = (kMyInfoAvatarFrame - kMyInfoAvatar) / 2;
    frameLayout->setContentsMargins(inset, inset, inset, inset);
    auto *avatar = new HttpHeaderNetWorkImage(user.uid(), kMyInfoAvatar, kMyInfoAvatar, {}, m_avatarButton);
    // Presses go through the picture to the frame, which carries the click handler.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_avatar = avatar;
    frameLayout->addWidget(avatar);
    headerColumn->addWidget(m_avatarButton, 0, Qt::AlignHCenter);
    connect(m_avatarButton, &QAbstractButton::clicked, this,
            [this] { startDetached(showUpdateHead(), "MyInfo.showUpdateHead"); });
    // The avatar frame was created after the arrow and would lie above it where they overlap.
    m_back->raise();
    column->addWidget(header);
    column->addSpacing(12);

    // The card of the five rows.
    auto *card = new MyInfoCard(m_body);
    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    // Makes a row with its caption and returns the row's layout for the value. It stores the row
    // in m_rows before returning, and the blocks below use that entry as the parent of their
    // value, so addRow has to come first in each.
    auto addRow = [&](Row which, const QString &name, const QString &label, bool arrow) {
        auto *row = new MyInfoRow(name, arrow, card);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(16, 0, arrow ? 36 : 16, 0);
        line->setSpacing(8);
        QLabel *caption = myInfoText(label, kMyInfoGrey, row);
        caption->setFixedWidth(kMyInfoLabelWidth);
        line->addWidget(caption);
        m_rows[int(which)] = row;
        rows->addWidget(row);
        return line;
    };

    const QString nickname = user.nickname.value_or(QString());
    {
        QHBoxLayout *line = addRow(Row::nick, QStringLiteral("myInfoNick"), s.my_info_nick(), true);
        // A missing level is passed as "0".
        auto *badge = new NameBadge(user.userVip.value_or(QStringLiteral("0")), nickname,
                                    FStyle::fontSize16(), theme.onSurface, m_rows[int(Row::nick)]);
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The badge is more than a label, so the label inside it is kept for rowValue to read the
        // nickname from.
        m_values[int(Row::nick)] = badge->nameLabel();
        // The badge keeps its own width at the left and the stretch takes the rest; the other
        // values fill their row instead.
        line->addWidget(badge, 0, Qt::AlignLeft | Qt::AlignVCenter);
        line->addStretch(1);
    }
    {
        QHBoxLayout *line = addRow(Row::sex, QStringLiteral("myInfoSex"), s.my_info_sex(), true);
        m_values[int(Row::sex)] = myInfoText(sexText(user), theme.onSurface, m_rows[int(Row::sex)]);
        line->addWidget(m_values[int(Row::sex)], 1);
    }
    {
        QHBoxLayout *line = addRow(Row::birthday, QStringLiteral("myInfoBirthday"), s.my_info_age(), true);
        m_values[int(Row::birthday)] =
            myInfoText(birthdayText(user), theme.onSurface, m_rows[int(Row::birthday)]);
        line->addWidget(m_values[int(Row::birthday)], 1);
    }
    {
        QHBoxLayout *line = addRow(Row::account, QStringLiteral("myInfoAccount"), s.my_account(), false);
        m_values[int(Row::account)] =
            myInfoText(user.accountNumber.value_or(QString()), theme.onSurface, m_rows[int(Row::account)]);
        line->addWidget(m_values[int(Row::account)], 1);
    }
    {
        QHBoxLayout *line =
            addRow(Row::signature, QStringLiteral("myInfoSignature"), s.my_info_signature(), true);
        const std::optional<QString> signature = signatureText(user);
        // Remembers whether the row shows the hint, which could not be told from the label's text
        // alone.
        m_signatureHint = !signature;
        m_values[int(Row::signature)] =
            myInfoText(signature.value_or(s.my_info_signature_tip()),
                       signature ? theme.onSurface : kMyInfoGrey, m_rows[int(Row::signature)], true);
        line->addWidget(m_values[int(Row::signature)], 1);
    }
    // Four of the five rows get a handler; the account row has none and no arrow. The rows are new
    // after each rebuild, so they are connected anew as well.
    connect(m_rows[int(Row::nick)], &QAbstractButton::clicked, this, [this] { openEditor(true); });
    connect(m_rows[int(Row::signature)], &QAbstractButton::clicked, this, [this] { openEditor(false); });
    connect(m_rows[int(Row::sex)], &QAbstractButton::clicked, this,
            [this] { startDetached(showSelectSex(), "MyInfo.showSelectSex"); });
    connect(m_rows[int(Row::birthday)], &QAbstractButton::clicked, this,
            [this] { startDetached(showSelectBirthday(), "MyInfo.showSelectBirthday"); });

    auto *cardRow = new QHBoxLayout;
    cardRow->setContentsMargins(12, 0, 12, 0);
    cardRow->addWidget(card);
    column->addLayout(cardRow);
    // Keeps the card right under the header when the page is taller than its contents.
    column->addStretch(1);
}

QAbstractButton *MyInfo::row(Row which) const
{
    return m_rows[int(which)];
}

QString MyInfo::rowValue(Row which) const
{
    const QLabel *label = m_values[int(which)];
    return label ? label->text() : QString();
}

void MyInfo::openEditor(bool nickname)
{
    // The value is read from the user at the moment of the tap and not from the row, so the hint
    // text never gets into the editor.
    const AuthedInfo &user = UserInfoVm::instance().currentUser();
    if (nickname) {
        RouterManager::open(this, new EditNicknameView(QVariant(user.nickname.value_or(QString()))));
    } else {
        // "null" is the service's word for no signature: the editor opens empty, as it does for none.
        RouterManager::open(this, new EditSignView(QVariant(signatureText(user).value_or(QString()))));
    }
}

QCoro::Task<void> MyInfo::showSelectSex()
{
    Navigator::DialogOptions options;
    // The sheet's result is not read here; the page changes only when UserInfoVm notifies.
    co_await Navigator::showBottomSheet(this, new SexSheet, options);
}

QCoro::Task<void> MyInfo::showSelectBirthday()
{
    // The callback captures nothing of the page, so the update does not depend on it staying open.
    // Only the third argument carries a value; the two nullopt before it leave the other fields
    // out of the request.
    auto *picker = new BirthdayPicker([](const QDate &date) {
        startDetached(
            UserInfoVm::instance().updateUserInfoApi(std::nullopt, std::nullopt, birthdayValue(date)),
            "MyInfo: update birthday");
    });
    co_await Navigator::showBottomSheet(this, picker);
}

QCoro::Task<void> MyInfo::showUpdateHead()
{
    co_await _pickDesktopAvatar();
}

QCoro::Task<void> MyInfo::_pickDesktopAvatar()
{
    // The page may be closed during any of the waits below. The pointer lives in the coroutine,
    // and after each wait it is tested before the page is used or the next step begins.
    QPointer<MyInfo> self(this);
    try {
        // A failing dialog throws here (a cancel answers none), so it ends in the snack bar below.
        auto picking = chat_file_picker::pickDesktopChatFileOrThrow(true);
        const std::optional<chat_file_picker::PickedFile> picked = co_await std::move(picking);
        if (!picked || !self)
            co_return;
        auto reading = myInfoReadFile(picked->path);
        const QByteArray bytes = co_await std::move(reading);
        if (!self)
            co_return;
        auto cropping = RouterManager::navigateTo(this, new CropHeadImage(bytes));
        const std::optional<QVariant> cropped = co_await std::move(cropping);
        // No answer and an empty picture both count as leaving the cropper: the avatar stays as it
        // is and no message appears.
        if (!self || !cropped || cropped->toByteArray().isEmpty())
            co_return;
        auto encoding = myInfoAsJpeg(cropped->toByteArray());
        QByteArray jpeg = co_await std::move(encoding);
        if (!self)
            co_return;
        // The upload takes a path and not bytes, so the JPEG is written to a file first.
        auto writing = OtherUtils::uint8ListToFile(std::move(jpeg));
        const QString path = co_await std::move(writing);
        if (!self)
            co_return;
        // The upload finishes even when the page is left meanwhile.
        startDetached(UserInfoVm::instance().updateUserAvatar(path, [](const QString &) {}),
                      "MyInfo: upload avatar");
    } catch (const std::exception &) {
        // Catches what the awaited steps throw, such as an unreadable file or a picture that
        // cannot be encoded. The upload runs detached, so a failure there does not arrive here.
        // With the page gone there is no place for the message, and it is dropped.
        if (self)
            SnackBar::show(S::current()->my_avatar_unavailable(), std::chrono::seconds(4));
    }
}
