#pragma once
// "Quillmarten Upgrade Check": the version in use, what the product web site offers, a link
// to the download page, and the two "do not remind me" boxes, stored when it closes.

#include "alerts/UpdateCheck.h"

#include <QDialog>
#include <QUrl>

class QCheckBox;
class QLabel;

namespace qm {
class SettingsStore;
}

namespace qm::gui {

class HyperlinkLabel;

inline constexpr const char* kUpgradeCheckTitle = "Quillmarten Upgrade Check";

class UpgradeCheckDialog : public QDialog {
    Q_OBJECT

public:
    // downloadPage: empty hides the link.
    UpgradeCheckDialog(const UpdateOffer& offer, QUrl downloadPage, SettingsStore& store, QWidget* parent = nullptr);

    QCheckBox* ReleasedBox() const { return released_; }
    QCheckBox* BetaBox() const { return beta_; }
    QStringList Lines() const;

public slots:
    // "Close": both boxes become the stored skip values.
    void done(int result) override;

private:
    SettingsStore& store_;
    QList<QLabel*> lines_;
    QCheckBox* released_ = nullptr;
    QCheckBox* beta_ = nullptr;
};

}  // namespace qm::gui
