#pragma once
// "Warning: Zoom", shown before a drill-down caused by a single click. Behind an interface so
// tests can answer it.

#include <QString>

#include <utility>

class QWidget;

namespace qm::gui {

inline constexpr const char* kZoomWarningTitle = "Warning: Zoom";
inline constexpr const char* kZoomWarningDoNotShowText = "Do not show this message again.";
// Value name in "QM-DoNotShow".
inline constexpr const char* kZoomDoNotShowValue = "Zoom";

struct ZoomWarningAnswer {
    bool doNotShowAgain = false;
};

class ZoomWarning {
public:
    virtual ~ZoomWarning() = default;
    virtual ZoomWarningAnswer Ask(QWidget* parent) = 0;
};

// The warning's text; "here" links to helpPage when one is given.
QString ZoomWarningText(const QString& helpPage);

// A modal message box with the "Do not show this message again." box.
class ZoomWarningBox : public ZoomWarning {
public:
    explicit ZoomWarningBox(QString helpPage = {}) : helpPage_(std::move(helpPage)) {}
    void SetHelpPage(QString helpPage) { helpPage_ = std::move(helpPage); }
    ZoomWarningAnswer Ask(QWidget* parent) override;

private:
    QString helpPage_;
};

}  // namespace qm::gui
