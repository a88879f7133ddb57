#include <cstdio>
#include <exception>

#include "lib/app_context.h"

// Placeholder entry until the desktop host lands: it builds the application
// context (so the executable carries the configuration and the asset table)
// and says that there is no window yet.
int main() {
    try {
        zkv::AppContext context = zkv::build_app_context();
        std::fprintf(stderr, "zk-vorsel %s: %zu packaged files, %zu granted commands; the desktop host is not built yet.\n",
                     context.package_version.c_str(), context.assets->entries().size(), context.config.grants.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zk-vorsel: building the application context failed: %s\n", e.what());
        return 101;
    }
    return 1;
}
