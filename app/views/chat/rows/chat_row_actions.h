#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;
class ChatRecord;

// Everything a tap on a message row reaches outside the row: pages, the player, the clipboard, toasts.
// The app uses standard(); tests hand ChatItemType::perform a recording subclass.
class ChatRowActions {
public:
    virtual ~ChatRowActions() = default;

    static ChatRowActions &standard();

    virtual void openImageViewer(QWidget *context, const QString &url);
    virtual void openProfile(QWidget *context, const QString &uid, int srcFrom,
                             const std::optional<QString> &gId);
    virtual void openMyInfo(QWidget *context);
    virtual void openFile(QWidget *context, const QString &fileUrl);
    virtual void openVideo(QWidget *context, const QString &videoUrl);
    virtual void openMap(QWidget *context, const QString &body);
    virtual void openForward(QWidget *context, const QString &body);
    virtual void callBack(QWidget *context, const QString &peerId, const QString &peerName, int mode);
    virtual void shopPreview(QWidget *context, const QString &body);
    virtual void copyText(const QString &text);
    // The room of a live card (its body is the room's record): joins it, fetches its token and opens it,
    // with the shop when the record names one; stops at the first failure.
    virtual QCoro::Task<void> enterLiveRoom(QWidget *context, QString body);
    virtual void openDrama(QWidget *context, const QString &body);
    virtual void openCircle(QWidget *context, const QString &body);
    virtual void openLink(const QString &url);
    // The default selection toggle of a row in multi-select mode.
    virtual void selectMessage(const QString &fingerprint);
    virtual void toast(QWidget *context, const QString &text);
    // A red packet tapped: marks it in the open list and opens its detail page or grab dialog.
    virtual void tapRedPacket(QWidget *context, const ChatRecord &record);
    // The system notice page (id, title, time of the notice card).
    virtual void openSystemNotice(QWidget *context, std::int64_t id, const QString &title, std::int64_t time);
    // The bottom sheet of a pay notice (the record's text).
    virtual void showPayDetail(QWidget *context, const QString &body);
    // Either side blocked the other in the open conversation: a call record then calls nobody.
    virtual bool callBlocked() const;
    // The signed-in user (id, nickname) for the live-room token.
    virtual QString selfId() const;
    virtual QString selfNickname() const;

private:
    static QCoro::Task<void> callBackAfterGate(QWidget *context, QString peerId, QString peerName, int mode);
};
