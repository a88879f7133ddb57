#include <cstdio>

// Placeholder entry until the desktop host lands: the build carries the
// packaged configuration and asset table, but there is no window yet.
int main() {
    std::fputs("zk-vorsel: the desktop host is not built yet; only the packaged files and configuration are.\n", stderr);
    return 1;
}
