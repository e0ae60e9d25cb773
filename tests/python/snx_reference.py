"""Independent numpy reference of the recognizer: model files, band-pass filter, clip alignment,
Log-Mel front end, the CNN and the clip decision, written from the format and algorithm descriptions
(not from the C++ engine). Every float32 step is done in float32 and every sum in its stated order,
vectorised only across independent outputs.
"""

import struct
import zlib

import numpy as np

CLIP = 32000
FRAMES = 198
BANDS = 40
BINS = 257
FIXED_WEIGHTS = 32872
F32 = np.float32


# ----------------------------------------------------------------------------- model files

def mel_filterbank():
    """40 x 257 HTK mel triangles between 60 and 7600 Hz (float64, stored as float32)."""
    def mel(f):
        return 2595.0 * np.log10(1.0 + f / 700.0)
    edges_mel = np.linspace(mel(60.0), mel(7600.0), 42)
    edges = 700.0 * (10.0 ** (edges_mel / 2595.0) - 1.0)
    freqs = np.arange(BINS) * 16000.0 / 512.0
    bank = np.zeros((BANDS, BINS))
    for j in range(BANDS):
        rise = (freqs - edges[j]) / (edges[j + 1] - edges[j])
        fall = (edges[j + 2] - freqs) / (edges[j + 2] - edges[j + 1])
        bank[j] = np.maximum(0.0, np.minimum(rise, fall))
    return bank.astype(F32)


def hann_window():
    n = np.arange(400)
    return (0.5 - 0.5 * np.cos(2.0 * np.pi * n / 399.0)).astype(F32)


def weight_count(classes):
    return FIXED_WEIGHTS + 33 * classes


def random_weights(classes, seed, scale=0.2):
    """Random network coefficients, then the real filterbank and window."""
    rng = np.random.default_rng(seed)
    net = rng.normal(0.0, scale, weight_count(classes) - 10680).astype(F32)
    return np.concatenate([net, mel_filterbank().ravel(), hann_window()]).astype(F32)


def butterworth_band(low, high):
    """High-pass at low, low-pass at high, 2nd-order Butterworth sections for 16 kHz: b0 b1 b2 a1 a2 each."""
    from scipy import signal
    hp = signal.butter(2, low, "highpass", fs=16000, output="sos")[0]
    lp = signal.butter(2, high, "lowpass", fs=16000, output="sos")[0]
    return [hp[0], hp[1], hp[2], hp[4], hp[5], lp[0], lp[1], lp[2], lp[4], lp[5]]


def clip_model_bytes(weights, coefficients=None):
    weights = np.asarray(weights, dtype="<f4")
    head = b"KOVACLP1" if coefficients is None else b"KOVACLP2" + struct.pack("<10d", *coefficients)
    return head + struct.pack("<I", len(weights)) + weights.tobytes()


def vcm_bytes(records, clip_model):
    """records: (id, name, type number) triples."""
    payload = struct.pack("<I", len(records))
    for class_id, name, kind in records:
        for text in (class_id.encode(), name.encode()):
            payload += struct.pack("<I", len(text)) + text
        payload += struct.pack("<I", kind)
    payload += struct.pack("<I", len(clip_model)) + clip_model
    magic = b"VCMODEL2" if clip_model.startswith(b"KOVACLP2") else b"VCMODEL1"
    return magic + struct.pack("<II", len(payload), zlib.crc32(payload)) + payload


class ClipModel:
    """The parts of a clip-model binary the recognizer computes with."""

    def __init__(self, blob):
        if blob.startswith(b"KOVACLP2"):
            self.coefficients = list(struct.unpack_from("<10d", blob, 8))
            offset = 88
        else:
            self.coefficients = None
            offset = 8
        (count,) = struct.unpack_from("<I", blob, offset)
        self.weights = np.frombuffer(blob, dtype="<f4", count=count, offset=offset + 4).astype(F32)
        self.classes = (count - FIXED_WEIGHTS) // 33

    def block(self, first, shape):
        size = int(np.prod(shape))
        return self.weights[first:first + size].reshape(shape)


# ----------------------------------------------------------------------------- front end

