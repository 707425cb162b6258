/*
 * Sends each request for a folder or file either to an installed answer function or to Qt's
 * dialogs. The three Choose functions look for the answer function first, so no window opens while
 * one is set. Opening and saving share RunFileDialog and differ there only by its save flag.
 */
#include "ui/Choosers.h"

#include <QFileDialog>
#include <QFileInfo>

namespace choosers {

namespace {

// Created at first use and empty until SetAnswerForTest fills it; an empty function tests as
// false, which leads to the real choosers.
Answer& TestAnswer() {
    static Answer answer;
    return answer;
}

QString RunFileDialog(QWidget* parent, const QString& title, const QString& proposed,
                      const QString& filters, const QString& suffix, bool save) {
    QFileInfo info(proposed);
    QString name = info.fileName();
    bool wildcard = name.contains('*') || name.contains('?');
    QFileDialog dialog(parent, title,
                       proposed.isEmpty() || (!wildcard && info.isDir()) ? proposed : info.path());
    dialog.setNameFilters(filters.split(";;", Qt::SkipEmptyParts));
    dialog.setDefaultSuffix(suffix);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !save);
    if (!wildcard && !name.isEmpty() && !info.isDir())
        dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // value(0) yields an empty text if the list is empty, where indexing would be an error.
    return dialog.selectedFiles().value(0);
}

}  // namespace

void SetAnswerForTest(Answer answer) {
    TestAnswer() = std::move(answer);
}

QString ChooseFolder(QWidget* parent, const QString& title, const QString& start) {
    if (TestAnswer())
        return TestAnswer()(Kind::Folder, title, start);
    return QFileDialog::getExistingDirectory(parent, title, start);
}

QString ChooseOpenFile(QWidget* parent, const QString& title, const QString& proposed,
                       const QString& filters, const QString& suffix) {
    if (TestAnswer())
        return TestAnswer()(Kind::OpenFile, title, proposed);
    return RunFileDialog(parent, title, proposed, filters, suffix, false);
}

QString ChooseSaveFile(QWidget* parent, const QString& title, const QString& proposed,
                       const QString& filters, const QString& suffix) {
    if (TestAnswer())
        return TestAnswer()(Kind::SaveFile, title, proposed);
    return RunFileDialog(parent, title, proposed, filters, suffix, true);
}

}  // namespace choosers
