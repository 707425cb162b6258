/*
 * Loads the bundled pictures and builds file icons from them. FileIcon reduces a path to a kind,
 * draws an optional state overlay on that kind's picture in two sizes and caches the result;
 * LinkIcon feeds it from a link. InitResources has to run before the first picture is loaded,
 * because the static icons and the cache keep whatever they got, even an empty picture.
 */
#include "ui/UiIcons.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

#include "common/StrUtil.h"
#include "engine/CLink.h"

// Q_INIT_RESOURCE declares an external function and so cannot be used inside a namespace; that is
// why this stands outside uiicons.
static void InitBundledResources() {
    Q_INIT_RESOURCE(sitegarner);
}

namespace uiicons {

void InitResources() {
    // The comma expression runs the registration while the static is initialised, so repeated
    // calls do nothing more.
    static bool done = (InitBundledResources(), true);
    (void)done;
}

namespace {

QIcon Load(const QString& base) {
    // The "@2x" picture is found by QIcon itself for high-density screens.
    QIcon icon(base + ".png");
    return icon;
}

enum FileKind { Page, Image, Code, Text, Binary };

FileKind KindOf(const std::string& plainPath, bool page) {
    if (page)
        return Page;
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
    // the name.
    std::string name = plainPath.substr(plainPath.find_last_of("/\\") + 1);
    std::size_t dot = name.find_last_of('.');
    std::string ext = dot == std::string::npos ? std::string() : ToLowerAscii(name.substr(dot + 1));
    // A path ending in a slash or a name without a dot counts as a page. Only the last extension
    // matters: "a.tar.gz" is looked up as "gz" and ends as Binary.
    if (name.empty() || ext.empty() || ext == "html" || ext == "htm" || ext == "shtml" ||
        ext == "xhtml" || ext == "php" || ext == "asp" || ext == "aspx" || ext == "jsp" ||
        ext == "cgi")
        return Page;
    if (ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "gif" || ext == "bmp" ||
        ext == "ico" || ext == "svg" || ext == "webp" || ext == "tif" || ext == "tiff")
        return Image;
    if (ext == "css" || ext == "js" || ext == "json" || ext == "xml" || ext == "mjs")
        return Code;
    if (ext == "txt" || ext == "md" || ext == "csv" || ext == "log")
        return Text;
    return Binary;
}

const char* KindName(FileKind kind) {
    switch (kind) {
        case Page:
            return "page";
        case Image:
            return "image";
        case Code:
            return "code";
        case Text:
            return "text";
        default:
            return "binary";
    }
}

const char* OverlayName(int overlay) {
    switch (overlay) {
        case 2:
            return "complete";
        case 3:
            return "failed";
        case 5:
            return "skipped";
        default:
            return nullptr;
    }
}

QPixmap Compose(FileKind kind, const char* overlay, int size) {
    QString suffix = size > 16 ? "@2x.png" : ".png";
    QPixmap base(QString(":/icons/files/%1%2").arg(KindName(kind), suffix));
    if (!overlay)
        return base;
    QPixmap result = base;
    QPainter p(&result);
    p.drawPixmap(0, 0, QPixmap(QString(":/icons/overlays/%1%2").arg(overlay, suffix)));
    return result;
}

}  // namespace

QIcon AppIcon() {
    static QIcon icon = [] {
        QIcon i;
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            i.addFile(QString(":/icons/hicolor/%1x%1/sitegarner.png").arg(size));
        return i;
    }();
    return icon;
}

QIcon Action(const char* name) {
    return Load(QString(":/icons/actions/%1").arg(name));
}

QIcon TrayIdle() {
    static QIcon icon = Load(":/icons/tray/idle");
    return icon;
}

QIcon TrayFrame(int frame) {
    static QIcon frames[6] = {Load(":/icons/tray/frame0"), Load(":/icons/tray/frame1"),
                              Load(":/icons/tray/frame2"), Load(":/icons/tray/frame3"),
                              Load(":/icons/tray/frame4"), Load(":/icons/tray/frame5")};
    // Frames out of range are clamped: -1 shows frame 0 and 9 shows frame 5.
    return frames[frame < 0 ? 0 : frame > 5 ? 5 : frame];
}

QIcon FileIcon(const std::string& plainPath, bool page, int overlay) {
    // Each picture is composed once per process.
    static QHash<int, QIcon> cache;
    FileKind kind = KindOf(plainPath, page);
    const char* over = OverlayName(overlay);
    // Overlay numbers stay below 8, so kinds cannot collide: Image (1) with overlay 3 gives 11.
    // Numbers without a picture share the key of the plain icon.
    int key = kind * 8 + (over ? overlay : 0);
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    QIcon icon;
    icon.addPixmap(Compose(kind, over, 16));
    icon.addPixmap(Compose(kind, over, 32));
    cache.insert(key, icon);
    return icon;
}

QIcon LinkIcon(const CLink& link) {
    return FileIcon(link.GetPlainPath(), link.GetKind() == LinkKind::KindHtml, link.GetOverlay());
}

}  // namespace uiicons