def bandpass(pcm, coefficients):
    """Per-sample float64 transposed direct form II biquads, output rounded to float32."""
    x = [int(s) / 32768.0 for s in pcm]
    if coefficients is None:
        return np.array(x, dtype=F32)
    out = np.empty(len(x), dtype=F32)
    b10, b11, b12, a11, a12, b20, b21, b22, a21, a22 = coefficients
    z = [0.0, 0.0, 0.0, 0.0]
    for n, xn in enumerate(x):
        y1 = b10 * xn + z[0]
        z[0] = b11 * xn - a11 * y1 + z[1]
        z[1] = b12 * xn - a12 * y1
        y2 = b20 * y1 + z[2]
        z[2] = b21 * y1 - a21 * y2 + z[3]
        z[3] = b22 * y1 - a22 * y2
        out[n] = y2
    return out


def alignment_centre(x):
    frames = x.reshape(200, 160)
    acc = np.zeros(200, dtype=F32)
    for n in range(160):                       # float32, sample by sample
        acc = acc + frames[:, n] * frames[:, n]
    energy = np.sqrt(acc / F32(160.0))
    g = np.exp(-0.5 * np.arange(-4, 5, dtype=np.float64) ** 2)
    total = 0.0
    for value in g:
        total += value
    index = np.arange(200)
    smoothed = np.zeros(200)
    for k in range(-4, 5):
        j = index + k
        j = np.where(j < 0, -j - 1, np.where(j >= 200, 399 - j, j))
        smoothed = smoothed + energy[j].astype(np.float64) * g[k + 4] / total
    s = smoothed.astype(F32)
    t = np.sort(s)
    p20 = 0.2 * float(t[39]) + 0.8 * float(t[40])
    threshold = F32(max(4.0 * p20, 0.09 * float(s.max()), 0.00015))
    active = np.maximum(s - threshold, F32(0.0))
    cumulative = np.zeros(200, dtype=F32)
    running = F32(0.0)
    for i in range(200):
        running = F32(running + active[i])
        cumulative[i] = running
    if cumulative[-1] <= 0:
        return 16000
    c = cumulative.astype(np.float64)
    a = int(np.argmax(c >= 0.03 * c[-1]))
    b = int(np.argmax(c >= 0.97 * c[-1]))
    return 80 * (a + b + 1)


def align(x):
    shift = alignment_centre(x) - 16000
    y = np.zeros(CLIP, dtype=F32)
    src = np.arange(CLIP) + shift
    ok = (src >= 0) & (src < CLIP)
    y[ok] = x[src[ok]]
    return y


def fft512(re, im):
    """Radix-2 decimation in time over the last axis: bit-reversed order, then stages with the twiddle
    advanced by recurrence after each butterfly (vectorised across rows and blocks)."""
    rev = np.array([int(format(i, "09b")[::-1], 2) for i in range(512)])
    re = re[..., rev].copy()
    im = im[..., rev].copy()
    length = 2
    while length <= 512:
        half = length // 2
        step_re, step_im = np.cos(-2.0 * np.pi / length), np.sin(-2.0 * np.pi / length)
        w_re, w_im = 1.0, 0.0
        for j in range(half):
            a = np.arange(j, 512, length)
            b = a + half
            v_re = w_re * re[..., b] - w_im * im[..., b]
            v_im = w_re * im[..., b] + w_im * re[..., b]
            u_re, u_im = re[..., a], im[..., a]
            re[..., a], im[..., a] = u_re + v_re, u_im + v_im
            re[..., b], im[..., b] = u_re - v_re, u_im - v_im
            w_re, w_im = w_re * step_re - w_im * step_im, w_re * step_im + w_im * step_re
        length *= 2
    return re, im


def log_mel(y, bank, window):
    starts = 160 * np.arange(FRAMES)
    frames = y[starts[:, None] + np.arange(400)] * window          # float32 products
    re = np.zeros((FRAMES, 512))
    re[:, :400] = frames.astype(np.float64)
    re, im = fft512(re, np.zeros((FRAMES, 512)))
    power = (re[:, :BINS] ** 2 + im[:, :BINS] ** 2).astype(F32)
    mel = np.zeros((FRAMES, BANDS), dtype=F32)
    for k in range(BINS):                       # ascending bins, float32
        mel = mel + bank[:, k][None, :] * power[:, k][:, None]
    logs = F32(10.0) * np.log10(np.maximum(mel, F32(1e-12)))
    top = logs.max()
    return (np.maximum(np.minimum(logs - top, F32(0.0)), F32(-65.0)) + F32(65.0)) / F32(65.0)


