// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/lib/platform/win32/win32frame.h"

#include "vstgui/lib/platform/win32/bitmapdrawcontext.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace VSTGUI {
namespace Win32 {

namespace {

constexpr UINT_PTR kTimerId = 1;

// One window class per loaded copy of the module, registered while it has
// windows: a host that unloads the module leaves no class behind whose
// window procedure is gone.
int windowCount = 0;

HINSTANCE moduleInstance ()
{
	// The module that holds this code, also when the UI layer is linked
	// into a program.
	HMODULE module = nullptr;
	GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
	                    reinterpret_cast<LPCWSTR> (&moduleInstance), &module);
	return module;
}

std::wstring className ()
{
	wchar_t name[64];
	swprintf (name, 64, L"KaliroPlateEditor%p", static_cast<void*> (moduleInstance ()));
	return name;
}

int pixels (CCoord length) { return static_cast<int> (std::clamp<long> (std::lround (length), 1, 32767)); }

bool isUsableSize (const CPoint& size)
{
	return std::isfinite (size.x) && std::isfinite (size.y) && size.x >= 1 && size.y >= 1;
}

int32_t modifiersOf (WPARAM keyState)
{
	int32_t result = 0;
	if (keyState & MK_SHIFT)
		result |= kShift;
	if (keyState & MK_CONTROL)
		result |= kControl;
	if (GetKeyState (VK_MENU) < 0)
		result |= kAlt;
	return result;
}

int32_t buttonsHeld (WPARAM keyState)
{
	int32_t result = 0;
	if (keyState & MK_LBUTTON)
		result |= kLButton;
	if (keyState & MK_MBUTTON)
		result |= kMButton;
	if (keyState & MK_RBUTTON)
		result |= kRButton;
	return result;
}

int32_t buttonOf (UINT message)
{
	switch (message)
	{
		case WM_LBUTTONDOWN:
		case WM_LBUTTONDBLCLK:
		case WM_LBUTTONUP: return kLButton;
		case WM_MBUTTONDOWN:
		case WM_MBUTTONDBLCLK:
		case WM_MBUTTONUP: return kMButton;
		default: return kRButton;
	}
}

CPoint pointOf (LPARAM lParam) { return CPoint (GET_X_LPARAM (lParam), GET_Y_LPARAM (lParam)); }

bool isKeyMessage (UINT message)
{
	return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR || message == WM_SYSKEYDOWN ||
	       message == WM_SYSKEYUP || message == WM_SYSCHAR;
}

} // namespace

Frame::Frame (IPlatformFrameCallback* owner, std::shared_ptr<GdiplusSession> graphics)
: callback (owner), session (std::move (graphics))
{
}

std::unique_ptr<Frame> Frame::create (IPlatformFrameCallback* callback, const PlatformFrameConfig& config)
{
	const auto parent = static_cast<HWND> (config.parent);
	if (!callback || !parent || config.type != PlatformType::kHWND || !IsWindow (parent) ||
	    !isUsableSize (config.deviceSize) || config.timerInterval == 0)
		return nullptr;
	auto session = GdiplusSession::acquire ();
	if (!session)
		return nullptr;
	std::unique_ptr<Frame> result (new Frame (callback, std::move (session)));
	if (!result->open (parent, config.deviceSize, config.timerInterval))
		return nullptr;
	return result;
}

bool Frame::open (HWND parent, const CPoint& deviceSize, uint32_t timerInterval)
{
	const HINSTANCE instance = moduleInstance ();
	const std::wstring name = className ();
	if (windowCount == 0)
	{
		WNDCLASSEXW windowClass {};
		windowClass.cbSize = sizeof (windowClass);
		windowClass.style = CS_DBLCLKS;
		windowClass.lpfnWndProc = windowProc;
		windowClass.hInstance = instance;
		windowClass.hCursor = LoadCursorW (nullptr, reinterpret_cast<LPCWSTR> (IDC_ARROW));
		windowClass.lpszClassName = name.c_str ();
		if (!RegisterClassExW (&windowClass) && GetLastError () != ERROR_CLASS_ALREADY_EXISTS)
			return false;
	}
	++windowCount;
	registeredClass = true;

	window = CreateWindowExW (0, name.c_str (), L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0,
	                          pixels (deviceSize.x), pixels (deviceSize.y), parent, nullptr, instance, this);
	if (!window)
		return false;
	timerRunning = SetTimer (window, kTimerId, timerInterval, nullptr) != 0;
	return timerRunning;
}

