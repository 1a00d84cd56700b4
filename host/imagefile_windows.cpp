// SPDX-License-Identifier: GPL-3.0-or-later
// Image files on Windows, written and read with GDI+.
#include "editorhost.h"

#include <filesystem>
#include <string>
#include <vector>

// clang-format off
#include <windows.h>
#include <gdiplus.h>
// clang-format on

namespace kaliro {
namespace host {

namespace {

bool pngEncoder (CLSID& encoder)
{
	UINT count = 0, bytes = 0;
	if (Gdiplus::GetImageEncodersSize (&count, &bytes) != Gdiplus::Ok || bytes == 0)
		return false;
	std::vector<unsigned char> buffer (bytes);
	auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*> (buffer.data ());
	if (Gdiplus::GetImageEncoders (count, bytes, codecs) != Gdiplus::Ok)
		return false;
	for (UINT i = 0; i < count; ++i)
		if (std::wstring (codecs[i].MimeType) == L"image/png")
		{
			encoder = codecs[i].Clsid;
			return true;
		}
	return false;
}

/** A GDI+ session of the host's own, for its image files. */
class ImageCodecs
{
public:
	ImageCodecs ()
	{
		Gdiplus::GdiplusStartupInput input;
		if (Gdiplus::GdiplusStartup (&token, &input, nullptr) != Gdiplus::Ok)
			token = 0;
	}
	~ImageCodecs ()
	{
		if (token)
			Gdiplus::GdiplusShutdown (token);
	}
	ImageCodecs (const ImageCodecs&) = delete;
	ImageCodecs& operator= (const ImageCodecs&) = delete;
	bool ready () const { return token != 0; }

private:
	ULONG_PTR token = 0;
};

} // namespace

bool Image::writePng (const std::string& path) const
{
	if (width <= 0 || height <= 0)
		return false;
	ImageCodecs codecs;
	if (!codecs.ready ())
		return false;
	std::vector<std::uint32_t> copy = pixels; // GDI+ wants writable memory
	Gdiplus::Bitmap bitmap (width, height, width * 4, PixelFormat32bppRGB, reinterpret_cast<BYTE*> (copy.data ()));
	CLSID encoder;
	return bitmap.GetLastStatus () == Gdiplus::Ok && pngEncoder (encoder) &&
	       bitmap.Save (std::filesystem::u8path (path).c_str (), &encoder, nullptr) == Gdiplus::Ok;
}

Image Image::readPng (const std::string& path)
{
	Image image;
	ImageCodecs codecs;
	if (!codecs.ready ())
		return image;
	Gdiplus::Bitmap bitmap (std::filesystem::u8path (path).c_str ());
	if (bitmap.GetLastStatus () != Gdiplus::Ok)
		return image;
	const auto width = static_cast<INT> (bitmap.GetWidth ());
	const auto height = static_cast<INT> (bitmap.GetHeight ());
	image.pixels.resize (static_cast<size_t> (width) * static_cast<size_t> (height));
	Gdiplus::BitmapData data {};
	data.Width = static_cast<UINT> (width);
	data.Height = static_cast<UINT> (height);
	data.Stride = width * 4;
	data.PixelFormat = PixelFormat32bppRGB;
	data.Scan0 = image.pixels.data ();
	Gdiplus::Rect all (0, 0, width, height);
	if (bitmap.LockBits (&all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf, PixelFormat32bppRGB,
	                     &data) != Gdiplus::Ok)
		return {};
	bitmap.UnlockBits (&data);
	image.width = width;
	image.height = height;
	for (auto& pixel : image.pixels)
		pixel &= 0xffffff;
	return image;
}

} // namespace host
} // namespace kaliro
