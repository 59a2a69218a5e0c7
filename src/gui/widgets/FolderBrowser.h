#pragma once
// Choosing a folder. Pages take a FolderChooser so that tests can choose in the user's place.

#include <QString>

#include <functional>

class QWidget;

namespace qm::gui {

// The chosen folder, or empty text when the user cancelled.
using FolderChooser = std::function<QString(QWidget* parent, const QString& title, const QString& startFolder)>;

// The desktop's folder dialog, showing folders only, starting in startFolder when it exists.
QString BrowseForFolder(QWidget* parent, const QString& title, const QString& startFolder);

}  // namespace qm::gui
