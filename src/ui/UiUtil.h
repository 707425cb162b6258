#pragma once

#include <string>

#include <QString>

#include "common/MessageBox.h"

class CLink;
class QMimeData;
class QWidget;

// Small helpers of the desktop program's views. Interface thread only.

inline QString ToQ(const std::string& text) {
    return QString::fromStdString(text);
}
inline std::string FromQ(const QString& text) {
    return text.toStdString();
}

// What a drop on a view stands for: the dropped text, or the first dropped file's path, or
// when that file is a shortcut (".url", a ".desktop" link, a symbolic link) the address or
// path it points to. Empty when the drop holds neither.
std::string DroppedAddress(const QMimeData& data);
// Whether a drop of data would be taken (text or files).
bool CanTakeDrop(const QMimeData& data);

// Opens the link's address with the desktop's handler, or with local its saved copy (which
// must exist: otherwise a box says so).
void OpenLink(const CLink& link, bool local, QWidget* parent);

// Makes Tab visit the focusable controls inside container in reading order: by rows from the
// top, left to right within a row (a row: controls whose heights overlap). Run once the
// container is laid out.
void OrderTabsByLayout(QWidget* container);

// Loads the desktop's table of file types, so that the first listing does not wait for it.
void PreloadTypeNames();
// The texts of the details view's columns for a link.
QString LinkSizeText(const CLink& link);
QString LinkTypeText(const CLink& link);
QString LinkStatusText(const CLink& link);
QString LinkDateText(const CLink& link);

// A message box over parent with the program's title, the buttons and icon of type.
MessageBoxAnswer ShowMessageBox(QWidget* parent, const std::string& text, MessageBoxType type);

// The message boxes the filter commands raise, shown over a window.
class CBoxSink : public IMessageSink {
public:
    explicit CBoxSink(QWidget* parent) : m_pParent(parent) {}
    MessageBoxAnswer MessageBox(const std::string& text, MessageBoxType type) override {
        return ShowMessageBox(m_pParent, text, type);
    }

private:
    QWidget* m_pParent;
};
