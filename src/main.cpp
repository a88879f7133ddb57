#include "lib/startup.h"

int main(int argc, char** argv) { return zkv::lang_start(argc, argv, zkv::run); }
