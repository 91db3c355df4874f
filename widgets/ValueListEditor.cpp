#include "widgets/ValueListEditor.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>

#include "widgets/ValueListModel.h"

ValueListEditor::ValueListEditor(QWidget* parent)
    : QTableView(parent),
      m_model(new ValueListModel(this)),
      m_addRow(new QAction(QStringLiteral("Dodaj red"), this)),
      m_deleteRow(new QAction(QStringLiteral("Obrisi red"), this)) {
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setWordWrap(false);
    verticalHeader()->hide();
    // Fixed row heights keep thousands of rows cheap: the view never measures their contents.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    horizontalHeader()->resizeSection(0, fontMetrics().horizontalAdvance(QStringLiteral("adressa")) + 10);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalHeader()->setHighlightSections(false);

    connect(m_addRow, &QAction::triggered, this, [this] {
        const int row = currentIndex().isValid() ? currentIndex().row() + 1 : rowCount();
        insertRow(row, QString(), QString());
        setCurrentIndex(m_model->index(row, 0));
        edit(currentIndex());
    });
    connect(m_deleteRow, &QAction::triggered, this, [this] {
        if (currentIndex().isValid()) deleteRow(currentIndex().row());
    });
    addAction(m_addRow);
    addAction(m_deleteRow);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

int ValueListEditor::rowCount() const {
    return m_model->size();
}
QString ValueListEditor::key(int row) const {
    return m_model->key(row);
}
QString ValueListEditor::value(int row) const {
    return m_model->value(row);
}
int ValueListEditor::findRow(const QString& key) const {
    return m_model->findRow(key);
}

QString ValueListEditor::valueOf(const QString& key) const {
    return m_model->value(m_model->findRow(key));
}

void ValueListEditor::setValueOf(const QString& key, const QString& value) {
    const int row = m_model->findRow(key);
    if (row < 0)
        appendRow(key, value);
    else
        m_model->setValue(row, value);
}

void ValueListEditor::appendRow(const QString& key, const QString& value) {
    m_model->insertRowAt(m_model->size(), key, value);
}

void ValueListEditor::insertRow(int row, const QString& key, const QString& value) {
    m_model->insertRowAt(row, key, value);
}

void ValueListEditor::deleteRow(int row) {
    m_model->removeRowAt(row);
}
void ValueListEditor::setKey(int row, const QString& key) {
    m_model->setKey(row, key);
}
void ValueListEditor::setValue(int row, const QString& value) {
    m_model->setValue(row, value);
}

void ValueListEditor::setRows(std::vector<std::pair<QString, QString>> rows) {
    m_model->setRows(std::move(rows));
}

void ValueListEditor::keyPressEvent(QKeyEvent* event) {
    // While a cell is being edited the editor gets the keys, so these only act on the grid itself.
    if (event->modifiers() == Qt::NoModifier && state() != QAbstractItemView::EditingState) {
        if (event->key() == Qt::Key_Insert) {
            m_addRow->trigger();
            return;
        }
        if (event->key() == Qt::Key_Delete) {
            m_deleteRow->trigger();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}
