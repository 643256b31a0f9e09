#pragma once
// Sparse readout of the digitizers: how many samples the boards keep (count) and how far apart
// (step), shared by every board, and whether the window marks those samples on its waveform plot.
// An edit goes out as sparseParamsChanged; setSparseParams never emits it. The marker switch is the
// window's view setting only (showSparseMarkersUpdated).

#include <lib-common/ConfigBlocks.h>

#include <QDialog>

class QCheckBox;
class HeldValueSpinBox;

class SparseDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SparseDialog(QWidget *parent = nullptr);
    ~SparseDialog() override;

    const SparseParams &sparseParams() const { return m_params; }
    bool isShowSparseMarkers() const;
    // Whether anything shows the markers (a program without a waveform plot connects nothing).
    bool hasMarkerDisplay() const;

    HeldValueSpinBox *countSpinBox() const { return m_count; }
    HeldValueSpinBox *stepSpinBox() const { return m_step; }
    QCheckBox *showMarkersCheckBox() const { return m_showMarkers; }

public slots:
    void setSparseParams(const SparseParams &params);
    void setShowSparseMarkers(bool show);
    // While false count and step cannot be edited (the run state forbids configuration edits).
    void setEditable(bool editable);

signals:
    void sparseParamsChanged(const SparseParams &params) const;
    void showSparseMarkersUpdated(bool show) const;

private:
    void edited();

    SparseParams m_params;
    HeldValueSpinBox *m_count;
    HeldValueSpinBox *m_step;
    QCheckBox *m_showMarkers;
};
