// The file picker's preview: the highlighted picture scaled down to fit the part
// of the screen beside the list, with its size and kind on the status line.
#pragma once

#include "pictures/picture.h"

#include <cstdint>
#include <vector>

// The first PICMAXX x PREVIEWROWS pixels of sink's picture scaled down to fit
// maxw x maxh, nearest neighbour, each pixel through sink.conv: (w, h) the size
// made, out its rows one after the other.  A picture that fits keeps its size.
void scalepicture(const picturesink &sink, long maxw, long maxh, std::vector<uint8_t> &out, long &w,
                  long &h);

// "PNG 640x480, indexed", cut to the status line.
void describepicture(const picturesink &sink, char *out, long size);

// The picker opens: nothing is shown yet, and no picture is kept.
void resetpreview();
// The picture file name of the current directory path highlighted: its preview in
// the box of the virtual screen at (x, y), w x h pixels, and its description (or
// why it cannot be read) on the status line.  A file is decoded once while it
// stays highlighted, and not while a key waits: a held key moves on without it,
// and the preview of the file before is taken away.  true when that cleared the
// box, which may have covered what the picker drew.
bool showpreview(const char *path, const char *name, long x, long y, long w, long h);
// The box black again and the status line as the picker had it; true when there
// was a preview to take away.
bool hidepreview();
