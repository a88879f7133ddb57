#pragma once
// Serves the packaged files to the web view on app://localhost/.

#include <QByteArray>
#include <QIODevice>
#include <QWebEngineUrlSchemeHandler>

#include <memory>
#include <optional>
#include <string_view>

namespace zkv {
class AssetTable;
}

namespace zkv::shell {

// Registers the scheme with the engine; before the application object exists.
void register_packaged_scheme();

// The answer to one request for a packaged file: its content type and the
// device, open for reading, from which the engine copies the body.
struct PackagedReply {
    QByteArray content_type;
    std::unique_ptr<QIODevice> body;
};

// The reply for a request path as the page wrote it (still percent-encoded,
// without query and fragment); empty when the table cannot answer it.
std::optional<PackagedReply> packaged_reply(const AssetTable& assets, std::string_view encoded_path);

class SchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    SchemeHandler(const AssetTable& assets, QObject* parent) : QWebEngineUrlSchemeHandler(parent), assets_(assets) {}
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    const AssetTable& assets_;
};

}  // namespace zkv::shell