Frame::~Frame ()
{
	if (window)
	{
		releaseKeyboardFocus ();
		if (capturing)
		{
			capturing = false; // closing is no cancel
			ReleaseCapture ();
		}
		if (timerRunning)
			KillTimer (window, kTimerId);
		DestroyWindow (window); // its last message forgets it
	}
	freeBuffer ();
	if (registeredClass && --windowCount == 0)
		UnregisterClassW (className ().c_str (), moduleInstance ());
}

LRESULT CALLBACK Frame::windowProc (HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
	if (message == WM_NCCREATE)
	{
		auto* frame = static_cast<Frame*> (reinterpret_cast<CREATESTRUCTW*> (lParam)->lpCreateParams);
		frame->window = hwnd;
		SetWindowLongPtrW (hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR> (frame));
	}
	auto* frame = reinterpret_cast<Frame*> (GetWindowLongPtrW (hwnd, GWLP_USERDATA));
	if (!frame)
		return DefWindowProcW (hwnd, message, wParam, lParam);
	if (message == WM_NCDESTROY)
	{
		// Also when the host destroys its window first: the frame stays
		// and does nothing with the window from here on.
		SetWindowLongPtrW (hwnd, GWLP_USERDATA, 0);
		frame->window = nullptr;
		frame->timerRunning = false;
		frame->holdsFocus = false;
		return DefWindowProcW (hwnd, message, wParam, lParam);
	}
	return frame->handle (message, wParam, lParam);
}

LRESULT Frame::handle (UINT message, WPARAM wParam, LPARAM lParam)
{
	switch (message)
	{
		case WM_PAINT: paint (); return 0;
		case WM_ERASEBKGND: return 1; // painted whole, without flicker
		case WM_TIMER:
			if (wParam != kTimerId)
				break;
			callback->platformOnTimer ();
			return 0;

		case WM_LBUTTONDOWN:
		case WM_LBUTTONDBLCLK:
		case WM_MBUTTONDOWN:
		case WM_MBUTTONDBLCLK:
		case WM_RBUTTONDOWN:
		case WM_RBUTTONDBLCLK: onButtonDown (message, wParam, lParam); return 0;
		case WM_LBUTTONUP:
		case WM_MBUTTONUP:
		case WM_RBUTTONUP: onButtonUp (message, wParam, lParam); return 0;
		case WM_MOUSEMOVE: onMouseMove (wParam, lParam); return 0;
		case WM_MOUSELEAVE:
			trackingLeave = false;
			lastMoveValid = false;
			callback->platformOnMouseExited ();
			return 0;
		case WM_CAPTURECHANGED:
			// Taken by another window in the middle of a drag.
			if (capturing && reinterpret_cast<HWND> (lParam) != window)
			{
				capturing = false;
				callback->platformOnMouseCancel ();
			}
			return 0;
		case WM_MOUSEWHEEL:
		case WM_MOUSEHWHEEL:
			if (onWheel (message, wParam, lParam))
				return 0;
			break; // on to the parent

		case WM_GETDLGCODE:
			// A dialog host lets the window have every key while it has the focus.
			if (holdsFocus)
				return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
			break;
		case WM_KEYDOWN:
		case WM_SYSKEYDOWN:
		case WM_KEYUP:
		case WM_SYSKEYUP:
		case WM_CHAR:
			if (holdsFocus && onKeyMessage (message, wParam, lParam))
				return 0;
			break;
		case WM_KILLFOCUS:
			if (holdsFocus)
			{
				holdsFocus = false;
				passedKeys.clear ();
				callback->platformOnFocusLost ();
			}
			return 0;
		default: break;
	}
	// Keys while the window does not hold the focus belong to the host: its
	// window gets them, whichever window Windows gave them to.
	if (isKeyMessage (message) && !holdsFocus)
		return passOn (message, wParam, lParam);
	return DefWindowProcW (window, message, wParam, lParam);
}

