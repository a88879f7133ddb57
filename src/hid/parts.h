#pragma once
// What the program's HID access is made of: where devices come from (a
// backend) and who answers the permission chooser. The shell takes them from
// whoever puts the program together (src/main.cpp): the program's own are the
// kernel's hidraw nodes and the user's dialog; the whole-app tests start the
// program with the simulated mouse and a chooser that answers by itself
// (testing.h). Nothing of the HID service, the bridge or a backend asks the
// environment which.

#include <functional>
#include <memory>

class QWidget;

namespace zkv::hid {

class HidBackend;
class HidChooser;
class HidService;

struct HidParts {
    // Makes the backend; called once, on the I/O thread it then runs on.
    std::function<std::unique_ptr<HidBackend>()> make_backend;
    // Makes the chooser of one web view's HID bridge, once its service runs;
    // `window` gives the window a dialog belongs to.
    std::function<std::unique_ptr<HidChooser>(HidService& service, std::function<QWidget*()> window)> make_chooser;
};

// The kernel's hidraw nodes and the user's chooser dialog.
HidParts program_hid_parts();

}  // namespace zkv::hid
