// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum.h"

#include <cmath>
#include <utility>

namespace kaliro {
namespace render {

void fourierTransform (std::vector<std::complex<double>>& data)
{
	const size_t n = data.size ();
	for (size_t i = 1, j = 0; i < n; ++i)
	{
		size_t bit = n >> 1;
		for (; j & bit; bit >>= 1)
			j ^= bit;
		j ^= bit;
		if (i < j)
			std::swap (data[i], data[j]);
	}
	for (size_t length = 2; length <= n; length <<= 1)
	{
		const double angle = -2.0 * M_PI / static_cast<double> (length);
		const std::complex<double> step (std::cos (angle), std::sin (angle));
		for (size_t start = 0; start < n; start += length)
		{
			std::complex<double> twiddle (1.0, 0.0);
			for (size_t k = 0; k < length / 2; ++k)
			{
				const std::complex<double> even = data[start + k];
				const std::complex<double> odd = data[start + k + length / 2] * twiddle;
				data[start + k] = even + odd;
				data[start + k + length / 2] = even - odd;
				twiddle *= step;
			}
		}
	}
}

} // namespace render
} // namespace kaliro
