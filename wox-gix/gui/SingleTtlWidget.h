#pragma once
// One LEMO connector of a trigger logic unit in the TTL editor: its label ("LEMO #n") and a
// selector of every TTL input and output, each item carrying its register word.

#include <lib-common/GixTtlIoControlConfig.h>

#include <QWidget>

class QComboBox;
class QLabel;

class SingleTtlWidget : public QWidget
{
    Q_OBJECT

public:
    // n: the connector's number, from 0.
    SingleTtlWidget(int n, QWidget *parent = nullptr);
    ~SingleTtlWidget() override;

    int connector() const { return m_n; }
    QLabel *label() const { return m_label; }
    QComboBox *selector() const { return m_selector; }

    // Makes the selector show word; a word no item carries leaves it as it is (and is logged).
    void setRegConfig(const reg_gix_ttl_io_t &word);

private:
    const int m_n;
    QLabel *m_label;
    QComboBox *m_selector;
};
