// The edit-mode commands: what one pass of the edit loop runs on the current key
// `ch` and on the mouse.
#pragma once

#include <cstdint>

// The extended-key commands, tested against the scan code in `ch`.
void extendedkeys();
// The plain-key commands, tested against `ch` one after the other.
void plainkeys();
// Mouse motion and strokes, every pass.
void mousestep();

// Commands that live with their own subsystems, called from the dispatcher in
// their place of the key order.
void translucentpaste();     // '8': called only while buf2 is present
void changeframes(int step); // '+' (step 1) and '-' (step -1)
void importpicture();        // 'u'
void animationpreview();     // 'a'
void editoffsets();          // backquote and '~'
void runcapturescript();     // Alt+U

// dispatch.cpp
bool cursoronpixel(); // the cursor lies on a pixel of the working tile
void paint();         // the cursor pixel takes `col`
void showcursor();    // the cursor marker at (c, d)
// Paints the stroke from (sx, sy) towards (ex, ey), its end point excluded.
void strokesegment(long sx, long sy, long ex, long ey);
void spraycolor();   // 'j'
void replacecolor(); // 'c'
void storetile();    // 'm'
void restoretile();  // 'p'
// Edits value with digits and Backspace, showing prompt (a format with one %d)
// after every key; digits that would take the value past limit are dropped.
// Returns the key that ended the entry, Enter or Escape.
int numberentry(const char *prompt, long &value, long limit);

// lightview.cpp: the tile as the engine lights it, on the display only.
void stepshadeview();    // 'd': shade 0, 4 ... 28, then the tile's own colours
void toggleshadestrip(); // 'D': the strip of shades 0, 8, 16, 24
void steponionskin();    // 'i': the ghost of the tile before, after, none

// palettescreen.cpp: the palette screen (Alt+P), its changes one undo step each.
void paletteedit();

void pickcolor(); // Tab: the colour under the cursor

// pointer.cpp: the pointer's actions beside painting.  pressed holds the buttons
// pressed since the last step; true when the step was one of them (nothing to
// paint).  The wheel's turn, mousz, zooms around the pointer.
bool pointeractions(long px, long py, long lastx, long lasty, int16_t pressed);
void wheelstep(long px, long py);

// transforms.cpp: the region clipboard in buf2 and the whole-tile transforms.
void setfirstcorner();             // '1'
void copyregion();                 // '2'
void pasteregion();                // '3'
void flipregionx();                // '4'
void flipregiony();                // '5'
void swapregionaxes();             // '6'
void halveregion();                // '/'
void doubleregion();               // '*'
void scrolltile(uint8_t scancode); // one wrap-around step of 'R' for an arrow's scan code
void rotatetile();                 // 'R', with its prompt
void trimtile();                   // 'O'
long floorhalf(long v);            // v / 2 rounded toward minus infinity
int32_t moveoffsets(int32_t anm, long dx,
                    long dy); // centre offsets lowered by floor(dx/2), floor(dy/2)

// The pixels of the line from (x0, y0) to (x1, y1), both ends included, by
// Bresenham's steps over all octants: one pixel per step of the longer axis, the
// shorter one stepping when the error passes half a pixel.  visit(x, y) for each.
template <typename F> void linepixels(long x0, long y0, long x1, long y1, F visit) {
    const long dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y0 - y1 : y1 - y0;
    const long sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    long err = dx + dy;
    for (;;) {
        visit(x0, y0);
        if (x0 == x1 && y0 == y1) return;
        const long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// lines.cpp: Bresenham lines and rectangle outlines over the working tile, both
// ends included, clipped to the tile.
void drawline(long x0, long y0, long x1, long y1, uint8_t colour);
void drawrectangle(long x0, long y0, long x1, long y1, uint8_t colour);
void linecommand();      // 'l': from the line start to the cursor
void rectanglecommand(); // 'k': from the first corner to the cursor

// shapes.cpp: filled rectangles and ellipse outlines over the working tile, both
// corners included, clipped to the tile.
void fillrectangle(long x0, long y0, long x1, long y1, uint8_t colour);
// The ellipse inscribed in the box with corners (x0, y0) and (x1, y1).
void drawellipse(long x0, long y0, long x1, long y1, uint8_t colour);
void filledrectanglecommand(); // 'K': from the first corner to the cursor
void ellipsecommand();         // 'e': inscribed in the box from the first corner to the cursor

// fill.cpp: boundary fill of the area around (x, y) with dacol; -1 when the start
// pixel has the colour bound or lies outside the tile, else 0.
int fillregion(long x, long y, uint8_t dacol, uint8_t bound);
// Same-colour fill of the 4-connected area of (x, y)'s colour with dacol; -1 when
// the start pixel has colour dacol already or lies outside the tile, else 0.
int fillsame(long x, long y, uint8_t dacol);

// shade.cpp
void shaderegion(
    uint8_t key); // ',' '.' '<' '>' over the region from the first corner to the cursor
void smoothshades(bool randomly); // ']' and '['
void shadeedges(int sign);        // '\'' (sign 1) and ';' (sign -1)

// undo.cpp: the edit screen's history.  Every key and every mouse stroke that
// changes the working tile becomes one step, found by comparing the tile with a
// shadow copy; the step is named after its key in the table there.
void resetundo();                     // the shadow and the tile being left at power-on
void beginstep();                     // a key is about to be dispatched
void endstep(int key, bool extended); // it was: the key byte, or its scan code
void trackstroke();                   // the mouse buttons read: a stroke begins or ends
void undoleave();                     // the working tile was stored, or declined
void undoenter();                     // a tile was loaded into the working buffer
void undoedit(bool redo);             // Ctrl+Z, Ctrl+Y
