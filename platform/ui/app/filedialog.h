#pragma once

#include "platform/core/export.h"

#include <QString>

class QWidget;

namespace platform::ui {

// The file dialogs of the program: they start in the folder the last one
// chose (in this process), else in the user's documents folder, and a name
// to write typed without a suffix gets the suffix of the dialog's filter.

// Where the next file dialog starts.
VANDRA_EXPORT QString fileDialogFolder();
// The folder of `path` becomes where the next file dialog starts.
VANDRA_EXPORT void rememberFileDialogFolder(const QString &path);

// `path` with "." and `suffix` added when its file name has no suffix.
VANDRA_EXPORT QString withDefaultSuffix(const QString &path, const QString &suffix);

// Asks for a file to write, proposing `fileName` in fileDialogFolder();
// the filter is "`filterName` (*.`suffix`)". Empty when cancelled.
VANDRA_EXPORT QString askSaveFileName(QWidget *parent, const QString &caption,
                                      const QString &fileName, const QString &filterName,
                                      const QString &suffix, bool confirmOverwrite = true);
// Asks for a file to read, starting in fileDialogFolder(). Empty when cancelled.
VANDRA_EXPORT QString askOpenFileName(QWidget *parent, const QString &caption,
                                      const QString &filter);

} // namespace platform::ui
