"""The Sonavex recognizer from Python: VCM models, 2 s clips and streams of 16 kHz mono PCM16.

    import sonavex
    recognizer = sonavex.Recognizer("model.vcm")
    result = recognizer.classify(samples)          # 32000 int16 samples: numpy array, bytes or array('h')
    for decision in recognizer.feed(block):        # a stream, in blocks of any size
        if decision.event: print(decision.class_name)

A thin layer over libsonavex's C interface (ctypes), so decisions are those of the library and of snxrun,
bit for bit. Failures raise sonavex.Error with the library's status and message. One Recognizer is used
by one thread at a time; separate Recognizers are independent."""

import array
import ctypes
import os
import sys

from . import _library

__all__ = ["Error", "Result", "Recognizer", "version", "CLIP_SAMPLES", "SAMPLE_RATE"]

SAMPLE_RATE = 16000
CLIP_SAMPLES = 32000
MAX_CLASSES = 512

STATUS_NAMES = {0: "ok", 1: "argument", 2: "file", 3: "model", 4: "no_model", 5: "input", 6: "setting",
                7: "memory", 8: "internal"}
CLASS_TYPES = {0: "command", 1: "unknown", 2: "background"}


class _CResult(ctypes.Structure):
    _fields_ = [("class_index", ctypes.c_int), ("class_id", ctypes.c_char_p), ("class_name", ctypes.c_char_p),
                ("class_type", ctypes.c_int), ("score", ctypes.c_float), ("rms", ctypes.c_double),
                ("accepted", ctypes.c_int), ("reason", ctypes.c_int), ("reason_text", ctypes.c_char_p),
                ("elapsed_ms", ctypes.c_double), ("event", ctypes.c_int), ("stream_sample", ctypes.c_uint64),
                ("segment_start", ctypes.c_int64), ("segment_end", ctypes.c_int64),
                ("class_count", ctypes.c_int), ("probabilities", ctypes.c_float * MAX_CLASSES)]


_CALLBACK = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(_CResult))


def _declare(lib):
    handle = ctypes.c_void_p
    samples = ctypes.POINTER(ctypes.c_int16)
    signatures = {
        "sonavex_version": (ctypes.c_char_p, []),
        "sonavex_status_text": (ctypes.c_char_p, [ctypes.c_int]),
        "sonavex_recognizer_new": (handle, []),
        "sonavex_recognizer_free": (None, [handle]),
        "sonavex_last_error": (ctypes.c_char_p, [handle]),
        "sonavex_load_file": (ctypes.c_int, [handle, ctypes.c_char_p]),
        "sonavex_load_bytes": (ctypes.c_int, [handle, ctypes.c_char_p, ctypes.c_size_t]),
        "sonavex_class_count": (ctypes.c_int, [handle]),
        "sonavex_class_info": (ctypes.c_int, [handle, ctypes.c_int, ctypes.POINTER(ctypes.c_char_p),
                                              ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_int)]),
        "sonavex_set_threshold": (ctypes.c_int, [handle, ctypes.c_float]),
        "sonavex_set_minimum_level": (ctypes.c_int, [handle, ctypes.c_double]),
        "sonavex_set_stream_mode": (ctypes.c_int, [handle, ctypes.c_int, ctypes.c_int]),
        "sonavex_classify": (ctypes.c_int, [handle, samples, ctypes.c_size_t, ctypes.POINTER(_CResult)]),
        "sonavex_stream_set_callback": (ctypes.c_int, [handle, _CALLBACK, ctypes.c_void_p]),
        "sonavex_stream_feed": (ctypes.c_int, [handle, samples, ctypes.c_size_t]),
        "sonavex_stream_poll": (ctypes.c_int, [handle, ctypes.POINTER(_CResult)]),
        "sonavex_stream_dropped": (ctypes.c_uint64, [handle]),
        "sonavex_stream_reset": (ctypes.c_int, [handle]),
    }
    for name, (restype, argtypes) in signatures.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes
    return lib


_lib = _declare(_library.load())


def version():
    """The library's version, "MAJOR.MINOR.PATCH"."""
    return _lib.sonavex_version().decode()


class Error(Exception):
    """A call the library refused: `status` names the kind ("model", "input", ...), the text is the
    library's message."""

    def __init__(self, status, message):
        super().__init__(message)
        self.status = STATUS_NAMES.get(status, str(status))
        self.code = status


class Result:
    """One decision, with the fields of snxrun's JSON lines."""

    __slots__ = ("class_index", "class_id", "class_name", "class_type", "score", "rms", "accepted", "reason",
                 "reason_text", "elapsed_ms", "event", "stream_sample", "segment_start", "segment_end",
                 "probabilities")

    def __init__(self, c):
        self.class_index = c.class_index
        self.class_id = c.class_id.decode("utf-8")
        self.class_name = c.class_name.decode("utf-8")
        self.class_type = CLASS_TYPES.get(c.class_type, str(c.class_type))
        self.score = c.score
        self.rms = c.rms
        self.accepted = bool(c.accepted)
        self.reason = c.reason
        self.reason_text = c.reason_text.decode("utf-8")
        self.elapsed_ms = c.elapsed_ms
        self.event = bool(c.event)
        self.stream_sample = c.stream_sample
        self.segment_start = c.segment_start
        self.segment_end = c.segment_end
        self.probabilities = list(c.probabilities[:c.class_count])

    def __repr__(self):
        return "Result(%s, score=%.6f, %s)" % (self.class_name, self.score, self.reason_text)


