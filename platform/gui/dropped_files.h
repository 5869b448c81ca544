#pragma once
// The files a drop carries, whatever form its source gave them: URLs (text/uri-list, as Qt
// reads them), the same list read by lines where Qt read none, the file managers' own forms
// (x-special/gnome-copied-files, text/x-moz-url, application/x-kde4-urilist) and plain text
// whose lines are file:// URIs. A file URL names a file of this machine where it names no
// host, "localhost" or this machine's name.

#include <QString>
#include <vector>

class QMimeData;

namespace gui {

// The host paths of the local files a drop carries, in its order; none where it carries none.
std::vector<QString> droppedFiles(const QMimeData* mime);

}  // namespace gui
