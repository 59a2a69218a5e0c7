// The model serves the built table's rows as texts, and their alignment and colours.
#include "TableTestSupport.h"

#include "gui/table/SessionTableModel.h"

#include <QColor>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qm::gui {
namespace {

using testing::MakeRow;
using testing::MakeTable;
using testing::SessionSpec;
using testing::TextsOf;

// Two rows, ports 443 and 80, built without diagnostic columns give 12 columns. Each cell must
// equal the text TextsOf gives for its row, and RowAt returns null for any row outside 0 to 1.
TEST(SessionTableModelTest, ServesTheBuiltTextsRowByRow)
{
    SessionTableModel model;
    const auto table = MakeTable({MakeRow(SessionSpec{.dstPort = 443}), MakeRow(SessionSpec{.dstPort = 80})}, {}, false);
    model.SetTable(table, false);
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 12);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 12; ++column) {
            const RowTexts texts = TextsOf(*table, static_cast<std::size_t>(row));
            const std::string_view expected = texts.Cell(static_cast<std::size_t>(column));
            EXPECT_EQ(model.data(model.index(row, column)).toString().toStdString(), expected) << row << "," << column;
        }
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "443");
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), "80");
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "Outbound");
    EXPECT_EQ(model.RowAt(1)->dstPort, 80);
    EXPECT_EQ(model.RowAt(2), nullptr);
    EXPECT_EQ(model.RowAt(-1), nullptr);
}

// The texts are written when rows are asked for and kept for a while: asking for more rows
// than are kept, and then for a new table, still gives every row its own texts.
TEST(SessionTableModelTest, TextsWrittenOnDemandStayTheRowsOwnAcrossScrollingAndNewTables)
{
    // Port 1000 + i makes every row's text unique, so a text served for the wrong row fails the
    // check. Two passes over every seventh row (1,429 rows each) make the model write texts again
    // for rows whose kept texts were dropped.
    constexpr int kRows = 10'000;  // more than the model keeps texts for
    std::vector<SessionRecord> rows;
    for (int i = 0; i < kRows; ++i) rows.push_back(MakeRow(SessionSpec{.dstPort = 1000 + i}));
    SessionTableModel model;
    model.SetTable(MakeTable(rows, {}, false), false);
    ASSERT_EQ(model.rowCount(), kRows);
    for (int pass = 0; pass < 2; ++pass)
        for (int row = 0; row < kRows; row += 7)
            ASSERT_EQ(model.data(model.index(row, 1)).toString(), QString::number(1000 + row)) << pass << "," << row;
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "1000") << "a row asked for again after many others";

    // Row 0 of the new table must read "22", not the "1000" written for row 0 of the old one.
    model.SetTable(MakeTable({MakeRow(SessionSpec{.dstPort = 22})}, {}, false), false);
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "22") << "no text of the table before";

    // An aborted build's rows are not a table.
    auto aborted = MakeTable(rows, {}, false);
    // An aborted table reports no rows, so index(0, 1) is invalid and data returns an empty
    // QVariant.
    aborted->aborted = true;
    model.SetTable(aborted, false);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.data(model.index(0, 1)).isValid());
}

TEST(SessionTableModelTest, FirstColumnLeftAlignedOthersRight)
{
    SessionTableModel model;
    // Built and shown with diagnostic columns, so the loop checks all 15 columns.
    model.SetTable(MakeTable({MakeRow(SessionSpec{})}, {}, true), true);
    for (int column = 0; column < model.columnCount(); ++column) {
        const auto alignment = Qt::Alignment(model.data(model.index(0, column), Qt::TextAlignmentRole).toInt());
        EXPECT_EQ(alignment & Qt::AlignHorizontal_Mask, column == 0 ? Qt::AlignLeft : Qt::AlignRight) << column;
    }
}

