/*
 * Tests the two label widgets. HyperlinkLabel stays hidden and emits nothing while it has no
 * address; once it has one, Activate reports it through Activated, while the text stays escaped
 * and the address stays out of the markup. ColourLabel shows plain text in colours built from
 * stored BGR values.
 */
#include "gui/widgets/ColourLabel.h"
#include "gui/widgets/HyperlinkLabel.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace qm::gui {
namespace {

TEST(HyperlinkLabelTest, HiddenWithoutAnAddress)
{
    QWidget owner;
    HyperlinkLabel link(QStringLiteral("Online Help"), QUrl(), &owner);
    EXPECT_FALSE(link.isVisibleTo(&owner));
    QSignalSpy activated(&link, &HyperlinkLabel::Activated);
    link.Activate();
    EXPECT_EQ(activated.count(), 0);

    link.SetLink(QStringLiteral("Online Help"), QUrl(QStringLiteral("https://example.org/help/a.htm")));
    EXPECT_TRUE(link.isVisibleTo(&owner));
}

TEST(HyperlinkLabelTest, ActivationReportsTheAddressAndKeepsTheTextEscaped)
{
    const QUrl address(QStringLiteral("https://example.org/help/a.htm?x=\"y\""));
    HyperlinkLabel link(QStringLiteral("<b>here</b>"), address);
    // With opening turned off, the test sees activation only through the signal.
    link.SetOpensAddress(false);
    EXPECT_EQ(link.text().indexOf(QStringLiteral("<b>")), -1);
    EXPECT_EQ(link.text().indexOf(QStringLiteral("example.org")), -1) << "the address stays out of the markup";
    QSignalSpy activated(&link, &HyperlinkLabel::Activated);
    link.Activate();
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).toUrl(), address);
}

TEST(ColourLabelTest, ShowsPlainTextInStoredColours)
{
    // BGR keeps red in the low byte, so 0x00FF8000 gives red 0x00, green 0x80, blue 0xFF, and
    // 0x000000FF below gives pure red.
    ColourLabel label(QStringLiteral("<i>10.0.0.1</i>"), ColourFromBgr(0x00FF8000));
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.TextColour(), QColor(0x00, 0x80, 0xFF));
    label.SetBackgroundColour(ColourFromBgr(0x000000FF));
    EXPECT_EQ(label.BackgroundColour(), QColor(Qt::red));
    EXPECT_TRUE(label.autoFillBackground());
    // An invalid colour turns the background fill off again.
    label.SetBackgroundColour(QColor());
    EXPECT_FALSE(label.autoFillBackground());
}

}  // namespace
}  // namespace qm::gui
