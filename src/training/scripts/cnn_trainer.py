"""The Sonavex CNN trainer of the advanced path: trains a small CNN on a Log-Mel v1 feature cache run, or
evaluates a finished run on VALIDATION. TEST metadata is checked; test.npy is never opened.

Training:   MANIFEST RUN_DIR cpu|cuda EPOCHS BATCH LEARNING_RATE SEED [ARCHITECTURE]
Evaluation: --evaluate RUN_DIR MANIFEST cpu|cuda
"""

import errno
import hashlib
import io
import json
import math
import os
import pickle
import random
import sys
import time
import traceback
import zipfile
from collections import OrderedDict

# Spinning OpenMP workers slow small training loops several times over on a busy two-core machine;
# sleeping workers cost nothing measurable. The policy is read once, when torch loads the OpenMP
# runtime, so it is set before the import; a policy set by the caller stays in force.
os.environ.setdefault("OMP_WAIT_POLICY", "PASSIVE")

import numpy as np  # noqa: E402
import torch  # noqa: E402
from torch import nn  # noqa: E402
from torch.nn import functional as F  # noqa: E402

THREADS = 2
AFFINE_FLOOR = 23.025850929940457  # -ln(1e-10): maps the Log-Mel floor to 0
INPUT_SHAPE = [1, 149, 40]
TENSOR_BYTES = 149 * 40 * 4
NPY_HEADER_LIMIT = 65536
MANIFEST_LIMIT = 128 * 1024 * 1024
METRICS_LIMIT = 128 * 1024 * 1024
CHECKPOINT_LIMIT = 256 * 1024 * 1024
SPLITS = ("train", "validation", "test")
DEFAULT_ARCHITECTURE = "snx-cnn-v1"
REQUIRED_FIELDS = (
    ("schema", 1),
    ("feature_version", "logmel-v1"),
    ("layout", "NCHW"),
    ("dtype", "float32-le"),
    ("shape", [1, 149, 40]),
    ("rate", 16000),
    ("clip_samples", 24000),
    ("window", 400),
    ("hop", 160),
    ("fft", 512),
    ("mel_bands", 40),
    ("epsilon", 1e-10),
    ("channel_index", 0),
    ("crop", "center-floor-ms"),
    ("normalization", "none"),
)


class TrainerError(RuntimeError):
    """A refused input or a failed run; its text is the message the user sees."""


def protocol(line):
    print(line, flush=True)


# ---- Files

def read_bounded(path, limit):
    with open(path, "rb") as handle:
        data = handle.read(limit + 1)
    if len(data) > limit:
        raise TrainerError("File exceeds %d bytes: %s" % (limit, path))
    return data


def unique_members(pairs):
    members = {}
    for key, value in pairs:
        if key in members:
            raise ValueError('Duplicate JSON key "%s"' % key)
        members[key] = value
    return members


def finite_number(text):
    value = float(text)
    if not math.isfinite(value):
        raise ValueError("illegal number")
    return value


def bounded_integer(text):
    value = int(text)
    try:
        float(value)
    except OverflowError:
        raise ValueError("illegal number") from None
    return value


def refuse_constant(text):
    raise ValueError("illegal number")


def paired_surrogates(value):
    """Strings with half a surrogate pair have no UTF-8 form; the application refuses them too."""
    if isinstance(value, str):
        value.encode("utf-8")
    elif isinstance(value, dict):
        for key, member in value.items():
            paired_surrogates(key)
            paired_surrogates(member)
    elif isinstance(value, list):
        for member in value:
            paired_surrogates(member)
    return value


def parse_json(data):
    """The JSON value of UTF-8 bytes (a leading byte-order mark allowed), read as the application reads JSON
    (the automatic trainer carries the same reader):
    NaN, infinities, numbers beyond the float range, an object naming a key twice and an unpaired surrogate
    escape are refused. Raises ValueError with the reason."""
    try:
        text = data.decode("utf-8-sig")
    except UnicodeDecodeError:
        raise ValueError("illegal UTF8 string") from None
    try:
        value = json.loads(text, object_pairs_hook=unique_members, parse_float=finite_number,
                           parse_int=bounded_integer, parse_constant=refuse_constant, strict=False)
        return paired_surrogates(value)
    except json.JSONDecodeError as error:
        raise ValueError(error.msg) from None
    except RecursionError:
        raise ValueError("too deeply nested document") from None
    except UnicodeEncodeError:
        raise ValueError("Unpaired surrogate escape in JSON string") from None