TEST(SessionTableModelTest, RowColoursAreBlueGreenRedWords)
{
    // The colour word holds red in its low byte. For example, 0x000080FF gives red 0xFF = 255,
    // green 0x80 = 128 and blue 0, the orange case. The cases expect black text on the white and
    // orange rows and white text on the navy and black ones.
    const struct {
        std::uint32_t colour;
        QColor background;
        QColor foreground;
    } cases[] = {
        {0x00FFFFFFu, QColor(255, 255, 255), QColor(Qt::black)},
        {0x000080FFu, QColor(255, 128, 0), QColor(Qt::black)},
        {0x00800000u, QColor(0, 0, 128), QColor(Qt::white)},
        {0x00000000u, QColor(0, 0, 0), QColor(Qt::white)},
    };
    std::vector<SessionRecord> rows;
    std::vector<std::uint32_t> colours;
    for (const auto& c : cases) {
        rows.push_back(MakeRow(SessionSpec{}));
        colours.push_back(c.colour);
    }
    SessionTableModel model;
    model.SetTable(MakeTable(rows, colours, false), false);
    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
        // Columns 0, 5 and 11 are first, middle and last of the 12, so the whole row shares one
        // background and one foreground.
        for (int column : {0, 5, 11}) {
            EXPECT_EQ(model.data(model.index(row, column), Qt::BackgroundRole).value<QColor>(), cases[row].background);
            EXPECT_EQ(model.data(model.index(row, column), Qt::ForegroundRole).value<QColor>(), cases[row].foreground);
        }
    }
}

TEST(SessionTableModelTest, HeadersAreTheDisplayColumnsTwelveOrFifteen)
{
    // Column count and headers follow the diagnostics flag passed to SetTable, even with no table.
    // Without it there are 12 and section 12 is invalid; with it there are 15.
    SessionTableModel model;
    model.SetTable(nullptr, false);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 12);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Direction");
    EXPECT_EQ(model.headerData(7, Qt::Horizontal).toString(), "In Bytes/s");
    EXPECT_EQ(model.headerData(11, Qt::Horizontal).toString(), "Policy ID (FortiGate only)");
    EXPECT_FALSE(model.headerData(12, Qt::Horizontal).isValid());

    model.SetTable(nullptr, true);
    EXPECT_EQ(model.columnCount(), 15);
    EXPECT_EQ(model.headerData(12, Qt::Horizontal).toString(), "Duration");
    EXPECT_EQ(model.headerData(13, Qt::Horizontal).toString(), "Status");
    EXPECT_EQ(model.headerData(14, Qt::Horizontal).toString(), "Session ID");
}

TEST(SessionTableModelTest, DiagnosticCellsAreServedWhenBuiltAndEmptyWhenNot)
{
    SessionTableModel model;
    // MakeTable's last argument builds the diagnostic texts, so this row serves "1" and "New" in
    // columns 12 and 13. A table shown with diagnostics but built without gives empty strings
    // there, not invalid values.
    model.SetTable(MakeTable({MakeRow(SessionSpec{})}, {}, true), true);
    EXPECT_EQ(model.data(model.index(0, 12)).toString(), "1");
    EXPECT_EQ(model.data(model.index(0, 13)).toString(), "New");
    // A table built without them shown with them: empty cells, nothing read past the row.
    model.SetTable(MakeTable({MakeRow(SessionSpec{})}, {}, false), true);
    EXPECT_EQ(model.data(model.index(0, 13)).toString(), "");
}

TEST(SessionTableModelTest, SwappingATableIsOneReset)
{
    SessionTableModel model;
    model.SetTable(MakeTable({MakeRow(SessionSpec{})}, {}, false), false);
    // The spies attach after the first table, so only the second SetTable counts. Growing from 1
    // row to 3 gives one modelReset and no row signals.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.SetTable(MakeTable({MakeRow(SessionSpec{}), MakeRow(SessionSpec{}), MakeRow(SessionSpec{})}, {}, false),
                   false);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(model.rowCount(), 3);
}

TEST(SessionTableModelTest, AnAbortedTableWithoutTextsShowsNoRows)
{
    // This DisplayTable is made directly, so it has rows but none of the texts MakeTable builds.
    // Marked aborted, it still shows no rows.
    auto table = std::make_shared<DisplayTable>();
    table->rows.push_back(MakeRow(SessionSpec{}));
    table->aborted = true;
    SessionTableModel model;
    model.SetTable(table, false);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
}

}  // namespace
}  // namespace qm::gui
