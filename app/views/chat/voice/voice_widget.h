#pragma once

#include <QString>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

// The voice recorder of the chat input row, shown in place of the text field in voice mode: a white box
// with rounded corners, 40 high, as wide as the row gives it. The recorder itself arrives with the voice
// messages; until then the box only says so ("语音录制即将推出"), records nothing and never calls its send
// callback. The callback (recorded file's path, length in whole seconds; answers whether the send went
// through) is kept for the recorder.
class VoiceWidget : public QWidget {
    Q_OBJECT
public:
    using SendCallback = std::function<QCoro::Task<bool>(QString path, int seconds)>;

    static constexpr int kHeight = 40;
    static constexpr int kRadius = 6;

    explicit VoiceWidget(SendCallback send, QWidget *parent = nullptr);

    const SendCallback &sendCallback() const { return m_send; }
    // The text shown while there is no recorder.
    static QString placeholderText();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SendCallback m_send;
};
