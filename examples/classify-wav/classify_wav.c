/* Classifies a WAV file with a Sonavex VCM model through libsonavex.
 *
 *   classify_wav MODEL.vcm CLIP.wav            decides one 2 s clip
 *   classify_wav --stream MODEL.vcm LONG.wav   runs the streaming detector over a recording of any length
 *
 * The WAV must be PCM16 mono 16 kHz. Each decision is one line of tab-separated fields:
 *   clip:   class_index class_name score accepted reason reason_text
 *   stream: stream_sample class_index class_name score accepted reason event
 * Build: cc classify_wav.c $(pkg-config --cflags --libs sonavex), or with CMake: find_package(Sonavex). */
#include <sonavex/sonavex.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static unsigned long le32(const unsigned char *p)
{
    return (unsigned long)p[0] | ((unsigned long)p[1] << 8) | ((unsigned long)p[2] << 16) | ((unsigned long)p[3] << 24);
}

/* Leaves the file at the first PCM byte; returns the PCM byte count, or 0 for a file it cannot read. */
static unsigned long open_pcm(FILE *file)
{
    unsigned char header[12], chunk[8], format[16];
    int have_format = 0;
    if (fread(header, 1, 12, file) != 12 || memcmp(header, "RIFF", 4) != 0 || memcmp(header + 8, "WAVE", 4) != 0)
        return 0;
    while (fread(chunk, 1, 8, file) == 8) {
        const unsigned long size = le32(chunk + 4);
        if (memcmp(chunk, "data", 4) == 0)
            return have_format ? size : 0;
        if (memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            if (fread(format, 1, 16, file) != 16)
                return 0;
            /* tag 1, one channel, 16000 Hz, 16 bits */
            if (format[0] != 1 || format[1] != 0 || format[2] != 1 || format[3] != 0 || le32(format + 4) != 16000
                || format[14] != 16)
                return 0;
            have_format = 1;
            if (fseek(file, (long)(size - 16 + (size & 1)), SEEK_CUR) != 0)
                return 0;
        } else if (fseek(file, (long)(size + (size & 1)), SEEK_CUR) != 0) {
            return 0;
        }
    }
    return 0;
}

/* Little-endian bytes to samples, whatever the host's byte order. */
static void to_samples(const unsigned char *bytes, size_t count, int16_t *samples)
{
    size_t i;
    for (i = 0; i < count; ++i)
        samples[i] = (int16_t)(bytes[2 * i] | (bytes[2 * i + 1] << 8));
}

static void print_stream_decision(void *user_data, const sonavex_result *r)
{
    (void)user_data;
    printf("%llu\t%d\t%s\t%.9g\t%d\t%d\t%d\n", (unsigned long long)r->stream_sample, r->class_index, r->class_name,
           r->score, r->accepted, r->reason, r->event);
}

static int classify_clip(sonavex_recognizer *recognizer, FILE *file, unsigned long bytes)
{
    static unsigned char raw[2 * SONAVEX_CLIP_SAMPLES];
    static int16_t samples[SONAVEX_CLIP_SAMPLES];
    sonavex_result result;
    const size_t count = bytes / 2;
    const size_t read = fread(raw, 2, count < SONAVEX_CLIP_SAMPLES ? count : SONAVEX_CLIP_SAMPLES, file);
    to_samples(raw, read, samples);
    /* A clip of another length is passed on with its length, so the library refuses it with its message
     * (it checks the length before reading any sample). */
    if (sonavex_classify(recognizer, samples, count, &result) != SONAVEX_OK) {
        fprintf(stderr, "%s\n", sonavex_last_error(recognizer));
        return 1;
    }
    printf("%d\t%s\t%.9g\t%d\t%d\t%s\n", result.class_index, result.class_name, result.score, result.accepted,
           result.reason, result.reason_text);
    return 0;
}

static int run_stream(sonavex_recognizer *recognizer, FILE *file, unsigned long bytes)
{
    unsigned char raw[4096];
    int16_t samples[2048];
    sonavex_stream_set_callback(recognizer, print_stream_decision, NULL);
    while (bytes >= 2) {
        const size_t wanted = bytes < sizeof raw ? bytes / 2 : sizeof raw / 2;
        const size_t read = fread(raw, 2, wanted, file);
        if (read == 0)
            break;
        to_samples(raw, read, samples);
        if (sonavex_stream_feed(recognizer, samples, read) != SONAVEX_OK) {
            fprintf(stderr, "%s\n", sonavex_last_error(recognizer));
            return 1;
        }
        bytes -= 2 * read;
    }
    return 0;
}

int main(int argc, char **argv)
{
    const int stream = argc == 4 && strcmp(argv[1], "--stream") == 0;
    sonavex_recognizer *recognizer;
    FILE *file;
    unsigned long bytes;
    int status;
    if (argc != 3 + stream) {
        fprintf(stderr, "Usage: %s [--stream] MODEL.vcm FILE.wav\n", argv[0]);
        return 64;
    }
    recognizer = sonavex_recognizer_new();
    if (recognizer == NULL)
        return 1;
    if (sonavex_load_file(recognizer, argv[1 + stream]) != SONAVEX_OK) {
        fprintf(stderr, "%s\n", sonavex_last_error(recognizer));
        sonavex_recognizer_free(recognizer);
        return 2;
    }
    file = fopen(argv[2 + stream], "rb");
    bytes = file ? open_pcm(file) : 0;
    if (bytes == 0) {
        fprintf(stderr, "%s: not a PCM16 mono 16 kHz WAV\n", argv[2 + stream]);
        status = 1;
    } else {
        status = stream ? run_stream(recognizer, file, bytes) : classify_clip(recognizer, file, bytes);
    }
    if (file)
        fclose(file);
    sonavex_recognizer_free(recognizer);
    return status;
}
