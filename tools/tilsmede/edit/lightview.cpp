// The lighting views of the edit screen: the tile drawn through a shade table, the
// strip of its shades and the onion skin.  They change what the tile window shows,
// never the tile: painting, the colour numbers and the files are as without them.
#include "edit/edit.h"

#include "core/core.h"
#include "screen/screen.h"

namespace {

constexpr long SHADESTEP = 4, LASTSHADE = 28;

// The edit screen redrawn in the views as they now are.
void redrawview() {
    updatepanning();
    showall(buf.data());
    showcursor();
}

} // namespace

void stepshadeview() {
    shadeview = shadeview < 0 ? 0 : shadeview + SHADESTEP;
    if (shadeview > LASTSHADE) shadeview = -1;
    redrawview();
}

void toggleshadestrip() {
    shadestrip = !shadestrip;
    redrawview();
}

void steponionskin() {
    onionskin = onionskin == 0 ? -1 : onionskin < 0 ? 1 : 0;
    redrawview();
}
