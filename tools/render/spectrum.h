// SPDX-License-Identifier: GPL-3.0-or-later
// The Fourier transform the measures and the spectrogram share.
#pragma once

#include <complex>
#include <vector>

namespace kaliro {
namespace render {

/** In-place radix-2 FFT; the size is a power of two. */
void fourierTransform (std::vector<std::complex<double>>& data);

} // namespace render
} // namespace kaliro
