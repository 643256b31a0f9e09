#pragma once
// The trigger-logic panel of the main window: the logic and threshold of the east and west halves
// of the PENOX calorimeter, the output logic between them, and the physical-trigger look-up table
// as a common OR or a common AND of the ticked physical-trigger inputs. It keeps its own copy of
// the shared block, sends the operator's edits and shows every block the dispatcher sends, and
// grows its list of inputs to the largest count a controller reports.

#include <qem-daq/device/modules/WoxKibModule.h>

#include <lib-common/DeviceIndex.h>
#include <lib-common/TriggerBlocks.h>

#include <QMap>
#include <QString>
#include <QWidget>

class QComboBox;
class HeldValueSpinBox;
namespace Ui {
class WoxKibLogicForm;
}

// The name of the controller's input channel `input`, for the TTL editor.
QString getWoxKibInputChName(int input);

class WoxKibLogicForm : public QWidget
{
    Q_OBJECT

public:
    // More physical-trigger boxes than this are not shown (a controller reporting more is warned of).
    static constexpr quint16 maxPhyTrigs = 16;

    explicit WoxKibLogicForm(QWidget *parent = nullptr);
    ~WoxKibLogicForm() override;

    const WoxKibConfig &woxKibConfig() const { return config; }
    quint16 phyTrigCount() const { return m_phyTrigCount; }

signals:
    void woxKibConfigChanged(const WoxKibConfig &config) const;

public slots:
    void setWoxKibConfig(const WoxKibConfig &newConfig);
    void setWoxKibBp(const DeviceIndex &index, const WoxKibBuildParams &bp);
    void updateLutConfigByGui();
    void on_comboBoxEast_currentIndexChanged(int index);
    void on_spinBoxEastThr_valueChanged(int value);
    void on_comboBoxWest_currentIndexChanged(int index);
    void on_spinBoxWestThr_valueChanged(int value);
    void on_comboBoxOut_currentIndexChanged(int index);
    void on_radioButtonPhyOr_toggled(bool checked);
    void on_radioButtonPhyAnd_toggled(bool checked);

private:
    void initPenoxLogic(QComboBox *combo, HeldValueSpinBox *spin);
    void initPhyTrigs(unsigned short count);
    // The held block in the controls, none of them signalling: the calorimeter and output logic,
    // and the look-up table as its mode and ticked inputs.
    void showLogic();
    void showTable();
    template<class T>
    void edit(T WoxKibConfig::*member, T value);

    Ui::WoxKibLogicForm *ui;
    WoxKibConfig config;
    QMap<DeviceIndex, WoxKibBuildParams> bpMap;
    quint16 m_phyTrigCount = 0;
};
