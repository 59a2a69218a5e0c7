/*
 * Installs itself as an event filter on a field, parented to that field so it goes with it, and
 * runs a callback on each FocusOut. StopAll clears the callbacks of all watchers under an owner;
 * running_ keeps the callback from re-entering itself.
 */
#include "gui/editors/FocusOutWatcher.h"

#include <QEvent>
#include <QWidget>

namespace qm::gui {

FocusOutWatcher::FocusOutWatcher(QWidget* field, std::function<void()> onFocusOut)
    : QObject(field), onFocusOut_(std::move(onFocusOut))
{
    field->installEventFilter(this);
}

void FocusOutWatcher::Watch(QWidget* field, std::function<void()> onFocusOut)
{
    new FocusOutWatcher(field, std::move(onFocusOut));  // owned by field
}

void FocusOutWatcher::StopAll(QObject& owner)
{
    for (FocusOutWatcher* watcher : owner.findChildren<FocusOutWatcher*>()) watcher->onFocusOut_ = nullptr;
}

bool FocusOutWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && onFocusOut_ && !running_) {
        running_ = true;
        onFocusOut_();
        running_ = false;
    }
    // The event is passed on, never consumed, so the field still handles losing the focus.
    return QObject::eventFilter(watched, event);
}

}  // namespace qm::gui
