// The per-block capture path (reading whole frames, statistics, the clip buffer and the monitor ring) must
// not touch the heap once a run has started. This program counts every malloc, realloc and calloc.

#include "audio/CaptureStatistics.h"
#include "audio/ClipRecorder.h"
#include "audio/MonitorRing.h"
#include "audio/PcmBlockReader.h"

#include <QIODevice>

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
// The replacement malloc family below is compiled only when AddressSanitizer is absent; under the
// sanitizer, the test skips.
#define SONAVEX_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SONAVEX_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef SONAVEX_COUNT_ALLOCATIONS
#define SONAVEX_COUNT_ALLOCATIONS 1
#endif

namespace {
// g_counting gates the counter so that allocations made by test setup and the warm-up block are
// left out. The counters are read only after counting stops, on the same thread.
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

void countAllocation()
{
    if (g_counting.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

#if SONAVEX_COUNT_ALLOCATIONS
extern "C" {
// These glibc entry points let the replacements forward to the real allocator without calling back
// into themselves.
void *__libc_malloc(size_t size);
void *__libc_realloc(void *pointer, size_t size);
void *__libc_calloc(size_t count, size_t size);

// Each replacement counts, then forwards its arguments unchanged. free is not replaced, so
// releases are never counted.
void *malloc(size_t size)
{
    countAllocation();
    return __libc_malloc(size);
}

void *realloc(void *pointer, size_t size)
{
    countAllocation();
    return __libc_realloc(pointer, size);
}

void *calloc(size_t count, size_t size)
{
    countAllocation();
    return __libc_calloc(count, size);
}
}
#endif

namespace {

// A device that holds a given number of bytes, like an audio input between two notifications.
class TrickleDevice : public QIODevice
{
public:
    // Delivered bytes accumulate across calls, and readData drains at most maxSize of them, so a
    // reader can be left with a partial frame.
    void deliver(qint64 bytes) { m_available += bytes; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min(maxSize, m_available);
        for (qint64 i = 0; i < n; ++i)
            data[i] = char((m_position + i) * 31);
        m_position += n;
        m_available -= n;
        return n;
    }
    // Writing is refused with -1; the device is only read from.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 m_available = 0;
    qint64 m_position = 0;
};

TEST(CapturePath, BlocksMoveWithoutHeapAllocation)
{
#if !SONAVEX_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off under AddressSanitizer";
#endif
    TrickleDevice device;
    ASSERT_TRUE(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    PcmBlockReader reader;
    reader.reset(4);
    MonitorRing ring;
    ring.reset(48000, 2);
    ClipRecorder clip;
    // The target is 48000 * 4 * 3 = 576000 bytes. The 413662 bytes delivered in total stay under
    // it, so append keeps taking every block.
    clip.begin(48000, 2, 48000 * 4 * 3);
    CaptureStatistics stats;

    const auto oneBlock = [&](qint64 bytes, qint64 nowMs) {
        device.deliver(bytes);
        const QByteArray &block = reader.read(device);
        stats.addBlock(block.size(), 2, nowMs);
        clip.append(block.constData(), block.size());
        return ring.push(block);
    };
    // This warm-up block lets every buffer reach its working size before counting begins, so only
    // steady-state blocks are measured.
    ASSERT_TRUE(oneBlock(4096, 0)); // first use of every buffer

    g_allocations = 0;
    g_counting = true;
    bool accepted = true;
    for (int i = 1; i <= 100; ++i)
        accepted = oneBlock(i % 3 == 0 ? 4097 : 4095, i * 21) && accepted;
    g_counting = false;

    EXPECT_TRUE(accepted);
    EXPECT_EQ(g_allocations.load(), 0);
    // 101 counts the warm-up block plus the hundred counted blocks.
    EXPECT_EQ(stats.blocks, 101);
    EXPECT_GT(clip.clip().pcm.size(), 400000);
}

} // namespace
