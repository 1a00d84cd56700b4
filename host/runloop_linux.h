// SPDX-License-Identifier: GPL-3.0-or-later
// The run loop a host offers plug-in views on Linux (the SDK's
// Linux::IRunLoop), served by polling: views register the descriptors they
// watch and their timers; the host serves them when it lets them run, waiting
// or not. The in-project host's window runs it; the LV2 build's UI serves
// its editor from the LV2 host's idle calls with it.
#pragma once

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <chrono>
#include <vector>

namespace kaliro {
namespace host {

class PolledRunLoop : public Steinberg::Linux::IRunLoop
{
public:
	using Clock = std::chrono::steady_clock;

	Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
	                                                    Steinberg::Linux::FileDescriptor fd) override;
	Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
	Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
	                                             Steinberg::Linux::TimerInterval milliseconds) override;
	Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

	/** Waits until a registered descriptor (or alsoWatch, the caller's own)
	    has data, a timer is due or the deadline has come (a deadline passed
	    already: no waiting), then calls the handlers of the descriptors with
	    data and the timers that are due. */
	void serve (Clock::time_point deadline, int alsoWatch = -1);

	/** Calls every registered timer now, as when its time has come. */
	void fireTimers ();

	size_t eventHandlerCount () const { return handlers.size (); }
	size_t timerCount () const { return timers.size (); }

	Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
	Steinberg::uint32 PLUGIN_API addRef () override { return ++refCount; }
	Steinberg::uint32 PLUGIN_API release () override;
	virtual ~PolledRunLoop () = default;

private:
	struct EventHandler
	{
		Steinberg::IPtr<Steinberg::Linux::IEventHandler> handler;
		Steinberg::Linux::FileDescriptor fd;
	};
	struct Timer
	{
		Steinberg::IPtr<Steinberg::Linux::ITimerHandler> handler;
		std::chrono::milliseconds interval;
		Clock::time_point due;
	};

	/** Calls those of the timers still registered, in order. */
	void callTimers (const std::vector<Steinberg::IPtr<Steinberg::Linux::ITimerHandler>>& due);

	std::vector<EventHandler> handlers;
	std::vector<Timer> timers;
	std::atomic<Steinberg::uint32> refCount {1};
};

} // namespace host
} // namespace kaliro
