#pragma once
// The HID service as a web view's page sees it: the channel object
// "hidBridge" behind the page's navigator.hid (js/webhid.js). Calls carry the
// page document's key and a call number; each is answered once through
// settled(document, call, ok, json), where a failure is {name, message} of
// the DOMException the page throws. Devices travel as
// {id, vendorId, productId, productName, opened, collections}.
//
// Reports do not travel here: attach() answers with the address of the
// report pipe (report_pipe.h) for that document alone, on which the page sends
// and receives them without passing the main thread.
//
// Only granted devices reach the page: getDevices lists them, connect and
// disconnect are sent for them only, and only they can be opened. The
// chooser offers present devices of the mouse's pairs that match the page's
// filters, one entry per physical device; choosing one grants all its
// interfaces and answers those that match the filters. Who chooses (the
// user, or a test) is the chooser the bridge is given.
//
// Every call is refused unless the web view shows a packaged page, and a
// new page document (attach) closes whatever the previous one had open.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "hid/chooser.h"
#include "hid/service.h"

namespace zkv::hid {

nlohmann::json device_json(const HidDevice& device);

// Whether a web view's browser arguments switch HID access on
// ("--enable-features=...,WebHID,...").
bool web_hid_requested(std::string_view browser_args);

class HidBridge final : public QObject {
    Q_OBJECT
public:
    HidBridge(HidService& service, std::unique_ptr<HidChooser> chooser, std::function<bool()> packaged_page,
              QObject* parent = nullptr);
    ~HidBridge() override;

    // A new page document started; the previous one's devices are closed and
    // its report pipe is shut. Answers with the new document's report pipe
    // address (empty without one).
    Q_INVOKABLE QString attach(const QString& document);
    Q_INVOKABLE void getDevices(const QString& document, int call);
    Q_INVOKABLE void requestDevice(const QString& document, int call, const QString& filters);
    Q_INVOKABLE void open(const QString& document, int call, const QString& device);
    Q_INVOKABLE void close(const QString& document, int call, const QString& device);

signals:
    void settled(const QString& document, int call, bool ok, const QString& json);
    void deviceConnected(const QString& json);
    void deviceDisconnected(const QString& json);

private:
    bool accept(const QString& document, int call);
    void resolve(const QString& document, int call, const nlohmann::json& value);
    void reject(const QString& document, int call, const std::string& name, const std::string& message);
    nlohmann::json granted_list() const;
    void finish_choice(const QString& document, int call, const std::vector<DeviceFilter>& filters,
                       std::optional<DeviceIdentity> chosen);

    HidService& service_;
    std::unique_ptr<HidChooser> chooser_;
    std::function<bool()> packaged_page_;
    QString document_;
    std::vector<std::pair<QString, int>> waiting_for_devices_;
};

}  // namespace zkv::hid
