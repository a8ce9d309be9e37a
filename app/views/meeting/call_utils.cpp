/*
 * Starts one-to-one calls. The choice sheet only picks a mode and hands over to goChatView, which
 * runs its checks in order and changes the shared call state once all have passed. That state,
 * held by VideoChatVM, marks the line busy, so a later attempt is refused while the call lasts.
 * Each new call gets a fresh random channel id.
 */
#include "app/views/meeting/call_utils.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QUuid>

#include <array>

#include "app/components/choice_sheet.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/views/meeting/call_entity.h"
#include "app/views/meeting/video_chat_view.h"
#include "app/views/meeting/video_chat_vm.h"
#include "l10n/s.h"

namespace {

constexpr int kVideoCallMode = 2;
constexpr int kVoiceCallMode = 1;

void refuse(const QString &text)
{
    IMToast::showDetached(text);
}

} // namespace

ChoiceSheet *CallUtils::showSelect(QWidget *context, const QString &peerId, const QString &peerName)
{
    // Checked before the sheet is created, so an early return leaves no unowned widget behind.
    if (!context || !Navigator::maybeOf(context))
        return nullptr;
    const S &s = *S::current();
    auto *sheet = new ChoiceSheet();
    sheet->setObjectName(QStringLiteral("CallSelectSheet"));
    // The rows place the call from the context, not from the sheet, which is gone by then.
    QPointer<QWidget> origin(context);
    // A factory for row handlers: each call returns a closure with its own mode and its own copies
    // of the peer's id and name, because the references passed in may be gone when a row is
    // tapped.
    const auto place = [origin, peerId, peerName](int mode) {
        return [origin, peerId, peerName, mode] {
            if (origin)
                goChatView(origin, peerId, peerName, mode);
        };
    };
    sheet->addRow(s.contact_info_operate_voice_video(), QStringLiteral("callVideo"), place(kVideoCallMode));
    sheet->addDivider(1);
    sheet->addRow(s.contact_info_operate_voice_voice(), QStringLiteral("callVoice"), place(kVoiceCallMode));
    sheet->addDivider(8);
    sheet->addRow(s.cancel(), QStringLiteral("callCancel"), nullptr, true);
    startDetached(Navigator::showBottomSheet(context, sheet), "call choice sheet");
    return sheet;
}

VideoChatView *CallUtils::goChatView(QWidget *context, const QString &peerId, const QString &peerName,
                                     int mode)
{
    const QString invalidUser = S::current()->call_user_invalid();
    // The text "null" counts as a missing id, just like the empty string.
    if (peerId.isEmpty() || peerId == QLatin1String("null")) {
        refuse(invalidUser);
        return nullptr;
    }
    const AuthedInfo &me = UserInfoVm::instance().currentUser();
    if (me.uid().isEmpty()) {
        refuse(invalidUser);
        return nullptr;
    }
    VideoChatVM &vm = VideoChatVM::instance();
    if (vm.callInProgress()) {
        refuse(S::current()->contact_info_operate_add_video_tip_2());
        return nullptr;
    }
    if (vm.roomInProgress()) {
        refuse(S::current()->live_in_room_already());
        return nullptr;
    }
    // A screen that can never connect helps nobody: say why calls cannot be made here instead.
    const QString unavailable = VideoChatVM::mediaUnavailableReason();
    if (!unavailable.isEmpty()) {
        refuse(unavailable);
        return nullptr;
    }
    // Looked up before the line is marked busy: returning after that point would leave the line
    // busy with no screen to end the call. This return shows no toast.
    Navigator *navigator = Navigator::maybeOf(context);
    if (!navigator)
        return nullptr;

    CallEntity call;
    // A record without a mode (an old call record) is called back by voice: a video invitation that
    // never shows any video would be worse.
    call.mode = mode == kVideoCallMode ? kVideoCallMode : kVoiceCallMode;
    call.fromUserId = me.uid();
    call.fromUserName = me.nickname.value_or(QString());
    call.toUserId = peerId;
    call.toUserName = peerName;
    call.chanId = newChannelId();
    // Set before the screen is built, so anything that checks the line from here on already finds
    // it taken.
    vm.setCallInProgress(true);
    auto *screen = new VideoChatView(call, true);
    RouterManager::open(context, screen);
    screen->followNavigator(navigator);
    return screen;
}

// Draws 128 bits from the system's secure generator, lays them out as 16 bytes and overwrites the
// six bits that a version 4 UUID fixes, which leaves 122 random bits.
QString CallUtils::newChannelId()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    std::array<uchar, 16> bytes{};
    for (size_t i = 0; i < words.size(); ++i) {
        // Takes the lowest byte of each word first: 0x11223344 becomes 44 33 22 11. The explicit
        // shifts make the layout independent of the machine's byte order.
        for (size_t j = 0; j < 4; ++j)
            bytes[i * 4 + j] = uchar(words[i] >> (8 * j));
    }
    // Keeps the low four bits and sets the high ones: 0xA7 becomes 0x47, so the third group of the
    // text starts with 4.
    bytes[6] = uchar((bytes[6] & 0x0F) | 0x40); // version 4
    // Keeps the low six bits: 0xFF becomes 0xBF, so the fourth group starts with 8, 9, a or b.
    bytes[8] = uchar((bytes[8] & 0x3F) | 0x80); // variant 10
    const QByteArray raw(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
    return QUuid::fromRfc4122(raw).toString(QUuid::WithoutBraces);
}