LRESULT Frame::passOn (UINT message, WPARAM wParam, LPARAM lParam)
{
	if (HWND parent = GetParent (window))
		return SendMessageW (parent, message, wParam, lParam);
	return DefWindowProcW (window, message, wParam, lParam);
}

bool Frame::onKeyMessage (UINT message, WPARAM wParam, LPARAM lParam)
{
	switch (message)
	{
		case WM_KEYDOWN:
		case WM_SYSKEYDOWN:
		{
			const ModifierKeys modifiers = heldModifiers ();
			const VstKeyCode key = keyFromVirtualKey (static_cast<uint32_t> (wParam), ((lParam >> 24) & 1) != 0,
			                                           modifiers);
			// Control or Alt alone make a key command; both together are AltGr, which types.
			const bool command = modifiers.control != modifiers.alt;
			if (key.virt ? callback->platformOnKeyDown (key) : callback->platformIsTyping () && !command)
				return true; // used, or a character for the text field (WM_CHAR follows)
			// Keys the views do not use, and characters while nobody types,
			// are the host's (space for its transport, its key commands).
			passedKeys.insert (wParam);
			passOn (message, wParam, lParam);
			return true;
		}
		case WM_KEYUP:
		case WM_SYSKEYUP:
			if (passedKeys.erase (wParam))
				passOn (message, wParam, lParam);
			return true;
		case WM_CHAR:
		{
			const char32_t character = characters.feed (static_cast<char16_t> (wParam));
			if (!character)
				return true; // the first half of a pair
			const VstKeyCode key = keyFromCharacter (character, heldModifiers ());
			if (!key.character || !callback->platformOnKeyDown (key))
				passOn (message, wParam, lParam);
			return true;
		}
		default: return false;
	}
}

void Frame::invalid ()
{
	if (window)
		InvalidateRect (window, nullptr, FALSE);
}

