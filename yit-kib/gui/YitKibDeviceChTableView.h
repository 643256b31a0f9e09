#pragma once
// The channel table of the main window: a spin box kept open in every cell of the spin-box columns,
// opened again for the rows that appear after a reset of the model. The read-only "Hits" counts stay
// legible while editing is locked.

#include <QList>
#include <QTableView>

class ReadOnlyValueDelegate;
class YitKibSpinBoxDelegate;

// The columns edited with spin boxes: "Delay", "Reduc factor", "AfterTime", "BeforeTime".
extern const QList<int> spinBoxColumns;

class YitKibDeviceChTableView : public QTableView
{
    Q_OBJECT
public:
    explicit YitKibDeviceChTableView(QWidget *parent = nullptr);
    ~YitKibDeviceChTableView() override;

    void setModel(QAbstractItemModel *model) override;

    YitKibSpinBoxDelegate *spinBoxDelegate;
    ReadOnlyValueDelegate *hitsDelegate;

    // "Hits" is as wide as the largest counts it can show, so that the table keeps its width while
    // the counts grow during a run.
    int sizeHintForColumn(int column) const override;

public slots:
    void onModelReset();
    void addDelegates();
};
