/*
 * Helpers shared by the windows: they turn dropped data into an address, open links, word a link's
 * size, type, status and date, show message boxes and set the tab order. The link texts are worked
 * out from the link at each call, with a fallback where a value is unknown. Type lookups share one
 * MIME database, which PreloadTypeNames can warm up before the first LinkTypeText call.
 */
#include "ui/UiUtil.h"
#include <algorithm>
#include <QLayout>
#include <QAbstractSpinBox>

#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>

#include "common/FileTime.h"
#include "common/Format.h"
#include "common/Log.h"
#include "common/StrUtil.h"
#include "engine/CLink.h"
#include "storage/LocalPath.h"

bool CanTakeDrop(const QMimeData& data) {
    return data.hasText() || data.hasUrls();
}

std::string DroppedAddress(const QMimeData& data) {
    if (data.hasUrls()) {
        // Every path through the body returns, so only the first URL counts. An empty list falls
        // through to the text.
        for (const QUrl& url : data.urls()) {
            if (!url.isLocalFile()) {
                // A link dragged out of a browser comes as an address.
                return FromQ(url.toString());
            }
            std::string path = FromQ(url.toLocalFile());
            std::string target;
            // A shortcut file yields the address it points to; any other local file yields its own
            // path.
            if (ResolveShortcut(path, target))
                return target;
            return path;
        }
    }
    if (data.hasText())
        return TrimWhite(FromQ(data.text()));
    return {};
}

void OpenLink(const CLink& link, bool local, QWidget* parent) {
    if (!local) {
        QDesktopServices::openUrl(QUrl::fromUserInput(ToQ(link.GetUrl())));
        return;
    }
    std::string path = link.GetLocalPath();
    if (!path.empty() && QFileInfo::exists(ToQ(path))) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(ToQ(path)));
        return;
    }
    QMessageBox::warning(
        parent, QObject::tr("Sitegarner"),
        QObject::tr("The local file:\n\n%1\n\ncould not be found. Try re-running the download "
                    "with different filter settings to ensure this URL is included.")
            .arg(ToQ(path)));
}

QString LinkSizeText(const CLink& link) {
    std::uint64_t length = link.GetContentLength();
    // When no content length is known, the bytes read so far stand in for it.
    if (length == 0)
        length = link.GetBytesRead();
    if (length == 0)
        return QStringLiteral("n/a");
    return ToQ(FormatByteSize(static_cast<double>(length)));
}

namespace {
QMimeDatabase& Types() {
    static QMimeDatabase types;
    return types;
}
}  // namespace

void PreloadTypeNames() {
    // Qt loads its type data on first use; this lookup forces that now, and its result is dropped.
    Types().mimeTypeForFile(QStringLiteral("page.html"), QMimeDatabase::MatchExtension).comment();
}

QString LinkTypeText(const CLink& link) {
    QMimeDatabase& types = Types();
    std::string local = link.GetLocalPath();
    // A query or fragment would hide the extension: "a.html?x=1" is looked up as "a.html".
    std::string name = std::string(CutAtFirstOf(local, "?#"));
    if (!name.empty()) {
        // MatchExtension goes by the name alone, so the file is not opened and need not exist.
        QMimeType type = types.mimeTypeForFile(ToQ(name), QMimeDatabase::MatchExtension);
        // The default type means the extension is unknown; the link's own MIME type is then shown
        // instead.
        if (type.isValid() && !type.isDefault())
            return type.comment();
    }
    return ToQ(link.GetMimeType());
}

QString LinkStatusText(const CLink& link) {
    if (link.GetUrl().empty())
        return {};
    // A link put back for another attempt shows nothing until it is taken again.
    if (link.GetStatus() == LinkStatus::Requeued && link.HasFlag(LF_INCLUDED) &&
        !link.HasFlag(LF_REFUSED) && !link.HasFlag(LF_UNCHANGED))
        return {};
    return ToQ(link.GetStatusText());
}

QString LinkDateText(const CLink& link) {
    FileTime ft = link.GetLastModifiedTime();
    if (ft == 0)
        return QStringLiteral("n/a");
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    UnixFromFileTime(ft, seconds, nanoseconds);
    QDateTime when = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
    return QLocale().toString(when, QLocale::ShortFormat);
}

MessageBoxAnswer ShowMessageBox(QWidget* parent, const std::string& text, MessageBoxType type) {
    QMessageBox box(parent);
    box.setWindowTitle(QObject::tr("Sitegarner"));
    // Messages may quote an address, so a password in it is masked before it reaches the screen.
    box.setText(ToQ(MaskUrlPassword(text)));
    switch (IconOf(type)) {
        case MessageBoxType::MB_ICONERROR:
            box.setIcon(QMessageBox::Critical);
            break;
        case MessageBoxType::MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MessageBoxType::MB_ICONWARNING:
            box.setIcon(QMessageBox::Warning);
            break;
        case MessageBoxType::MB_ICONINFORMATION:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
    }
    bool yesNo = ButtonsOf(type) == MessageBoxType::MB_YESNO;
    box.setStandardButtons(yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok);
    int answer = box.exec();
    // A box without a choice answers IDOK however it was closed; in a Yes/No box everything but
    // Yes counts as IDNO.
    if (!yesNo)
        return MessageBoxAnswer::IDOK;
    return answer == QMessageBox::Yes ? MessageBoxAnswer::IDYES : MessageBoxAnswer::IDNO;
}

void OrderTabsByLayout(QWidget* container) {
    if (!container)
        return;
    // Before the first show the children have no final geometry; activating the layout places
    // them, and the sort below relies on those positions.
    if (QLayout* layout = container->layout())
        layout->activate();
    QList<QWidget*> controls;
    for (QWidget* w : container->findChildren<QWidget*>()) {
        // A spin box's line edit is the spin box's own part.
        if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
            continue;
        // isVisibleTo ignores that the container itself may not be shown yet, and still leaves out
        // controls hidden on purpose.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(container))
            controls << w;
    }
    // Controls may sit in nested widgets, so positions are compared in the container's
    // coordinates.
    auto at = [container](QWidget* w) { return w->mapTo(container, QPoint(0, 0)); };
    std::stable_sort(controls.begin(), controls.end(), [&](QWidget* a, QWidget* b) {
        QPoint pa = at(a), pb = at(b);
        // Overlapping vertical spans make one row: tops at 10 and 14 with heights of 20 overlap
        // (10 < 34 and 14 < 30), so the left one goes first. Otherwise the higher one does.
        bool sameRow = pa.y() < pb.y() + b->height() && pb.y() < pa.y() + a->height();
        return sameRow ? pa.x() < pb.x() : pa.y() < pb.y();
    });
    // setTabOrder links one pair at a time, so the pairs must be set from first to last to form a
    // chain.
    for (int i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(controls[i - 1], controls[i]);
}
