// SPDX-License-Identifier: GPL-3.0-or-later
// The editor host on Windows: a top-level window without decorations at the
// screen's origin, served by this thread's message loop as a Windows host
// serves its windows (the view needs nothing of the frame for that).
#include "editorhost.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

#include <windows.h>

namespace kaliro {
namespace host {

using namespace Steinberg;

namespace {

constexpr const wchar_t* kClassName = L"KaliroEditorHost";

int16 heldModifiers ()
{
	return static_cast<int16> ((GetKeyState (VK_SHIFT) < 0 ? keys::kShiftModifier : 0) |
	                           (GetKeyState (VK_MENU) < 0 ? keys::kAlternateModifier : 0) |
	                           (GetKeyState (VK_CONTROL) < 0 ? keys::kControlModifier : 0));
}

/** The VST 3 key code of a WM_KEYDOWN's virtual key, 0 for keys that type a
    character (those follow as WM_CHAR). */
int16 keyCodeOf (WPARAM virtualKey, LPARAM flags)
{
	static const std::pair<WPARAM, int16> virtualKeys[] = {
	    {VK_BACK, keys::kBack},   {VK_TAB, keys::kTab},   {VK_RETURN, keys::kReturn}, {VK_ESCAPE, keys::kEscape},
	    {VK_END, keys::kEnd},     {VK_HOME, keys::kHome}, {VK_LEFT, keys::kLeft},     {VK_UP, keys::kUp},
	    {VK_RIGHT, keys::kRight}, {VK_DOWN, keys::kDown}, {VK_DELETE, keys::kDelete},
	};
	for (const auto& [windowsKey, code] : virtualKeys)
		if (windowsKey == virtualKey)
			return virtualKey == VK_RETURN && ((flags >> 24) & 1) ? keys::kEnter : code;
	return 0;
}

} // namespace

struct EditorWindow::Platform
{
	HWND window {nullptr};
	bool recordTimers {false};
	std::set<std::pair<HWND, UINT_PTR>> timers;

