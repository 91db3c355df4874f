#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <random>

#include "widgets/ValueListEditor.h"

namespace {

using Rows = std::vector<std::pair<QString, QString>>;

Rows RowsOf(std::initializer_list<std::pair<const char*, const char*>> rows) {
    Rows out;
    for (const auto& [key, value] : rows)
        out.emplace_back(QString::fromLatin1(key), QString::fromLatin1(value));
    return out;
}

// The first row with the key, found the slow way.
int ScanFor(const ValueListEditor& grid, const QString& key) {
    for (int row = 0; row < grid.rowCount(); ++row)
        if (grid.key(row) == key) return row;
    return -1;
}

void PressKey(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

class ValueListEditorTest : public ::testing::Test {
protected:
    ValueListEditorTest() {
        grid.setRows(RowsOf({{"0", "a"}, {"1", "b"}, {"7", "c"}, {"1", "d"}, {"2", "e"}}));
    }
    ValueListEditor grid{nullptr};
};

TEST_F(ValueListEditorTest, FindsTheFirstRowOfAKey) {
    EXPECT_EQ(grid.findRow("1"), 1);
    EXPECT_EQ(grid.valueOf("1"), "b");
    EXPECT_EQ(grid.findRow("9"), -1);
    EXPECT_EQ(grid.valueOf("9"), "");
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), "adressa");
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), "Vrijednost");
}

TEST_F(ValueListEditorTest, IndexFollowsKeyEditsInsertionsAndDeletions) {
    grid.setKey(1, "5");  // the first "1" is renamed: the second becomes the first
    EXPECT_EQ(grid.findRow("1"), 3);
    EXPECT_EQ(grid.findRow("5"), 1);

    grid.insertRow(0, "1", "new");  // rows below move down
    EXPECT_EQ(grid.findRow("1"), 0);
    EXPECT_EQ(grid.findRow("5"), 2);
    EXPECT_EQ(grid.findRow("2"), 5);

    grid.deleteRow(0);
    grid.deleteRow(0);  // "0"
    EXPECT_EQ(grid.findRow("0"), -1);
    EXPECT_EQ(grid.findRow("1"), 2);
    EXPECT_EQ(grid.valueOf("1"), "d");
    EXPECT_EQ(grid.findRow("2"), 3);

    grid.deleteRow(99);  // out of range: nothing happens
    EXPECT_EQ(grid.rowCount(), 4);
}

TEST_F(ValueListEditorTest, SetValueOfUpdatesTheFirstRowOrAppends) {
    grid.setValueOf("1", "x");
    EXPECT_EQ(grid.value(1), "x");
    EXPECT_EQ(grid.value(3), "d");
    EXPECT_EQ(grid.rowCount(), 5);

    grid.setValueOf("8191", "9");
    EXPECT_EQ(grid.rowCount(), 6);
    EXPECT_EQ(grid.key(5), "8191");
    EXPECT_EQ(grid.findRow("8191"), 5);
}

TEST_F(ValueListEditorTest, OperatorEditsGoThroughTheIndex) {
    // What the cell editor does when the operator types a new key.
    ASSERT_TRUE(grid.model()->setData(grid.model()->index(2, 0), QStringLiteral("1"), Qt::EditRole));
    ASSERT_TRUE(grid.model()->setData(grid.model()->index(2, 1), QStringLiteral("z"), Qt::EditRole));
    EXPECT_EQ(grid.findRow("7"), -1);
    grid.deleteRow(1);
    EXPECT_EQ(grid.findRow("1"), 1);
    EXPECT_EQ(grid.valueOf("1"), "z");

    grid.setCurrentIndex(grid.model()->index(0, 0));
    PressKey(&grid, Qt::Key_Delete);
    EXPECT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.findRow("0"), -1);
    EXPECT_EQ(grid.findRow("1"), 0);

    grid.setCurrentIndex(grid.model()->index(0, 0));
    PressKey(&grid, Qt::Key_Insert);
    ASSERT_EQ(grid.rowCount(), 4);
    EXPECT_EQ(grid.key(1), "");
    EXPECT_EQ(grid.findRow("1"), 0);
    EXPECT_EQ(grid.findRow("2"), 3);
}

// Random edits on a few keys, so that duplicates come and go; after each one the index must
// agree with a scan for every key.
TEST(ValueListEditorIndex, AgreesWithAScanAfterAnyEdits) {
    ValueListEditor grid(nullptr);
    std::mt19937 random(12345);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto someKey = [&] { return QString::number(pick(6)); };
    grid.setRows(RowsOf({{"0", "0"}, {"1", "0"}, {"2", "0"}}));
    for (int step = 0; step < 2000; ++step) {
        const int rows = grid.rowCount();
        switch (pick(5)) {
            case 0:
                grid.insertRow(pick(rows + 1), someKey(), "v");
                break;
            case 1:
                grid.appendRow(someKey(), "v");
                break;
            case 2:
                if (rows > 0) grid.deleteRow(pick(rows));
                break;
            case 3:
                if (rows > 0) grid.setKey(pick(rows), someKey());
                break;
            default:
                grid.setValueOf(someKey(), QString::number(step));
                break;
        }
        for (int k = 0; k < 6; ++k) {
            const QString key = QString::number(k);
            ASSERT_EQ(grid.findRow(key), ScanFor(grid, key)) << "step " << step << " key " << k;
        }
    }
}

}  // namespace
