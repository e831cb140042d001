/*
 * Checks a play request, then stops the output before replacing the buffer it plays from; closing
 * stops and empties in the same order.
 */
#include "runner/sound_channel.h"

namespace runner {

SoundChannel::SoundChannel(SoundOutput& output)
    : m_output(output)
{
}

SoundChannel::~SoundChannel()
{
    close();
}

engine::MethodResult SoundChannel::handle(const QString& method, const QVariant& arguments)
{
    if (method != QLatin1String("play"))
        return engine::MethodResult::notImplementedResult();
    if (arguments.typeId() != QMetaType::QByteArray) {
        return engine::MethodResult::error(QStringLiteral("INVALID_SOUND"), QStringLiteral("Ses açılamadı"));
    }
    const QByteArray bytes = arguments.toByteArray();
    // The limit is inclusive: 2,000,000 bytes pass. A rejected request returns before the stop, so
    // the current sound plays on.
    if (bytes.isEmpty() || bytes.size() > kMaxSoundBytes)
        return engine::MethodResult::error(QStringLiteral("INVALID_SOUND"), QStringLiteral("Ses açılamadı"));
    // A new sound cuts off the one playing.
    m_output.stop();
    m_buffer = bytes;
    // Assignment only shares the caller's storage; this forces a copy of our own.
    m_buffer.detach();
    if (!m_output.play(m_buffer))
        return engine::MethodResult::error(QStringLiteral("PLAYBACK_FAILED"), QStringLiteral("Ses çalınamadı"));
    return engine::MethodResult::success();
}

void SoundChannel::close()
{
    m_output.stop();
    m_buffer.clear();
}

} // namespace runner
