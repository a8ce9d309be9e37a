#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

class DevService;

// Voice files of the stand-in service: short mono tones as WAV, stored in its bucket under "chat_voice/",
// where a voice message's bare key or full URL finds them (tests and trials play them).
namespace voice_seed {

// A 16-bit mono PCM WAV of `length` (a 440 Hz tone at `sampleRate`).
QByteArray wav(std::chrono::milliseconds length, int sampleRate = 16000);

// Stores wav(length) as "chat_voice/seed/<name>.wav" (a name is letters, digits, '-' and '_'; anything
// else is replaced by '_') and answers the key.
QString seedVoice(DevService &dev, const QString &name, std::chrono::milliseconds length);

} // namespace voice_seed