def _pcm16(samples):
    """A C int16 view of the samples and their count; keeps the buffer alive through the returned owner."""
    if isinstance(samples, (bytes, bytearray, memoryview)):
        data = bytes(samples)
        if len(data) % 2:
            raise ValueError("PCM16 bytes must be whole samples (an even number of bytes)")
        if sys.byteorder != "little":
            swapped = array.array("h", data)
            swapped.byteswap()
            data = swapped.tobytes()
        owner = ctypes.create_string_buffer(data, len(data))
        return ctypes.cast(owner, ctypes.POINTER(ctypes.c_int16)), len(data) // 2, owner
    dtype = getattr(samples, "dtype", None)
    if dtype is not None:
        if dtype.kind != "i" or dtype.itemsize != 2:
            raise TypeError("samples must be int16, not %s" % dtype)
        import numpy
        owner = numpy.ascontiguousarray(samples, dtype=numpy.int16).reshape(-1)
        return owner.ctypes.data_as(ctypes.POINTER(ctypes.c_int16)), owner.size, owner
    owner = (ctypes.c_int16 * len(samples))(*samples)
    return ctypes.cast(owner, ctypes.POINTER(ctypes.c_int16)), len(samples), owner


class Recognizer:
    """A recognizer handle: one model, its decision settings and one stream."""

    def __init__(self, model=None, threshold=None, minimum_level=None):
        """model: a VCM file path or the VCM bytes (optional: load later)."""
        self._handle = _lib.sonavex_recognizer_new()
        if not self._handle:
            raise MemoryError("sonavex_recognizer_new")
        self._decisions = []
        self._callback = _CALLBACK(self._on_decision)
        self._check(_lib.sonavex_stream_set_callback(self._handle, self._callback, None))
        if model is not None:
            self.load(model)
        if threshold is not None:
            self.threshold = threshold
        if minimum_level is not None:
            self.minimum_level = minimum_level

    def close(self):
        if self._handle:
            _lib.sonavex_recognizer_free(self._handle)
            self._handle = None

    def __del__(self):
        self.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _check(self, status):
        if status != 0:
            handle = self._handle if self._handle else None
            message = _lib.sonavex_last_error(handle) if handle else _lib.sonavex_status_text(status)
            raise Error(status, message.decode("utf-8"))

    def _live(self):
        if not self._handle:
            raise Error(1, _lib.sonavex_status_text(1).decode())
        return self._handle

    def load(self, model):
        """Loads a VCM model from a path (str or os.PathLike) or from its bytes."""
        if isinstance(model, (bytes, bytearray, memoryview)):
            data = bytes(model)
            self._check(_lib.sonavex_load_bytes(self._live(), data, len(data)))
        else:
            self._check(_lib.sonavex_load_file(self._live(), os.fsencode(model)))

    @property
    def classes(self):
        """(id, name, type) of every class of the loaded model."""
        out = []
        for index in range(_lib.sonavex_class_count(self._live())):
            class_id, name, kind = ctypes.c_char_p(), ctypes.c_char_p(), ctypes.c_int()
            self._check(_lib.sonavex_class_info(self._handle, index, ctypes.byref(class_id), ctypes.byref(name),
                                                ctypes.byref(kind)))
            out.append((class_id.value.decode(), name.value.decode(), CLASS_TYPES.get(kind.value)))
        return out

    def _setting(self, name):
        return getattr(self, "_" + name, {"threshold": 0.95, "minimum_level": 0.00015}[name])

    @property
    def threshold(self):
        return self._setting("threshold")

    @threshold.setter
    def threshold(self, value):
        self._check(_lib.sonavex_set_threshold(self._live(), float(value)))
        self._threshold = ctypes.c_float(float(value)).value

    @property
    def minimum_level(self):
        return self._setting("minimum_level")

    @minimum_level.setter
    def minimum_level(self, value):
        self._check(_lib.sonavex_set_minimum_level(self._live(), float(value)))
        self._minimum_level = float(value)

    def set_stream_mode(self, periodic=False, calibrate_noise=True):
        """Endpoint detection (default) or a decision every 0.1 s; resets the stream."""
        self._check(_lib.sonavex_set_stream_mode(self._live(), int(bool(periodic)), int(bool(calibrate_noise))))

    def classify(self, samples):
        """Decides one clip of exactly 32000 samples (int16 numpy array, little-endian bytes or a sequence)."""
        pointer, count, _owner = _pcm16(samples)
        result = _CResult()
        self._check(_lib.sonavex_classify(self._live(), pointer, count, ctypes.byref(result)))
        return Result(result)

    def _on_decision(self, _user, result):
        self._decisions.append(Result(result.contents))

    def feed(self, samples):
        """Feeds a block of the stream; returns its decisions (those with .event set raised an event)."""
        pointer, count, _owner = _pcm16(samples)
        self._decisions = []
        try:
            self._check(_lib.sonavex_stream_feed(self._live(), pointer, count))
            return self._decisions
        finally:
            self._decisions = []

    def reset_stream(self):
        self._check(_lib.sonavex_stream_reset(self._live()))
