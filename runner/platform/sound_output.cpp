#include "runner/platform/sound_output.h"

#include "runner/platform/wav.h"

#include <alsa/asoundlib.h>

namespace runner {

namespace {

snd_pcm_format_t alsaFormat(const WavInfo& info)
{
    if (info.formatTag == 3)
        return SND_PCM_FORMAT_FLOAT_LE;
    switch (info.bitsPerSample) {
    case 8:
        return SND_PCM_FORMAT_U8;
    case 16:
        return SND_PCM_FORMAT_S16_LE;
    case 24:
        return SND_PCM_FORMAT_S24_3LE;
    default:
        return SND_PCM_FORMAT_S32_LE;
    }
}

// The worker holds its own share of the bytes (no copy: QByteArray's count is atomic), so what it
// reads stays valid however long it plays, whatever the caller does with its buffer meanwhile.
void playFrames(snd_pcm_t* pcm, QByteArray wav, qsizetype offset, snd_pcm_uframes_t frames, int frameBytes, snd_pcm_uframes_t chunk,
                std::shared_ptr<std::atomic_bool> cancel)
{
    const char* data = wav.constData() + offset;
    snd_pcm_uframes_t done = 0;
    while (done < frames && !cancel->load()) {
        const snd_pcm_uframes_t n = std::min(chunk, frames - done);
        snd_pcm_sframes_t written = snd_pcm_writei(pcm, data + done * frameBytes, n);
        if (written < 0)
            written = snd_pcm_recover(pcm, int(written), 1);
        if (written < 0)
            break;
        done += snd_pcm_uframes_t(written);
    }
    if (cancel->load())
        snd_pcm_drop(pcm);
    else
        snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
}

} // namespace

AlsaSoundOutput::~AlsaSoundOutput()
{
    stop();
}

bool AlsaSoundOutput::play(const QByteArray& wav)
{
    stop();
    const auto info = parseWav(wav);
    if (!info)
        return false;
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0)
        return false;
    if (snd_pcm_set_params(pcm, alsaFormat(*info), SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(info->channels), unsigned(info->sampleRate), 1, 100000)
        < 0) {
        snd_pcm_close(pcm);
        return false;
    }
    m_cancel = std::make_shared<std::atomic_bool>(false);
    const auto frames = snd_pcm_uframes_t(info->dataSize / info->frameBytes());
    // Write in pieces of about 20 ms so that stopping is quick.
    const auto chunk = std::max<snd_pcm_uframes_t>(64, snd_pcm_uframes_t(info->sampleRate / 50));
    m_worker = std::thread(playFrames, pcm, wav, qsizetype(info->dataOffset), frames, info->frameBytes(), chunk, m_cancel);
    return true;
}

void AlsaSoundOutput::stop()
{
    if (m_cancel)
        m_cancel->store(true);
    if (m_worker.joinable())
        m_worker.join();
    m_cancel.reset();
}

bool RecordingSoundOutput::play(const QByteArray& wav)
{
    playing = false;
    // Like the system call: bytes that are no playable WAV file are refused.
    if (refuse || !parseWav(wav))
        return false;
    played.append(wav);
    playing = true;
    return true;
}

void RecordingSoundOutput::stop()
{
    ++stops;
    playing = false;
}

} // namespace runner
