/*
 * Shows a dialog with a tree of page titles on the left, a stack holding one page widget at a
 * time, and OK, Cancel and Apply buttons. pages_ and items_ are parallel lists, so one index names
 * both a page and its tree row. A tree click is turned into an index and passed to ShowPage.
 * SelectPage moves the tree row and then calls ShowPage itself. ShowPage switches the stack, runs
 * each page's FirstShown once, and sends PageSelected only when the visible page really changes.
 * ApplyChanges is used by both Apply and OK, and OK closes the dialog only when it succeeds.
 */
#include "gui/widgets/PropertySheet.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace qm::gui {

namespace {

// The tree is 180 dialog units wide; a dialog unit is a quarter of the average character.
constexpr int kTreeWidthUnits = 180;

}  // namespace

PropertyPage::PropertyPage(QString title, QWidget* parent) : QWidget(parent), title_(std::move(title)) {}

void PropertyPage::MarkShown()
{
    // The shown_ flag makes FirstShown run once per page, however often the page is brought back
    // to the front.
    if (shown_) return;
    shown_ = true;
    FirstShown();
}

PropertySheet::PropertySheet(const QString& title, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(title);
    tree_ = new QTreeWidget(this);
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(false);
    // With an average character 7 pixels wide the tree is 7 * 180 / 4 = 315 pixels, so it scales
    // with the dialog font.
    tree_->setFixedWidth(fontMetrics().averageCharWidth() * kTreeWidthUnits / 4);
    stack_ = new QStackedWidget(this);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);

    auto* body = new QHBoxLayout;
    body->addWidget(tree_);
    body->addWidget(stack_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(buttons_);

    connect(buttons_, &QDialogButtonBox::accepted, this, &PropertySheet::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &PropertySheet::reject);
    // The result is dropped here: a failed apply has already brought the refusing page to the
    // front and leaves the dialog open.
    connect(ApplyButton(), &QPushButton::clicked, this, [this] { ApplyChanges(); });
    // The item is mapped back to an index through items_. An item not found there, such as a null
    // current item, is ignored.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        const auto found = std::find(items_.begin(), items_.end(), item);
        if (found != items_.end()) ShowPage(static_cast<int>(found - items_.begin()));
    });
}

PropertySheet::~PropertySheet() = default;

PropertyPage* PropertySheet::AddPage(std::unique_ptr<PropertyPage> page)
{
    // The page's ownership passes from the unique_ptr to the stack, which becomes the widget's
    // parent.
    PropertyPage* added = page.release();
    stack_->addWidget(added);  // the stack owns it from here
    pages_.push_back(added);
    auto* item = new QTreeWidgetItem(tree_, QStringList{added->Title()});
    items_.push_back(item);
    // The first page added is selected at once, so the tree and the stack agree from the start.
    if (pages_.size() == 1) SelectPage(0);
    return added;
}

PropertyPage* PropertySheet::Page(int index) const
{
    if (index < 0 || index >= PageCount()) return nullptr;
    return pages_[static_cast<std::size_t>(index)];
}

PropertyPage* PropertySheet::FindPage(const QString& title) const
{
    for (PropertyPage* page : pages_)
        if (page->Title().compare(title, Qt::CaseInsensitive) == 0) return page;
    return nullptr;
}

PropertyPage* PropertySheet::CurrentPage() const
{
    // When the stack is empty currentWidget is null, and so is the result.
    return qobject_cast<PropertyPage*>(stack_->currentWidget());
}

QStringList PropertySheet::PageTitles() const
{
    QStringList titles;
    for (const PropertyPage* page : pages_) titles << page->Title();
    return titles;
}

bool PropertySheet::SelectPage(int index)
{
    if (index < 0 || index >= PageCount()) return false;
    tree_->setCurrentItem(items_[static_cast<std::size_t>(index)]);
    ShowPage(index);  // also when the item was current already
    return true;
}

bool PropertySheet::SelectPage(const QString& title)
{
    PropertyPage* page = FindPage(title);
    if (page == nullptr) return false;
    // FindPage returns the first page whose title matches regardless of case, so a duplicate title
    // selects the earlier page.
    const auto found = std::find(pages_.begin(), pages_.end(), page);
    return SelectPage(static_cast<int>(found - pages_.begin()));
}

void PropertySheet::ShowPage(int index)
{
    PropertyPage* page = Page(index);
    if (page == nullptr) return;
    // This is worked out before the switch so PageSelected fires only on a real change, while
    // MarkShown still runs every time.
    const bool changed = stack_->currentWidget() != page;
    stack_->setCurrentWidget(page);
    page->MarkShown();
    if (changed) emit PageSelected(index);
}

bool PropertySheet::ApplyChanges()
{
    // Every page is validated before any page stores, so a refusal leaves every page's Store
    // uncalled. The first refusing page, in order, is brought to the front.
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (!pages_[i]->Validate()) {
            SelectPage(static_cast<int>(i));
            return false;
        }
    }
    for (PropertyPage* page : pages_) page->Store();
    // When Commit fails, every page has already stored its entries, and Applied is not sent.
    if (!Commit()) return false;
    emit Applied();
    return true;
}

void PropertySheet::accept()
{
    // Cancel goes through reject, which closes without validating or storing.
    if (ApplyChanges()) QDialog::accept();
}

QPushButton* PropertySheet::OkButton() const
{
    return buttons_->button(QDialogButtonBox::Ok);
}

QPushButton* PropertySheet::CancelButton() const
{
    return buttons_->button(QDialogButtonBox::Cancel);
}

QPushButton* PropertySheet::ApplyButton() const
{
    return buttons_->button(QDialogButtonBox::Apply);
}

}  // namespace qm::gui
