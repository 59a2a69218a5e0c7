/*
 * Builds the Zoom warning's text and shows it in a modal QMessageBox with a do-not-show check box.
 * Ask returns whether the box was ticked, and the caller decides what to store.
 */
#include "gui/table/ZoomWarning.h"

#include <QCheckBox>
#include <QMessageBox>

namespace qm::gui {

QString ZoomWarningText(const QString& helpPage)
{
    // The help page is HTML-escaped before it goes into the href, so a quote in it cannot end the
    // attribute. With no page, "here" stays plain words.
    const QString here = helpPage.isEmpty()
                             ? QStringLiteral("here")
                             : QStringLiteral("<a href=\"%1\">here</a>").arg(helpPage.toHtmlEscaped());
    return QStringLiteral(
               "You have Left Mouse Clicked within the Session Table and Quillmarten is about to Zoom into the "
               "data. Click %1 for help on the Zoom feature. To return to the Default View, press the Home "
               "button. There are also additional options with Right Mouse Click.")
        .arg(here);
}

ZoomWarningAnswer ZoomWarningBox::Ask(QWidget* parent)
{
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kZoomWarningTitle), ZoomWarningText(helpPage_),
                    QMessageBox::Ok, parent);
    // Rich text is used only when there is a link, and plain text otherwise keeps the text from
    // being read as markup.
    box.setTextFormat(helpPage_.isEmpty() ? Qt::PlainText : Qt::RichText);
    box.setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The message box owns the check box, so the check box is still alive when it is read after
    // exec returns.
    auto* doNotShow = new QCheckBox(QString::fromLatin1(kZoomWarningDoNotShowText), &box);
    box.setCheckBox(doNotShow);
    box.exec();
    return ZoomWarningAnswer{doNotShow->isChecked()};
}

}  // namespace qm::gui