	static LRESULT CALLBACK windowProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam);
	void pump ();
};

LRESULT CALLBACK EditorWindow::Platform::windowProc (HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
	auto* owner = reinterpret_cast<EditorWindow*> (GetWindowLongPtrW (hwnd, GWLP_USERDATA));
	switch (message)
	{
		// Keys that reach the host's window go on to the view, if it passes them on.
		case WM_KEYDOWN:
		case WM_SYSKEYDOWN:
			if (const int16 code = keyCodeOf (wParam, lParam); owner && code)
			{
				owner->passKey (0, code, heldModifiers ());
				return 0;
			}
			break;
		case WM_CHAR:
			if (owner && wParam >= 0x20 && wParam != 0x7f)
				owner->passKey (static_cast<char16> (wParam), 0, heldModifiers ());
			return 0;
		case WM_CLOSE: return 0; // the test decides
		default: break;
	}
	return DefWindowProcW (hwnd, message, wParam, lParam);
}

void EditorWindow::Platform::pump ()
{
	MSG message;
	while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
	{
		if (message.message == WM_TIMER && recordTimers)
			timers.emplace (message.hwnd, message.wParam);
		TranslateMessage (&message);
		DispatchMessageW (&message);
	}
}

FIDString EditorWindow::platformType () { return kPlatformTypeHWND; }

bool EditorWindow::viewsNeedTheFrame () { return false; }

EditorWindow::EditorWindow () : platform (std::make_unique<Platform> ()), plugFrame (owned (new PlugFrame))
{
	answerResizeRequests ();
	const HINSTANCE instance = GetModuleHandleW (nullptr);
	WNDCLASSEXW windowClass {};
	windowClass.cbSize = sizeof (windowClass);
	windowClass.lpfnWndProc = Platform::windowProc;
	windowClass.hInstance = instance;
	windowClass.hCursor = LoadCursorW (nullptr, reinterpret_cast<LPCWSTR> (IDC_ARROW));
	windowClass.hbrBackground = CreateSolidBrush (RGB ((kBackground >> 16) & 0xff, (kBackground >> 8) & 0xff, kBackground & 0xff));
	windowClass.lpszClassName = kClassName;
	if (!RegisterClassExW (&windowClass))
		DeleteObject (windowClass.hbrBackground); // registered by an earlier window
	platform->window = CreateWindowExW (0, kClassName, L"kaliro editor host", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 100,
	                                    100, nullptr, nullptr, instance, nullptr);
	if (!platform->window)
		return;
	SetWindowLongPtrW (platform->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR> (this));
	ShowWindow (platform->window, SW_SHOW);
	UpdateWindow (platform->window);
	focus ();
	platform->pump ();
}

EditorWindow::~EditorWindow ()
{
	close ();
	plugFrame->onResize = nullptr;
	if (platform->window)
	{
		SetWindowLongPtrW (platform->window, GWLP_USERDATA, 0);
		DestroyWindow (platform->window);
		platform->pump ();
	}
}

bool EditorWindow::valid () const { return platform->window != nullptr; }

void* EditorWindow::parentWindow () const { return platform->window; }

void* EditorWindow::goneWindow ()
{
	HWND gone = CreateWindowExW (0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, platform->window, nullptr,
	                             GetModuleHandleW (nullptr), nullptr);
	DestroyWindow (gone);
	return gone;
}

void EditorWindow::resizeWindow (int width, int height)
{
	SetWindowPos (platform->window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

ViewRect EditorWindow::size () const
{
	RECT client {};
	GetClientRect (platform->window, &client);
	return ViewRect (0, 0, client.right - client.left, client.bottom - client.top);
}

void EditorWindow::focus ()
{
	SetForegroundWindow (platform->window);
	SetActiveWindow (platform->window);
	SetFocus (platform->window);
}

bool EditorWindow::hostHasFocus () const { return GetFocus () == platform->window; }

bool EditorWindow::viewHasFocus () const
{
	const HWND focused = GetFocus ();
	return focused && IsChild (platform->window, focused);
}

void EditorWindow::runFor (Milliseconds duration)
{
	runUntil ([] { return false; }, duration);
}

bool EditorWindow::runUntil (const std::function<bool ()>& done, Milliseconds timeout)
{
	const auto deadline = std::chrono::steady_clock::now () + timeout;
	for (;;)
	{
		platform->pump ();
		if (done ())
			return true;
		const auto left = std::chrono::duration_cast<Milliseconds> (deadline - std::chrono::steady_clock::now ());
		if (left.count () <= 0)
			return done ();
		// Short slices, so that done() is asked often.
		MsgWaitForMultipleObjects (0, nullptr, FALSE, static_cast<DWORD> (std::min<long long> (left.count (), 5)),
		                           QS_ALLINPUT);
	}
}

int EditorWindow::childWindowCount () const
{
	int count = 0;
	for (HWND child = GetWindow (platform->window, GW_CHILD); child; child = GetWindow (child, GW_HWNDNEXT))
		++count;
	return count;
}

size_t EditorWindow::timerCount ()
{
	// Windows lists no timers: watch which ones tick for a while, long
	// enough for several ticks of the editor's.
	platform->timers.clear ();
	platform->recordTimers = true;
	runFor (Milliseconds (200));
	platform->recordTimers = false;
	return platform->timers.size ();
}

void EditorWindow::tickViewTimers (int ticks)
{
	// The timers seen ticking get as many ticks more, as their messages.
	const bool known = std::any_of (platform->timers.begin (), platform->timers.end (),
	                                [] (const auto& timer) { return IsWindow (timer.first) != FALSE; });
	if (!known)
		timerCount ();
	for (int tick = 0; tick < ticks; ++tick)
		for (const auto& [window, id] : platform->timers)
			if (IsWindow (window))
				SendMessageW (window, WM_TIMER, id, 0);
}

size_t EditorWindow::eventHandlerCount () const { return 0; }

Image EditorWindow::capture () const
{
	Image image;
	if (!platform->window)
		return image;
	const ViewRect area = size ();
	POINT origin {0, 0};
	ClientToScreen (platform->window, &origin);
	image.width = area.getWidth ();
	image.height = area.getHeight ();
	if (image.width <= 0 || image.height <= 0)
		return {};

	// What the screen shows there, through a 32-bit top-down bitmap.
	BITMAPINFO info {};
	info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
	info.bmiHeader.biWidth = image.width;
	info.bmiHeader.biHeight = -image.height;
	info.bmiHeader.biPlanes = 1;
	info.bmiHeader.biBitCount = 32;
	info.bmiHeader.biCompression = BI_RGB;
	HDC screen = GetDC (nullptr);
	HDC memory = CreateCompatibleDC (screen);
	void* bits = nullptr;
	HBITMAP bitmap = CreateDIBSection (screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
	if (memory && bitmap)
	{
		HGDIOBJ previous = SelectObject (memory, bitmap);
		BitBlt (memory, 0, 0, image.width, image.height, screen, origin.x, origin.y, SRCCOPY);
		GdiFlush ();
		const auto* source = static_cast<const std::uint32_t*> (bits);
		image.pixels.assign (source, source + static_cast<size_t> (image.width) * static_cast<size_t> (image.height));
		for (auto& pixel : image.pixels)
			pixel &= 0xffffff; // BGRA in memory: 0xAARRGGBB as a number
		SelectObject (memory, previous);
	}
	else
		image = {};
	if (bitmap)
		DeleteObject (bitmap);
	if (memory)
		DeleteDC (memory);
	ReleaseDC (nullptr, screen);
	return image;
}

} // namespace host
} // namespace kaliro
