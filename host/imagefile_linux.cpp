// SPDX-License-Identifier: GPL-3.0-or-later
// Image files on Linux, written and read with cairo. Apart from the editor
// host so that a host program that does not draw with cairo itself stays so.
#include "editorhost.h"

#include <cairo.h>

#include <cstring>

namespace kaliro {
namespace host {

bool Image::writePng (const std::string& path) const
{
	if (width <= 0 || height <= 0)
		return false;
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_RGB24, width, height);
	cairo_surface_flush (surface);
	unsigned char* data = cairo_image_surface_get_data (surface);
	const int stride = cairo_image_surface_get_stride (surface);
	for (int y = 0; y < height; ++y)
		std::memcpy (data + y * stride, pixels.data () + y * width, static_cast<size_t> (width) * 4);
	cairo_surface_mark_dirty (surface);
	const bool written = cairo_surface_write_to_png (surface, path.c_str ()) == CAIRO_STATUS_SUCCESS;
	cairo_surface_destroy (surface);
	return written;
}

Image Image::readPng (const std::string& path)
{
	Image image;
	cairo_surface_t* surface = cairo_image_surface_create_from_png (path.c_str ());
	const cairo_format_t format = cairo_image_surface_get_format (surface);
	if (cairo_surface_status (surface) == CAIRO_STATUS_SUCCESS &&
	    (format == CAIRO_FORMAT_RGB24 || format == CAIRO_FORMAT_ARGB32))
	{
		cairo_surface_flush (surface);
		image.width = cairo_image_surface_get_width (surface);
		image.height = cairo_image_surface_get_height (surface);
		const unsigned char* data = cairo_image_surface_get_data (surface);
		const int stride = cairo_image_surface_get_stride (surface);
		image.pixels.resize (static_cast<size_t> (image.width * image.height));
		for (int y = 0; y < image.height; ++y)
			std::memcpy (image.pixels.data () + y * image.width, data + y * stride, static_cast<size_t> (image.width) * 4);
		for (auto& pixel : image.pixels)
			pixel &= 0xffffff;
	}
	cairo_surface_destroy (surface);
	return image;
}

} // namespace host
} // namespace kaliro
