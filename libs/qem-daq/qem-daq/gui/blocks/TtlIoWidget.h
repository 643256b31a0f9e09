#pragma once
// The TTL I/O setup: one 16-bit register word per connector. The words come from the configuration
// (setTtlCfg) or, while the configuration holds none, from what the boards report at connection
// (setStartUpCfg, shown only). An edit sends the whole list as ttlCfgChanged; the setters never
// emit it. Editable in the states that allow configuration edits.

#include <lib-common/ConfigBlocks.h>
#include <qem-daq/fsm/FsmState.h>

#include <QVector>
#include <QWidget>

class QLabel;
class QSpinBox;
class QGridLayout;

class TtlIoWidget : public QWidget
{
    Q_OBJECT

public:
    explicit TtlIoWidget(QWidget *parent = nullptr);
    ~TtlIoWidget() override;

    const TtlIoConfig &ttlCfg() const { return m_config; }
    const TtlIoConfig &startUpCfg() const { return m_startUp; }
    // The words shown: the configuration's, or the start-up ones while it has none.
    const TtlIoConfig &shownCfg() const;
    int wordCount() const { return m_boxes.size(); }
    QSpinBox *wordSpinBox(int connector) const { return m_boxes.value(connector); }
    bool isEditable() const { return m_editable; }

public slots:
    void setTtlCfg(const TtlIoConfig &config);
    void setStartUpCfg(const TtlIoConfig &config);
    void onFsmStateChange(const FsmState &state);

signals:
    void ttlCfgChanged(const TtlIoConfig &config) const;

private:
    void rebuild();
    void wordEdited(int connector, int value);

    TtlIoConfig m_config;
    TtlIoConfig m_startUp;
    QVector<QSpinBox *> m_boxes;
    QVector<QLabel *> m_labels;
    QGridLayout *m_grid;
    QLabel *m_source;
    bool m_editable = true;
};
