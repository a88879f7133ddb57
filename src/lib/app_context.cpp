#include "app_context.h"

#include <stdexcept>

#include "embedded_files.h"
#include "png_image.h"

namespace zkv {

AppContext build_app_context() {
    AppContext context;
    context.config = load_packaged_config();
    context.assets = &AssetTable::packaged();

    auto icon_png = embedded_file("window_icon");
    if (!icon_png) throw std::runtime_error("the window icon is not compiled in");
    auto icon = decode_png_rgba(*icon_png);
    if (!icon) throw std::runtime_error("the window icon is not a valid PNG");
    if (icon->width != kWindowIconSize || icon->height != kWindowIconSize) {
        throw std::runtime_error("the window icon is " + std::to_string(icon->width) + "x" +
                                 std::to_string(icon->height) + ", not 32x32");
    }
    context.window_icon_rgba = std::move(icon->pixels);

    context.package_name = context.config.identity.product_name;
    context.package_version = context.config.identity.version.to_string();
    return context;
}

}  // namespace zkv
