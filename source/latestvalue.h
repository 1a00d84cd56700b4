// SPDX-License-Identifier: GPL-3.0-or-later
// Hands the newest value of a record from one thread to another without
// either of them ever waiting: three buffers, one owned by the writer, one by
// the reader, and one in between that they swap with a single atomic
// exchange. The reader sees whole records only, never a mix of two writes.
#pragma once

#include <atomic>
#include <cstdint>

namespace Steinberg {
namespace Vst {

/** One writer thread, one reader thread (at any moment). */
template <typename Record>
class LatestValue
{
public:
	/** Writer: the buffer to fill before publish(). */
	Record& draft () { return buffers[writerIndex]; }

	/** Writer: makes the draft the newest value. */
	void publish ()
	{
		writerIndex = static_cast<uint8_t> (
		    middle.exchange (static_cast<uint8_t> (writerIndex | kFresh), std::memory_order_acq_rel) & kIndexMask);
	}

	/** Reader: takes the newest value if one was published since the last
	    fetch; true when current() changed. */
	bool fetch ()
	{
		if ((middle.load (std::memory_order_relaxed) & kFresh) == 0)
			return false;
		readerIndex = static_cast<uint8_t> (middle.exchange (readerIndex, std::memory_order_acq_rel) & kIndexMask);
		return true;
	}

	/** Reader: the value taken by the last successful fetch(). */
	const Record& current () const { return buffers[readerIndex]; }

private:
	static constexpr uint8_t kIndexMask = 3;
	static constexpr uint8_t kFresh = 4;

	Record buffers[3] {};
	std::atomic<uint8_t> middle {1};
	uint8_t writerIndex = 0;
	uint8_t readerIndex = 2;

	static_assert (std::atomic<uint8_t>::is_always_lock_free, "the audio thread must not lock");
};

} // namespace Vst
} // namespace Steinberg
