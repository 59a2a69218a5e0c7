#pragma once
// A warning with the check box "Do not show this message again." and an optional link to
// the online help; OK with the box ticked suppresses it for good.

#include "gui/widgets/MessageBox.h"

#include <QDialog>

class QCheckBox;

namespace qm::gui {

class HyperlinkLabel;

class DoNotShowWarningDialog : public QDialog {
    Q_OBJECT
public:
    explicit DoNotShowWarningDialog(DoNotShowWarning warning, QWidget* parent = nullptr);

    const DoNotShowWarning& Warning() const { return warning_; }
    bool DoNotShowAgain() const;
    void SetDoNotShowAgain(bool on);
    QCheckBox* DoNotShowBox() const { return doNotShow_; }
    // Null when the warning has no link.
    HyperlinkLabel* Link() const { return link_; }

private:
    DoNotShowWarning warning_;
    QCheckBox* doNotShow_ = nullptr;
    HyperlinkLabel* link_ = nullptr;
};

}  // namespace qm::gui
