#pragma once
// The dialog around the controllers' TTL editor, opened from a window's Tools menu.

#include <QDialog>

class Ek24TtlIoWidget;

class Ek24TtlIoDialog : public QDialog
{
    Q_OBJECT
public:
    explicit Ek24TtlIoDialog(QWidget *parent = nullptr);
    ~Ek24TtlIoDialog() override;

    Ek24TtlIoWidget *getTtlIoWidget() const { return m_widget; }

private:
    Ek24TtlIoWidget *m_widget;
};
