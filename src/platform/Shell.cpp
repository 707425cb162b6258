#include "platform/Shell.h"

#include <filesystem>
#include <mutex>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QString>

namespace shell {

namespace {

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The locale's long time format less its time-zone fields: the short one drops the seconds,
// which a log needs. Quoted literal text is kept as it is.
QString TimeFormatWithoutZone(const QString& format) {
    QString out;
    bool quoted = false;
    for (QChar c : format) {
        if (c == '\'')
            quoted = !quoted;
        if (!quoted && c == 't')
            continue;
        out += c;
    }
    return out.simplified();
}

}  // namespace

std::string GetDesktopFolder() {
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Servers and minimal sessions have no desktop folder; do not invent one.
    if (desktop.isEmpty() || !QFileInfo(desktop).isDir())
        desktop = QDir::homePath();
    return WithoutTrailingSlash(desktop.toStdString());
}

std::string LocalDateTimeText() {
    // The C library guards its time-zone state with a lock the thread sanitizer cannot see;
    // taking our own keeps its reports about real races.
    static std::mutex lock;
    std::lock_guard guard(lock);
    QLocale locale = QLocale::system();
    static const QString timeFormat =
        TimeFormatWithoutZone(QLocale::system().timeFormat(QLocale::LongFormat));
    QDateTime now = QDateTime::currentDateTime();
    return (locale.toString(now.date(), QLocale::ShortFormat) + " " +
            locale.toString(now.time(), timeFormat))
        .toStdString();
}

std::string GetBrowserUserAgent() {
    return {};
}

std::string GetExecutableName() {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || self.filename().empty())
        return "sitegarner";
    return self.filename().string();
}

}  // namespace shell
