// What makes the session table readable and quick to work: sort arrows that point the way
// the rows go without covering a title, columns that fit their titles and values (with the
// whole value in the tooltip where a column is capped), the quick-find box, rows that stay
// selected across refreshes, and copying the selected rows.
#include "TableTestSupport.h"

#include "gui/table/ColumnFit.h"
#include "gui/table/QuickFind.h"
#include "gui/table/SessionTableModel.h"
#include "gui/table/SessionTablePanel.h"
#include "gui/table/SortHeader.h"
#include "gui/table/TableColumns.h"
#include "session/AddressNameResolver.h"

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <map>
#include <memory>

namespace qm::gui {
namespace {

using testing::AnsweringZoomWarning;
using testing::MakeRow;
using testing::MakeTable;
using testing::SessionSpec;
using testing::TableTest;

// Notes the arrows a header draws and the room each title is given.
class RecordingStyle : public QProxyStyle {
public:
    // Records only the up and down arrow primitives, then forwards the call so the header still
    // paints normally.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_IndicatorArrowUp || element == PE_IndicatorArrowDown) arrows.push_back(element);
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // Qt passes a QStyleOptionHeader for CE_HeaderLabel, so the cast holds. The rect width
        // recorded is the room the title actually gets beside any arrow.
        if (element == CE_HeaderLabel) {
            const auto* header = static_cast<const QStyleOptionHeader*>(option);
            labels.emplace_back(header->text, header->rect.width());
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    // Mutable because the draw overrides are const. The tests clear both lists before each grab so
    // that only one paint is recorded.
    mutable std::vector<PrimitiveElement> arrows;
    mutable std::vector<std::pair<QString, int>> labels;
};

class TableReadingTest : public TableTest {
protected:
    // Every test starts from a panel using the fixture's settings store, a zoom warning that
    // reports into asked_, and summary "0". With summary "0", each row shown is a single session.
    void SetUp() override
    {
        TableTest::SetUp();
        panel_ = std::make_unique<SessionTablePanel>();
        panel_->SetSettingsStore(Store());
        // asked_ lets the tests check whether the panel asked the zoom question, as the Ctrl-click
        // test does.
        panel_->SetZoomWarning(std::make_unique<AnsweringZoomWarning>(&asked_));
        SessionFilterRecord filter;
        filter.summarise = "0";
        panel_->SetFilter(filter);
        panel_->resize(1300, 500);
    }
    void Show()
    {
        panel_->show();
        // Column widths and header painting are only checked after the window is really exposed,
        // so the layout has run.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel_.get()));
    }
    QTableView* View() const { return panel_->TableView(); }
    QString Cell(int row, int column) const
    {
        return panel_->Model()->data(panel_->Model()->index(row, column)).toString();
    }
    // The width a cell's text needs in the view's font.
    int Needed(const QString& text) const
    {
        // The cell padding is added so the figure compares directly with columnWidth, which
        // includes the margins around the text.
        return QFontMetrics(View()->font()).horizontalAdvance(text) + CellPadding(*View());
    }