def features(model, pcm):
    """Band-pass, align and Log-Mel: the 198 x 40 tensor of a 2 s PCM16 clip."""
    filtered = bandpass(pcm, model.coefficients)
    bank = model.weights[-10680:-400].reshape(BANDS, BINS)
    return log_mel(align(filtered), bank, model.weights[-400:]), filtered


# ----------------------------------------------------------------------------- network

def conv_relu(x, kernel, bias, stride, pad):
    """Each output starts at its bias and adds products in input channel, kernel row, kernel column order;
    positions outside the input contribute nothing."""
    channels, rows, cols = x.shape
    out_channels, _, kr, kc = kernel.shape
    out_rows = (rows + 2 * pad - kr) // stride + 1
    out_cols = (cols + 2 * pad - kc) // stride + 1
    out = np.repeat(bias[:, None, None], out_rows * out_cols, axis=1).reshape(out_channels, out_rows, out_cols)
    out = out.astype(F32)
    t_out = np.arange(out_rows)
    b_out = np.arange(out_cols)
    for ic in range(channels):
        for r in range(kr):
            t_in = t_out * stride + r - pad
            t_ok = (t_in >= 0) & (t_in < rows)
            for c in range(kc):
                b_in = b_out * stride + c - pad
                b_ok = (b_in >= 0) & (b_in < cols)
                patch = x[ic][np.ix_(t_in[t_ok], b_in[b_ok])]
                region = np.ix_(t_out[t_ok], b_out[b_ok])
                for oc in range(out_channels):
                    out[oc][region] = out[oc][region] + kernel[oc, ic, r, c] * patch
    return np.where(out > 0, out, F32(0.0)).astype(F32)


def max_pool(x):
    c, t, f = x.shape
    x = x[:, :t // 2 * 2, :f // 2 * 2]
    return x.reshape(c, t // 2, 2, f // 2, 2).max(axis=(2, 4))


def adaptive_pool(x, rows=4, cols=3):
    c, t, f = x.shape
    out = np.zeros((c, rows, cols), dtype=F32)
    for j in range(rows):
        r0, r1 = j * t // rows, -(-(j + 1) * t // rows)
        for k in range(cols):
            c0, c1 = k * f // cols, -(-(k + 1) * f // cols)
            total = np.zeros(c, dtype=F32)
            for r in range(r0, r1):
                for q in range(c0, c1):
                    total = total + x[:, r, q]
            out[:, j, k] = total / F32((r1 - r0) * (c1 - c0))
    return out


def dense(x, matrix, bias):
    out = bias.astype(F32).copy()
    for i in range(len(x)):
        out = out + matrix[:, i] * x[i]
    return out


def logits(model, tensor):
    k = model.classes
    conv1 = conv_relu(tensor[None], model.block(0, (12, 1, 5, 5)), model.block(300, (12,)), 2, 2)
    conv2 = conv_relu(max_pool(conv1), model.block(312, (24, 12, 3, 3)), model.block(2904, (24,)), 1, 1)
    conv3 = conv_relu(max_pool(conv2), model.block(2928, (32, 24, 3, 3)), model.block(9840, (32,)), 1, 1)
    flat = adaptive_pool(conv3).ravel()
    hidden = dense(flat, model.block(9872, (32, 384)), model.block(22160, (32,)))
    hidden = np.where(hidden > 0, hidden, F32(0.0)).astype(F32)
    return dense(hidden, model.block(22192, (k, 32)), model.block(22192 + 32 * k, (k,)))


def softmax(z):
    e = np.exp(z - z.max()).astype(F32)
    total = F32(0.0)
    for value in e:
        total = F32(total + value)
    return e / total


def classify(model, pcm):
    """(tensor, logits, probabilities, top class index, rms) of one 2 s PCM16 clip."""
    tensor, filtered = features(model, pcm)
    z = logits(model, tensor)
    p = softmax(z)
    rms = float(np.sqrt(np.sum(filtered.astype(np.float64) ** 2) / CLIP))
    return tensor, z, p, int(np.argmax(p)), rms
