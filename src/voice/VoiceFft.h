#pragma once

#include <complex>
#include <cstddef>
#include <vector>

// Unscaled forward transform (kernel exp(-2*pi*i*j*k/n)) of a power-of-two length, in place:
// bit-reversal permutation, then iterative radix-2 butterflies with a twiddle table built per call.
void transformInPlace(std::vector<std::complex<double>> &data);

// The smallest power of two not below n (1 for n <= 1).
std::size_t powerOfTwoAtLeast(std::size_t n);

// Periodic Hann window 0.5 - 0.5*cos(2*pi*i/n), i < n.
std::vector<double> periodicHann(std::size_t n);
