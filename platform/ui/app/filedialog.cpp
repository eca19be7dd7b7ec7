// The program's file dialogs: their start folder and the suffix of a name
// typed without one.
#include "platform/ui/app/filedialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform::ui {

namespace {

// Empty until a dialog has chosen a file; one value shared by the whole process.
QString &lastFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString fileDialogFolder()
{
    // The folder may have been removed since it was remembered, so it is checked at each call
    // before the documents folder and then the home folder are tried.
    if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir())
        return lastFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void rememberFileDialogFolder(const QString &path)
{
    // A cancelled askOpenFileName() passes an empty path, which must leave the last folder as it
    // is.
    if (!path.isEmpty())
        lastFolder() = QFileInfo(path).absolutePath();
}

QString withDefaultSuffix(const QString &path, const QString &suffix)
{
    // Only the part after the last dot counts: with suffix "pdf", "informe" becomes "informe.pdf",
    // while "informe.v2" already has a suffix and stays.
    if (path.isEmpty() || suffix.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QLatin1Char('.') + suffix;
}

QString askSaveFileName(QWidget *parent, const QString &caption, const QString &fileName,
                        const QString &filterName, const QString &suffix, bool confirmOverwrite)
{
    // filePath() returns an absolute fileName unchanged, so such a name overrides the start
    // folder.
    QFileDialog dialog(parent, caption, QDir(fileDialogFolder()).filePath(fileName),
                       QStringLiteral("%1 (*.%2)").arg(filterName, suffix));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    // Qt's option is the negative one, hence the inverted flag.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // A dialog of the desktop may leave the suffix out.
    const QString path = withDefaultSuffix(dialog.selectedFiles().constFirst(), suffix);
    rememberFileDialogFolder(path);
    return path;
}

QString askOpenFileName(QWidget *parent, const QString &caption, const QString &filter)
{
    const QString path = QFileDialog::getOpenFileName(parent, caption, fileDialogFolder(), filter);
    rememberFileDialogFolder(path);
    return path;
}

} // namespace platform::ui
