#pragma once
// The view of the 16-SFP units' tree: a spin box for the TOF sum threshold of each unit.

#include <qem-daq/gui/models/ConfigTreeWidget.h>

class Gix16SfpModel;

class Gix16SfpWidget : public ConfigTreeWidget
{
    Q_OBJECT

public:
    explicit Gix16SfpWidget(QWidget *parent = nullptr);
    ~Gix16SfpWidget() override;

    Gix16SfpModel *model() const { return m_model; }

private:
    Gix16SfpModel *m_model;
};
