/*
 * Finds the program's data files and opens help pages from them. A help request goes from
 * identifier to topic to page name to a path in one of the data folders, and that path is handed
 * to the desktop as a file URL. The folder list is built afresh on each lookup, so no state is
 * kept between calls.
 */
#include "ui/Help.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWidget>

QStringList DataFolders() {
    QStringList folders{
        QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/sitegarner")};
#ifdef SITEGARNER_SOURCE_RES
    folders << QStringLiteral(SITEGARNER_SOURCE_RES);
#endif
    // An installed program reached through another folder (a copy, a wrapper) still finds the
    // data of its prefix, as every desktop program looks for its data.
    for (const QString& dir :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << QDir::cleanPath(dir + "/sitegarner");
    // The first occurrence stays, so a folder listed twice keeps its earlier place in the search
    // order.
    folders.removeDuplicates();
    return folders;
}

QString FindDataFile(const QString& relative) {
    for (const QString& folder : DataFolders()) {
        QString path = folder + '/' + relative;
        if (QFileInfo::exists(path))
            return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    }
    return {};
}

int HelpTopicFor(unsigned helpId) {
    // Higher bits are dropped before the lookup: 65641 (65536 + 105) becomes 105, so topic 3 and
    // options-save.html.
    unsigned low = helpId & 0xFFFFu;
    switch (low) {
        case 151:
            return 1;
        case 153:
            return 2;
        case 105:
            return 3;
        case 106:
            return 4;
        case 113:
            return 5;
        case 32829:
            return 6;
        case 57601:
        case 32805:
            return 8;
        case 209:
            return 9;
        default:
            return low >= 176 && low <= 183 ? 7 : 0;
    }
}

QString HelpPageFor(int topic) {
    static const char* const pages[] = {
        "index.html",         "options-general.html", "options-security.html",
        "options-save.html",  "options-threads.html", "filter-tree.html",
        "filter-wizard.html", "filter-dialogs.html",  "profiles.html",
        "main-window.html",
    };
    // The topic is the table index, so the table's order and the bound of 9 must stay in step with
    // the numbers HelpTopicFor returns.
    return QString::fromLatin1(topic >= 0 && topic <= 9 ? pages[topic] : pages[0]);
}

bool ShowHelp(unsigned helpId) {
    QString path = FindDataFile("help/" + HelpPageFor(HelpTopicFor(helpId)));
    if (path.isEmpty())
        path = FindDataFile("help/index.html");
    return !path.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

unsigned HelpIdOf(const QWidget* widget) {
    for (; widget; widget = widget->parentWidget()) {
        QVariant id = widget->property("sitegarnerHelpId");
        // Validity is tested, not the value, so an identifier of 0 also ends the walk.
        if (id.isValid())
            return id.toUInt();
    }
    return 209;
}