    std::unique_ptr<SessionTablePanel> panel_;
    int asked_ = 0;
};

TEST_F(TableReadingTest, SortArrowsPointUpForAscendingAndLeaveTheTitleWhole)
{
    // One plain row is enough: the test looks only at the header.
    panel_->ShowTable(MakeTable({MakeRow(SessionSpec{})}, {}, false));
    Show();
    RecordingStyle style;
    // A local style: it must be removed from the header before the test returns, since the header
    // keeps only a pointer to it.
    panel_->Header()->setStyle(&style);
    struct Case {
        bool ascending;
        QStyle::PrimitiveElement arrow;
    };
    for (const Case c : {Case{true, QStyle::PE_IndicatorArrowUp}, Case{false, QStyle::PE_IndicatorArrowDown}}) {
        SCOPED_TRACE(c.ascending);
        SessionFilterRecord filter = panel_->Filter();
        filter.sortFields = "7";
        filter.sortColumn = 7;
        filter.sortAscending = c.ascending;
        // Sorting on column 7 through the filter, not a click, so the direction is exactly the one
        // the case sets.
        panel_->SetFilter(filter);
        style.arrows.clear();
        style.labels.clear();
        // grab forces a full paint through the style, filling the arrows and labels lists.
        panel_->Header()->grab();
        // Exactly one arrow is drawn, on the sort column, pointing up for ascending and down for
        // descending.
        EXPECT_EQ(style.arrows, std::vector<QStyle::PrimitiveElement>{c.arrow});
        // One label per column. The copy test below also shows 12 columns.
        ASSERT_EQ(style.labels.size(), 12u);
        const QFontMetrics metrics(panel_->Header()->font());
        // Each title gets at least its own text width, so the arrow room never eats into a title.
        for (const auto& [text, width] : style.labels) EXPECT_GE(width, metrics.horizontalAdvance(text)) << text.toStdString();
    }
    // A first click on a column sorts it descending: its arrow points down.
    panel_->ColumnClicked(8);
    style.arrows.clear();
    panel_->Header()->grab();
    EXPECT_EQ(style.arrows, std::vector<QStyle::PrimitiveElement>{QStyle::PE_IndicatorArrowDown});
    // Resets the header's style before the local RecordingStyle goes out of scope.
    panel_->Header()->setStyle(nullptr);
}

TEST_F(TableReadingTest, EveryColumnFitsItsTitleAndItsWidestValueAndTheLastTakesTheRest)
{
    // The widest values each column can hold: maximum ports, a maximum 64-bit rate, a large policy
    // ID and a maximum 32-bit session count. The widths below must fit these values, not just the
    // typical row.
    SessionRecord huge = MakeRow(SessionSpec{.src = "203.0.113.254", .srcPort = 65535, .dstPort = 65535});
    huge.rateIn = std::numeric_limits<std::uint64_t>::max();
    huge.rateOut = 123456789012345;
    huge.bytesIn = std::numeric_limits<std::uint64_t>::max() / 3;
    huge.policyId = 4000000000u;
    huge.sessionCount = 2147483647;
    panel_->ShowTable(MakeTable({MakeRow(SessionSpec{}), huge, MakeRow(SessionSpec{.dstPort = 80})}, {}, false));
    // The same checks at a wide and a narrow panel size: narrowing the panel must not squeeze any
    // column below its content.
    for (const QSize size : {QSize(1300, 500), QSize(900, 400)}) {
        SCOPED_TRACE(size.width());
        panel_->resize(size);
        Show();
        const SortHeader* header = panel_->Header();
        int total = 0;
        for (int column = 0; column < panel_->Model()->columnCount(); ++column) {
            const int width = View()->columnWidth(column);
            total += width;
            const QString title = panel_->Model()->headerData(column, Qt::Horizontal).toString();
            // Titles need room for the arrow as well, whether or not the column is currently
            // sorted.
            EXPECT_GE(width, QFontMetrics(header->font()).horizontalAdvance(title) + header->ArrowRoom())
                << title.toStdString();
            for (int row = 0; row < 3; ++row)
                EXPECT_GE(width, Needed(Cell(row, column))) << title.toStdString() << " " << Cell(row, column).toStdString();
        }
        // Numbers keep their whole magnitude, right-aligned.
        EXPECT_EQ(Cell(1, 7).toStdString(), "18,446,744,073,709,551,615");
        // The alignment role is masked to its horizontal right bit, so any vertical flag set
        // alongside it does not affect the check.
        EXPECT_EQ(panel_->Model()->data(panel_->Model()->index(1, 7), Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
                  Qt::AlignRight);
        // The last column takes what the others leave.
        EXPECT_GE(total, View()->viewport()->width());
    }
}

// The longest IPv6 texts fit the address columns whole, beside IPv4 rows.
TEST_F(TableReadingTest, IPv6AddressesFitTheirColumnsWhole)
{
    const char* source = "2001:db8:1234:5678:9abc:def0:1234:5678";
    const char* destination = "fd00:ffff:eeee:dddd:cccc:bbbb:aaaa:9999";
    // IPv4 rows above and below the IPv6 row check that the address columns are sized for the
    // longest value, not for the first or most common one.
    panel_->ShowTable(MakeTable({MakeRow(SessionSpec{}), MakeRow(SessionSpec{.src = source, .dst = destination}),
                                 MakeRow(SessionSpec{.dstPort = 80})},
                                {}, false));
    panel_->resize(1300, 500);
    Show();
    for (const auto& [column, text] : {std::pair{kSourceIPColumn, source}, std::pair{kDestinationIPColumn, destination}}) {
        ASSERT_EQ(Cell(1, column).toStdString(), text);
        // Row 1 is the IPv6 row, so each column must take its full text plus padding.
        EXPECT_GE(View()->columnWidth(column), Needed(Cell(1, column))) << text;
    }
}

TEST_F(TableReadingTest, ACellTheSampleMissedWidensItsColumnOnceShown)
{
    // Enough rows that column widths are judged from a sample of rows, not from every row.
    std::vector<SessionRecord> rows(20000, MakeRow(SessionSpec{}));
    const int wide = 10007;  // between the sampled rows
    // Only this row holds a maximum rate in column 8, so only it needs the extra width.
    rows[wide].rateOut = std::numeric_limits<std::uint64_t>::max();
    panel_->ShowTable(MakeTable(rows, {}, false));
    Show();
    const int needed = Needed(Cell(wide, 8));
    // Checks the premise of the test: if the sample ever caught row 10007, the widening below
    // would prove nothing.
    ASSERT_LT(View()->columnWidth(8), needed) << "the sample was meant to miss the row";
    View()->scrollTo(panel_->Model()->index(wide, 0), QAbstractItemView::PositionAtCenter);
    // Gives the view time to lay out the rows scrolled into view before waiting on the width.
    QTest::qWait(50);
    // Polls for up to 2000 ms for the column to widen once the row is visible.
    ASSERT_TRUE(QTest::qWaitFor([&] { return View()->columnWidth(8) >= needed; }, 2000));
}

// Answers the name of each address from a fixed table.
class NamesOf final : public ReverseLookup {
public:
    // Addresses missing from the map get an empty string. HostByAddr and NameInfo give the same
    // answer.
    explicit NamesOf(std::map<IpAddress, std::string> names) : names_(std::move(names)) {}
    std::string HostByAddr(const IpAddress& address) override { return NameInfo(address); }
    std::string NameInfo(const IpAddress& address) override
    {
        const auto found = names_.find(address);
        return found == names_.end() ? std::string() : found->second;
    }

private:
    std::map<IpAddress, std::string> names_;
};

// A table whose source addresses show the given texts ("address name"), as name resolution
// writes them when a row is shown.
std::shared_ptr<DisplayTable> TableWithSourceTexts(const std::vector<std::string>& sources)
{
    std::vector<SessionRecord> rows;
    std::map<IpAddress, std::string> names;
    for (const std::string& source : sources) {
        const std::string address = source.substr(0, source.find(' '));
        SessionRecord row = MakeRow(SessionSpec{.src = address.c_str()});
        // A name is only recorded when text follows the address, so plain addresses get no entry.
        if (address.size() < source.size()) names[row.srcAddr] = source.substr(address.size() + 1);
        rows.push_back(row);
    }
    AddressNameResolverOptions options;
    // No pause between lookups, so names are ready without the test waiting.
    options.pauseBetweenLookups = std::chrono::milliseconds(0);
    auto resolver = std::make_shared<AddressNameResolver>(std::make_unique<NamesOf>(names), options);
    // Seen in two loads: active, and so looked up.
    resolver->AddRecordAddresses(rows);
    resolver->AddRecordAddresses(rows);
    resolver->CovertIPTable();
    auto table = MakeTable(rows, {}, false);
    // The table carries the resolver, so the shown source texts include the names.
    table->names = std::move(resolver);
    return table;
}

TEST_F(TableReadingTest, AddressesWithNamesFitOrShowWholeInTheTooltip)
{
    const std::string named = "172.16.1.21 ftp-server";
    const std::string longName = "10.20.30.40 " + std::string(120, 'h') + ".example.net";
    panel_->ShowTable(TableWithSourceTexts({named, "10.1.1.1"}));
    Show();
    // The short named address widens the source column to its full "address name" text.
    EXPECT_GE(View()->columnWidth(3), Needed(QString::fromStdString(named)));

    // The second table's 120-character name is wider than the source column may grow.
    panel_->ShowTable(TableWithSourceTexts({named, longName}));
    // Lets the view update its widths after the new table is shown.
    QTest::qWait(50);
    EXPECT_LT(View()->columnWidth(3), Needed(QString::fromStdString(longName))) << "addresses are capped";
    const QString tip = panel_->Model()->data(panel_->Model()->index(1, 3), Qt::ToolTipRole).toString();
    // The tooltip begins with the whole text that the capped column cannot show.
    EXPECT_TRUE(tip.startsWith(QString::fromStdString(longName))) << tip.toStdString();
}

TEST(QuickFindTest, AddressesPortsAndServiceNamesBecomeFilterTerms)
{
    const std::vector<SPortText> ports = {{22, "ssh", "Secure Shell"},       {80, "http", "Web (HTTP)"},
                                          {443, "https", "Secure Web (HTTPS)"}, {8080, "http-alt", "Web Alternate (HTTP)"},
                                          {65536, "...", "..."}};
    const struct {
        const char* text;
        const char* addresses;
        const char* servicePorts;
        bool ok;
    } cases[] = {
        {"10.1.1.1", "10.1.1.1", "", true},
        {"  10.0.0.0/8   192.168.1.5 ", "10.0.0.0/8 192.168.1.5", "", true},
        {"172.16.1.21 ftp-server", "172.16.1.21", "", true},  // a named address as the table shows it
        {"443", "", "443", true},
        {"10.1.1.1 443", "10.1.1.1", "443", true},
        {"10.1.1.1 https", "10.1.1.1", "443", true},
        {"https", "", "443", true},     // an exact short name
        {"HTTP", "", "80", true},       // not http-alt: the exact name wins
        {"web", "", "80 443 8080", true},
        {"secure", "", "22 443", true},
        {"", "", "", true},
        {"70000", "", "", false},
        {"10.1.1.300", "", "", false},
        {"nosuchservice", "", "", false},
        {"...", "", "", false},  // the marker entry is no service
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QuickFindParse parse = ParseQuickFind(c.text, ports);
        EXPECT_EQ(parse.Ok(), c.ok) << parse.error;
        EXPECT_EQ(parse.terms.addresses, c.addresses);
        EXPECT_EQ(parse.terms.ports, c.servicePorts);
    }
    SessionFilterRecord filter;
    filter.dstSvcFlt = "53";
    filter.ipProtFlt = "6";
    const QuickFindTerms terms{"10.1.1.1", "443"};
    // The addresses go into both source and destination, the ports replace the earlier "53", and
    // fields the terms do not cover, such as the protocol, stay.
    const SessionFilterRecord found = WithQuickFind(filter, terms);
    EXPECT_EQ(found.srcIPFlt, "10.1.1.1");
    EXPECT_EQ(found.dstIPFlt, "10.1.1.1");
    EXPECT_EQ(found.dstSvcFlt, "443");
    EXPECT_EQ(found.ipProtFlt, "6");
    SessionFilterRecord changed = found;
    changed.dstSvcFlt = "25";  // changed since: stays
    // Fields still holding the quick-find terms are cleared. A field edited since, like the port
    // changed to "25", keeps its new value.
    const SessionFilterRecord removed = WithoutQuickFind(changed, terms);
    EXPECT_TRUE(removed.srcIPFlt.empty());
    EXPECT_TRUE(removed.dstIPFlt.empty());
    EXPECT_EQ(removed.dstSvcFlt, "25");
}

// Notes the keys that reach it from its children.
class KeyWitness : public QWidget {
public:
    std::vector<int> keys;

protected:
    // Records each key that a child left unhandled and passed up to this widget.
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

TEST_F(TableReadingTest, QuickFindFiltersOnEnterAndEscapeClearsIt)
{
    KeyWitness window;
    // The panel sits inside a window, so any key the find box fails to consume would reach
    // KeyWitness.
    panel_->setParent(&window);
    panel_->SetPortNames({{443, "https", "Secure Web (HTTPS)"}});
    panel_->ShowTable(MakeTable({MakeRow(SessionSpec{})}, {}, false));
    window.resize(1300, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Counts FilterChanged signals, so the test can see exactly which keys applied a new filter.
    QSignalSpy changed(panel_.get(), &SessionTablePanel::FilterChanged);
    QLineEdit* find = panel_->FindField();

    panel_->FocusFind();
    QTest::keyClicks(find, QStringLiteral("10.1.1.1 https"));
    // Return parses the box and applies the terms: one signal, with the address in both address
    // fields and https as port 443.
    QTest::keyClick(find, Qt::Key_Return);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(panel_->Filter().srcIPFlt, "10.1.1.1");
    EXPECT_EQ(panel_->Filter().dstIPFlt, "10.1.1.1");
    EXPECT_EQ(panel_->Filter().dstSvcFlt, "443");

    find->clear();
    QTest::keyClicks(find, QStringLiteral("nosuchservice"));
    // Text that does not parse sets an error and emits nothing.
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_EQ(changed.count(), 1) << "not understood: the filter stays";
    EXPECT_FALSE(panel_->FindError().isEmpty());

    // Escape empties the box and removes the terms from the filter, a second signal, and the key
    // is consumed.
    QTest::keyClick(find, Qt::Key_Escape);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(find->text().isEmpty());
    EXPECT_TRUE(panel_->Filter().srcIPFlt.empty());
    EXPECT_TRUE(panel_->Filter().dstSvcFlt.empty());
    EXPECT_TRUE(window.keys.empty()) << "Esc in the box never reaches the window";
    // The window would delete its child panel when the test ends, and the fixture's unique_ptr
    // would then delete it again. Detaching first leaves the unique_ptr as the only owner.
    panel_->setParent(nullptr);
}

TEST_F(TableReadingTest, SelectedRowsStaySelectedWhileTheirSessionsAreListed)
{
    const SessionRecord a = MakeRow(SessionSpec{.src = "10.0.0.1"});
    const SessionRecord b = MakeRow(SessionSpec{.src = "10.0.0.2"});
    const SessionRecord c = MakeRow(SessionSpec{.src = "10.0.0.3"});
    const SessionRecord d = MakeRow(SessionSpec{.src = "10.0.0.4"});
    panel_->ShowTable(MakeTable({a, b, c}, {}, false));
    Show();
    QItemSelectionModel* selection = View()->selectionModel();
    // Selects the rows of b and c.
    selection->select(panel_->Model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(panel_->Model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    SessionRecord bNewer = b;  // the same session a poll later
    bNewer.rateIn = 999999;
    // Selection follows the session, not the row number: c moves to row 0 and b to row 3. A newer
    // rate does not make b a different session.
    panel_->ShowTable(MakeTable({c, d, a, bNewer}, {}, false));
    EXPECT_EQ(panel_->SelectedRows(), (std::vector<int>{0, 3}));
    // c is no longer listed, so only b, now at row 2, stays selected.
    panel_->ShowTable(MakeTable({d, a, bNewer}, {}, false));
    EXPECT_EQ(panel_->SelectedRows(), (std::vector<int>{2}));
    // Neither selected session is listed, so nothing is selected.
    panel_->ShowTable(MakeTable({d, a}, {}, false));
    EXPECT_TRUE(panel_->SelectedRows().empty());
}

TEST_F(TableReadingTest, CtrlClicksSelectRowsWithoutDrillingDownAndCtrlCCopiesThem)
{
    panel_->ShowTable(MakeTable({MakeRow(SessionSpec{.src = "10.0.0.1"}), MakeRow(SessionSpec{.src = "10.0.0.2"}),
                                 MakeRow(SessionSpec{.src = "10.0.0.3"})},
                                {}, false));
    Show();
    QSignalSpy changed(panel_.get(), &SessionTablePanel::FilterChanged);
    // Clicks land on the source IP cell (column 3) of the given row.
    const auto centre = [this](int row) { return View()->visualRect(panel_->Model()->index(row, 3)).center(); };
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, Qt::ControlModifier, centre(0));
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, Qt::ControlModifier, centre(2));
    // Ctrl-clicks only change the selection: no filter change and no zoom question.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(asked_, 0);
    EXPECT_EQ(panel_->SelectedRows(), (std::vector<int>{0, 2}));

    QApplication::clipboard()->clear();
    View()->setFocus();
    QTest::keyClick(View(), Qt::Key_C, Qt::ControlModifier);
    // SkipEmptyParts drops the empty piece after a trailing newline, leaving the header line and
    // one line per selected row.
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    // The header line is tab-separated, one field per column.
    EXPECT_EQ(lines[0].split(QLatin1Char('\t')).size(), 12);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Direction\tService/Destination Port\tSessions\tSource IP")));
    EXPECT_EQ(lines[1].split(QLatin1Char('\t')).at(3), "10.0.0.1");
    EXPECT_EQ(lines[2].split(QLatin1Char('\t')).at(3), "10.0.0.3");
    // The rate is copied as the table shows it, the same text as the cell, not the raw number.
    EXPECT_EQ(lines[1].split(QLatin1Char('\t')).at(7), Cell(0, 7));

    // A plain click still drills down.
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, centre(1));
    EXPECT_EQ(changed.count(), 1);
}

}  // namespace
}  // namespace qm::gui
