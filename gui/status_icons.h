// The images of a device's tree node as the status service sets them (87, 88, 119 to 122), drawn
// as small coloured marks.
#pragma once

#include <QIcon>

namespace tarvik::gui {

// A null icon for an image without one.
QIcon StatusIcon(int image);

}  // namespace tarvik::gui
