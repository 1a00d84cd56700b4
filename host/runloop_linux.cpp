// SPDX-License-Identifier: GPL-3.0-or-later
#include "runloop_linux.h"

#include <poll.h>

#include <algorithm>

namespace kaliro {
namespace host {

using namespace Steinberg;

tresult PLUGIN_API PolledRunLoop::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
	if (!handler || fd < 0)
		return kInvalidArgument;
	handlers.push_back ({handler, fd});
	return kResultOk;
}

tresult PLUGIN_API PolledRunLoop::unregisterEventHandler (Linux::IEventHandler* handler)
{
	const auto before = handlers.size ();
	handlers.erase (std::remove_if (handlers.begin (), handlers.end (),
	                                [&] (const EventHandler& entry) { return entry.handler == handler; }),
	                handlers.end ());
	return handlers.size () < before ? kResultOk : kResultFalse;
}

tresult PLUGIN_API PolledRunLoop::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
	if (!handler || milliseconds == 0)
		return kInvalidArgument;
	const std::chrono::milliseconds interval (static_cast<std::chrono::milliseconds::rep> (milliseconds));
	timers.push_back ({handler, interval, Clock::now () + interval});
	return kResultOk;
}

tresult PLUGIN_API PolledRunLoop::unregisterTimer (Linux::ITimerHandler* handler)
{
	const auto before = timers.size ();
	timers.erase (std::remove_if (timers.begin (), timers.end (),
	                              [&] (const Timer& entry) { return entry.handler == handler; }),
	              timers.end ());
	return timers.size () < before ? kResultOk : kResultFalse;
}

void PolledRunLoop::serve (Clock::time_point deadline, int alsoWatch)
{
	Clock::time_point wakeUp = deadline;
	for (const Timer& timer : timers)
		wakeUp = std::min (wakeUp, timer.due);
	const auto wait = std::chrono::duration_cast<std::chrono::milliseconds> (wakeUp - Clock::now ()).count ();

	std::vector<pollfd> descriptors;
	for (const EventHandler& entry : handlers)
		descriptors.push_back ({entry.fd, POLLIN, 0});
	if (alsoWatch >= 0)
		descriptors.push_back ({alsoWatch, POLLIN, 0});
	// Handlers may come and go while others are called: work from a copy and
	// call only those still registered.
	const std::vector<EventHandler> polled = handlers;
	if (poll (descriptors.data (), descriptors.size (), static_cast<int> (std::max<decltype (wait)> (wait, 0))) > 0)
	{
		for (size_t i = 0; i < polled.size (); ++i)
		{
			if (!(descriptors[i].revents & (POLLIN | POLLHUP | POLLERR)))
				continue;
			const bool registered = std::any_of (handlers.begin (), handlers.end (), [&] (const EventHandler& entry) {
				return entry.handler == polled[i].handler && entry.fd == polled[i].fd;
			});
			if (registered)
				polled[i].handler->onFDIsSet (polled[i].fd);
		}
	}

	const auto now = Clock::now ();
	std::vector<IPtr<Linux::ITimerHandler>> due;
	for (Timer& timer : timers)
	{
		if (timer.due > now)
			continue;
		timer.due = now + timer.interval;
		due.push_back (timer.handler);
	}
	callTimers (due);
}

void PolledRunLoop::fireTimers ()
{
	std::vector<IPtr<Linux::ITimerHandler>> all;
	for (const Timer& timer : timers)
		all.push_back (timer.handler);
	callTimers (all);
}

void PolledRunLoop::callTimers (const std::vector<IPtr<Linux::ITimerHandler>>& due)
{
	for (const auto& handler : due)
	{
		const bool registered = std::any_of (timers.begin (), timers.end (),
		                                     [&] (const Timer& entry) { return entry.handler == handler; });
		if (registered)
			handler->onTimer ();
	}
}

tresult PLUGIN_API PolledRunLoop::queryInterface (const TUID interfaceId, void** obj)
{
	QUERY_INTERFACE (interfaceId, obj, FUnknown::iid, Linux::IRunLoop)
	QUERY_INTERFACE (interfaceId, obj, Linux::IRunLoop::iid, Linux::IRunLoop)
	*obj = nullptr;
	return kNoInterface;
}

uint32 PLUGIN_API PolledRunLoop::release ()
{
	const uint32 count = --refCount;
	if (count == 0)
		delete this;
	return count;
}

} // namespace host
} // namespace kaliro
