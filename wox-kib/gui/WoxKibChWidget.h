#pragma once
// The view of the channel model: one tree with persistent spin boxes in the "In. shaper" and
// "In. delay" columns, every row expanded, the "Name" column in place while the others scroll sideways.

#include <qem-daq/gui/models/ConfigTreeWidget.h>

class WoxKibChModel;

class WoxKibChWidget : public ConfigTreeWidget
{
    Q_OBJECT

public:
    explicit WoxKibChWidget(QWidget *parent = nullptr);
    ~WoxKibChWidget() override;

    WoxKibChModel *model() const { return m_model; }

private:
    WoxKibChModel *m_model;
};
