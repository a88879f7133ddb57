#pragma once
// Serves the packaged files to the web view on app://localhost/.

#include <QWebEngineUrlSchemeHandler>

namespace zkv {
class AssetTable;
}

namespace zkv::shell {

// Registers the scheme with the engine; before the application object exists.
void register_packaged_scheme();

class SchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    SchemeHandler(const AssetTable& assets, QObject* parent) : QWebEngineUrlSchemeHandler(parent), assets_(assets) {}
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    const AssetTable& assets_;
};

}  // namespace zkv::shell
