#pragma once
// A link that opens a web address (or a local file) with the desktop's open action. With an
// empty address it is hidden, so that links to an unset web site never show.

#include <QLabel>
#include <QUrl>

namespace qm::gui {

class HyperlinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit HyperlinkLabel(QWidget* parent = nullptr);
    HyperlinkLabel(const QString& text, const QUrl& address, QWidget* parent = nullptr);

    void SetLink(const QString& text, const QUrl& address);
    const QUrl& Address() const { return address_; }
    const QString& LinkText() const { return text_; }
    // Off keeps a click from opening anything (it still emits Activated).
    void SetOpensAddress(bool on) { opensAddress_ = on; }

    // What a click does.
    void Activate();

signals:
    void Activated(const QUrl& address);

private:
    QString text_;
    QUrl address_;
    bool opensAddress_ = true;
};

}  // namespace qm::gui
