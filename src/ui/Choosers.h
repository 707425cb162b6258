#pragma once

#include <functional>

#include <QString>

class QWidget;

// The platform's folder and file choosers as the dialogs use them. Each returns the chosen
// path, or an empty text when the user cancelled. Interface thread only.
namespace choosers {

enum class Kind { Folder, OpenFile, SaveFile };

// filters: the name filters one per entry, separated by ";;" ("Text Files (*.txt);;All Files
// (*)"); suffix: the extension added to a typed name that has none (without the dot).
QString ChooseFolder(QWidget* parent, const QString& title, const QString& start = {});
// proposed: a path, or a folder followed by a wildcard name ("<desktop>/*.txt"), which opens
// the folder with nothing filled in.
QString ChooseOpenFile(QWidget* parent, const QString& title, const QString& proposed,
                       const QString& filters, const QString& suffix);
// As ChooseOpenFile; replacing an existing file is confirmed first.
QString ChooseSaveFile(QWidget* parent, const QString& title, const QString& proposed,
                       const QString& filters, const QString& suffix);

// Tests answer in the user's place: the function receives what the chooser would show and
// returns the path chosen (empty: cancelled). An empty function restores the real choosers.
using Answer = std::function<QString(Kind kind, const QString& title, const QString& proposed)>;
void SetAnswerForTest(Answer answer);

}  // namespace choosers
