#include "shell/services/qt_desktop.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include "shell/window/qt_window.h"
#include "shell/services/save_location.h"

namespace zkv::shell {

namespace {

QString filter_text(const std::vector<FileFilter>& filters) {
    QStringList parts;
    for (const auto& f : filters) {
        QStringList patterns;
        for (const auto& ext : f.extensions) patterns << (ext == "*" ? QStringLiteral("*") : "*." + QString::fromStdString(ext));
        if (patterns.isEmpty()) continue;
        parts << QString::fromStdString(f.name) + " (" + patterns.join(' ') + ")";
    }
    return parts.join(QStringLiteral(";;"));
}

QWidget* parent_widget(Window* parent) {
    auto* w = dynamic_cast<QtWindow*>(parent);
    return w != nullptr ? w->widget() : nullptr;
}

// The user's documents folder, else downloads, else home.
std::vector<std::string> default_save_folders() {
    std::vector<std::string> folders;
    for (auto location : {QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation, QStandardPaths::HomeLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QDir(folder).exists()) folders.push_back(folder.toStdString());
    }
    return folders;
}

QFileDialog* make_dialog(Window* parent, const std::string& title, const std::string& default_path,
                         const std::vector<FileFilter>& filters) {
    auto* d = new QFileDialog(parent_widget(parent), QString::fromStdString(title));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowModality(Qt::WindowModal);
    const QString filter = filter_text(filters);
    if (!filter.isEmpty()) d->setNameFilter(filter);
    if (!default_path.empty()) {
        // A bare name goes to the user's documents, not the working folder.
        const QFileInfo info(QString::fromStdString(suggested_save_path(default_path, default_save_folders())));
        if (info.isDir()) {
            d->setDirectory(info.absoluteFilePath());
        } else {
            if (info.isAbsolute() || default_path.find('/') != std::string::npos) d->setDirectory(info.absolutePath());
            d->selectFile(info.fileName());
        }
    }
    return d;
}

}  // namespace

void QtDesktop::save_dialog(Window* parent, SaveDialogOptions options,
                            std::function<void(std::optional<std::string>)> done) {
    auto* d = make_dialog(parent, options.title, options.default_path, options.filters);
    d->setAcceptMode(QFileDialog::AcceptSave);
    d->setFileMode(QFileDialog::AnyFile);
    QObject::connect(d, &QFileDialog::finished, d, [d, done = std::move(done)](int result) {
        const QStringList files = d->selectedFiles();
        if (result != QDialog::Accepted || files.isEmpty()) return done(std::nullopt);
        done(QDir::cleanPath(files.front()).toStdString());
    });
    d->open();
}

void QtDesktop::open_dialog(Window* parent, OpenDialogOptions options,
                            std::function<void(std::optional<std::vector<std::string>>)> done) {
    auto* d = make_dialog(parent, options.title, options.default_path, options.filters);
    d->setAcceptMode(QFileDialog::AcceptOpen);
    if (options.directory) {
        d->setFileMode(QFileDialog::Directory);
        d->setOption(QFileDialog::ShowDirsOnly);
    } else {
        d->setFileMode(options.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    QObject::connect(d, &QFileDialog::finished, d, [d, done = std::move(done)](int result) {
        if (result != QDialog::Accepted) return done(std::nullopt);
        std::vector<std::string> paths;
        for (const QString& f : d->selectedFiles()) paths.push_back(QDir::cleanPath(f).toStdString());
        if (paths.empty()) return done(std::nullopt);
        done(std::move(paths));
    });
    d->open();
}

Result<> QtDesktop::open_with_default_handler(std::string_view url_or_path) {
    const QString text = QString::fromUtf8(url_or_path.data(), qsizetype(url_or_path.size()));
    // Only addresses: a text that is not a valid URL is never taken for a file.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return failure("not a valid address: " + std::string(url_or_path));
    if (!QDesktopServices::openUrl(url)) return failure("no program could open " + std::string(url_or_path));
    return success();
}

}  // namespace zkv::shell