bool Frame::setSize (const CPoint& deviceSize)
{
	if (!isUsableSize (deviceSize) || !window)
		return false;
	SetWindowPos (window, nullptr, 0, 0, pixels (deviceSize.x), pixels (deviceSize.y),
	              SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
	// Drawn at the new size at once: no stale picture in the meantime.
	RedrawWindow (window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
	return true;
}

bool Frame::takeKeyboardFocus ()
{
	if (!window)
		return false;
	if (holdsFocus)
		return true;
	const HWND current = GetFocus ();
	previousFocus = current != window ? current : nullptr;
	holdsFocus = true;
	SetFocus (window);
	if (GetFocus () != window)
	{
		holdsFocus = false;
		return false;
	}
	return true;
}

void Frame::releaseKeyboardFocus ()
{
	if (!holdsFocus)
		return;
	holdsFocus = false;
	passedKeys.clear ();
	// Only a focus still ours goes back: the user may have moved it since.
	if (!window || GetFocus () != window)
		return;
	const HWND back = previousFocus && IsWindow (previousFocus) ? previousFocus : GetAncestor (window, GA_ROOT);
	SetFocus (back);
}

void Frame::onButtonDown (UINT message, WPARAM wParam, LPARAM lParam)
{
	if (!capturing)
	{
		// Drags go on outside the window until the last button is up.
		SetCapture (window);
		capturing = true;
	}
	int32_t buttons = modifiersOf (wParam) | buttonsHeld (wParam) | buttonOf (message);
	// Windows counts the clicks (time and distance from the system's settings).
	if (message == WM_LBUTTONDBLCLK)
		buttons |= kDoubleClick;
	CPoint where = pointOf (lParam);
	callback->platformOnMouseDown (where, CButtonState (buttons));
}

void Frame::onButtonUp (UINT message, WPARAM wParam, LPARAM lParam)
{
	CPoint where = pointOf (lParam);
	callback->platformOnMouseUp (where, CButtonState (modifiersOf (wParam) | buttonOf (message)));
	if (capturing && !buttonsHeld (wParam) && window)
	{
		capturing = false; // our own release is no cancel
		ReleaseCapture ();
	}
}

void Frame::onMouseMove (WPARAM wParam, LPARAM lParam)
{
	// Windows repeats a move when windows change under the pointer.
	if (lastMoveValid && lParam == lastMovePoint && wParam == lastMoveButtons)
		return;
	lastMoveValid = true;
	lastMovePoint = lParam;
	lastMoveButtons = wParam;
	if (!trackingLeave)
	{
		TRACKMOUSEEVENT track {sizeof (TRACKMOUSEEVENT), TME_LEAVE, window, 0};
		trackingLeave = TrackMouseEvent (&track) != 0;
	}
	CPoint where = pointOf (lParam);
	callback->platformOnMouseMoved (where, CButtonState (modifiersOf (wParam) | buttonsHeld (wParam)));
}

bool Frame::onWheel (UINT message, WPARAM wParam, LPARAM lParam)
{
	// The wheel's point is the screen's.
	POINT screen {GET_X_LPARAM (lParam), GET_Y_LPARAM (lParam)};
	ScreenToClient (window, &screen);
	const float notches = static_cast<float> (GET_WHEEL_DELTA_WPARAM (wParam)) / WHEEL_DELTA;
	const WPARAM keyState = GET_KEYSTATE_WPARAM (wParam);
	const CButtonState buttons (modifiersOf (keyState) | buttonsHeld (keyState));
	const CPoint where (screen.x, screen.y);
	// Up and away, as on X11; a tilt to the right counts down.
	if (message == WM_MOUSEWHEEL)
		return callback->platformOnMouseWheel (where, kMouseWheelAxisY, notches, buttons);
	return callback->platformOnMouseWheel (where, kMouseWheelAxisX, -notches, buttons);
}

bool Frame::prepareBuffer (HDC target, int width, int height)
{
	if (buffer.dc && buffer.width == width && buffer.height == height)
		return true;
	freeBuffer ();
	BITMAPINFO info {};
	info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
	info.bmiHeader.biWidth = width;
	info.bmiHeader.biHeight = -height; // top-down
	info.bmiHeader.biPlanes = 1;
	info.bmiHeader.biBitCount = 32;
	info.bmiHeader.biCompression = BI_RGB;
	void* bits = nullptr;
	buffer.dc = CreateCompatibleDC (target);
	buffer.bitmap = buffer.dc ? CreateDIBSection (target, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
	if (!buffer.bitmap)
	{
		freeBuffer ();
		return false;
	}
	buffer.previous = SelectObject (buffer.dc, buffer.bitmap);
	buffer.pixels = static_cast<std::uint32_t*> (bits);
	buffer.image = std::make_unique<Gdiplus::Bitmap> (width, height, width * 4, PixelFormat32bppPARGB,
	                                                  static_cast<BYTE*> (bits));
	if (buffer.image->GetLastStatus () != Gdiplus::Ok)
	{
		freeBuffer ();
		return false;
	}
	buffer.width = width;
	buffer.height = height;
	return true;
}

void Frame::freeBuffer ()
{
	buffer.image.reset ();
	if (buffer.dc && buffer.previous)
		SelectObject (buffer.dc, buffer.previous);
	if (buffer.bitmap)
		DeleteObject (buffer.bitmap);
	if (buffer.dc)
		DeleteDC (buffer.dc);
	buffer = BackBuffer {};
}

void Frame::paint ()
{
	PAINTSTRUCT paintStruct {};
	HDC target = BeginPaint (window, &paintStruct);
	RECT client {};
	GetClientRect (window, &client);
	const int width = client.right - client.left;
	const int height = client.bottom - client.top;
	if (target && width > 0 && height > 0 && prepareBuffer (target, width, height))
	{
		GdiFlush (); // GDI is done with the pixels before they are written directly
		std::fill (buffer.pixels, buffer.pixels + static_cast<size_t> (width) * static_cast<size_t> (height),
		           0xff000000u);
		{
			Gdiplus::Graphics text (buffer.image.get ());
			BitmapDrawContext context ({buffer.pixels, width, height}, text, *session);
			callback->platformDraw (&context);
		}
		BitBlt (target, 0, 0, width, height, buffer.dc, 0, 0, SRCCOPY);
	}
	EndPaint (window, &paintStruct);
}

} // namespace Win32

bool isPlatformTypeSupported (PlatformType type) { return type == PlatformType::kHWND; }

std::unique_ptr<IPlatformFrame> createPlatformFrame (IPlatformFrameCallback* callback, const PlatformFrameConfig& config)
{
	return Win32::Frame::create (callback, config);
}

} // namespace VSTGUI
