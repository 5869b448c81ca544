#include "platform/gui/dropped_files.h"

#include <QMimeData>
#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>
#include <QUrl>

namespace gui {
namespace {

// The forms read by lines, in the order tried; text/plain takes file:// URIs alone.
constexpr const char* kUriLists[] = {
    "text/uri-list",  "x-special/gnome-copied-files", "application/x-kde4-urilist",
    "text/x-moz-url", "text/plain;charset=utf-8",     "text/plain"};

// The text of a form: UTF-16 for text/x-moz-url (with or without its byte order mark),
// UTF-8 for the others; a closing NUL is no part of it.
QString formText(const QMimeData& mime, const QString& format) {
  const QByteArray bytes = mime.data(format);
  QString text = format == QLatin1String("text/x-moz-url")
                     ? QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()),
                                          bytes.size() / 2)
                     : QString::fromUtf8(bytes);
  text.remove(QChar(0xFEFF));
  return text.remove(QChar(0));
}

// The host path a file URL names on this machine, or none.
QString localPath(const QUrl& url) {
  if (!url.isValid() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
    return {};
  const QString host = url.host();
  if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0 &&
      host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) != 0)
    return {};
  return url.path();
}

std::vector<QString> localPaths(const QList<QUrl>& urls) {
  std::vector<QString> files;
  for (const QUrl& url : urls)
    if (const QString path = localPath(url); !path.isEmpty()) files.push_back(path);
  return files;
}

// The URLs of a form read by lines: no comments ("#"), no "copy" or "cut" before them, in
// text/x-moz-url the URL lines alone (each followed by its title).
QList<QUrl> urlLines(const QString& text) {
  QList<QUrl> urls;
  for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\r\n]+")))) {
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
      urls << QUrl(trimmed, QUrl::TolerantMode);
  }
  return urls;
}

}  // namespace

std::vector<QString> droppedFiles(const QMimeData* mime) {
  if (!mime) return {};
  if (mime->hasUrls())
    if (std::vector<QString> files = localPaths(mime->urls()); !files.empty()) return files;
  for (const char* format : kUriLists)
    if (mime->hasFormat(QLatin1String(format)))
      if (std::vector<QString> files = localPaths(urlLines(formText(*mime, format)));
          !files.empty())
        return files;
  return {};
}

}  // namespace gui
