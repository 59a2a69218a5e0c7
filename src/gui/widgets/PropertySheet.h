#pragma once
// A settings dialog whose pages are chosen in a tree on the left, with OK, Cancel and Apply.
// OK and Apply first let every page check its entries (a page that refuses is brought to
// the front and the sheet stays open), then every page stores them, then the sheet commits
// them (a failed commit keeps it open too), then Applied is sent.

#include <QDialog>

#include <memory>
#include <vector>

class QDialogButtonBox;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace qm::gui {

class PropertyPage : public QWidget {
    Q_OBJECT
public:
    explicit PropertyPage(QString title, QWidget* parent = nullptr);

    const QString& Title() const { return title_; }
    // The page has been brought to the front at least once.
    bool WasShown() const { return shown_; }

    // Checks the entries; false keeps the sheet open (the page has told the user why).
    virtual bool Validate() { return true; }
    // Moves the entries into what the sheet edits.
    virtual void Store() {}

protected:
    // The first time the page comes to the front.
    virtual void FirstShown() {}

private:
    friend class PropertySheet;
    void MarkShown();

    QString title_;
    bool shown_ = false;
};

class PropertySheet : public QDialog {
    Q_OBJECT
public:
    explicit PropertySheet(const QString& title, QWidget* parent = nullptr);
    ~PropertySheet() override;

    // Adds the page after the others in the tree; the first page added is the one shown.
    PropertyPage* AddPage(std::unique_ptr<PropertyPage> page);

    int PageCount() const { return static_cast<int>(pages_.size()); }
    PropertyPage* Page(int index) const;
    // The page of this title (compared without regard to case), or null.
    PropertyPage* FindPage(const QString& title) const;
    PropertyPage* CurrentPage() const;
    QStringList PageTitles() const;

    bool SelectPage(int index);
    bool SelectPage(const QString& title);

    // Checks, stores and commits every page and sends Applied; false when a page or the
    // commit refused.
    bool ApplyChanges();

    QTreeWidget* Tree() const { return tree_; }
    QPushButton* OkButton() const;
    QPushButton* CancelButton() const;
    QPushButton* ApplyButton() const;

public slots:
    void accept() override;

signals:
    void Applied();
    void PageSelected(int index);

protected:
    // Makes the stored entries take effect (for example writes them); false keeps the sheet
    // open, the user having been told why.
    virtual bool Commit() { return true; }

private:
    void ShowPage(int index);

    QTreeWidget* tree_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    std::vector<PropertyPage*> pages_;  // owned by the stack
    std::vector<QTreeWidgetItem*> items_;
};

}  // namespace qm::gui
