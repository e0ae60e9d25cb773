"""Sonavex environment probe: reports the interpreter, numpy, torch and the devices, then runs one real
CNN forward, backward and optimizer step on synthetic data. Argument: cpu or cuda."""

import math
import platform
import struct
import sys
import time


def fail(message):
    raise RuntimeError(message)


def describe_environment(target):
    print("Python executable:", sys.executable)
    print("Python version:", sys.version.replace("\n", " "))
    print("Platform:", platform.platform(), "%d-bit" % (struct.calcsize("P") * 8))
    print("Requested backend:", target.upper())
    import numpy
    print("NumPy:", numpy.__version__)
    import torch
    print("PyTorch:", torch.__version__)
    print("PyTorch CUDA build:", torch.version.cuda)
    available = torch.cuda.is_available()
    print("CUDA available:", available)
    if available:
        for index in range(torch.cuda.device_count()):
            properties = torch.cuda.get_device_properties(index)
            print("GPU %d: %s, %.2f GiB, capability %s" % (
                index, properties.name, properties.total_memory / 2 ** 30,
                "%d.%d" % (properties.major, properties.minor)))
    return torch, available


def synthetic_network(torch):
    nn = torch.nn
    return nn.Sequential(
        nn.Conv2d(1, 8, kernel_size=3, padding=1), nn.ReLU(), nn.MaxPool2d(2),
        nn.Conv2d(8, 16, kernel_size=3, padding=1), nn.ReLU(), nn.AdaptiveAvgPool2d(1),
        nn.Flatten(), nn.Linear(16, 5))


def run_step(torch, device, target):
    network = synthetic_network(torch).to(device)
    inputs = torch.randn(8, 1, 149, 40, device=device)
    targets = (torch.arange(8, device=device) % 5).long()
    optimizer = torch.optim.SGD(network.parameters(), lr=0.1)
    before = [parameter.detach().clone() for parameter in network.parameters()]
    if target == "cuda":
        torch.cuda.synchronize()
    started = time.perf_counter()
    optimizer.zero_grad()
    logits = network(inputs)
    if tuple(logits.shape) != (8, 5):
        fail("Unexpected logits shape: %s" % (tuple(logits.shape),))
    loss = torch.nn.functional.cross_entropy(logits, targets)
    loss.backward()
    gradients_finite = all(parameter.grad is not None and bool(torch.isfinite(parameter.grad).all())
                           for parameter in network.parameters())
    if not math.isfinite(loss.item()) or not gradients_finite:
        fail("Non-finite loss/gradient or missing gradient")
    optimizer.step()
    after = list(network.parameters())
    finite = all(bool(torch.isfinite(parameter).all()) for parameter in after)
    changed = any(not torch.equal(old, new.detach()) for old, new in zip(before, after))
    if not finite or not changed:
        fail("Invalid or unchanged parameters")
    if target == "cuda":
        torch.cuda.synchronize()
        print("CUDA peak allocated MiB:", round(torch.cuda.max_memory_allocated() / 2 ** 20, 2))
    elapsed_ms = (time.perf_counter() - started) * 1000.0
    print("Loss:", loss.item())
    print("Step elapsed ms (includes first-run overhead): %.2f" % elapsed_ms)


def main(arguments):
    target = arguments[0] if arguments else ""
    if target not in ("cpu", "cuda"):
        fail("Invalid backend: " + target)
    torch, available = describe_environment(target)
    if target == "cuda" and not available:
        fail("CUDA requested but unavailable; no CPU fallback.")
    device = torch.device("cuda:0" if target == "cuda" else "cpu")
    torch.set_num_threads(2)
    torch.manual_seed(42)
    print("Running synthetic CNN forward/backward/optimizer step on", device)
    run_step(torch, device, target)
    print("SNX_PROBE_PASS", flush=True)


main(sys.argv[1:])
