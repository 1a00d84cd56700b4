// SPDX-License-Identifier: GPL-3.0-or-later
#include "processorstatebytes.h"

#include <cstring>

namespace Steinberg {
namespace Vst {

namespace {

/** Little-endian whatever the processor's own order. */
template <typename Bits>
std::uint8_t* put (std::uint8_t* at, Bits bits)
{
	for (std::size_t i = 0; i < sizeof (Bits); ++i)
		*at++ = static_cast<std::uint8_t> (bits >> (8 * i));
	return at;
}

template <typename Bits>
Bits get (const std::uint8_t*& at)
{
	Bits bits = 0;
	for (std::size_t i = 0; i < sizeof (Bits); ++i)
		bits = static_cast<Bits> (bits | static_cast<Bits> (*at++) << (8 * i));
	return bits;
}

std::uint8_t* putDouble (std::uint8_t* at, double value)
{
	std::uint64_t bits = 0;
	std::memcpy (&bits, &value, sizeof bits);
	return put (at, bits);
}

double getDouble (const std::uint8_t*& at)
{
	const auto bits = get<std::uint64_t> (at);
	double value = 0;
	std::memcpy (&value, &bits, sizeof value);
	return value;
}

} // namespace

ProcessorStateBytes processorStateBytes (const ProcessorParams& params)
{
	ProcessorStateBytes bytes {};
	std::uint8_t* at = put<std::uint64_t> (bytes.data (), 0); // header
	for (double value : {params.levelNorm, params.mixNorm, params.predelayNorm, params.rvbTimeNorm,
	                     params.diffusionNorm, params.hfDampNorm, params.lpCutNorm, params.reserved})
		at = putDouble (at, value);
	put<std::uint32_t> (at, params.bypass ? 1u : 0u);
	return bytes;
}

bool readProcessorStateBytes (ProcessorParams& target, const std::uint8_t* bytes, std::size_t size)
{
	if (!bytes || size < static_cast<std::size_t> (kProcessorStateSize))
		return false;
	const std::uint8_t* at = bytes + 8; // the header is not examined
	double values[8] = {};
	for (double& value : values)
		value = getDouble (at);
	const auto bypass = static_cast<std::int32_t> (get<std::uint32_t> (at));

	target.levelNorm = values[0];
	target.mixNorm = values[1];
	target.predelayNorm = values[2];
	target.rvbTimeNorm = values[3];
	target.diffusionNorm = values[4];
	target.hfDampNorm = values[5];
	target.lpCutNorm = values[6];
	target.reserved = values[7];
	target.bypass = bypass > 0;
	return true;
}

} // namespace Vst
} // namespace Steinberg
