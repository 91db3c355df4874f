#include "devices/page/PanelParts.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>

namespace panel_parts {

namespace {
// The devices library's words for the ends of a transaction, for lupdate.
[[maybe_unused]] const char* const kOutcomeWords[] = {
    QT_TRANSLATE_NOOP("Outcome", "ok"),           QT_TRANSLATE_NOOP("Outcome", "refused (NAK)"),
    QT_TRANSLATE_NOOP("Outcome", "busy"),         QT_TRANSLATE_NOOP("Outcome", "no reply"),
    QT_TRANSLATE_NOOP("Outcome", "no echo"),      QT_TRANSLATE_NOOP("Outcome", "checksum error"),
    QT_TRANSLATE_NOOP("Outcome", "wrong source"), QT_TRANSLATE_NOOP("Outcome", "malformed reply"),
};
}  // namespace

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setAccessibleName(text);
    return button;
}

QCheckBox* CheckBox(QWidget* parent, const char* name, const QString& text) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(text);
    return box;
}

QLabel* Label(QWidget* parent, const char* name, const QString& accessibleName) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setAccessibleName(accessibleName);
    return label;
}

void Show(QLabel* label, const QString& text) {
    label->setText(text);
    label->setAccessibleDescription(text);
}

QString Words(devices::Outcome outcome) {
    return QCoreApplication::translate("Outcome", devices::OutcomeText(outcome));
}

QTableWidget* Table(QWidget* parent, const char* name, const QString& accessibleName,
                    const QStringList& titles) {
    auto* table = new QTableWidget(0, static_cast<int>(titles.size()), parent);
    table->setObjectName(QLatin1String(name));
    table->setAccessibleName(accessibleName);
    table->setHorizontalHeaderLabels(titles);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setTabKeyNavigation(false);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(18);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

void SetCheckCell(QTableWidget* table, int row, int column, std::optional<bool> checked) {
    QTableWidgetItem* item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        table->setItem(row, column, item);
    }
    Qt::ItemFlags flags = Qt::ItemIsSelectable;
    if (checked) flags |= Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
    item->setFlags(flags);
    item->setCheckState(checked.value_or(false) ? Qt::Checked : Qt::Unchecked);
    item->setText(checked ? (*checked ? QCoreApplication::translate("DevicesPage", "enabled")
                                      : QCoreApplication::translate("DevicesPage", "inhibited"))
                          : QStringLiteral("?"));
}

void SetTextCell(QTableWidget* table, int row, int column, const QString& text) {
    QTableWidgetItem* item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        table->setItem(row, column, item);
    }
    item->setText(text);
}

void FitColumns(QTableWidget* table, std::initializer_list<int> widths) {
    QHeaderView* titles = table->horizontalHeader();
    titles->setMinimumSectionSize(16);
    const QFontMetrics metrics(titles->font());
    int total = 0;
    int column = 0;
    for (int width : widths) {
        const QTableWidgetItem* title = table->horizontalHeaderItem(column);
        const int needed = title ? metrics.horizontalAdvance(title->text()) + 12 : 0;
        table->setColumnWidth(column, std::max(width, needed));
        total += table->columnWidth(column);
        ++column;
    }
    table->setMinimumWidth(total + 2 * table->frameWidth() + table->verticalScrollBar()->sizeHint().width());
}

}  // namespace panel_parts
