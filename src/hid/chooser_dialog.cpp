/*
 * Lets the user pick one device in a window-modal dialog and passes its identity to a callback.
 * The dialog rebuilds its rows from the service when it is made and whenever a device comes or
 * goes. Accepting stores the identity, and the finished signal then carries it, or nothing after a
 * rejection, to the callback. The chooser object makes a new dialog for each choice and watches it
 * through a guarded pointer.
 */
#include "hid/chooser_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QPointer>
#include <QVBoxLayout>

namespace zkv::hid {

HidChooserDialog::HidChooserDialog(HidService& service, std::vector<DeviceFilter> filters, QWidget* parent)
    : QDialog(parent), service_(service), filters_(std::move(filters)) {
    setWindowTitle(QStringLiteral("Connect a HID device"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("ZK Vorsel wants to connect to a HID device:"), this));
    list_ = new QListWidget(this);
    layout->addWidget(list_);
    empty_ = new QLabel(QStringLiteral("No compatible devices found. Plug in the mouse or its receiver."), this);
    empty_->setWordWrap(true);
    layout->addWidget(empty_);
    auto* buttons = new QDialogButtonBox(this);
    connect_ = buttons->addButton(QStringLiteral("Connect"), QDialogButtonBox::AcceptRole);
    connect_->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);

    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &HidChooserDialog::choose);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    QObject::connect(list_, &QListWidget::itemDoubleClicked, this, &HidChooserDialog::choose);
    QObject::connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { connect_->setEnabled(row >= 0); });
    // Plugging and unplugging show at once.
    QObject::connect(&service_, &HidService::deviceAdded, this, &HidChooserDialog::refresh, Qt::QueuedConnection);
    // Queued so that the rows are rebuilt after the signal has been handled: while it is being
    // sent the service can still know the removed device, and its row would stay.
    QObject::connect(&service_, &HidService::deviceRemoved, this, &HidChooserDialog::refresh, Qt::QueuedConnection);
    // Comes last, as it uses the list, the button and the label made above.
    refresh();
}

void HidChooserDialog::refresh() {
    std::optional<DeviceIdentity> selected;
    // The selection is remembered by identity, because rows shift. With A and B listed and B
    // selected, unplugging A moves B to row 0, and it stays selected. It must be read before the
    // entries are replaced and the list is cleared.
    if (const int row = list_->currentRow(); row >= 0 && std::size_t(row) < entries_.size()) selected = entries_[row].identity;
    entries_ = chooser_entries(service_, filters_);
    list_->clear();
    int keep = -1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        list_->addItem(QString::fromStdString(entries_[i].label));
        if (selected && entries_[i].identity == *selected) keep = int(i);
    }
    // If the selected device is gone the first row takes over; with no rows, -1 clears the
    // selection.
    if (keep < 0 && !entries_.empty()) keep = 0;
    list_->setCurrentRow(keep);
    // Set here as well, because setting the row it already has sends no change signal, as with -1
    // on a list that starts empty.
    connect_->setEnabled(keep >= 0);
    list_->setVisible(!entries_.empty());
    empty_->setVisible(entries_.empty());
}

void HidChooserDialog::choose() {
    const int row = list_->currentRow();
    // Without a valid row the dialog stays open and nothing is chosen.
    if (row < 0 || std::size_t(row) >= entries_.size()) return;
    // Must be stored before accept(), which emits finished, where the callback reads it.
    chosen_ = entries_[row].identity;
    accept();
}

namespace {

class DialogChooser final : public QObject, public HidChooser {
public:
    DialogChooser(HidService& service, std::function<QWidget*()> window) : service_(service), window_(std::move(window)) {}
    // The guarded pointer is null if the dialog was already destroyed, for example with its parent
    // window. No cancel is reported from here.
    ~DialogChooser() override {
        if (dialog_) dialog_->deleteLater();
    }

    void choose(std::vector<DeviceFilter> filters, Done done) override {
        auto* dialog = new HidChooserDialog(service_, std::move(filters), window_ ? window_() : nullptr);
        dialog->setAttribute(Qt::WA_DeleteOnClose, true);
        dialog_ = dialog;
        // finished comes after both accepting and rejecting; after a rejection chosen() is empty.
        // Having this object as the context ends the connection with it, so the callback cannot
        // run once the chooser is gone.
        QObject::connect(dialog, &QDialog::finished, this, [dialog, done = std::move(done)](int) { done(dialog->chosen()); });
        // Returns at once; the choice arrives later through finished.
        dialog->open();
    }
    bool busy() const override { return !dialog_.isNull(); }
    void cancel() override {
        // Rejecting emits finished, so the callback gets its cancel from within this call.
        if (dialog_) dialog_->reject();
    }

private:
    HidService& service_;
    std::function<QWidget*()> window_;
    QPointer<HidChooserDialog> dialog_;
};

}  // namespace

std::unique_ptr<HidChooser> make_dialog_chooser(HidService& service, std::function<QWidget*()> window) {
    return std::make_unique<DialogChooser>(service, std::move(window));
}

}  // namespace zkv::hid
