#pragma once
// Calls a function whenever a watched widget loses the keyboard focus: the editors check a
// field's text as the user leaves it.

#include <QObject>

#include <functional>

class QWidget;

namespace qm::gui {

class FocusOutWatcher : public QObject {
    Q_OBJECT
public:
    // Watches field for as long as both live; the watcher is a child of field.
    static void Watch(QWidget* field, std::function<void()> onFocusOut);
    // Stops every watcher among owner's descendants. A dialog calls it first thing in its
    // destructor: tearing down the widgets moves the focus, and the checks must not run on
    // a half-destroyed dialog.
    static void StopAll(QObject& owner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusOutWatcher(QWidget* field, std::function<void()> onFocusOut);

    std::function<void()> onFocusOut_;
    // A check that shows a message moves the focus itself; that must not check again.
    bool running_ = false;
};

}  // namespace qm::gui
