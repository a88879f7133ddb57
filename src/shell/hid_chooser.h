#pragma once
// The permission chooser: the devices a page may be granted for its
// filters, one entry per physical device, kept up to date while it is open.

#include <QDialog>
#include <QString>

#include <optional>
#include <vector>

#include "lib/hid_access.h"
#include "shell/hid_service.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace zkv::shell {

struct ChooserEntry {
    hid::DeviceIdentity identity;
    QString label;   // "ZK Vorsel Q5 - USB cable (A8A4:2255)"
};

// The choosable devices grouped by physical device, in order of appearance.
std::vector<ChooserEntry> chooser_entries(const HidService& service, const std::vector<hid::DeviceFilter>& filters);

class HidChooserDialog final : public QDialog {
    Q_OBJECT
public:
    HidChooserDialog(HidService& service, std::vector<hid::DeviceFilter> filters, QWidget* parent);
    // The entry chosen when the dialog was accepted.
    std::optional<hid::DeviceIdentity> chosen() const { return chosen_; }

private:
    void refresh();
    void choose();

    HidService& service_;
    std::vector<hid::DeviceFilter> filters_;
    std::vector<ChooserEntry> entries_;
    std::optional<hid::DeviceIdentity> chosen_;
    QListWidget* list_ = nullptr;
    QPushButton* connect_ = nullptr;
    QLabel* empty_ = nullptr;
};

}  // namespace zkv::shell
