#pragma once
// The user's permission chooser: a dialog listing the devices a page may be
// granted for its filters, one entry per physical device, kept up to date
// while it is open.

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "hid/access.h"
#include "hid/chooser.h"
#include "hid/service.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace zkv::hid {

class HidChooserDialog final : public QDialog {
    Q_OBJECT
public:
    HidChooserDialog(HidService& service, std::vector<DeviceFilter> filters, QWidget* parent);
    // The entry chosen when the dialog was accepted.
    std::optional<DeviceIdentity> chosen() const { return chosen_; }

private:
    void refresh();
    void choose();

    HidService& service_;
    std::vector<DeviceFilter> filters_;
    std::vector<ChooserEntry> entries_;
    std::optional<DeviceIdentity> chosen_;
    QListWidget* list_ = nullptr;
    QPushButton* connect_ = nullptr;
    QLabel* empty_ = nullptr;
};

// The chooser that asks the user: one dialog at a time, window-modal on the
// window `window` gives.
std::unique_ptr<HidChooser> make_dialog_chooser(HidService& service, std::function<QWidget*()> window);

}  // namespace zkv::hid
