#pragma once
// Downloads that a packaged page starts (a file it hands over, such as an
// exported macro) are saved as a desktop program saves: the native save
// dialog, opened in the user's download folder with the base name of the
// suggested file name, then the file written where the user chose, whole or
// not at all. Cancel writes nothing. Any other download is refused.

class QWebEngineProfile;

namespace zkv::shell {

class QtApplication;

void handle_page_downloads(QtApplication& app, QWebEngineProfile* profile);

}  // namespace zkv::shell
