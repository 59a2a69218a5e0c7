#pragma once
// "Graph Scale": the fixed Y-axis scale of the graphs in Kbits/s, 0 for a variable one.

#include "gui/settings/SettingsPage.h"

class QSpinBox;

namespace qm::gui {

class GraphScalePage : public SettingsPage {
    Q_OBJECT
public:
    explicit GraphScalePage(SettingsPageContext context, QWidget* parent = nullptr);

    QSpinBox* ScaleField() const { return scale_; }

    void Store() override;
    void ResetToDefaults() override;

private:
    QSpinBox* scale_ = nullptr;
};

}  // namespace qm::gui
