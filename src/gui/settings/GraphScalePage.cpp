/*
 * Builds the "Graph Scale" page: one spin box loaded from the edited copy's maxGraphHeight,
 * written back only by Store and set to the default value by ResetToDefaults.
 */
#include "gui/settings/GraphScalePage.h"

#include <QFormLayout>
#include <QSpinBox>

#include <limits>

namespace qm::gui {

GraphScalePage::GraphScalePage(SettingsPageContext context, QWidget* parent)
    : SettingsPage(QStringLiteral("Graph Scale"), context, parent)
{
    scale_ = new QSpinBox(this);
    // Any non-negative int is allowed; the label gives 0 as the value for a variable scale.
    scale_->setRange(0, std::numeric_limits<int>::max());
    scale_->setValue(Edited().maxGraphHeight);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Y Axis scale in Kbits/s  (0 = variable):"), scale_);
    Body()->addLayout(form);
}

void GraphScalePage::Store()
{
    Edited().maxGraphHeight = scale_->value();
}

void GraphScalePage::ResetToDefaults()
{
    scale_->setValue(Defaults().maxGraphHeight);
}

}  // namespace qm::gui
