#pragma once
// Where a new window goes and how big it is, from its configured nominal and
// minimum sizes and the screen's available area.

namespace zkv::shell {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct WindowSizing {
    int width = 0, height = 0;           // nominal inner size
    int min_width = 0, min_height = 0;   // never smaller than this
    bool center = true;
};

// The size is the nominal size raised to the minimum. Centred on the
// available area when it fits; on an axis where the window is larger than
// the screen it starts at the area's near edge, so its title bar stays
// reachable. Without centring it starts at the area's top-left corner.
Rect place_window(const Rect& available, const WindowSizing& sizing);

}  // namespace zkv::shell
