// The capture path per block and the 100 ms monitor refresh: what the GUI thread spends on the microphone.

#include "audio/CaptureStatistics.h"
#include "audio/ClipRecorder.h"
#include "audio/MonitorRing.h"
#include "audio/PcmBlockReader.h"
#include "audio/ui/WaveformWidget.h"

#include <QApplication>
#include <QImage>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Interleaved PCM16 of a sine on every channel.
QByteArray sinePcm(int rate, int channels, int frames)
{
    QByteArray pcm(frames * channels * 2, '\0');
    auto *out = reinterpret_cast<uchar *>(pcm.data());
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            qToLittleEndian(qint16(12000 * std::sin(2 * M_PI * 440.0 * f / rate)), out + (f * channels + c) * 2);
    return pcm;
}

// One 4096-byte delivery through frame assembly, statistics, the clip buffer and the monitor ring.
void BM_CaptureBlock(benchmark::State &state)
{
    const int rate = int(state.range(0));
    const int channels = int(state.range(1));
    const QByteArray block = sinePcm(rate, channels, 4096 / (channels * 2));
    PcmBlockReader reader;
    reader.reset(channels * 2);
    MonitorRing ring;
    ring.reset(rate, channels);
    ClipRecorder clip;
    CaptureStatistics stats;
    qint64 now = 0;
    for (auto _ : state) {
        if (clip.missingBytes() < block.size())
            clip.begin(quint32(rate), quint32(channels), manualClipByteTarget(30, quint32(rate), quint32(channels)));
        const QByteArray &whole = reader.append(block.constData(), block.size());
        stats.addBlock(whole.size(), channels, now += 21);
        clip.append(whole.constData(), whole.size());
        benchmark::DoNotOptimize(ring.push(whole));
    }
    state.SetBytesProcessed(state.iterations() * block.size());
}
BENCHMARK(BM_CaptureBlock)->Args({16000, 1})->Args({48000, 2});

// The data side of one monitor refresh: 200 ms levels, the span's samples and their decimation.
void BM_MonitorRefreshData(benchmark::State &state)
{
    const int rate = int(state.range(0));
    const int spanMs = int(state.range(1));
    MonitorRing ring;
    ring.reset(rate, 2);
    ring.push(sinePcm(rate, 2, rate * MonitorRing::kSeconds));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ring.levels(0, 200));
        benchmark::DoNotOptimize(decimateExtrema(ring.recent(0, spanMs), rate, 1000));
    }
}
BENCHMARK(BM_MonitorRefreshData)->Args({16000, 1000})->Args({16000, 5000})->Args({48000, 5000})->Args({96000, 5000})
    ->Unit(benchmark::kMicrosecond);

// Painting the waveform of a 5 s span, 1000 pixels wide.
void BM_WaveformPaint(benchmark::State &state)
{
    const int rate = int(state.range(0));
    MonitorRing ring;
    ring.reset(rate, 1);
    ring.push(sinePcm(rate, 1, rate * MonitorRing::kSeconds));
    WaveformWidget widget;
    widget.resize(1000, 200);
    widget.setSamples(ring.recent(0, 5000), rate, 5000);
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        widget.render(&image);
    state.counters["points"] = double(widget.points().size());
}
BENCHMARK(BM_WaveformPaint)->Arg(16000)->Arg(96000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
