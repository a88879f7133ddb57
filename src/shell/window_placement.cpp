#include "shell/window_placement.h"

#include <algorithm>

namespace zkv::shell {

namespace {
int place_axis(int start, int available, int size, bool center) {
    if (!center || size >= available) return start;
    return start + (available - size) / 2;
}
}  // namespace

Rect place_window(const Rect& available, const WindowSizing& sizing) {
    Rect r;
    r.width = std::max(sizing.width, sizing.min_width);
    r.height = std::max(sizing.height, sizing.min_height);
    r.x = place_axis(available.x, available.width, r.width, sizing.center);
    r.y = place_axis(available.y, available.height, r.height, sizing.center);
    return r;
}

}  // namespace zkv::shell
