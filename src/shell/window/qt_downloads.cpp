#include "shell/window/qt_downloads.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/files.h"
#include "shell/window/page_download.h"
#include "shell/application/qt_application.h"
#include "shell/window/qt_window.h"
#include "shell/services/services.h"

namespace zkv::shell {

namespace {

QString download_folder() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return !dir.isEmpty() && QDir(dir).exists() ? dir : QDir::homePath();
}

std::vector<FileFilter> filters_for(const QString& name) {
    const QString suffix = QFileInfo(name).suffix();
    if (suffix.isEmpty()) return {};
    return {{suffix.toUpper().toStdString(), {suffix.toStdString()}}, {"*", {"*"}}};
}

// The window whose page started the download, for the dialog's parent.
std::shared_ptr<QtWindow> window_of(QtApplication& app, const QWebEnginePage* page) {
    for (const auto& config : app.context().config.windows) {
        auto window = app.qt_window(config.label);
        if (window && window->page() == page) return window;
    }
    return nullptr;
}

// The private copy's name: short, so that the engine's own partial file beside
// it fits too (a name as long as file systems take would leave it no room).
const QString kPrivateName = QStringLiteral("download");

// One download on its way: the file arrives in a private folder while the
// dialog is open; when both are done it is written where the user chose.
// A file that cannot be written there is told to the page (`failed`).
struct PendingDownload {
    std::unique_ptr<QTemporaryDir> folder;
    QString name;
    bool answered = false;
    std::optional<std::string> target;
    bool finished = false;
    bool completed = false;
    std::function<void(const std::string& path, const std::string& error)> failed;

    void settle() {
        if (!answered || !finished) return;
        if (target) {
            if (const std::string error = save(); !error.empty()) {
                qWarning("saving the download failed: %s", error.c_str());
                if (failed) failed(*target, error);
            }
        }
        folder.reset();   // removes the private copy
    }

    // Writes the arrived file to the target; the reason when it could not.
    std::string save() const {
        if (!completed) return "the download did not complete";
        QFile file(QDir(folder->path()).filePath(kPrivateName));
        if (!file.open(QIODevice::ReadOnly)) return "cannot read the download: " + file.errorString().toStdString();
        const QByteArray data = file.readAll();
        auto written = write_file_atomically(*target, std::string_view(data.constData(), std::size_t(data.size())));
        return written ? std::string() : written.error().message;
    }
};

}  // namespace

void handle_page_downloads(QtApplication& app, QWebEngineProfile* profile) {
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile, [&app](QWebEngineDownloadRequest* download) {
        const QWebEnginePage* page = download->page();
        if (page == nullptr || download->isSavePageDownload() ||
            !is_page_download(page->url().toString().toStdString(), download->url().toString().toStdString())) {
            download->cancel();
            return;
        }
        auto pending = std::make_shared<PendingDownload>();
        pending->folder = std::make_unique<QTemporaryDir>();
        pending->name = QString::fromStdString(download_base_name(download->suggestedFileName().toStdString()));
        if (!pending->folder->isValid()) {
            download->cancel();
            return;
        }
        download->setDownloadDirectory(pending->folder->path());
        download->setDownloadFileName(kPrivateName);
        download->accept();

        QPointer<QWebEngineDownloadRequest> request(download);
        QObject::connect(download, &QWebEngineDownloadRequest::isFinishedChanged, download, [pending, request] {
            if (!request || !request->isFinished()) return;
            pending->finished = true;
            pending->completed = request->state() == QWebEngineDownloadRequest::DownloadCompleted;
            pending->settle();
            request->deleteLater();
        });

        SaveDialogOptions options;
        options.title = pending->name.toStdString();
        options.default_path = QDir(download_folder()).filePath(pending->name).toStdString();
        options.filters = filters_for(pending->name);
        auto window = window_of(app, page);
        if (window) {
            pending->failed = [&app, label = window->label()](const std::string& path, const std::string& error) {
                app.events().emit_to(EventTarget{EventTarget::Kind::Window, label}, kDownloadFailedEvent,
                                     Json{{"path", path}, {"error", error}});
            };
        }
        app.desktop().save_dialog(window.get(), std::move(options), [pending, request](std::optional<std::string> path) {
            pending->answered = true;
            pending->target = std::move(path);
            if (!pending->target && request && !request->isFinished()) request->cancel();
            pending->settle();
        });
    });
}

}  // namespace zkv::shell
