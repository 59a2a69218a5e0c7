/*
 * Shows the desktop folder dialog and returns the chosen folder with native separators, or empty
 * text.
 */
#include "gui/widgets/FolderBrowser.h"

#include <QDir>
#include <QFileDialog>

namespace qm::gui {

QString BrowseForFolder(QWidget* parent, const QString& title, const QString& startFolder)
{
    // QDir of an empty path is the current directory, which exists, so an empty start is checked
    // separately to fall back to home.
    const QString start = QDir(startFolder).exists() && !startFolder.isEmpty() ? startFolder : QDir::homePath();
    const QString chosen = QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
    return chosen.isEmpty() ? QString{} : QDir::toNativeSeparators(chosen);
}

}  // namespace qm::gui
