// The screen model: the virtual screen over the card's four planes, the display
// configurations, text output, the edit screen with its panning and the key help.
#pragma once

#include "core/services.h"

#include <array>
#include <cstdint>

inline long panxdim = 1024; // row pitch of the virtual screen in pixels

// Text font from tables.dat: 128 glyphs of 8 rows, bit 7 leftmost.
inline std::array<uint8_t, 1024> textfont{};

// Panning state of the edit screen and of the capture view.
inline long panx = 0, pany = 0;         // the edit screen's view of the working tile
inline long panyoff = 0;                // the first tile row drawn on the virtual screen
inline long panxforu = 0, panyforu = 0; // the capture view's top-left corner
inline long xres = 0, yres = 0;         // size of the picture being captured

// The edit screen's own views, kept for the session and changed only by their keys.
inline long editzoom = 1;      // tile pixels shown as editzoom x editzoom blocks: 1, 2, 4, 8
inline bool editgrid = true;   // from zoom 4, a line on each block's last row and column
inline bool tiledview = false; // the working tile repeated around itself
inline long viewpanx = 0, viewpany = 0; // the magnified view's first tile column and row
// The pointer is moving the cursor: the view stays where it is, so that the pixel
// under the pointer stays under it.
inline bool panheld = false;
// A view the pointer placed (the wheel's zoom, a drag): tile pixel (0, 0) of the
// edited copy at screen pixel (pinox, pinoy).  It stays while the cursor is in
// sight and the tile, its size and the view are the ones it was placed for.
inline bool viewpinned = false;
inline long pinox = 0, pinoy = 0;
inline long pintile = -1, pinw = 0, pinh = 0, pinzoom = 0;
inline bool pintiled = false;
// The marks the magnified view flashes over the tile: the region from the first
// corner to the cursor while one is set, and a pasted area once.
inline bool regionshown = false;
inline long pastex1 = 0, pastey1 = 0, pastex2 = -1, pastey2 = -1; // none while pastex2 < 0
inline int32_t pasteuntil = 0; // markclock when the paste's flash ends
// The mark as last drawn: its view rectangle and colour, and the view it was drawn in.
inline bool markdrawn = false;
inline long markleft = 0, marktop = 0, markright = 0, markbottom = 0;
inline uint8_t markcolour = 0;
inline long viewdrawings = 0; // whole redraws of the magnified view
inline long markview = -1;    // viewdrawings when the mark was drawn
// The lighting views, shown in the magnified view at any zoom and never kept in the
// tile: the shade the tile is drawn through (palookup), or -1 for its own colours;
// the strip of the tile at shades 0, 8, 16 and 24; the onion skin's ghost, the
// tile before (-1) or after (1) the working one, or none (0).
inline long shadeview = -1;
inline bool shadestrip = false;
inline long onionskin = 0;

// ---------------------------------------------------------------------------
// Card configurations and primitives (screen.cpp).

// The screen state and the panning back to their power-on values.
void resetdisplay();
void seteditormode();    // start-up: mode 0x13 unchained, 1024 pitch, cleared
void editscreenconfig(); // split at scan line 367, 200 rows
void browserconfig();    // 512 pitch, 400 rows, no split
void leavebrowserconfig();
void captureconfig(); // no split, display start 0, pitch unchanged
void setdisplaystart(long n);
void waitretrace();
void loadpalette(const uint8_t *pal); // 768 bytes to the DAC
void readpalette(uint8_t *pal);       // 768 bytes from the DAC
// The card's registers the other screen files program.
void setmapmask(int mask);  // Sequencer Map Mask: the planes a write reaches
void setreadmap(int plane); // Graphics Controller Read Map: the plane a read sees
int crtcread(int index);
void crtcwrite(int index, int value);
void drawpixel(long x, long y, uint8_t col);
uint8_t readpixel(long x, long y);
void clearscreen(uint8_t col); // all four planes, the whole 64 KiB
// Pixels (x1 .. x1 + w - 1, y1 .. y1 + h - 1) into out, row j at out + j * outpitch,
// read one plane at a time.
void readpixelbox(long x1, long y1, long w, long h, uint8_t *out, long outpitch);
// The same box written from in, row j from in + j * inpitch.
void writepixelbox(long x1, long y1, long w, long h, const uint8_t *in, long inpitch);
// All four planes to and from memory (262144 bytes, plane after plane).
void savevirtualscreen(uint8_t *out);
void restorevirtualscreen(const uint8_t *in);
void drawxorbox(long x1, long y1, long x2, long y2, uint8_t col);
void drawmaskedbox(long x1, long y1, long x2, long y2, uint8_t col, uint8_t mask1, uint8_t mask2);

