/* Sonavex recognizer: the C interface of libsonavex.
 *
 * A recognizer handle holds one VCM model, the decision settings and one stream. Every call returns a
 * status; on failure sonavex_last_error() gives the engine's fixed English message for that handle
 * (for example "Truncated VCM" or "Requires loaded model and exactly 32000 PCM16 samples").
 * No call lets an exception or a signal escape, and a null handle or pointer is refused with
 * SONAVEX_ERROR_ARGUMENT.
 *
 * Threads: handles are independent. One handle is used by one thread at a time; different handles may
 * be used on different threads at once. Callbacks run on the thread that feeds the stream.
 *
 * Input is signed 16-bit PCM, mono, 16 kHz. A clip is exactly SONAVEX_CLIP_SAMPLES samples (2 s). */
#ifndef SONAVEX_H
#define SONAVEX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SONAVEX_API_VERSION 1
#define SONAVEX_SAMPLE_RATE 16000
#define SONAVEX_CLIP_SAMPLES 32000
#define SONAVEX_MAX_CLASSES 512

typedef enum sonavex_status {
    SONAVEX_OK = 0,
    SONAVEX_ERROR_ARGUMENT = 1, /* a null handle or pointer */
    SONAVEX_ERROR_FILE = 2,     /* the model file could not be read */
    SONAVEX_ERROR_MODEL = 3,    /* the model was refused; the handle keeps the model it had */
    SONAVEX_ERROR_NO_MODEL = 4, /* no model is loaded */
    SONAVEX_ERROR_INPUT = 5,    /* a clip that is not exactly SONAVEX_CLIP_SAMPLES samples */
    SONAVEX_ERROR_SETTING = 6,  /* a threshold or level outside 0..1; the settings stay as they were */
    SONAVEX_ERROR_MEMORY = 7,
    SONAVEX_ERROR_INTERNAL = 8
} sonavex_status;

typedef enum sonavex_class_type {
    SONAVEX_CLASS_COMMAND = 0,
    SONAVEX_CLASS_UNKNOWN = 1,
    SONAVEX_CLASS_BACKGROUND = 2
} sonavex_class_type;

typedef enum sonavex_reason {
    SONAVEX_REASON_ACCEPTED = 0,
    SONAVEX_REASON_UNKNOWN_WORD = 1,
    SONAVEX_REASON_BACKGROUND = 2,
    SONAVEX_REASON_BELOW_THRESHOLD = 3,
    SONAVEX_REASON_LEVEL_TOO_LOW = 4,
    SONAVEX_REASON_WITHIN_COOLDOWN = 5
} sonavex_reason;

/* One decision. The texts stay valid until the handle loads another model or is freed. */
typedef struct sonavex_result {
    int class_index;          /* the most probable class */
    const char *class_id;
    const char *class_name;
    int class_type;           /* sonavex_class_type */
    float score;              /* probability of that class */
    double rms;               /* level of the filtered clip */
    int accepted;             /* 1 when reason is SONAVEX_REASON_ACCEPTED */
    int reason;               /* sonavex_reason */
    const char *reason_text;  /* "Accepted", "Unknown word", "Background", ... */
    double elapsed_ms;
    int event;                /* stream only: 1 when this decision raised an accepted event */
    uint64_t stream_sample;   /* stream only: samples fed when it was decided */
    int64_t segment_start;    /* stream only: the decided segment (endpoint mode) */
    int64_t segment_end;
    int class_count;
    float probabilities[SONAVEX_MAX_CLASSES]; /* class_count values */
} sonavex_result;

typedef struct sonavex_recognizer sonavex_recognizer;

/* Called for every stream decision, in order. */
typedef void (*sonavex_decision_callback)(void *user_data, const sonavex_result *result);

/* The library's version, "MAJOR.MINOR.PATCH". */
const char *sonavex_version(void);

/* A fixed text for a status, for callers that have no handle to ask. */
const char *sonavex_status_text(sonavex_status status);

/* A new handle without a model, or NULL when memory is short. */
sonavex_recognizer *sonavex_recognizer_new(void);
void sonavex_recognizer_free(sonavex_recognizer *recognizer);

/* The message of the handle's last failure, "" after a success. */
const char *sonavex_last_error(const sonavex_recognizer *recognizer);

/* Loads a VCM model (at most 8 MiB); resets the stream. */
sonavex_status sonavex_load_file(sonavex_recognizer *recognizer, const char *path);
sonavex_status sonavex_load_bytes(sonavex_recognizer *recognizer, const void *bytes, size_t size);

/* The classes of the loaded model: count (0 without a model), and one class's id, name and type. */
int sonavex_class_count(const sonavex_recognizer *recognizer);
sonavex_status sonavex_class_info(const sonavex_recognizer *recognizer, int index, const char **id,
                                  const char **name, int *type);

/* Decision settings (defaults 0.95 and 0.00015). Changing one resets the stream. */
sonavex_status sonavex_set_threshold(sonavex_recognizer *recognizer, float threshold);
sonavex_status sonavex_set_minimum_level(sonavex_recognizer *recognizer, double level);
/* Stream mode: endpoint detection (default) or a decision every 0.1 s (periodic = 1); noise calibration
 * at the start of an endpoint stream (default 1). Resets the stream. */
sonavex_status sonavex_set_stream_mode(sonavex_recognizer *recognizer, int periodic, int calibrate_noise);

/* Decides one clip of exactly SONAVEX_CLIP_SAMPLES samples. */
sonavex_status sonavex_classify(sonavex_recognizer *recognizer, const int16_t *samples, size_t count,
                                sonavex_result *result);

/* Stream: feed blocks of any size. Each decision goes to the callback when one is set, otherwise into a
 * queue of at most 1024 decisions read with sonavex_stream_poll (the oldest is dropped when it is full,
 * and counted by sonavex_stream_dropped). */
sonavex_status sonavex_stream_set_callback(sonavex_recognizer *recognizer, sonavex_decision_callback callback,
                                           void *user_data);
sonavex_status sonavex_stream_feed(sonavex_recognizer *recognizer, const int16_t *samples, size_t count);
/* Takes the oldest queued decision: 1 when one was taken, 0 when the queue is empty, -1 for a null
 * argument. */
int sonavex_stream_poll(sonavex_recognizer *recognizer, sonavex_result *result);
uint64_t sonavex_stream_dropped(const sonavex_recognizer *recognizer);
/* Starts the stream again from sample 0 and empties the queue. */
sonavex_status sonavex_stream_reset(sonavex_recognizer *recognizer);

#ifdef __cplusplus
}
#endif

#endif /* SONAVEX_H */
