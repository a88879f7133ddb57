#include "shell/qt_scheme.h"

#include <QBuffer>
#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "lib/packaged_files.h"
#include "shell/shell.h"

namespace zkv::shell {

void register_packaged_scheme() {
    QWebEngineUrlScheme scheme(QByteArray(kPackagedScheme.data(), qsizetype(kPackagedScheme.size())));
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                    QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void SchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    if (url.host() != QLatin1String(kPackagedHost.data(), qsizetype(kPackagedHost.size())) || url.port() != -1) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The path as the page wrote it (still percent-encoded); the table
    // decodes it itself. Query and fragment are not part of it.
    QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    if (path.isEmpty()) path = "/";
    auto served = assets_.serve(std::string_view(path.constData(), std::size_t(path.size())));
    if (!served) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* body = new QBuffer;
    body->setData(reinterpret_cast<const char*>(served->body.data()), qsizetype(served->body.size()));
    body->open(QIODevice::ReadOnly);
    QObject::connect(job, &QObject::destroyed, body, &QObject::deleteLater);
    job->reply(QByteArray::fromStdString(served->content_type), body);
}

}  // namespace zkv::shell