def read_json(path, limit):
    """A JSON file of this run; a refused one ends the run naming the file and the reason."""
    try:
        return parse_json(read_bounded(path, limit))
    except ValueError as error:
        raise TrainerError("Invalid JSON in %s (%s)" % (path, error)) from None


def sha256_of(data):
    return hashlib.sha256(data).hexdigest()


def file_sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as handle:
        for block in iter(lambda: handle.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def replace_atomically(path, write):
    """Writes path.part through write(handle), flushes it to disk and renames it over path."""
    part = path + ".part"
    with open(part, "wb") as handle:
        write(handle)
        handle.flush()
        os.fsync(handle.fileno())
    os.replace(part, path)
    sync_folder(path)


def sync_folder(path):
    """Puts the rename on the disk: the folder naming the new file is synced (a file system that cannot
    sync a folder answers EINVAL, and there is nothing more to do there)."""
    folder = os.open(os.path.dirname(os.path.abspath(path)), os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(folder)
    except OSError as error:
        if error.errno != errno.EINVAL:
            raise
    finally:
        os.close(folder)


def non_overlapping_view(size, stride, offset, available):
    """True when a view of `size` with `stride` from `offset` reads distinct elements inside a storage of
    `available` elements: every extent a non-negative integer, no zero stride on a dimension of more than
    one element, and no dimension stepping inside the span of a finer one."""
    if not (isinstance(size, tuple) and isinstance(stride, tuple) and len(size) == len(stride)
            and all(isinstance(value, int) and value >= 0 for value in size + stride + (offset,))):
        return False
    if 0 in size:
        return offset <= available
    span = 1
    for extent, step in sorted((pair for pair in zip(size, stride) if pair[0] > 1), key=lambda pair: pair[1]):
        if step < span:
            return False
        span = step * (extent - 1) + span
    return offset + span <= available


def load_plain_checkpoint(path):
    """Reads a checkpoint written by torch.save as plain data: dictionaries, lists, numbers, text and
    tensors. Any other object in it is refused, so nothing in the file can run code. Each storage is read
    once, every tensor is a non-overlapping view inside its storage, and all tensors together hold no more
    elements than the storages of the file, so the memory used stays within twice the file's size."""
    storage_types = {"FloatStorage": torch.float32, "DoubleStorage": torch.float64, "HalfStorage": torch.float16,
                     "LongStorage": torch.int64, "IntStorage": torch.int32, "ShortStorage": torch.int16,
                     "CharStorage": torch.int8, "ByteStorage": torch.uint8, "BoolStorage": torch.bool}
    storages = {}
    budget = {"elements": 0}

    def rebuild_tensor(storage, offset, size, stride, *unused):
        if not isinstance(storage, torch.Tensor) or not non_overlapping_view(size, stride, offset, storage.numel()):
            raise pickle.UnpicklingError("Refused tensor layout in checkpoint")
        elements = 1
        for extent in size:
            elements *= extent
        budget["elements"] -= elements
        if budget["elements"] < 0:
            raise pickle.UnpicklingError("Checkpoint tensors exceed their storages")
        return torch.as_strided(storage, size, stride, offset).clone()

    with zipfile.ZipFile(path) as archive:
        pickles = [name for name in archive.namelist() if name.endswith("/data.pkl")]
        if len(pickles) != 1 or sum(info.file_size for info in archive.infolist()) > CHECKPOINT_LIMIT:
            raise TrainerError("Model metadata mismatch")
        prefix = pickles[0][:-len("data.pkl")]

        class PlainUnpickler(pickle.Unpickler):
            def find_class(self, module, name):
                if (module, name) == ("collections", "OrderedDict"):
                    return OrderedDict
                if (module, name) == ("torch._utils", "_rebuild_tensor_v2"):
                    return rebuild_tensor
                if module == "torch" and name in storage_types:
                    return storage_types[name]
                raise pickle.UnpicklingError("Refused object in checkpoint: %s.%s" % (module, name))

            def persistent_load(self, identifier):
                if not isinstance(identifier, tuple) or len(identifier) != 5 or identifier[0] != "storage" \
                        or not isinstance(identifier[1], torch.dtype) or not isinstance(identifier[2], str):
                    raise pickle.UnpicklingError("Refused storage in checkpoint")
                key = (identifier[2], identifier[1])
                if key not in storages:
                    data = archive.read(prefix + "data/" + identifier[2])
                    storages[key] = torch.frombuffer(bytearray(data), dtype=identifier[1]) if data \
                        else torch.empty(0, dtype=identifier[1])
                    budget["elements"] += storages[key].numel()
                return storages[key]

        return PlainUnpickler(io.BytesIO(archive.read(pickles[0]))).load()


# ---- Manifest

def same_json(a, b):
    """JSON equality that keeps booleans apart from numbers (True == 1 in Python)."""
    if isinstance(a, bool) or isinstance(b, bool):
        return isinstance(a, bool) and isinstance(b, bool) and a == b
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return a == b
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same_json(x, y) for x, y in zip(a, b))
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(same_json(a[k], b[k]) for k in a)
    return type(a) is type(b) and a == b


def is_int(value):
    return isinstance(value, int) and not isinstance(value, bool)


def non_empty_text(value):
    return isinstance(value, str) and value != ""


class FeatureRun:
    """A checked manifest: its classes, its rows per split and where its split files lie."""

    def __init__(self, path):
        self.path = path
        self.folder = os.path.dirname(os.path.abspath(path))
        data = read_bounded(path, MANIFEST_LIMIT)
        self.sha256 = sha256_of(data)
        try:
            manifest = parse_json(data)
        except ValueError as error:
            raise TrainerError("Invalid JSON in %s (%s)" % (path, error)) from None
        if not isinstance(manifest, dict):
            raise TrainerError("Feature manifest is not a JSON object")
        for key, value in REQUIRED_FIELDS:
            if key not in manifest or not same_json(manifest[key], value):
                raise TrainerError("Incompatible feature manifest field: " + key)
        self.classes = self._check_classes(manifest.get("classes"))
        self.splits = self._check_splits(manifest.get("splits"))

    @staticmethod
    def _check_classes(classes):
        if not isinstance(classes, list) or len(classes) < 2 \
                or not all(isinstance(c, dict) and non_empty_text(c.get("id")) for c in classes) \
                or len({c["id"] for c in classes}) != len(classes):
            raise TrainerError("Invalid vocabulary")
        return classes

    def _check_splits(self, splits):
        if not isinstance(splits, dict):
            splits = {}
        seen_ids = set()
        split_of_session = {}
        split_of_pcm = {}
        checked = {}
        for split in SPLITS:
            entry = splits.get(split)
            if not isinstance(entry, dict) or entry.get("file") != split + ".npy" \
                    or not isinstance(entry.get("rows"), list) or not entry["rows"] \
                    or not is_int(entry.get("count")) or entry["count"] != len(entry["rows"]):
                raise TrainerError("Invalid split metadata: " + split)
            for row in entry["rows"]:
                self._check_row(row, seen_ids)
                if split_of_session.setdefault(row["session_id"], split) != split:
                    raise TrainerError("Session leakage")
                if split_of_pcm.setdefault(row["pcm_sha256"], split) != split:
                    raise TrainerError("PCM leakage")
            checked[split] = entry
        for split in SPLITS:
            self._check_variants(split, checked[split]["rows"])
        for split in SPLITS:
            present = {row["class_index"] for row in checked[split]["rows"]}
            if len(present) != len(self.classes):
                raise TrainerError("Missing class in " + split)
        return checked

    def _check_row(self, row, seen_ids):
        sample_id = row.get("sample_id") if isinstance(row, dict) else None
        valid = isinstance(row, dict) and non_empty_text(sample_id) and sample_id not in seen_ids \
            and is_int(row.get("class_index")) and 0 <= row["class_index"] < len(self.classes) \
            and row.get("class_id") == self.classes[row["class_index"]]["id"] \
            and non_empty_text(row.get("session_id")) and non_empty_text(row.get("pcm_sha256"))
        if not valid:
            raise TrainerError("Invalid/duplicate sample: %s" % (sample_id if isinstance(sample_id, str) else ""))
        seen_ids.add(sample_id)

    @staticmethod
    def _check_variants(split, rows):
        originals = {row["sample_id"]: row for row in rows if "parent_sample_id" not in row}
        for row in rows:
            if "parent_sample_id" not in row:
                continue
            if split != "train":
                raise TrainerError("Augmentation outside TRAIN")
            parent = originals.get(row["parent_sample_id"]) if isinstance(row["parent_sample_id"], str) else None
            if parent is None or any(parent[key] != row[key] for key in ("session_id", "class_id")) \
                    or parent["class_index"] != row["class_index"]:
                raise TrainerError("Invalid augmentation parent")

    def count(self, split):
        return self.splits[split]["count"]

    def labels(self, split):
        return torch.tensor([row["class_index"] for row in self.splits[split]["rows"]], dtype=torch.long)

    def tensor(self, split):
        """The split's tensors, read only now; refuses links, other bytes than the manifest's and
        anything but finite little-endian float32 of shape (count, 1, 149, 40)."""
        entry = self.splits[split]
        path = os.path.join(self.folder, entry["file"])
        if os.path.islink(path):
            raise TrainerError("Tensor checksum mismatch: " + split)
        limit = NPY_HEADER_LIMIT + entry["count"] * TENSOR_BYTES
        with open(path, "rb") as handle:
            data = handle.read(limit + 1)
        if len(data) > limit:
            raise TrainerError("Invalid tensor: " + split)
        if sha256_of(data) != entry.get("sha256"):
            raise TrainerError("Tensor checksum mismatch: " + split)
        try:
            array = np.load(io.BytesIO(data), allow_pickle=False)
        except (ValueError, OSError, EOFError):
            raise TrainerError("Invalid tensor: " + split) from None
        if array.dtype.str != "<f4" or array.shape != (entry["count"], 1, 149, 40) \
                or not np.isfinite(array).all():
            raise TrainerError("Invalid tensor: " + split)
        return torch.from_numpy(np.ascontiguousarray(array))


# ---- Networks

class CnnV1(nn.Module):
    """snx-cnn-v1: three strided convolutions and a dense classifier over the flattened 32 x 10 x 3 map."""

    def __init__(self, classes):
        super().__init__()
        self.features = feature_stack()
        self.classifier = nn.Sequential(nn.Flatten(), nn.Linear(960, 32), nn.ReLU(), nn.Dropout(0.15),
                                        nn.Linear(32, classes))

    def forward(self, x):
        return self.classifier(self.features((x + AFFINE_FLOOR) / AFFINE_FLOOR))


class CnnPoolV2(nn.Module):
    """snx-cnn-pool-v2: the same convolutions, averaged to 3 x 3 before a smaller classifier."""

    def __init__(self, classes):
        super().__init__()
        self.features = feature_stack()
        self.classifier = nn.Sequential(nn.AdaptiveAvgPool2d((3, 3)), nn.Flatten(), nn.Linear(288, 24), nn.ReLU(),
                                        nn.Dropout(0.25), nn.Linear(24, classes))

    def forward(self, x):
        return self.classifier(self.features((x + AFFINE_FLOOR) / AFFINE_FLOOR))


def feature_stack():
    return nn.Sequential(nn.Conv2d(1, 12, 3, stride=2, padding=1), nn.ReLU(), nn.MaxPool2d(2),
                         nn.Conv2d(12, 24, 3, stride=2, padding=1), nn.ReLU(),
                         nn.Conv2d(24, 32, 3, stride=2, padding=1), nn.ReLU())


ARCHITECTURES = {"snx-cnn-v1": CnnV1, "snx-cnn-pool-v2": CnnPoolV2}


def build_network(architecture, classes):
    if architecture not in ARCHITECTURES:
        raise TrainerError("Unknown architecture: " + architecture)
    return ARCHITECTURES[architecture](classes)


# ---- Shared steps

def device_for(backend, message):
    if backend == "cuda" and not torch.cuda.is_available():
        raise TrainerError(message)
    return torch.device(backend)


def measure(model, inputs, labels, batch, device):
    """Summed cross entropy over the rows divided by their count, and the fraction predicted right,
    in evaluation mode and in batches of the training size."""
    model.eval()
    total = 0.0
    correct = 0
    with torch.no_grad():
        for start in range(0, len(labels), batch):
            x = inputs[start:start + batch].to(device)
            y = labels[start:start + batch].to(device)
            logits = model(x)
            total += float(F.cross_entropy(logits, y, reduction="sum"))
            correct += int((logits.argmax(dim=1) == y).sum())
    if not math.isfinite(total):
        raise TrainerError("Non-finite metrics")
    return total / len(labels), correct / len(labels)


# ---- Training mode

def parse_training_arguments(args):
    try:
        if len(args) not in (7, 8):
            raise ValueError
        manifest, run_dir, backend = args[0], args[1], args[2]
        epochs, batch, seed = int(args[3]), int(args[4]), int(args[6])
        learning_rate = float(args[5])
    except ValueError:
        raise TrainerError("Invalid training configuration") from None
    if backend not in ("cpu", "cuda") or not 1 <= epochs <= 1000 or not 1 <= batch <= 256 \
            or not 0 < learning_rate <= 0.1 or not 0 <= seed < 2 ** 31:
        raise TrainerError("Invalid training configuration")
    architecture = args[7] if len(args) == 8 else DEFAULT_ARCHITECTURE
    return manifest, run_dir, backend, epochs, batch, learning_rate, seed, architecture


def seed_everything(seed, backend):
    torch.set_num_threads(THREADS)
    random.seed(seed)
    np.random.seed(seed)
    torch.manual_seed(seed)
    if backend == "cuda":
        torch.cuda.manual_seed_all(seed)
        torch.backends.cudnn.benchmark = False
        torch.use_deterministic_algorithms(True)


def train(args):
    manifest_path, run_dir, backend, epochs, batch, learning_rate, seed, architecture = \
        parse_training_arguments(args)
    device = device_for(backend, "CUDA requested but unavailable; no fallback")
    if not os.path.isdir(run_dir) or os.listdir(run_dir):
        raise TrainerError("Expected empty training run directory")
    seed_everything(seed, backend)
    run = FeatureRun(manifest_path)
    train_x, train_y = run.tensor("train"), run.labels("train")
    val_x, val_y = run.tensor("validation"), run.labels("validation")
    model = build_network(architecture, len(run.classes)).to(device)
    optimizer = torch.optim.Adam(model.parameters(), lr=learning_rate)
    order = torch.Generator(device="cpu")
    order.manual_seed(seed)
    parameters = sum(p.numel() for p in model.parameters() if p.requires_grad)

    print("Architecture: %s | parameters: %d | device: %s" % (architecture, parameters, device), flush=True)
    print("TRAIN %d | VALIDATION %d | TEST reserved %d (not loaded)"
          % (run.count("train"), run.count("validation"), run.count("test")), flush=True)
    print("Input: fixed affine (x + %.8f) / %.8f | Adam lr=%g | batch=%d | seed=%d"
          % (AFFINE_FLOOR, AFFINE_FLOOR, learning_rate, batch, seed), flush=True)

    history = []
    best_loss = math.inf
    best_state = None
    best_row = None
    started = time.monotonic()
    for epoch in range(1, epochs + 1):
        model.train()
        permutation = torch.randperm(len(train_y), generator=order)
        for start in range(0, len(train_y), batch):
            rows = permutation[start:start + batch]
            logits = model(train_x[rows].to(device))
            loss = F.cross_entropy(logits, train_y[rows].to(device))
            if not torch.isfinite(loss):
                raise TrainerError("Non-finite training loss")
            optimizer.zero_grad()
            loss.backward()
            optimizer.step()
        train_loss, train_accuracy = measure(model, train_x, train_y, batch, device)
        val_loss, val_accuracy = measure(model, val_x, val_y, batch, device)
        elapsed = time.monotonic() - started
        row = {"epoch": epoch, "train_loss": train_loss, "train_accuracy": train_accuracy,
               "validation_loss": val_loss, "validation_accuracy": val_accuracy, "elapsed_s": elapsed}
        history.append(row)
        if val_loss < best_loss:
            best_loss = val_loss
            best_row = row
            best_state = {key: value.detach().cpu().clone() for key, value in model.state_dict().items()}
        print("Epoch %d/%d | train loss %.5f acc %.2f%% | val loss %.5f acc %.2f%% | ETA %.1f s"
              % (epoch, epochs, train_loss, train_accuracy * 100, val_loss, val_accuracy * 100,
                 elapsed * (epochs - epoch) / epoch), flush=True)
        protocol("SNX_EPOCH %d %d" % (epoch, epochs))
        protocol("SNX_METRIC " + json.dumps(row, allow_nan=False))

    config = {"architecture": architecture, "classes": run.classes, "parameters": parameters,
              "input_shape": INPUT_SHAPE, "input_affine_floor": AFFINE_FLOOR, "backend": backend,
              "epochs": epochs, "batch": batch, "learning_rate": learning_rate, "seed": seed,
              "torch_version": str(torch.__version__), "feature_manifest": manifest_path,
              "feature_manifest_sha256": run.sha256, "best_epoch": best_row["epoch"]}
    model_path = os.path.join(run_dir, "best_model.pt")
    replace_atomically(model_path, lambda handle: torch.save({"state_dict": best_state, "config": config}, handle))
    metrics = {"config": config, "history": history, "best": best_row, "test_evaluated": False,
               "model_sha256": file_sha256(model_path)}
    metrics_path = os.path.join(run_dir, "metrics.json")
    text = json.dumps(metrics, indent=2, ensure_ascii=False, allow_nan=False) + "\n"
    replace_atomically(metrics_path, lambda handle: handle.write(text.encode("utf-8")))
    print("Best epoch %d | validation loss %.5f | validation accuracy %.2f%%"
          % (best_row["epoch"], best_row["validation_loss"], best_row["validation_accuracy"] * 100), flush=True)
    print("Model: " + model_path, flush=True)
    print("Metrics: " + metrics_path, flush=True)
    protocol("SNX_CNN_PASS")


# ---- Evaluation mode

def evaluate(args):
    if len(args) != 3:
        raise TrainerError("Invalid training configuration")
    run_dir, manifest_path, backend = args
    if backend not in ("cpu", "cuda"):
        raise TrainerError("Requested backend unavailable; no fallback")
    device = device_for(backend, "Requested backend unavailable; no fallback")
    metrics = read_json(os.path.join(run_dir, "metrics.json"), METRICS_LIMIT)
    config = metrics["config"]
    model_path = os.path.join(run_dir, "best_model.pt")
    if sha256_of(read_bounded(manifest_path, MANIFEST_LIMIT)) != config["feature_manifest_sha256"] \
            or file_sha256(model_path) != metrics["model_sha256"]:
        raise TrainerError("Manifest/model checksum mismatch")
    run = FeatureRun(manifest_path)
    inputs, labels = run.tensor("validation"), run.labels("validation")
    checkpoint = load_plain_checkpoint(model_path)
    if not isinstance(checkpoint, dict) or not same_json(checkpoint.get("config"), config) \
            or not same_json(config.get("classes"), run.classes):
        raise TrainerError("Model metadata mismatch")
    torch.set_num_threads(THREADS)
    model = build_network(config["architecture"], len(run.classes)).to(device)
    model.load_state_dict(checkpoint["state_dict"], strict=True)
    model.eval()

    classes = len(run.classes)
    batch = config["batch"]
    matrix = [[0] * classes for _ in range(classes)]
    report_rows = []
    total = 0.0
    correct = 0
    with torch.no_grad():
        for start in range(0, len(labels), batch):
            y = labels[start:start + batch].to(device)
            logits = model(inputs[start:start + batch].to(device))
            if not torch.isfinite(logits).all():
                raise TrainerError("Non-finite logits")
            total += float(F.cross_entropy(logits, y, reduction="sum"))
            scores = F.softmax(logits, dim=1).cpu()
            predicted = scores.argmax(dim=1)
            for offset in range(len(y)):
                actual, guess = int(y[offset]), int(predicted[offset])
                row = run.splits["validation"]["rows"][start + offset]
                matrix[actual][guess] += 1
                correct += actual == guess
                report_rows.append({"sample_id": row["sample_id"], "pcm_sha256": row["pcm_sha256"],
                                    "actual": actual, "predicted": guess,
                                    "confidence": float(scores[offset, guess]),
                                    "scores": [float(s) for s in scores[offset]]})
    if not math.isfinite(total):
        raise TrainerError("Non-finite metrics")
    loss, accuracy = total / len(labels), correct / len(labels)
    report = {"classes": run.classes, "matrix": matrix, "rows": report_rows, "loss": loss, "accuracy": accuracy,
              "split": "validation", "best_epoch": config["best_epoch"], "run": run_dir}
    protocol("SNX_VALIDATION " + json.dumps(report, ensure_ascii=True, separators=(",", ":"), allow_nan=False))
    print("Validation only: accuracy %.2f%% | loss %.5f | best epoch %d"
          % (accuracy * 100, loss, config["best_epoch"]), flush=True)
    protocol("SNX_EVAL_PASS")


def main(args):
    if args[:1] == ["--evaluate"]:
        evaluate(args[1:])
    else:
        train(args)


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except Exception:  # every failure ends the run with its traceback and exit code 1
        traceback.print_exc()
        sys.stdout.flush()
        sys.exit(1)
