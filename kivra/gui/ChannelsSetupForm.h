#pragma once
// "Channels setup": the framework's per-channel tree of all boards. Its model is subscribed to the
// whole application configuration and sends the operator's edits itself.

#include <QDialog>

namespace Ui {
class ChannelsSetupForm;
}
class DeviceChModel;
class DeviceChTreeView;
class QEvent;

class ChannelsSetupForm : public QDialog
{
    Q_OBJECT

public:
    explicit ChannelsSetupForm(QWidget *parent = nullptr);
    ~ChannelsSetupForm() override;

    DeviceChModel *deviceChModel() const { return model; }
    DeviceChTreeView *deviceTreeView() const;

signals:
    void channelsSetupChanged();

protected:
    void changeEvent(QEvent *event) override;

private:
    Ui::ChannelsSetupForm *ui;
    DeviceChModel *model;
};
