#include "shell/window/qt_scheme.h"

#include <QBuffer>
#include <QMap>
#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <optional>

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

namespace {

// The body of one reply, read by the engine in place: the table's own bytes
// for a file stored as it is, or the bytes decompressed for this request,
// which the device keeps until the engine is done with it.
class ServedBody final : public QBuffer {
public:
    explicit ServedBody(ServedFile served) : served_(std::move(served)) {
        setData(QByteArray::fromRawData(reinterpret_cast<const char*>(served_.body.data()),
                                        qsizetype(served_.body.size())));
        open(QIODevice::ReadOnly);
    }

private:
    ServedFile served_;
};

}  // namespace

std::optional<PackagedReply> packaged_reply(const AssetTable& assets, std::string_view encoded_path) {
    if (encoded_path.empty()) encoded_path = "/";
    auto served = assets.serve(encoded_path);
    if (!served) return std::nullopt;
    QByteArray content_type = QByteArray::fromStdString(served->content_type);
    return PackagedReply{std::move(content_type), std::make_unique<ServedBody>(std::move(*served))};
}

void SchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    if (url.host() != QLatin1String(kPackagedHost.data(), qsizetype(kPackagedHost.size())) || url.port() != -1) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The path as the page wrote it (still percent-encoded); the table
    // decodes it itself. Query and fragment are not part of it.
    const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    auto reply = packaged_reply(assets_, std::string_view(path.constData(), std::size_t(path.size())));
    if (!reply) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The engine applies a Range header to the body it is handed: a range
    // the file cannot give must not reach it (it would end the engine's IO
    // thread), and a suffix range is read from where the buffer stands.
    std::optional<QByteArray> range;
    const auto headers = job->requestHeaders();
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
        if (it.key().compare("range", Qt::CaseInsensitive) == 0) range = it.value();
    const RangeAnswer answer = range ? answer_range(std::string_view(range->constData(), std::size_t(range->size())),
                                                    std::size_t(reply->body->size()))
                                     : RangeAnswer{};
    if (answer.kind == RangeAnswer::Kind::Unsatisfiable) {
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    QIODevice* body = reply->body.release();
    if (answer.kind == RangeAnswer::Kind::Part) body->seek(qint64(answer.first));
    QObject::connect(job, &QObject::destroyed, body, &QObject::deleteLater);
    job->reply(reply->content_type, body);
}

}  // namespace zkv::shell
