#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;

// A titled group of radio items; itemIndex() is the chosen item or -1.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& title, const QStringList& items, QWidget* parent);
    int itemIndex() const;
    void setItemIndex(int index);  // -1 clears the choice
    int count() const;

signals:
    // The operator clicked an item (also the one already chosen).
    void clicked(int index);

private:
    QButtonGroup* m_buttons;
};
