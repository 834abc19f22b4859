#pragma once

#include <QDialog>

class OutputSetup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

// "Outputs…": the machine's network outputs, one address a row, typed in
// place (what is wrong with an address shows while it is typed); for the
// selected one its colour, direction, delay and whether it is on. Every
// change goes into the OutputSetup at once (which keeps it in the settings).
class DialogOutputs : public QDialog
{
    Q_OBJECT
public:
    explicit DialogOutputs(OutputSetup &setup, QWidget *parent = nullptr);
    ~DialogOutputs() override;

private:
    void Fill();
    void ShowRow(QListWidgetItem *item, int row);
    void Select(int row);
    void AddOutput();
    void RemoveOutput();
    void AddressTyped(const QString &text);
    void AddressEdited(QListWidgetItem *item);
    void ColorTyped(const QString &text);
    void ChooseColor();
    void DelayTyped(const QString &text);
    void ReverseToggled(bool on);
    void OnToggled(bool on);
    // The selected row's problem (its address, a field typed wrong), or none.
    void ShowProblem();
    void ShowSwatch();
    int Row() const;

    OutputSetup &m_setup;
    QListWidget *m_list;
    QLabel *m_problem;
    QPushButton *m_add;
    QPushButton *m_remove;
    QLineEdit *m_color;
    QToolButton *m_colorButton;
    QCheckBox *m_reverse;
    QLineEdit *m_delay;
    QCheckBox *m_on;
    QString m_typedAddress;   // while the row's editor is open
    bool m_editingAddress = false;
    QString m_fieldProblem;
    bool m_filling = false;
};