// Text output (text.cpp).
void printext256(long xpos, long ypos, int16_t col, int16_t backcol, const char *name);
// printmessage: core/services.h.  It shows at most the STATUSCHARS characters
// of the status line; a tile's name is shown whole by printname, and one longer
// than the line runs over the palette strip beside it, which the next message or
// clearstatusline draws back.
constexpr long STATUSCHARS = 28;
void printname(const char *text);
void clearstatusline();
// The message printmessage last put on the status line, until it is cleared.
inline char statustext[64] = {};
// How far right of column 0 the last message drew on the status line's rows; a
// screen drawn afresh sets it to 0.
inline long statusdrawn = 0;

// Edit screen (editscreen.cpp).
void drawmainscreen();
void showall(uint8_t *bufptr);
void copywalltoscreen(uint8_t *bufptr, long dapicnum, uint8_t maskmode);
void cleartilewindow();        // the tile window (virtual rows 16-255) in blackcol
void drawcross(uint8_t dacol); // the cross through display row 100 and column 160
int drawdot(uint8_t col);
void drawcolordot(uint8_t thecol);
// The status line's rows of the palette strip again from column x1 to x2 - 1, with
// the colour marker where it lies there; columns past the strip blank.
void redrawstrip(long x1, long x2);
// updatepanning: core/services.h
void updatepanningforumode(long dax, long day);
// The working tile's pixel under pixel (sx, sy) of the shown picture: 1 on a pixel
// of the tile, 0 over the tile window beside it with (tx, ty) the nearest one, -1
// elsewhere (the band) or for a blank tile.
int pointedpixel(long sx, long sy, long &tx, long &ty);

// The magnified view (editview.cpp): what the edit screen shows instead of the
// design's tile window while the zoom is above 1 or the tiled view is on.  The view
// takes screen rows 0-175; rows 176-183 hold the colour line.
bool magnifiedview();
bool lightingview();           // a shade, the strip or the onion skin is shown
long floordiv(long a, long b); // a / b rounded toward minus infinity, b > 0
void drawmagnified(const uint8_t *bufptr, long dapicnum, uint8_t maskmode);
void panmagnified();                    // the pan that keeps the cursor in sight
int drawmagnifieddot(uint8_t col);      // the cursor pixel, outlined from zoom 2
void drawcolourline();                  // "Col 37 (1:5)", the zoom, grid and tiled view
void drawmagnifiedcross(uint8_t dacol); // the cross through where a small tile's centre lands
// The tile pixel under view pixel (sx, sy), before it is kept on the tile.
bool magnifiedpointed(long sx, long sy, long &tx, long &ty);
// The tile the onion skin shows under tile's see-through pixels: the one before
// or after it, within the animation it is a frame of (wrapping round), or -1.
long oniontile(long tile);
// The pointer's view (the wheel and a drag): the zoom set, with the tile pixel
// under screen pixel (sx, sy) kept there as far as the view can move (at zoom 1
// with the tiled view off, the design's screen); the view of a tile larger than
// the window moved by (dx, dy) screen pixels.  Both leave the drawing to the caller.
void zoomview(long zoom, long sx, long sy);
void dragview(long dx, long dy);
// Tile pixel (0, 0) of the edited copy on the screen as shown now.
void vieworigin(long &ox, long &oy);
// Whether the view the pointer placed still holds; when not, it is dropped.
bool pinholds();
// The magnified view's part of those (editview.cpp): its tile pixel (0, 0), whether
// the picture is larger than the view across (or down), and the view placed with
// tile pixel (0, 0) at (ox, oy), kept in bounds; free lets a picture smaller than
// the view move within it.
void magnifiedorigin(long &ox, long &oy);
bool magnifiedlarger(bool across);
void pinmagnified(long ox, long oy, bool free);
// Once a pass of the edit loop: the region and the pasted area flashed over the
// tile as their clock says; never into the tile.
void updatemarks();
void flashpaste(long x1, long y1, long x2, long y2); // the area a paste covered

// Key help (help.cpp): the keys of the edit screen or the tile browser over the
// screen, a page at a time, until a key other than Page Up or Down; the screen is
// then as it was.
void edithelp();
void browserhelp();
