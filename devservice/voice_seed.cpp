/*
 * Builds short sine tones as WAV bytes and stores them in the service's bucket. The two append
 * helpers write every multi-byte number little-endian, as RIFF requires on any host. The seeding
 * function cleans the name, has the tone built and hands it to the bucket under the key it
 * returns.
 */
#include "devservice/voice_seed.h"

#include <QtEndian>

#include <cmath>
#include <numbers>

#include "devservice/oss_bucket.h"

namespace {

void voiceSeedAppendLe32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void voiceSeedAppendLe16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

} // namespace

namespace voice_seed {

QByteArray wav(std::chrono::milliseconds length, int sampleRate)
{
    // A negative length counts as zero and yields just the 44-byte header. 250 ms at 16000 Hz
    // gives 4000 frames, so 8000 data bytes.
    const qint64 frames = std::max<qint64>(0, length.count()) * sampleRate / 1000;
    const quint32 dataBytes = quint32(frames * 2);
    QByteArray out;
    out.reserve(int(44 + dataBytes));
    out.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 + 8000 - 8 = 8036.
    voiceSeedAppendLe32(out, 36 + dataBytes);
    out.append("WAVE");
    out.append("fmt ");
    voiceSeedAppendLe32(out, 16);
    voiceSeedAppendLe16(out, 1); // PCM
    voiceSeedAppendLe16(out, 1); // mono
    voiceSeedAppendLe32(out, quint32(sampleRate));
    voiceSeedAppendLe32(out, quint32(sampleRate * 2));
    voiceSeedAppendLe16(out, 2);
    voiceSeedAppendLe16(out, 16);
    out.append("data");
    voiceSeedAppendLe32(out, dataBytes);
    for (qint64 i = 0; i < frames; ++i) {
        const double wave = std::sin(2.0 * std::numbers::pi * 440.0 * double(i) / sampleRate);
        // Goes through qint16 first, because converting a negative double straight to an unsigned
        // type is undefined.
        voiceSeedAppendLe16(out, quint16(qint16(wave * 8000)));
    }
    return out;
}

QString seedVoice(DevService &dev, const QString &name, std::chrono::milliseconds length)
{
    QString safe;
    // Different names can end up with one key: "a b" and "a_b" both give "a_b".
    for (const QChar c : name)
        safe += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') || c == QLatin1Char('_')
                    ? c
                    : QLatin1Char('_');
    if (safe.isEmpty())
        safe = QStringLiteral("voice");
    const QString key = QStringLiteral("chat_voice/seed/%1.wav").arg(safe);
    OssBucket::Object object;
    object.contentType = "audio/wav";
    object.content = wav(length);
    object.acl = "public-read";
    OssBucket::of(dev).putObject(key, std::move(object));
    return key;
}

} // namespace voice_seed
